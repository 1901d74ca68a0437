#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// One page of a tag's comic feed: an object with "mangas" and "nextLink" ("end" on the last page).
// The tag screen replaces mangaCovers with a longer array as further pages arrive. Never throws.
class CoverPageJson final {
public:
    // Invalid JSON, or a top level that is not an object, leaves the record empty and logs one line.
    explicit CoverPageJson(std::string_view data);
    // No record for absent bytes.
    static std::shared_ptr<CoverPageJson> initWithData(const std::optional<std::string>& data);

    // The parsed object; nullptr when the parse failed.
    const nlohmann::json* dic() const;
    // The comics shown; nullptr when there are none (no "mangas" array, or none set).
    const nlohmann::json* mangaCovers() const;
    void setMangaCovers(nlohmann::json covers);

    int64_t countOfMangaCovers() const;
    std::optional<std::string> mangaNameByIndex(int64_t index) const;
    std::optional<std::string> coverUrlByIndex(int64_t index) const;
    std::optional<std::string> latestChByIndex(int64_t index) const;
    std::optional<std::string> JLinkByIndex(int64_t index) const;
    // "isOn" as given; nothing when missing or out of range.
    std::optional<bool> isOnByIndex(int64_t index) const;
    std::optional<std::string> nextPageJLink() const;

private:
    const nlohmann::json* entry(int64_t index) const;
    std::optional<std::string> entryValue(int64_t index, const char* key) const;

    nlohmann::json m_dic;
    bool m_parsed = false;
    nlohmann::json m_mangaCovers;
};
