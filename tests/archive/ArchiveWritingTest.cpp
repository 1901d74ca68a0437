/*
 * Exercises the keyed archiver on inputs that stress its binary layout: a library large enough to
 * pass 65,536 objects, and an object that writes the same keys repeatedly. The first test archives
 * 7000 generated records through ComicBooksManager and decodes them back field by field. The
 * second parses the archive with libplist and inspects the raw dictionary stored for the root
 * object.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <plist/plist.h>
#include <string>
#include <vector>

#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace {

// Lets a unique_ptr free the libplist tree, so the parsed root is released even when an ASSERT
// returns early.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Reads the object count from the binary property list trailer: the eight big-endian bytes lying
// 24 to 16 bytes before the end of the data.
uint64_t trailerObjectCount(const std::string& bytes) {
    uint64_t n = 0;
    for (size_t i = bytes.size() - 24; i < bytes.size() - 16; ++i)
        n = (n << 8) | static_cast<unsigned char>(bytes[i]);
    return n;
}

// Builds record i with values that vary by i: five repeating website texts, alternating ASCII and
// non-ASCII names, pages wrapping at 300, and dates stepping by a quarter second, which a double
// holds exactly.
std::shared_ptr<ComicBookItem> record(int i) {
    auto item = std::make_shared<ComicBookItem>();
    std::string id = std::to_string(i);
    item->setComicUrl("http://feeds.example/detail/" + id + ".json.gz");
    item->setWebsite("site" + std::to_string(i % 5));
    item->setComicName(i % 2 ? "漫画 " + id : "Comic " + id);
    item->setRecordChapter(i);
    item->setRecordPage(i % 300);
    item->setReadedDate(platform::Date(700000000.0 + i * 0.25));
    auto bookmark = std::make_shared<ComicBookmark>();
    bookmark->setBookmarkChapterName("Chapter " + id);
    bookmark->setBookmarkPage(i);
    item->bookmarkArray().push_back(bookmark);
    item->readedChSet() = {"Chapter 1", "Chapter " + id};
    item->setIsOnGoing(i % 3 == 0);
    return item;
}

// Writes one key several times, as a subclass overriding its parent's field would.
class Rewritten final : public platform::Coding {
public:
    std::vector<std::string> archiveClassNames() const override { return {"Rewritten", "NSObject"}; }
    // Ends with count as the integer 3 and title as nil; the second test expects only these last
    // values under each key.
    void encodeWithCoder(platform::KeyedArchiver& c) const override {
        c.encodeInt64("count", 1);
        c.encodeString("title", "first");
        c.encodeString("count", "text");
        c.encodeInt64("count", 3);
        c.encodeNil("title");
    }
};

} // namespace

// Past 65,535 objects references and UIDs need wider forms; every record must still come back.
TEST(ArchiveWriting, ALargeLibraryRoundTripsRecordForRecord) {
    constexpr int kRecords = 7000;
    ComicBooksManager::Items items;
    for (int i = 0; i < kRecords; ++i)
        items.push_back(record(i));
    std::string bytes = ComicBooksManager::archiveData(items);
    // Guards that the data really crossed the 65,536-object boundary, so the round trip below
    // covers the wider reference and UID forms.
    ASSERT_GT(trailerObjectCount(bytes), 65536u);

    auto objects = platform::KeyedUnarchiver::unarchiveObjects(bytes, ComicBooksManager::kRootKey,
                                                               ComicBookItem::archiveRegistry());
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->size(), static_cast<size_t>(kRecords));
    for (int i = 0; i < kRecords; ++i) {
        // Objects come back in archive order, so element i must match the record built from i.
        auto back = std::dynamic_pointer_cast<ComicBookItem>((*objects)[i]);
        ASSERT_TRUE(back) << i;
        const ComicBookItem& want = *items[i];
        ASSERT_EQ(back->comicUrl(), want.comicUrl()) << i;
        ASSERT_EQ(back->website(), want.website()) << i;
        ASSERT_EQ(back->comicName(), want.comicName()) << i;
        ASSERT_EQ(back->recordChapter(), want.recordChapter()) << i;
        ASSERT_EQ(back->recordPage(), want.recordPage()) << i;
        ASSERT_EQ(back->readedDate(), want.readedDate()) << i;
        ASSERT_EQ(back->isOnGoing(), want.isOnGoing()) << i;
        ASSERT_EQ(back->readedChSet(), want.readedChSet()) << i;
        ASSERT_EQ(back->bookmarkArray().size(), 1u) << i;
        ASSERT_EQ(back->bookmarkArray()[0]->bookmarkChapterName(),
                  want.bookmarkArray()[0]->bookmarkChapterName());
        ASSERT_EQ(back->bookmarkArray()[0]->bookmarkPage(), i);
    }
}

// A key written again replaces its value; the object never holds the key twice.
TEST(ArchiveWriting, AKeyWrittenAgainIsStoredOnce) {
    platform::KeyedArchiver archiver;
    Rewritten object;
    archiver.encodeObject("root", &object);
    std::string bytes = archiver.finishEncoding();

    plist_t raw = nullptr;
    // Parses the bytes as a binary property list to see the stored dictionaries directly rather
    // than through the unarchiver.
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
    PlistPtr root(raw);
    ASSERT_TRUE(root);
    plist_t objects = plist_dict_get_item(root.get(), "$objects");
    ASSERT_TRUE(objects);
    plist_t top = plist_dict_get_item(plist_dict_get_item(root.get(), "$top"), "root");
    ASSERT_TRUE(top);
    // The $top entry is a UID whose value is the index of the root's dictionary inside $objects.
    uint64_t uid = 0;
    plist_get_uid_val(top, &uid);
    plist_t fields = plist_array_get_item(objects, static_cast<uint32_t>(uid));
    ASSERT_EQ(plist_get_node_type(fields), PLIST_DICT);
    EXPECT_EQ(plist_dict_get_size(fields), 3u) << "count, title and $class";
    uint64_t count = 0;
    plist_get_uint_val(plist_dict_get_item(fields, "count"), &count);
    EXPECT_EQ(count, 3u);
    // Starts non-zero so the check below passes only if the stored reference is UID 0, the $null
    // entry.
    uint64_t title = 1;
    plist_get_uid_val(plist_dict_get_item(fields, "title"), &title);
    EXPECT_EQ(title, 0u) << "nil";
}
