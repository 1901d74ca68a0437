#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// A chapter's page list: one array of {"pId", "pRef", "pUrl"} in reading order. The text fields are
// left empty by parsing; the reader and the download engine fill them. Never throws.
class ChapterJson final {
public:
    // Invalid JSON, or a top level that is not an array, leaves the record without pages and logs one line;
    // so does a list larger than any chapter's (more than kMaxDocumentBytes or kMaxPages), which would
    // only cost memory and requests.
    explicit ChapterJson(std::string_view data);

    static constexpr size_t kMaxDocumentBytes = 8 << 20;
    static constexpr size_t kMaxPages = 10'000;
    // No record for absent bytes.
    static std::shared_ptr<ChapterJson> initWithData(const std::optional<std::string>& data);

    // The parsed array; nullptr when the parse failed.
    const nlohmann::json* pageArray() const;

    int64_t countOfPages() const;
    // The page id in its text form (a number in plain decimal), as page file names use it.
    std::optional<std::string> pageId(int64_t index) const;
    std::optional<std::string> pagePicRef(int64_t index) const;
    // The image link escaped exactly once, whether it arrived raw or already escaped; nothing when a
    // "%" in it starts no valid UTF-8 escape.
    std::optional<std::string> pagePicUrl(int64_t index) const;

    const std::string& chapterName() const { return m_chapterName; }
    void setChapterName(std::string name) { m_chapterName = std::move(name); }
    const std::string& comicName() const { return m_comicName; }
    void setComicName(std::string name) { m_comicName = std::move(name); }
    const std::string& website() const { return m_website; }
    void setWebsite(std::string website) { m_website = std::move(website); }
    int64_t volumeId() const { return m_volumeId; }
    void setVolumeId(int64_t volumeId) { m_volumeId = volumeId; }
    int64_t chapterId() const { return m_chapterId; }
    void setChapterId(int64_t chapterId) { m_chapterId = chapterId; }

private:
    const nlohmann::json* page(int64_t index) const;

    nlohmann::json m_pages;
    bool m_parsed = false;
    std::string m_chapterName;
    std::string m_comicName;
    std::string m_website;
    int64_t m_volumeId = 0;
    int64_t m_chapterId = 0;
};
