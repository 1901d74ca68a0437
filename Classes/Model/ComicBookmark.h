/*
 * Declares the bookmark kept in a comic's bookmark list: a chapter name, a chapter number and a
 * page. It has plain value accessors, a copy, and the keyed-archive hooks for encoding and
 * decoding.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

// A bookmark inside a favourite comic: a page of a chapter.
class ComicBookmark final : public platform::Coding {
public:
    // Also the name under which ComicBookItem's archive registry registers this class for
    // decoding.
    static constexpr const char* kClassName = "ComicBookmark";

    const std::optional<std::string>& bookmarkChapterName() const { return m_bookmarkChapterName; }
    void setBookmarkChapterName(std::optional<std::string> name) { m_bookmarkChapterName = std::move(name); }
    // The chapter's number (0 = the oldest chapter).
    int64_t bookmarkChapter() const { return m_bookmarkChapter; }
    void setBookmarkChapter(int64_t chapter) { m_bookmarkChapter = chapter; }
    int64_t bookmarkPage() const { return m_bookmarkPage; }
    void setBookmarkPage(int64_t page) { m_bookmarkPage = page; }

    // Every member is a value, so the copy constructor already gives an independent bookmark.
    std::shared_ptr<ComicBookmark> copy() const { return std::make_shared<ComicBookmark>(*this); }

    // The class-name chain written with each archived bookmark.
    std::vector<std::string> archiveClassNames() const override { return {kClassName, "NSObject"}; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<ComicBookmark> initWithCoder(platform::KeyedUnarchiver& coder);

private:
    std::optional<std::string> m_bookmarkChapterName;
    int64_t m_bookmarkChapter = 0;
    int64_t m_bookmarkPage = 0;
};
