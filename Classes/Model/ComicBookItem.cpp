/*
 * Turns a library record into keyed-archive fields and back, and deep-copies it. encodeWithCoder
 * writes each stored field under a fixed key, and initWithCoder reads them back under the same
 * keys. initWithCoder builds the bookmark and downloaded-volume children through the registry that
 * archiveRegistry supplies to the unarchiver. The in-memory download-finished flag is not
 * archived, so a decoded record has it false.
 */
#include "Classes/Model/ComicBookItem.h"

#include <string_view>

namespace {
// These strings are the field names inside saved archives; the encoder and decoder must use the
// same one for each field.
constexpr const char* kComicUrlKey = "comicUrl";
constexpr const char* kWebsiteKey = "website";
constexpr const char* kComicNameKey = "comicName";
constexpr const char* kComicRecentUpdateKey = "comicRecentUpdate";
constexpr const char* kComicCoverUrlKey = "comicCoverUrl";
constexpr const char* kRecordChapterNameKey = "recordChapterName";
constexpr const char* kRecordChapterKey = "recordChapter";
constexpr const char* kRecordPageKey = "recordPage";
constexpr const char* kRecordAllPageKey = "recordAllPage";
constexpr const char* kRecordReadedDateKey = "recordReadedDate";
constexpr const char* kBookmarkKey = "bookmark";
constexpr const char* kReadedChSetKey = "readedChSet";
constexpr const char* kDownloadedVolsKey = "kDownloadedVols";
constexpr const char* kComicItemHasNewKey = "kComicItemHasNew";
constexpr const char* kComicItemIsOnGoingKey = "kComicItemIsOnGoing";
} // namespace

const platform::KeyedUnarchiver::Registry& ComicBookItem::archiveRegistry() {
    // Built once on first use, as a function-local static whose concurrent first calls the
    // language serializes, and then shared. It maps each of the three class names a library
    // archive may contain to the factory that decodes it.
    static const platform::KeyedUnarchiver::Registry registry = [] {
        platform::KeyedUnarchiver::Registry r;
        r.registerClass(kClassName, [](platform::KeyedUnarchiver& c) { return initWithCoder(c); });
        r.registerClass(ComicBookmark::kClassName,
                        [](platform::KeyedUnarchiver& c) { return ComicBookmark::initWithCoder(c); });
        r.registerClass(DownloadedVolume::kClassName,
                        [](platform::KeyedUnarchiver& c) { return DownloadedVolume::initWithCoder(c); });
        return r;
    }();
    return registry;
}

std::shared_ptr<ComicBookItem> ComicBookItem::copy() const {
    // The copy constructor copies the strings, set and flags by value but leaves the bookmark and
    // volume pointers shared with this record; the loops below give the copy its own objects. Null
    // entries stay null.
    auto item = std::make_shared<ComicBookItem>(*this);
    for (auto& bookmark : item->m_bookmarkArray)
        if (bookmark) bookmark = bookmark->copy();
    if (item->m_downloadedVolumesArray)
        for (auto& volume : *item->m_downloadedVolumesArray)
            if (volume) volume = volume->copy();
    return item;
}

void ComicBookItem::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeString(kComicUrlKey, m_comicUrl);
    coder.encodeString(kWebsiteKey, m_website);
    coder.encodeString(kComicNameKey, m_comicName);
    coder.encodeString(kComicRecentUpdateKey, m_comicRecentUpdate);
    coder.encodeString(kComicCoverUrlKey, m_comicCoverUrl);
    coder.encodeString(kRecordChapterNameKey, m_recordChapterName);
    coder.encodeInt64(kRecordChapterKey, m_recordChapter);
    coder.encodeInt64(kRecordPageKey, m_recordPage);
    coder.encodeInt64(kRecordAllPageKey, m_recordAllPage);
    coder.encodeDate(kRecordReadedDateKey, m_readedDate);
    coder.encodeObjects(kBookmarkKey, m_bookmarkArray);
    coder.encodeStrings(kReadedChSetKey, m_readedChSet);
    // m_isDownloadFinished has no key and is not written.
    coder.encodeObjects(kDownloadedVolsKey, m_downloadedVolumesArray);
    coder.encodeBool(kComicItemHasNewKey, m_hasNew);
    coder.encodeBool(kComicItemIsOnGoingKey, m_isOnGoing);
}

std::shared_ptr<ComicBookItem> ComicBookItem::initWithCoder(platform::KeyedUnarchiver& coder) {
    auto item = std::make_shared<ComicBookItem>();
    item->m_comicUrl = coder.decodeString(kComicUrlKey);
    item->m_website = coder.decodeString(kWebsiteKey);
    item->m_comicName = coder.decodeString(kComicNameKey);
    item->m_comicRecentUpdate = coder.decodeString(kComicRecentUpdateKey);
    item->m_comicCoverUrl = coder.decodeString(kComicCoverUrlKey);
    item->m_recordChapterName = coder.decodeString(kRecordChapterNameKey);
    item->m_recordChapter = coder.decodeInt64(kRecordChapterKey);
    item->m_recordPage = coder.decodeInt64(kRecordPageKey);
    item->m_recordAllPage = coder.decodeInt64(kRecordAllPageKey);
    item->m_readedDate = coder.decodeDate(kRecordReadedDateKey);
    // A decoded record always has its lists, empty when the archive has none.
    item->m_bookmarkArray = coder.decodeObjectsOf<ComicBookmark>(kBookmarkKey).value_or(Bookmarks{});
    // Written in order, so each name goes in at the end.
    coder.decodeStrings(kReadedChSetKey, [&chapters = item->m_readedChSet](std::string_view chapter) {
        // With the end as the hint, names that arrive in sorted order go in at amortized constant
        // cost each; a name out of order still lands in its right place, only more slowly.
        chapters.emplace_hint(chapters.end(), chapter);
    });
    item->m_downloadedVolumesArray =
        coder.decodeObjectsOf<DownloadedVolume>(kDownloadedVolsKey).value_or(DownloadedVolumes{});
    item->m_hasNew = coder.decodeBool(kComicItemHasNewKey);
    item->m_isOnGoing = coder.decodeBool(kComicItemIsOnGoingKey);
    return item;
}
