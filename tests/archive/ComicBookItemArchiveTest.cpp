/*
 * Tests how ComicBookItem records, with their bookmarks and downloaded volumes, pass through
 * ComicBooksManager's archive format. One test decodes a keyed archive written by hand as XML,
 * covering shared texts, integer flags and missing keys; one round-trips extreme and empty values;
 * one parses a written archive as a generic property list to check that a record holds every key.
 * The string helpers build the XML pieces, and decode maps the unarchived root list onto
 * ComicBookItem pointers.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"

using platform::Date;
using platform::Value;

namespace {

// Unarchives the list under ComicBooksManager::kRootKey with the item registry and casts each
// object to ComicBookItem; an archive that cannot be decoded gives nullopt.
std::optional<ComicBooksManager::Items> decode(std::string_view bytes) {
    auto objects = platform::KeyedUnarchiver::unarchiveObjects(bytes, ComicBooksManager::kRootKey,
                                                               ComicBookItem::archiveRegistry());
    if (!objects) return std::nullopt;
    ComicBooksManager::Items items;
    for (auto& o : *objects)
        items.push_back(std::dynamic_pointer_cast<ComicBookItem>(o));
    return items;
}

// The XML form of a reference to entry n of the $objects array.
std::string uid(int n) {
    return "<dict><key>CF$UID</key><integer>" + std::to_string(n) + "</integer></dict>";
}
std::string key(const std::string& k, const std::string& v) {
    return "<key>" + k + "</key>" + v;
}
std::string str(const std::string& s) {
    return "<string>" + s + "</string>";
}
std::string integer(long long n) {
    return "<integer>" + std::to_string(n) + "</integer>";
}
std::string dict(const std::string& body) {
    return "<dict>" + body + "</dict>";
}
// A class descriptor holding only $classname; the test expects decoding to work without a $classes
// list.
std::string cls(const std::string& name) {
    return dict(key("$classname", str(name)));
}
// A collection object whose class is entry classUid and whose NS.objects array references the
// given entries; used here for the arrays and for the set.
std::string list(int classUid, const std::vector<int>& elements) {
    std::string refs;
    for (int e : elements)
        refs += uid(e);
    return dict(key("$class", uid(classUid)) + key("NS.objects", "<array>" + refs + "</array>"));
}

} // namespace

// Written by hand in the platform archiver's layout: two records share the website text, flags are
// stored as integers, and the second record has only three keys.
TEST(ComicBookItemArchive, ReadsPlatformArchive) {
    // Positions matter: every uid(n) below points at the n-th item of this vector, and entry 0
    // must be the $null string that UID 0 refers to.
    std::vector<std::string> objects = {
        str("$null"),
        list(2, {3, 10}),      // 1 the root list
        cls("NSMutableArray"), // 2
        dict(key("$class", uid(4)) + key("comicUrl", uid(5)) + key("website", uid(6)) +
             key("comicName", uid(7)) + key("comicRecentUpdate", uid(0)) + key("recordChapterName", uid(18)) +
             key("recordChapter", integer(12)) + key("recordPage", integer(3)) +
             key("recordAllPage", integer(40)) + key("recordReadedDate", uid(8)) + key("bookmark", uid(11)) +
             key("readedChSet", uid(14)) + key("kDownloadedVols", uid(16)) +
             key("kComicItemHasNew", integer(1)) + key("kComicItemIsOnGoing", "<true/>")), // 3
        cls("ComicBookItem"),                                                              // 4
        str("http://feeds.example/one-piece"),                                             // 5
        str("mangahere"),                                                                  // 6
        str("One Piece"),                                                                  // 7
        dict(key("$class", uid(9)) + key("NS.time", "<real>725760000.5</real>")),          // 8
        cls("NSDate"),                                                                     // 9
        dict(key("$class", uid(4)) + key("comicUrl", uid(19)) + key("website", uid(6)) +
             key("comicName", uid(20))), // 10
        list(2, {12}),                   // 11
        dict(key("$class", uid(13)) + key("bookmarkChapterName", uid(18)) +
             key("bookmarkChapter", integer(2)) + key("bookmarkPage", integer(4))), // 12
        cls("ComicBookmark"),                                                       // 13
        list(15, {18, 21}),                                                         // 14
        cls("NSMutableSet"),                                                        // 15
        list(2, {17}),                                                              // 16
        dict(key("$class", uid(22)) + key("kDownloadPaused", integer(1)) +
             key("kDownloadedVolumeCount", integer(5)) + key("kDownloadedVolumeName", uid(18)) +
             key("kDownloadedVolumeId", integer(2)) + key("kDownloadedVolumeNum", integer(20)) +
             key("kDownloadFn", integer(6)) + key("kDownloadedChJlink", uid(23))), // 17
        str("Ch 3"),                                                               // 18
        str("http://feeds.example/b"),                                             // 19
        str("Berserk"),                                                            // 20
        str("Ch 1"),                                                               // 21
        cls("DownloadedVolume"),                                                   // 22
        str("http://feeds.example/ch3.json"),                                      // 23
    };
    // Wraps the entries in the keyed archive envelope: $archiver, $version, and a $top dictionary
    // whose comicBooks_Key points at entry 1, the root list.
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)" +
                      key("$archiver", str("NSKeyedArchiver")) + key("$version", integer(100000)) +
                      key("$top", dict(key("comicBooks_Key", uid(1)))) + "<key>$objects</key><array>";
    for (const auto& o : objects)
        xml += o;
    xml += "</array></dict></plist>";

    // Entry 3 gives comicRecentUpdate the $null reference, stores kComicItemHasNew as the integer
    // 1 and kComicItemIsOnGoing as a true boolean; the checks below expect absent, true and true.
    auto items = decode(xml);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    const ComicBookItem& a = *(*items)[0];
    EXPECT_EQ(a.comicUrl(), "http://feeds.example/one-piece");
    EXPECT_EQ(a.website(), "mangahere");
    EXPECT_EQ(a.comicName(), "One Piece");
    // A UID 0 reference and a missing key both read as nullopt: comicRecentUpdate is the first
    // case, comicCoverUrl the second.
    EXPECT_EQ(a.comicRecentUpdate(), std::nullopt);
    EXPECT_EQ(a.comicCoverUrl(), std::nullopt);
    EXPECT_EQ(a.recordChapterName(), "Ch 3");
    EXPECT_EQ(a.recordChapter(), 12);
    EXPECT_EQ(a.recordPage(), 3);
    EXPECT_EQ(a.recordAllPage(), 40);
    // The date is rebuilt from the NS.time seconds of entry 8 with its fraction intact.
    EXPECT_EQ(a.readedDate(), Date(725760000.5));
    ASSERT_EQ(a.bookmarkArray().size(), 1u);
    EXPECT_EQ(a.bookmarkArray()[0]->bookmarkChapterName(), "Ch 3");
    EXPECT_EQ(a.bookmarkArray()[0]->bookmarkChapter(), 2);
    EXPECT_EQ(a.bookmarkArray()[0]->bookmarkPage(), 4);
    // The set is read from an NS.objects array under the NSMutableSet descriptor, and its entry 18
    // is the same text used for recordChapterName and the bookmark name.
    EXPECT_EQ(a.readedChSet(), (std::set<std::string>{"Ch 1", "Ch 3"}));
    ASSERT_TRUE(a.downloadedVolumesArray());
    ASSERT_EQ(a.downloadedVolumesArray()->size(), 1u);
    // The volume's keys map to differently named accessors: kDownloadedVolumeCount to
    // downloadedPageCount, kDownloadedVolumeNum to pageNum and kDownloadFn to failedCount;
    // kDownloadPaused is the integer 1 yet reads as true.
    const DownloadedVolume& v = *(*a.downloadedVolumesArray())[0];
    EXPECT_TRUE(v.paused());
    EXPECT_EQ(v.downloadedPageCount(), 5);
    EXPECT_EQ(v.downloadedVolName(), "Ch 3");
    EXPECT_EQ(v.volumeId(), 2);
    EXPECT_EQ(v.pageNum(), 20);
    EXPECT_EQ(v.failedCount(), 6);
    EXPECT_EQ(v.chJlink(), "http://feeds.example/ch3.json");
    EXPECT_TRUE(a.hasNew());
    EXPECT_TRUE(a.isOnGoing());

    // Missing keys: absent texts and date, zeros, NO, and empty lists rather than none.
    const ComicBookItem& b = *(*items)[1];
    // Entry 10 references the same website entry 6 as the first record, and both read the same
    // text.
    EXPECT_EQ(b.website(), "mangahere");
    EXPECT_EQ(b.comicName(), "Berserk");
    EXPECT_EQ(b.recordChapterName(), std::nullopt);
    EXPECT_EQ(b.readedDate(), std::nullopt);
    EXPECT_EQ(b.recordPage(), 0);
    EXPECT_FALSE(b.hasNew());
    EXPECT_TRUE(b.bookmarkArray().empty());
    EXPECT_TRUE(b.readedChSet().empty());
    // With no kDownloadedVols key the record still gets a list, just an empty one.
    ASSERT_TRUE(b.downloadedVolumesArray());
    EXPECT_TRUE(b.downloadedVolumesArray()->empty());
}

TEST(ComicBookItemArchive, RoundTripKeepsEveryField) {
    // Values sit at the edges: an empty but present recent-update text, a non-ASCII chapter name,
    // a negative chapter, int64 extremes for the pages and a negative fractional date.
    auto item = std::make_shared<ComicBookItem>();
    item->setComicUrl("http://feeds.example/x");
    item->setWebsite("site");
    item->setComicName("A/B");
    item->setComicRecentUpdate("");
    item->setComicCoverUrl("http://img.example/x.jpg");
    item->setRecordChapterName("第1话");
    item->setRecordChapter(-3);
    item->setRecordPage(std::numeric_limits<int64_t>::max());
    item->setRecordAllPage(std::numeric_limits<int64_t>::min());
    item->setReadedDate(Date(-5.25));
    auto bookmark = std::make_shared<ComicBookmark>();
    bookmark->setBookmarkChapter(7);
    bookmark->setBookmarkPage(-1);
    // The second bookmark keeps its defaults, so its unset name must come back as nullopt.
    item->bookmarkArray() = {bookmark, std::make_shared<ComicBookmark>()};
    item->readedChSet() = {"x", "y"};
    auto volume = std::make_shared<DownloadedVolume>();
    volume->setPageNum(30);
    volume->setFailedCount(9);
    volume->setChJlink("l");
    item->setDownloadedVolumesArray(ComicBookItem::DownloadedVolumes{volume});
    item->setHasNew(true);
    item->setIsDownloadFinished(true); // kept in memory only
    auto fresh = std::make_shared<ComicBookItem>();

    // Archives the filled item together with a default one and decodes both, in order.
    auto items = decode(ComicBooksManager::archiveData({item, fresh}));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    const ComicBookItem& d = *(*items)[0];
    EXPECT_EQ(d.comicUrl(), item->comicUrl());
    EXPECT_EQ(d.website(), item->website());
    EXPECT_EQ(d.comicName(), item->comicName());
    // The empty text stays present: an optional holding an empty string is distinct from nullopt
    // here.
    EXPECT_EQ(d.comicRecentUpdate(), std::optional<std::string>(""));
    EXPECT_EQ(d.comicCoverUrl(), item->comicCoverUrl());
    EXPECT_EQ(d.recordChapterName(), item->recordChapterName());
    EXPECT_EQ(d.recordChapter(), -3);
    EXPECT_EQ(d.recordPage(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(d.recordAllPage(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(d.readedDate(), Date(-5.25));
    ASSERT_EQ(d.bookmarkArray().size(), 2u);
    EXPECT_EQ(d.bookmarkArray()[0]->bookmarkChapter(), 7);
    EXPECT_EQ(d.bookmarkArray()[0]->bookmarkPage(), -1);
    EXPECT_EQ(d.bookmarkArray()[1]->bookmarkChapterName(), std::nullopt);
    EXPECT_EQ(d.readedChSet(), item->readedChSet());
    ASSERT_TRUE(d.downloadedVolumesArray());
    ASSERT_EQ(d.downloadedVolumesArray()->size(), 1u);
    EXPECT_EQ((*d.downloadedVolumesArray())[0]->pageNum(), 30);
    EXPECT_EQ((*d.downloadedVolumesArray())[0]->failedCount(), 9);
    EXPECT_EQ((*d.downloadedVolumesArray())[0]->chJlink(), "l");
    EXPECT_EQ((*d.downloadedVolumesArray())[0]->downloadedVolName(), std::nullopt);
    EXPECT_TRUE(d.hasNew());
    EXPECT_FALSE(d.isOnGoing());
    EXPECT_FALSE(d.isDownloadFinished());

    // A new record has no downloaded list; loaded back it has an empty one.
    EXPECT_FALSE(fresh->downloadedVolumesArray());
    ASSERT_TRUE((*items)[1]->downloadedVolumesArray());
    EXPECT_TRUE((*items)[1]->downloadedVolumesArray()->empty());
}

// Every record carries every key, whatever it holds, so other readers find them all.
TEST(ComicBookItemArchive, EveryRecordCarriesEveryKey) {
    // A default item with one default bookmark and one default volume, so every value written is a
    // default.
    auto item = std::make_shared<ComicBookItem>();
    item->bookmarkArray().push_back(std::make_shared<ComicBookmark>());
    item->setDownloadedVolumesArray(ComicBookItem::DownloadedVolumes{std::make_shared<DownloadedVolume>()});
    // Parses the archive as a plain property list tree rather than unarchiving it, to see exactly
    // which keys were written.
    auto plist = platform::parsePropertyList(ComicBooksManager::archiveData({item}));
    ASSERT_TRUE(plist);
    const Value::Array& objects = *plist->find("$objects")->asArray();
    // Follows a CF$UID reference to its entry in $objects; at() throws on an out-of-range index
    // instead of reading past the array.
    auto at = [&](const Value* ref) -> const Value& { return objects.at(*ref->find("CF$UID")->asInteger()); };
    // Collects a dictionary's keys into a set so the comparison ignores order.
    auto keysOf = [](const Value& v) {
        std::set<std::string> keys;
        for (const auto& [k, _] : *v.asDictionary())
            keys.insert(k);
        return keys;
    };
    // Two hops: $top names the root list, and that list's first NS.objects reference is the
    // record.
    const Value& root = at(plist->find("$top")->find(ComicBooksManager::kRootKey));
    const Value& record = at(&root.find("NS.objects")->asArray()->at(0));
    EXPECT_EQ(at(record.find("$class")).stringOr("$classname"), "ComicBookItem");
    // Equality with this set also proves that no other key is written, so isDownloadFinished
    // leaves no trace in the record.
    EXPECT_EQ(keysOf(record),
              (std::set<std::string>{"$class", "comicUrl", "website", "comicName", "comicRecentUpdate",
                                     "comicCoverUrl", "recordChapterName", "recordChapter", "recordPage",
                                     "recordAllPage", "recordReadedDate", "bookmark", "readedChSet",
                                     "kDownloadedVols", "kComicItemHasNew", "kComicItemIsOnGoing"}));
    // A false flag and a zero page are stored inline as property list values, not as references to
    // other entries.
    EXPECT_EQ(*record.find("kComicItemHasNew"), Value(false));
    EXPECT_EQ(*record.find("recordPage"), Value(0));

    const Value& bookmark = at(&at(record.find("bookmark")).find("NS.objects")->asArray()->at(0));
    EXPECT_EQ(at(bookmark.find("$class")).stringOr("$classname"), "ComicBookmark");
    EXPECT_EQ(keysOf(bookmark),
              (std::set<std::string>{"$class", "bookmarkChapterName", "bookmarkChapter", "bookmarkPage"}));
    const Value& volume = at(&at(record.find("kDownloadedVols")).find("NS.objects")->asArray()->at(0));
    EXPECT_EQ(at(volume.find("$class")).stringOr("$classname"), "DownloadedVolume");
    EXPECT_EQ(keysOf(volume),
              (std::set<std::string>{"$class", "kDownloadPaused", "kDownloadedVolumeCount",
                                     "kDownloadedVolumeName", "kDownloadedVolumeId", "kDownloadedVolumeNum",
                                     "kDownloadFn", "kDownloadedChJlink"}));
    EXPECT_EQ(*volume.find("kDownloadPaused"), Value(false));
    // Even an empty readedChSet is written as an object with the NSMutableSet class.
    EXPECT_EQ(at(at(record.find("readedChSet")).find("$class")).stringOr("$classname"), "NSMutableSet");
}
