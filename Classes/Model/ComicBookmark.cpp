/*
 * Encodes a bookmark's chapter name, chapter number and page under fixed keys, and rebuilds a
 * bookmark from the same keys.
 */
#include "Classes/Model/ComicBookmark.h"

namespace {
constexpr const char* kBookmarkChapterNameKey = "bookmarkChapterName";
constexpr const char* kBookmarkChapterKey = "bookmarkChapter";
constexpr const char* kBookmarkPageKey = "bookmarkPage";
} // namespace

void ComicBookmark::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeString(kBookmarkChapterNameKey, m_bookmarkChapterName);
    coder.encodeInt64(kBookmarkChapterKey, m_bookmarkChapter);
    coder.encodeInt64(kBookmarkPageKey, m_bookmarkPage);
}

// Each field is read under the key encodeWithCoder wrote it with, and a fresh bookmark is returned
// for the caller to own.
std::shared_ptr<ComicBookmark> ComicBookmark::initWithCoder(platform::KeyedUnarchiver& coder) {
    auto bookmark = std::make_shared<ComicBookmark>();
    bookmark->m_bookmarkChapterName = coder.decodeString(kBookmarkChapterNameKey);
    bookmark->m_bookmarkChapter = coder.decodeInt64(kBookmarkChapterKey);
    bookmark->m_bookmarkPage = coder.decodeInt64(kBookmarkPageKey);
    return bookmark;
}
