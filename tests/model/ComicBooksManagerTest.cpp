/*
 * Tests the three library stores (favourites, history and downloads), which share one store
 * interface. It covers how adding merges records by link or places new ones first or last, and how
 * loading reads, filters, or moves aside damaged archives. It also covers how bookmarks are
 * matched and deleted, and how saves on a suspendable queue write snapshots in the order they were
 * asked. Each look at the file comes after flush(). Failing writes are simulated by a zero-byte
 * write limit and should raise one alert per run of failures across stores.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Presenter.h"
#include "tests/model/StoreTestSupport.h"

using namespace storetest;

namespace {

class ComicBooksManagerTest : public StoreTest {
protected:
    // One store kind: its archive file name, how this fixture builds it, whether a new record goes
    // first, and whether duplicate links are dropped at load. The loops below run a test over
    // every kind.
    struct Kind {
        const char* name;
        std::string fileName;
        std::function<std::shared_ptr<ComicBooksManager>(ComicBooksManagerTest&)> make;
        bool newGoesFirst;
        bool dropsDuplicatesAtLoad;
    };
    // Favourites and history put new records first and downloads puts them last. Only favourites
    // drop duplicate links when loading.
    static std::vector<Kind> kinds() {
        return {
            {"favourites", ComicBooksManager::kFileName,
             [](auto& t) { return t.template make<ComicBooksManager>(); }, true, true},
            {"history", ComicHistroyManager::kFileName,
             [](auto& t) { return t.template make<ComicHistroyManager>(); }, true, false},
            {"downloads", ComicDownloadedManager::kFileName,
             [](auto& t) { return t.template make<ComicDownloadedManager>(); }, false, false},
        };
    }
};

} // namespace

TEST_F(ComicBooksManagerTest, AddMergesByUrlElsePlacesTheNewRecord) {
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        auto store = kind.make(*this);
        store->setComicBooksArray({});
        auto a = makeItem("u/a", "A");
        a->setRecordPage(7);
        a->setComicCoverUrl("cover-a");
        a->bookmarkArray().push_back(std::make_shared<ComicBookmark>());
        store->addBook(a);
        store->addBook(makeItem("u/b", "B"));
        using Names = std::vector<std::string>;
        EXPECT_EQ(namesOf(store->comicBooksArray()), (kind.newGoesFirst ? Names{"B", "A"} : Names{"A", "B"}));

        // Adding a record whose link is already stored updates the stored record's name and latest
        // chapter in place. Its website, cover, reading page and bookmarks keep their stored
        // values.
        auto update = makeItem("u/a", "A renamed", "other site");
        update->setComicRecentUpdate("Ch 99");
        update->setComicCoverUrl("cover-new");
        store->addBook(update);
        ASSERT_EQ(store->countOfBooks(), 2);
        // Record A was added first, so where new records go first it now sits at index 1, and for
        // downloads at index 0.
        int64_t at = kind.newGoesFirst ? 1 : 0;
        auto stored = store->comicBookAtIndex(at);
        EXPECT_EQ(stored, a) << "the stored record stays, in its place";
        EXPECT_EQ(stored->comicName(), "A renamed");
        EXPECT_EQ(stored->comicRecentUpdate(), "Ch 99");
        EXPECT_EQ(stored->website(), "site");
        EXPECT_EQ(stored->comicCoverUrl(), "cover-a");
        EXPECT_EQ(stored->recordPage(), 7);
        EXPECT_EQ(stored->bookmarkArray().size(), 1u);

        // A null record is ignored. The archive written afterwards lists the records in the
        // store's own order.
        store->addBook(nullptr);
        EXPECT_EQ(store->countOfBooks(), 2);
        store->flush();
        auto saved = readArchive(kind.fileName);
        ASSERT_TRUE(saved);
        EXPECT_EQ(namesOf(*saved), namesOf(store->comicBooksArray()));
    }
}

TEST_F(ComicBooksManagerTest, RecordsWithoutLinkNeverMerge) {
    auto store = make<ComicBooksManager>();
    auto a = std::make_shared<ComicBookItem>();
    a->setComicName("no link 1");
    auto b = std::make_shared<ComicBookItem>();
    b->setComicName("no link 2");
    // With no link there is nothing to merge on, so both stay, the later one first as favourites
    // place them.
    store->addBook(a);
    store->addBook(b);
    EXPECT_EQ(namesOf(store->comicBooksArray()), (std::vector<std::string>{"no link 2", "no link 1"}));
}

TEST_F(ComicBooksManagerTest, LoadDropsDuplicateLinksOnlyInFavourites) {
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        // The archive is written directly with two records sharing link u/1, and favourites keep
        // the first of them.
        writeArchive(kind.fileName,
                     {makeItem("u/1", "first"), makeItem("u/2", "other"), makeItem("u/1", "second")});
        auto store = kind.make(*this);
        using Names = std::vector<std::string>;
        EXPECT_EQ(namesOf(store->comicBooksArray()),
                  (kind.dropsDuplicatesAtLoad ? Names{"first", "other"} : Names{"first", "other", "second"}));
        EXPECT_EQ(readArchive(kind.fileName)->size(), 3u) << "loading does not rewrite the file";
    }
}

// Left in the list, an element that is no record would be written back where every reader expects
// records; it is dropped at load, so later saves go through.
TEST_F(ComicBooksManagerTest, LoadDropsElementsThatAreNoRecords) {
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        // A bookmark is encoded beside a record under the store's root key and written to the
        // store's file.
        platform::KeyedArchiver archiver;
        auto bookmark = std::make_shared<ComicBookmark>();
        std::vector<std::shared_ptr<platform::Coding>> mixed{makeItem("u/1", "kept"), bookmark};
        archiver.encodeObjects(ComicBooksManager::kRootKey, mixed);
        ASSERT_TRUE(platform::writeFileAtomically(documentsFile(kind.fileName), archiver.finishEncoding()));

        platform::Log::Capture log;
        auto store = kind.make(*this);
        EXPECT_EQ(namesOf(store->comicBooksArray()), std::vector<std::string>{"kept"});
        EXPECT_TRUE(log.contains("no library records"));
        store->addBook(makeItem("u/2", "added"));
        store->flush();
        // The later save holds only the two records, so the dropped bookmark never returns to the
        // file.
        EXPECT_EQ(readArchive(kind.fileName)->size(), 2u);
    }
}

TEST_F(ComicBooksManagerTest, DamagedArchiveIsMovedAsideAndTheStoreStartsEmpty) {
    const std::string garbage = "bplist00 this is no archive";
    // These bytes do not decode as an archive. Loading renames them to the .damaged name, logs
    // that name and starts empty, and the next save writes a fresh file.
    ASSERT_TRUE(platform::writeFileAtomically(documentsFile("comicBooks.dat"), garbage));
    platform::Log::Capture log;
    auto store = make<ComicBooksManager>();
    EXPECT_EQ(store->countOfBooks(), 0);
    EXPECT_TRUE(log.contains("comicBooks.dat.damaged"));
    EXPECT_FALSE(std::filesystem::exists(documentsFile("comicBooks.dat")));

    store->addBook(makeItem("u/1", "new"));
    store->flush();
    EXPECT_EQ(platform::readFile(documentsFile("comicBooks.dat.damaged")), garbage)
        << "the old bytes survive";
    EXPECT_EQ(namesOf(*readArchive("comicBooks.dat")), std::vector<std::string>{"new"});
}

TEST_F(ComicBooksManagerTest, ASecondDamagedArchiveKeepsTheFirstDamagedCopy) {
    const std::string first = "bplist00 first damage", second = "bplist00 second damage";
    ASSERT_TRUE(platform::writeFileAtomically(documentsFile("comicBooks.dat"), first));
    make<ComicBooksManager>();
    // The first load moved the first bytes aside. New bad bytes then take the file's place, and
    // the second load has to find the next free name with a numeric suffix.
    ASSERT_TRUE(platform::writeFileAtomically(documentsFile("comicBooks.dat"), second));
    platform::Log::Capture log;
    auto store = make<ComicBooksManager>();
    EXPECT_EQ(store->countOfBooks(), 0);
    EXPECT_EQ(platform::readFile(documentsFile("comicBooks.dat.damaged")), first);
    EXPECT_EQ(platform::readFile(documentsFile("comicBooks.dat.damaged.1")), second);
    EXPECT_TRUE(log.contains("comicBooks.dat.damaged.1"));
}

// Deleting bookmarks writes the file even when the record index names no record.
TEST_F(ComicBooksManagerTest, BookmarkDeletionsSaveEvenForAMissingRecord) {
    // Book index 5 and index -1 both lie outside the one-record list. The file is removed before
    // each run, so its presence after flush shows that a save happened.
    const std::vector<std::pair<const char*, std::function<void(ComicBooksManager&)>>> deletions{
        {"by indexes", [](ComicBooksManager& s) { s.deleteBookmarkAtIndexs({0}, 5); }},
        {"all", [](ComicBooksManager& s) { s.deleteAllBookmark(-1); }},
    };
    for (const auto& [name, deletion] : deletions) {
        SCOPED_TRACE(name);
        std::filesystem::remove(documentsFile("comicBooks.dat"));
        auto store = make<ComicBooksManager>();
        store->setComicBooksArray({makeItem("u/1", "kept")});
        deletion(*store);
        store->flush();
        auto saved = readArchive("comicBooks.dat");
        ASSERT_TRUE(saved);
        EXPECT_EQ(namesOf(*saved), std::vector<std::string>{"kept"});
    }
}

// A missing file is not damage: nothing is logged, nothing is moved aside, and loading alone
// creates no file.
TEST_F(ComicBooksManagerTest, MissingFileStartsEmptyQuietly) {
    platform::Log::Capture log;
    auto store = make<ComicBooksManager>();
    EXPECT_EQ(store->countOfBooks(), 0);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(std::filesystem::exists(documentsFile("comicBooks.dat")));
}

TEST_F(ComicBooksManagerTest, IndexOfComicBookMatchesNameWithoutSlashesAndWebsite) {
    auto store = make<ComicBooksManager>();
    store->setComicBooksArray(
        {makeItem("u/0", "AB", "s1"), makeItem("u/1", "C/D", "s1"), makeItem("u/2", "AB", "s2")});
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> website;
        int64_t index;
    };
    // A name matches a stored one either as given or with its slashes removed, so A/B and /A/B/
    // find AB and C/D finds C/D, but CD does not. The website must match as well. A missing name
    // or website, or an empty name, finds nothing.
    const Case cases[] = {
        {"AB", "s1", 0},          {"A/B", "s1", 0}, {"/A/B/", "s1", 0}, {"A/B", "s2", 2},
        {"A/B", "s3", -1},        {"C/D", "s1", 1}, {"CD", "s1", -1},   {std::nullopt, "s1", -1},
        {"AB", std::nullopt, -1}, {"", "s1", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.value_or("<none>") + " @ " + c.website.value_or("<none>"));
        EXPECT_EQ(store->indexOfComicBook(c.name, c.website), c.index);
        EXPECT_EQ(store->isFavoriteWithComicName(c.name, c.website), c.index >= 0);
    }
}

TEST_F(ComicBooksManagerTest, IndexesOutsideTheListDoNothing) {
    auto store = make<ComicBooksManager>();
    store->setComicBooksArray({makeItem("u/0", "zero"), makeItem("u/1", "one"), makeItem("u/2", "two")});
    EXPECT_EQ(store->comicBookAtIndex(-1), nullptr);
    EXPECT_EQ(store->comicBookAtIndex(3), nullptr);
    EXPECT_EQ(store->comicBookAtIndex(2)->comicName(), "two");
    // Single deletes outside the list and an empty index set change nothing, so no save is made
    // and no file appears.
    store->deleteBookByIndex(-1);
    store->deleteBookByIndex(3);
    store->deleteBooksByIndexSet({});
    store->flush();
    EXPECT_FALSE(std::filesystem::exists(documentsFile("comicBooks.dat")))
        << "nothing removed, nothing saved";

    // Indexes in the set outside the list are skipped, and 0 and 2 are removed together, leaving
    // the middle record.
    store->deleteBooksByIndexSet({-4, 0, 2, 3, 1000});
    EXPECT_EQ(namesOf(store->comicBooksArray()), std::vector<std::string>{"one"});
    store->deleteBookByIndex(0);
    EXPECT_EQ(store->countOfBooks(), 0);
    // Removing the last record still saves, writing an archive whose list is empty.
    store->flush();
    ASSERT_TRUE(readArchive("comicBooks.dat"));
    EXPECT_TRUE(readArchive("comicBooks.dat")->empty());
}

TEST_F(ComicBooksManagerTest, BookmarksMatchByPageAndChapterNumberButAreFoundByChapterName) {
    auto store = make<ComicBooksManager>();
    store->setComicBooksArray({makeItem("u/0", "zero")});
    // The bookmark is keyed by page 4 and chapter number 2, with a chapter name stored beside it,
    // and adding it saves.
    store->addComicBookmarkbyPageId(4, 2, "Ch 3", 0);
    store->flush();
    ASSERT_EQ(readArchive("comicBooks.dat")->at(0)->bookmarkArray().size(), 1u);

    // The same page and chapter number again: nothing added, nothing saved.
    std::filesystem::remove(documentsFile("comicBooks.dat"));
    store->addComicBookmarkbyPageId(4, 2, "another name", 0);
    store->flush();
    EXPECT_FALSE(std::filesystem::exists(documentsFile("comicBooks.dat")));
    EXPECT_EQ(store->countOfBookmarkByBookIndex(0), 1);

    // The lookup compares the page and the chapter name, so it finds the name from the first add.
    // A book index past the list finds nothing.
    EXPECT_TRUE(store->isBookMarkbyPageId(4, "Ch 3", 0));
    EXPECT_FALSE(store->isBookMarkbyPageId(4, "Ch 2", 0)) << "the test compares names, not numbers";
    EXPECT_FALSE(store->isBookMarkbyPageId(5, "Ch 3", 0));
    EXPECT_FALSE(store->isBookMarkbyPageId(4, "Ch 3", 1));

    store->addComicBookmarkbyPageId(5, 2, "Ch 3", 0);
    store->addComicBookmarkbyPageId(4, 1, "Ch 2", 0);
    ASSERT_EQ(store->countOfBookmarkByBookIndex(0), 3);
    EXPECT_EQ(store->comicBookmarkAtIndex(2, 0)->bookmarkChapterName(), "Ch 2") << "appended at the end";
    EXPECT_EQ(store->comicBookmarkAtIndex(3, 0), nullptr);
    EXPECT_EQ(store->comicBookmarkAtIndex(0, 1), nullptr);
    EXPECT_EQ(store->countOfBookmarkByBookIndex(1), 0);

    // Deleting by page and chapter number removes the first bookmark, so the one at page 5 moves
    // to the front. Index 7 in the later set lies outside the list and is skipped.
    store->deleteComicBookmarkbyPageId(4, 2, 0);
    EXPECT_EQ(store->countOfBookmarkByBookIndex(0), 2);
    EXPECT_EQ(store->comicBookmarkAtIndex(0, 0)->bookmarkPage(), 5);
    store->deleteBookmarkAtIndexs({1, 7}, 0);
    EXPECT_EQ(store->countOfBookmarkByBookIndex(0), 1);
    store->deleteAllBookmark(0);
    EXPECT_EQ(store->countOfBookmarkByBookIndex(0), 0);
    store->flush();
    EXPECT_TRUE(readArchive("comicBooks.dat")->at(0)->bookmarkArray().empty());
}

// A save asked for before a restore must not land after the restored list's save.
TEST_F(ComicBooksManagerTest, SavesAreWrittenInTheOrderTheyWereAsked) {
    auto store = make<ComicBooksManager>();
    store->setComicBooksArray({makeItem("u/old", "old")});
    // While the queue is suspended, both saves wait. The rename after the first request and the
    // restore both happen before either save runs.
    store->saveQueue()->setSuspended(true);
    store->saveBooks();
    store->comicBookAtIndex(0)->setComicName("changed after the save was asked");
    store->reInitWithData(
        ComicBooksManager::archiveData({makeItem("u/r1", "restored 1"), makeItem("u/r2", "restored 2")}));
    store->saveBooks();
    // Resuming runs the queued saves in the order asked, so the restored list's save is the one
    // left in the file.
    store->saveQueue()->setSuspended(false);
    store->flush();
    EXPECT_EQ(namesOf(*readArchive("comicBooks.dat")),
              (std::vector<std::string>{"restored 1", "restored 2"}));

    // Each save writes the list as it was when asked for.
    store->saveQueue()->setSuspended(true);
    store->saveBooks();
    // Renaming after the save was asked for does not reach the queued snapshot, so the file still
    // holds the restored names.
    store->comicBookAtIndex(0)->setComicName("later");
    store->saveQueue()->setSuspended(false);
    store->flush();
    EXPECT_EQ(namesOf(*readArchive("comicBooks.dat")),
              (std::vector<std::string>{"restored 1", "restored 2"}));
}

TEST_F(ComicBooksManagerTest, ReInitWithDataKeepsDuplicatesAndEmptiesOnBadData) {
    auto store = make<ComicBooksManager>();
    // Restoring keeps both records sharing a link, unlike a favourites load from the file.
    store->reInitWithData(ComicBooksManager::archiveData({makeItem("u/1", "a"), makeItem("u/1", "b")}));
    EXPECT_EQ(namesOf(store->comicBooksArray()), (std::vector<std::string>{"a", "b"}));

    // This archive is well formed but keeps its records under another key than the store's root
    // key. It counts as bad data along with garbage and empty bytes.
    platform::KeyedArchiver otherRoot;
    otherRoot.encodeObjects("someOtherKey", Items{makeItem("u/1", "a")});
    for (const std::string& bad :
         {std::string("not an archive"), std::string(), otherRoot.finishEncoding()}) {
        store->setComicBooksArray({makeItem("u/x", "x")});
        store->reInitWithData(bad);
        EXPECT_EQ(store->countOfBooks(), 0);
    }
    store->flush();
    EXPECT_FALSE(std::filesystem::exists(documentsFile("comicBooks.dat"))) << "the caller saves";
}

TEST_F(ComicBooksManagerTest, WebsitesContainedSkipsAndLogsRecordsWithoutWebsite) {
    auto store = make<ComicBooksManager>();
    auto noSite = makeItem("u/3", "Berserk");
    noSite->setWebsite(std::nullopt);
    store->setComicBooksArray(
        {makeItem("u/1", "a", "s1"), noSite, makeItem("u/2", "b", "s2"), makeItem("u/4", "c", "s1")});
    // The record with no website is left out of the set and named in the log, and the two s1
    // records give one entry.
    platform::Log::Capture log;
    EXPECT_EQ(store->websitesContained(), (std::set<std::string>{"s1", "s2"}));
    EXPECT_TRUE(log.contains("error when get website in comicbookItem:Berserk"));
}

TEST_F(ComicBooksManagerTest, FileAccessAndFailedWrites) {
    auto store = make<ComicBooksManager>();
    // getFileDate gives the named file's bytes, or nothing before any save. Loading from an empty
    // path or a missing file gives nothing too.
    EXPECT_EQ(store->getFileDate("comicBooks.dat"), std::nullopt);
    EXPECT_EQ(store->loadBooksArrayFromFilePath(""), std::nullopt);
    EXPECT_EQ(store->loadBooksArrayFromFilePath(documentsFile("missing.dat").string()), std::nullopt);

    store->addBook(makeItem("u/1", "saved"));
    store->flush();
    auto bytes = store->getFileDate("comicBooks.dat");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(namesOf(*store->loadBooksArrayFromData(*bytes)), std::vector<std::string>{"saved"});
    EXPECT_EQ(namesOf(*store->loadBooksArrayFromFilePath(documentsFile("comicBooks.dat").string())),
              std::vector<std::string>{"saved"});

    // A write that fails is logged and leaves the previous file whole.
    platform::Log::Capture log;
    // A limit of zero bytes makes the next write fail. It is cleared right after the flush so
    // later writes go through.
    platform::setWriteFailureAfterBytesForTesting(0);
    store->addBook(makeItem("u/2", "lost"));
    store->flush();
    platform::setWriteFailureAfterBytesForTesting(std::nullopt);
    EXPECT_TRUE(log.contains("comicBooks.dat: save failed"));
    // After the failed save the file still has the bytes of the earlier one.
    EXPECT_EQ(store->getFileDate("comicBooks.dat"), bytes);
}

TEST_F(ComicBooksManagerTest, StoreRoundTripsThroughItsFile) {
    // shareBooksManager returns one shared store. Force-initialising replaces it with a new store
    // read from the file, and later shareBooksManager calls return that new store.
    auto store = ComicBooksManager::shareBooksManager();
    EXPECT_EQ(ComicBooksManager::shareBooksManager(), store);
    // Records alternate sites and each gets a read date, page, read chapter and one bookmark, so
    // every saved field can be compared after reload.
    for (int i = 0; i < 5; ++i) {
        auto item = makeItem("u/" + std::to_string(i), "comic " + std::to_string(i), i % 2 ? "s1" : "s2",
                             platform::Date(1000.0 * i));
        item->setRecordPage(i);
        item->readedChSet() = {"Ch " + std::to_string(i)};
        store->addBook(item);
        store->addComicBookmarkbyPageId(i, i + 1, "Ch " + std::to_string(i), 0);
    }
    // One record gets the new-chapter flag, so a flag lost in the file would show as a difference.
    store->comicBookAtIndex(2)->setHasNew(true);
    store->saveBooks();
    auto reloaded = ComicBooksManager::shareBooksManagerForceInit();
    EXPECT_NE(reloaded, store);
    EXPECT_EQ(ComicBooksManager::shareBooksManager(), reloaded);
    ASSERT_EQ(reloaded->countOfBooks(), 5);
    for (int64_t i = 0; i < 5; ++i) {
        auto a = store->comicBookAtIndex(i);
        auto b = reloaded->comicBookAtIndex(i);
        EXPECT_EQ(a->comicUrl(), b->comicUrl());
        EXPECT_EQ(a->comicName(), b->comicName());
        EXPECT_EQ(a->website(), b->website());
        EXPECT_EQ(a->readedDate(), b->readedDate());
        EXPECT_EQ(a->recordPage(), b->recordPage());
        EXPECT_EQ(a->readedChSet(), b->readedChSet());
        EXPECT_EQ(a->hasNew(), b->hasNew());
        ASSERT_EQ(b->bookmarkArray().size(), 1u);
        EXPECT_EQ(a->bookmarkArray()[0]->bookmarkChapter(), b->bookmarkArray()[0]->bookmarkChapter());
        EXPECT_EQ(a->bookmarkArray()[0]->bookmarkChapterName(), b->bookmarkArray()[0]->bookmarkChapterName());
    }
}

// Past 64 KiB the writer needs wider offsets in the file; a library of a few hundred comics gets there.
TEST_F(ComicBooksManagerTest, LargeLibraryRoundTripsThroughItsFile) {
    // Four hundred records with ten read chapters each take the file past the 65536 bytes checked
    // below. Reloading without a .damaged file appearing shows the larger file reads back.
    auto store = make<ComicBooksManager>();
    Items items;
    for (int i = 0; i < 400; ++i) {
        auto item =
            makeItem("http://feeds.example/detail/" + std::to_string(i), "comic " + std::to_string(i));
        for (int c = 0; c < 10; ++c)
            item->readedChSet().insert("Chapter " + std::to_string(c));
        items.push_back(item);
    }
    store->setComicBooksArray(items);
    store->saveBooks();
    store->flush();
    ASSERT_GT(platform::fileSize(documentsFile("comicBooks.dat")), 65536u);
    auto reloaded = make<ComicBooksManager>();
    EXPECT_EQ(namesOf(reloaded->comicBooksArray()), namesOf(items));
    EXPECT_FALSE(std::filesystem::exists(documentsFile("comicBooks.dat.damaged")));
}

// Saves that stop reaching the disk are told to the person: one alert when the first store starts failing,
// none more while any store still fails, another once every store has saved and one fails again. The file
// keeps the last archive that was written.
TEST_F(ComicBooksManagerTest, FailingSavesAreToldOncePerRunOfFailures) {
    // Alerts of earlier tests' failures, still on their way to the main thread, shown and forgotten.
    ASSERT_TRUE(platform::RunLoop::main().drainFor(30));
    // Presenter history is cleared only after earlier alerts have drained, so the counts below
    // start at zero.
    platform::ui::Presenter::shared().reset();
    auto favourites = make<ComicBooksManager>();
    auto history = make<ComicHistroyManager>();
    // Drains the main run loop, then counts every alert in the presenter's history, checking that
    // each has the save-failure title.
    const auto alertsShown = [] {
        // The alert is shown on the main thread.
        EXPECT_TRUE(platform::RunLoop::main().drainFor(30));
        int count = 0;
        for (const auto& alert : platform::ui::Presenter::shared().history()) {
            EXPECT_EQ(alert->alertTitle(), "Library not saved");
            ++count;
        }
        return count;
    };
    // Each add is flushed, so its save has succeeded or failed before the next step.
    const auto add = [](ComicBooksManager& store, const std::string& name) {
        store.addBook(makeItem("u/" + name, name));
        store.flush();
    };

    add(*favourites, "kept");
    const auto written = favourites->getFileDate("comicBooks.dat");
    ASSERT_TRUE(written);
    EXPECT_EQ(alertsShown(), 0);

    // From here every write fails. The first failure alerts, further failures from either store do
    // not, and the file keeps the archive of the last good save.
    platform::setWriteFailureAfterBytesForTesting(0);
    add(*favourites, "first failure");
    EXPECT_EQ(alertsShown(), 1);
    add(*favourites, "second failure");
    add(*history, "history fails too");
    EXPECT_EQ(alertsShown(), 1);
    EXPECT_EQ(favourites->getFileDate("comicBooks.dat"), written);

    // The disk has room again, but the history has not saved yet: still the same run.
    platform::setWriteFailureAfterBytesForTesting(std::nullopt);
    // A good favourites save does not end the run while history's last save still failed, so the
    // next failure shows no alert.
    add(*favourites, "saved again");
    platform::setWriteFailureAfterBytesForTesting(0);
    add(*favourites, "fails while the history still fails");
    EXPECT_EQ(alertsShown(), 1);

    platform::setWriteFailureAfterBytesForTesting(std::nullopt);
    add(*favourites, "all saved");
    add(*history, "history saved");
    // Once both stores have saved, no failure is recorded and the file holds all six favourites
    // added so far. The two whose saves failed are included, since each save writes the whole
    // list.
    EXPECT_FALSE(favourites->lastSaveFailure());
    EXPECT_EQ(namesOf(*readArchive(ComicBooksManager::kFileName)).size(), 6u);
    platform::setWriteFailureAfterBytesForTesting(0);
    // A failure after every store has saved begins a new run, so a second alert appears.
    add(*history, "a new run");
    platform::setWriteFailureAfterBytesForTesting(std::nullopt);
    EXPECT_EQ(alertsShown(), 2);
    // The presenter's history is emptied so no alert from this test is counted by a later one.
    platform::ui::Presenter::shared().reset();
}
