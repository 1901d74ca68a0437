/*
 * Tests for ComicHistroyManager, the reading-history store, whose records carry an optional
 * last-read date. The tests cover sorting, pruning by age, deleting the saved file and loading the
 * shared instance. now() reads the shared clock while the fixture's ScopedManualClock is held, and
 * the pruning cases set record dates relative to it.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "tests/model/StoreTestSupport.h"

using namespace storetest;
using platform::Date;

namespace {

class ComicHistroyManagerTest : public StoreTest {
protected:
    platform::ScopedManualClock m_clock;
    Date now() const { return platform::Clock::shared().date(); }
};

// Seconds in one day, used to build ages such as 7 * kDay + 1.
constexpr double kDay = 86400;

} // namespace

// Dated records come first, newest first (300, 200, 100), then the undated ones in an order the
// test leaves open. Sorting changes memory only.
TEST_F(ComicHistroyManagerTest, SortPutsDatedRecordsFirstNewestFirst) {
    auto store = make<ComicHistroyManager>();
    store->setComicBooksArray({makeItem("u/1", "undated 1"), makeItem("u/2", "old", "s", Date(100)),
                               makeItem("u/3", "undated 2"), makeItem("u/4", "newest", "s", Date(300)),
                               makeItem("u/5", "middle", "s", Date(200))});
    store->sortHisArray();
    auto names = namesOf(store->comicBooksArray());
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"newest", "middle", "old"}));
    EXPECT_EQ(std::set<std::string>(names.begin() + 3, names.end()),
              (std::set<std::string>{"undated 1", "undated 2"}));
    store->flush();
    EXPECT_FALSE(std::filesystem::exists(documentsFile(ComicHistroyManager::kFileName)))
        << "sorting does not save";
}

// Only the leading run of records no older than the limit is kept. Everything from the first
// record that is older or undated is dropped, even if newer records follow, and the file is saved
// only when something was dropped.
TEST_F(ComicHistroyManagerTest, PruningKeepsTheLeadingRecentRecords) {
    struct Case {
        const char* name;
        int32_t days;
        std::vector<std::optional<double>> ages; // seconds before now; nullopt = never read
        size_t kept;
    };
    const std::vector<Case> cases = {
        {"exactly the limit stays", 7, {0, 7 * kDay}, 2},
        {"one second past the limit goes", 7, {0, 7 * kDay + 1, 1}, 1},
        {"an undated record ends the kept run", 30, {kDay, std::nullopt, 1, 2}, 1},
        {"an undated first record drops everything", 3, {std::nullopt, 1}, 0},
        {"three days", 3, {3 * kDay - 1, 3 * kDay + 1}, 1},
        {"all recent: nothing dropped", 7, {0, kDay, 6 * kDay}, 3},
        {"empty history", 7, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file left by the previous case so that the existence check reflects this
        // case alone.
        std::filesystem::remove(documentsFile(ComicHistroyManager::kFileName));
        auto store = make<ComicHistroyManager>();
        Items items;
        for (size_t i = 0; i < c.ages.size(); ++i) {
            std::optional<Date> read;
            // An age of a seconds becomes a read date of now minus a; nullopt leaves the record
            // undated.
            if (c.ages[i]) read = now().addingTimeInterval(-*c.ages[i]);
            // Appended: GCC 12 at -O3 takes a literal + text for an overlapping copy (-Wrestrict).
            items.push_back(makeItem(std::string("u/").append(std::to_string(i)),
                                     std::string("r").append(std::to_string(i)), "s", read));
        }
        store->setComicBooksArray(items);
        store->deleteItemsExceptRecentDays(c.days);
        store->flush();
        // Comparing shared_ptr vectors compares pointers, so the survivors must be the very same
        // leading records, in the same order.
        EXPECT_EQ(store->comicBooksArray(), Items(items.begin(), items.begin() + c.kept));
        bool dropped = c.kept < c.ages.size();
        EXPECT_EQ(std::filesystem::exists(documentsFile(ComicHistroyManager::kFileName)), dropped)
            << "saved only when something was dropped";
        if (dropped) {
            EXPECT_EQ(readArchive(ComicHistroyManager::kFileName)->size(), c.kept);
        }
    }
}

// Deleting removes the saved file and must win over a save queued before it. The list in memory is
// left intact, so a later saveBooks writes it back.
TEST_F(ComicHistroyManagerTest, DeleteAllRemovesTheFileAfterEarlierSaves) {
    auto store = make<ComicHistroyManager>();
    store->addBook(makeItem("u/1", "read"));
    store->flush();
    ASSERT_TRUE(std::filesystem::exists(documentsFile(ComicHistroyManager::kFileName)));

    // A save still queued when the history is deleted must not bring the file back.
    store->saveQueue()->setSuspended(true);
    // With the queue suspended, this save stays pending until after the delete below.
    store->saveBooks();
    store->deleteAllHistroyInfos();
    store->saveQueue()->setSuspended(false);
    store->flush();
    EXPECT_FALSE(std::filesystem::exists(documentsFile(ComicHistroyManager::kFileName)));
    EXPECT_EQ(store->countOfBooks(), 1) << "the list in memory is the caller's to empty";

    store->saveBooks();
    store->flush();
    EXPECT_EQ(readArchive(ComicHistroyManager::kFileName)->size(), 1u);
}

// Repeated calls return one instance that loads only the history file, not the favourites file. A
// forced init builds a new instance, and later calls return that one.
TEST_F(ComicHistroyManagerTest, SharedInstanceLoadsItsOwnFile) {
    writeArchive(ComicHistroyManager::kFileName, {makeItem("u/h", "history")});
    writeArchive(ComicBooksManager::kFileName, {makeItem("u/f", "favourite")});
    auto history = ComicHistroyManager::shareHisManager();
    EXPECT_EQ(ComicHistroyManager::shareHisManager(), history);
    EXPECT_EQ(namesOf(history->comicBooksArray()), std::vector<std::string>{"history"});
    auto forced = ComicHistroyManager::shareHisManagerForceInit();
    EXPECT_NE(forced, history);
    EXPECT_EQ(ComicHistroyManager::shareHisManager(), forced);
    EXPECT_EQ(namesOf(ComicBooksManager::shareBooksManager()->comicBooksArray()),
              std::vector<std::string>{"favourite"});
}
