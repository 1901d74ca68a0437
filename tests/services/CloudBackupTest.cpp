#include <gtest/gtest.h>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "Classes/Library/BackupAndRestoreViewController.h"
#include "Classes/Model/CloudLibraryDocuments.h"
#include "ServicesFixture.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/CacheHousekeeping.h"

using platform::CloudDocumentStore;
using Items = ComicBooksManager::Items;

namespace {

constexpr const char* kFav = "comicBooks.dat";
constexpr const char* kHis = "comicHistroy.dat";
constexpr const char* kDl = "comicDownloaded.dat";
constexpr std::array<const char*, 3> kFlags{
    AppDelegate::kFavoritesChangedKey, AppDelegate::kHistoryChangedKey, AppDelegate::kDownloadsChangedKey};

std::shared_ptr<ComicBookItem> makeItem(const std::string& name, int64_t downloadedPages = -1) {
    auto item = std::make_shared<ComicBookItem>();
    item->setComicUrl("http://example.org/" + name);
    item->setComicName(name);
    item->setWebsite("site");
    if (downloadedPages >= 0) {
        auto volume = std::make_shared<DownloadedVolume>();
        volume->setDownloadedVolName(std::string("ch1"));
        volume->setPageNum(10);
        volume->setDownloadedPageCount(downloadedPages);
        item->setDownloadedVolumesArray(ComicBookItem::DownloadedVolumes{volume});
    }
    return item;
}

std::vector<std::shared_ptr<ComicBooksManager>> stores() {
    return {ComicBooksManager::shareBooksManager(),
            std::static_pointer_cast<ComicBooksManager>(ComicHistroyManager::shareHisManager()),
            std::static_pointer_cast<ComicBooksManager>(ComicDownloadedManager::shareDownloadManager())};
}

std::vector<std::string> names(const Items& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i->comicName().value_or(""));
    return out;
}

size_t countRequests(const std::string& request) {
    auto all = CloudDocumentStore::shared().requests();
    return static_cast<size_t>(std::count(all.begin(), all.end(), request));
}

} // namespace

class CloudBackupTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        for (const char* name :
             {AppDelegate::kUpdatedLatestNotification, AppDelegate::kUpdateHisVcNotification,
              AppDelegate::kDownloadManagerDataChangedNotification})
            tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
                name, [this, name](const platform::Notification&) { ++posted[name]; }));
    }

    // The local stores hold these records, saved to their files.
    void putLocal(size_t store, const Items& items) {
        auto s = stores()[store];
        s->setComicBooksArray(items);
        s->saveBooks();
        s->flush();
    }
    void putCloud(const std::string& name, const std::string& bytes) {
        CloudDocumentStore::shared().saveAndClose(name, bytes, {});
        drain();
    }
    void setFlags(std::array<bool, 3> flags) {
        for (size_t i = 0; i < 3; ++i)
            platform::Preferences::standard().setBool(kFlags[i], flags[i]);
    }
    std::array<bool, 3> flags() {
        std::array<bool, 3> out{};
        for (size_t i = 0; i < 3; ++i)
            out[i] = platform::Preferences::standard().boolForKey(kFlags[i]);
        return out;
    }
    // The main queue, and the decoding of restored documents on the global queue behind it.
    void drain() {
        for (int i = 0; i < 3; ++i) {
            platform::RunLoop::main().drain();
            platform::DispatchQueue::global()->waitAll();
        }
        platform::RunLoop::main().drain();
    }

    // Back to an empty library, an empty cloud folder and no flags, within the test's home.
    void freshCase() {
        drain();
        for (auto& s : stores())
            s->flush();
        ComicBooksManager::resetSharedForTesting();
        ComicHistroyManager::resetSharedForTesting();
        ComicDownloadedManager::resetSharedForTesting();
        for (const char* file : {kFav, kHis, kDl})
            std::filesystem::remove(platform::Sandbox::documents() / file);
        std::filesystem::remove_all(cloudRoot);
        std::filesystem::create_directories(cloudRoot);
        auto& cloud = CloudDocumentStore::shared();
        cloud.resetForTesting();
        cloud.setRootForTesting(cloudRoot);
        auto& prefs = platform::Preferences::standard();
        for (const char* key : kFlags)
            prefs.removeObjectForKey(key);
        prefs.removeObjectForKey(AppDelegate::kUseIcloudKey);
        posted.clear();
    }

    std::vector<platform::ObserverToken> tokens;
    std::map<std::string, int> posted;
};

TEST_F(CloudBackupTest, AutomaticBackupTable) {
    struct Case {
        const char* what;
        bool available;
        platform::NetworkStatus network;
        bool useIcloud; // stored inverted: YES turns the automatic upload off
        std::array<size_t, 3> localCounts;
        std::array<bool, 3> flagsBefore;
        std::optional<std::string> saveFailure;
        std::vector<std::string> uploaded;
        std::array<bool, 3> flagsAfter;
        bool restored; // the favourites came back from the cloud
    };
    using platform::NetworkStatus;
    const Case cases[] = {
        {"cloud unavailable",
         false,
         NetworkStatus::WiFi,
         false,
         {0, 1, 1},
         {true, true, true},
         {},
         {},
         {true, true, true},
         false},
        {"Wi-Fi: a changed non-empty store is uploaded, an empty one keeps its flag",
         true,
         NetworkStatus::WiFi,
         false,
         {2, 0, 1},
         {true, true, false},
         {},
         {kFav},
         {false, true, false},
         false},
        {"every changed store uploaded",
         true,
         NetworkStatus::WiFi,
         false,
         {1, 1, 1},
         {true, true, true},
         {},
         {kFav, kHis, kDl},
         {false, false, false},
         false},
        {"mobile data: no upload",
         true,
         NetworkStatus::Cellular,
         false,
         {1, 1, 1},
         {true, true, true},
         {},
         {},
         {true, true, true},
         false},
        {"a failed upload keeps its flag",
         true,
         NetworkStatus::WiFi,
         false,
         {1, 0, 0},
         {true, false, false},
         std::string("disk full"),
         {kFav},
         {true, false, false},
         false},
        {"automatic upload off: neither upload nor refill",
         true,
         NetworkStatus::WiFi,
         true,
         {0, 1, 0},
         {true, true, true},
         {},
         {},
         {true, true, true},
         false},
        {"empty favourites are filled from the cloud",
         true,
         NetworkStatus::WiFi,
         false,
         {0, 0, 0},
         {true, false, false},
         {},
         {},
         {true, false, false},
         true},
        {"refill needs no Wi-Fi",
         true,
         NetworkStatus::Cellular,
         false,
         {0, 0, 0},
         {false, false, false},
         {},
         {},
         {false, false, false},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshCase();
        AppDelegate app;
        auto& cloud = CloudDocumentStore::shared();
        // What an earlier launch left in the cloud: one favourite.
        putCloud(kFav, ComicBooksManager::archiveData({makeItem("from cloud")}));
        cloud.resetForTesting();
        cloud.setRootForTesting(cloudRoot);
        for (size_t s = 0; s < 3; ++s) {
            Items items;
            for (size_t i = 0; i < c.localCounts[s]; ++i)
                items.push_back(makeItem("local " + std::to_string(s) + "." + std::to_string(i)));
            putLocal(s, items);
        }
        setFlags(c.flagsBefore);
        platform::Preferences::standard().setBool(AppDelegate::kUseIcloudKey, c.useIcloud);
        platform::Reachability::shared().setOverride(c.network);
        cloud.setAvailable(c.available);
        cloud.setSaveFailure(c.saveFailure);

        app.backupFileToIcloud();
        drain();

        std::vector<std::string> saved;
        for (const auto& r : cloud.requests())
            if (r.rfind("save ", 0) == 0) saved.push_back(r.substr(5));
        EXPECT_EQ(saved, c.uploaded);
        EXPECT_EQ(flags(), c.flagsAfter);
        EXPECT_EQ(countRequests(std::string("retrieve ") + kFav), c.restored ? 1u : 0u);
        EXPECT_EQ(names(ComicBooksManager::shareBooksManager()->comicBooksArray()) ==
                      std::vector<std::string>{"from cloud"},
                  c.restored);
        if (!c.saveFailure) {
            for (const auto& name : c.uploaded)
                EXPECT_EQ(platform::readFile(cloudRoot / "Documents" / name),
                          platform::readFile(platform::Sandbox::documents() / name));
        }
    }
    platform::Reachability::shared().setOverride(platform::NetworkStatus::WiFi);
}

TEST_F(CloudBackupTest, AutomaticRestoreFillsEmptyStoresSavesThemAndKeepsLocalRecords) {
    putLocal(1, {makeItem("local history")});
    putCloud(kFav, ComicBooksManager::archiveData({makeItem("fav")}));
    putCloud(kHis, ComicBooksManager::archiveData({makeItem("his a"), makeItem("his b")}));
    putCloud(kDl, ComicBooksManager::archiveData({makeItem("dl", 7)}));
    setFlags({true, false, true});
    std::filesystem::remove(platform::Sandbox::documents() / kFav);

    AppDelegate app;
    app.restoreFileFromIcloud();
    drain();

    auto s = stores();
    EXPECT_EQ(names(s[0]->comicBooksArray()), std::vector<std::string>{"fav"});
    // An older cloud copy never replaces the history the user has here.
    EXPECT_EQ(names(s[1]->comicBooksArray()), std::vector<std::string>{"local history"});
    ASSERT_EQ(s[2]->countOfBooks(), 1);
    // Restored chapters have no page files here yet: the engine counts them again.
    EXPECT_EQ(s[2]->comicBookAtIndex(0)->downloadedVolumesArray()->at(0)->downloadedPageCount(), 0);
    EXPECT_EQ(posted,
              (std::map<std::string, int>{{AppDelegate::kUpdatedLatestNotification, 1},
                                          {AppDelegate::kDownloadManagerDataChangedNotification, 1}}));
    // Saved at once: the next launch loads what the user saw.
    for (auto& store : s)
        store->flush();
    auto saved = ComicBooksManager::shareBooksManager()->loadBooksArrayFromData(
        platform::readFile(platform::Sandbox::documents() / kFav).value_or(""));
    ASSERT_TRUE(saved);
    EXPECT_EQ(names(*saved), std::vector<std::string>{"fav"});
    EXPECT_EQ(flags(), (std::array<bool, 3>{true, false, true}));
    EXPECT_FALSE(app.retryRestoreFromIcloud());
}

TEST_F(CloudBackupTest, RetryRefillsOnlyWhatNobodyChangedSinceTheFirstRestore) {
    putCloud(kFav, ComicBooksManager::archiveData({makeItem("fav")}));
    putCloud(kDl, ComicBooksManager::archiveData({makeItem("dl", 1)}));
    // No history in the cloud: the chain retries.
    AppDelegate app;
    app.restoreFileFromIcloud();
    drain();
    ASSERT_TRUE(app.retryRestoreFromIcloud());
    // The user adds a favourite before the retry; the downloads stay as restored.
    auto favourites = ComicBooksManager::shareBooksManager();
    auto items = favourites->comicBooksArray();
    items.push_back(makeItem("added by the user"));
    favourites->setComicBooksArray(items);
    favourites->saveBooks();

    clock.advanceTo(AppDelegate::kRetryRestoreDelay);
    drain();
    EXPECT_EQ(countRequests(std::string("retrieve ") + kFav), 2u);
    EXPECT_EQ(names(favourites->comicBooksArray()), (std::vector<std::string>{"fav", "added by the user"}));
    EXPECT_EQ(posted[AppDelegate::kUpdatedLatestNotification], 1);
    EXPECT_EQ(posted[AppDelegate::kDownloadManagerDataChangedNotification], 2);
}

TEST_F(CloudBackupTest, AChangeSavedDuringTheUploadKeepsTheFlag) {
    putLocal(0, {makeItem("a")});
    setFlags({true, false, false});
    AppDelegate app;
    app.backupFileToIcloud();
    // The upload's completion is still queued when the shelf saves a change.
    auto favourites = ComicBooksManager::shareBooksManager();
    favourites->setComicBooksArray({makeItem("a"), makeItem("b")});
    favourites->saveBooks();
    drain();
    EXPECT_EQ(countRequests(std::string("save ") + kFav), 1u);
    EXPECT_EQ(flags(), (std::array<bool, 3>{true, false, false}));
}

TEST_F(CloudBackupTest, EmptyCloudIsRetriedOnceAfterTenSeconds) {
    AppDelegate app;
    app.restoreFileFromIcloud();
    drain();
    EXPECT_EQ(countRequests(std::string("retrieve ") + kFav), 1u);
    EXPECT_TRUE(app.retryRestoreFromIcloud());
    clock.advanceTo(AppDelegate::kRetryRestoreDelay - 0.1);
    EXPECT_EQ(countRequests(std::string("retrieve ") + kFav), 1u);
    clock.advanceTo(AppDelegate::kRetryRestoreDelay);
    drain();
    EXPECT_EQ(countRequests(std::string("retrieve ") + kHis), 2u);
    clock.advanceTo(100);
    drain();
    EXPECT_EQ(countRequests(std::string("retrieve ") + kDl), 2u);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(ComicBooksManager::shareBooksManager()->countOfBooks(), 0);
}

TEST_F(CloudBackupTest, OlderSystemsRetryAtOnce) {
    platform::ui::Device::current().setSystemVersion("9.3");
    AppDelegate app;
    app.restoreFileFromIcloud();
    drain();
    EXPECT_EQ(countRequests(std::string("retrieve ") + kFav), 2u);
}

TEST_F(CloudBackupTest, HistoryInConflictRetriesAndFavouritesAreRestoredTwice) {
    putCloud(kFav, ComicBooksManager::archiveData({makeItem("fav")}));
    putCloud(kHis, ComicBooksManager::archiveData({makeItem("his")}));
    putCloud(kDl, ComicBooksManager::archiveData({makeItem("dl", 1)}));
    auto& cloud = CloudDocumentStore::shared();
    cloud.injectConflict(kHis, "other device");
    // Closed as well as in conflict: still a conflict.
    cloud.setExtraStateBits(kHis, platform::CloudDocumentState::Closed);

    AppDelegate app;
    app.restoreFileFromIcloud();
    drain();
    EXPECT_EQ(posted[AppDelegate::kUpdatedLatestNotification], 1);
    EXPECT_EQ(posted[AppDelegate::kUpdateHisVcNotification], 0);
    EXPECT_EQ(ComicHistroyManager::shareHisManager()->countOfBooks(), 0);

    clock.advanceTo(AppDelegate::kRetryRestoreDelay);
    drain();
    EXPECT_EQ(posted[AppDelegate::kUpdatedLatestNotification], 2);
    EXPECT_EQ(posted[AppDelegate::kDownloadManagerDataChangedNotification], 2);
    EXPECT_EQ(posted[AppDelegate::kUpdateHisVcNotification], 0);
    clock.advanceTo(100);
    drain();
    EXPECT_EQ(countRequests(std::string("retrieve ") + kHis), 2u) << "one retry per process";
}

TEST_F(CloudBackupTest, RefusedDocumentsLeaveStoreAndFileAlone) {
    const std::string good = ComicBooksManager::archiveData({makeItem("cloud")});
    struct Case {
        const char* what;
        std::optional<std::string> bytes; // nothing: a folder of the document's name
    };
    const Case cases[] = {
        {"random bytes", std::string("\x13\x37 not an archive at all", 24)},
        {"truncated", good.substr(0, good.size() / 2)},
        {"other root",
         [] {
             platform::KeyedArchiver coder;
             coder.encodeString("notComicBooks", std::string("hello"));
             return coder.finishEncoding();
         }()},
        {"over the cap", std::string(CloudDocumentStore::kMaxDocumentBytes + 1, 'x')},
        {"a folder", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshCase();
        // An empty history, saved: the refused document leaves its file as it was, byte for byte.
        putLocal(1, {});
        const auto localFile = platform::Sandbox::documents() / kHis;
        const auto localBytes = platform::readFile(localFile);
        ASSERT_TRUE(localBytes);
        std::filesystem::create_directories(cloudRoot / "Documents");
        if (c.bytes) {
            ASSERT_TRUE(platform::writeFileAtomically(cloudRoot / "Documents" / kHis, *c.bytes));
        } else {
            std::filesystem::create_directories(cloudRoot / "Documents" / kHis);
        }
        AppDelegate app;
        app.restoreFileFromIcloud();
        drain();
        EXPECT_EQ(ComicHistroyManager::shareHisManager()->countOfBooks(), 0);
        ComicHistroyManager::shareHisManager()->flush();
        EXPECT_EQ(platform::readFile(localFile), localBytes);
        EXPECT_EQ(posted[AppDelegate::kUpdateHisVcNotification], 0);
        EXPECT_TRUE(app.retryRestoreFromIcloud());
    }
}

// 131 bytes of 22 arrays, each holding the next twice: refused while decoding, off the main queue,
// and the local library stays.
TEST_F(CloudBackupTest, ACraftedBackupThatExpandsBeyondItsSizeLeavesTheStoreAlone) {
    std::string objects, offsets;
    objects = "bplist00";
    offsets += static_cast<char>(objects.size());
    objects += "\x10\x07";
    for (int i = 1; i <= 22; ++i) {
        offsets += static_cast<char>(objects.size());
        objects += std::string{'\xA2', static_cast<char>(i - 1), static_cast<char>(i - 1)};
    }
    std::string crafted = objects + offsets + std::string(6, '\0') + "\x01\x01";
    for (uint64_t v : {uint64_t{23}, uint64_t{22}, uint64_t{objects.size()}})
        for (int b = 7; b >= 0; --b)
            crafted += static_cast<char>((v >> (8 * b)) & 0xff);
    ASSERT_EQ(crafted.size(), 131u);
    // An empty local store, so the automatic restore decodes the document instead of keeping the store.
    putLocal(0, {});
    putCloud(kFav, crafted);

    platform::Log::Capture log;
    AppDelegate app;
    app.restoreFileFromIcloud();
    drain();
    EXPECT_TRUE(ComicBooksManager::shareBooksManager()->comicBooksArray().empty());
    EXPECT_TRUE(log.contains("property list refused"));
    EXPECT_TRUE(log.contains("cloud document comicBooks.dat refused"));
}

TEST_F(CloudBackupTest, ObserversResolveConflictsOfDocumentsPresentAtStart) {
    putCloud(kFav, "mine");
    auto& cloud = CloudDocumentStore::shared();
    AppDelegate app;
    app.addiCloudFilesObserver();
    putCloud(kHis, "arrived later");

    cloud.injectConflict(kFav, "theirs");
    cloud.injectConflict(kHis, "theirs");
    drain();
    EXPECT_EQ(cloud.conflictVersionCount(kFav), 0u);
    EXPECT_EQ(*platform::readFile(cloudRoot / "Documents" / kFav), "mine");
    EXPECT_EQ(cloud.conflictVersionCount(kHis), 1u) << "no observer for a document missing at start";

    app.removeiCloudFilesObserver();
    cloud.injectConflict(kFav, "theirs again");
    drain();
    EXPECT_EQ(cloud.conflictVersionCount(kFav), 1u);
}

TEST_F(CloudBackupTest, CacheHousekeepingRunsOffTheMainThread) {
    std::atomic<bool> ranOnMain{true};
    std::atomic<int> runs{0};
    platform::CacheHousekeeping::shared().setTask([&] {
        ranOnMain = platform::isMainThread();
        ++runs;
    });
    AppDelegate app;
    app.clearCacheInBackgournd();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return runs.load() == 1; }));
    EXPECT_FALSE(ranOnMain);
    platform::CacheHousekeeping::shared().resetForTesting();
}

// A sync tool leaves a conflict copy beside the favourites while the app runs: the observer hears of it
// from the folder, and the copy is kept under a name of its own while "comicBooks.dat" stays as it was.
TEST_F(CloudBackupTest, ASyncToolConflictCopyIsResolvedAndKept) {
    const std::string ours = ComicBooksManager::archiveData({makeItem("ours")});
    const std::string theirs = ComicBooksManager::archiveData({makeItem("theirs"), makeItem("more")});
    putCloud(kFav, ours);
    auto& cloud = CloudDocumentStore::shared();
    AppDelegate app;
    app.addiCloudFilesObserver();
    const auto docs = cloudRoot / "Documents";
    const std::string copy = "comicBooks.sync-conflict-20261214-101500-ABC.dat";
    { std::ofstream(docs / ".syncthing.tmp", std::ios::binary) << theirs; }
    std::filesystem::rename(docs / ".syncthing.tmp", docs / copy);

    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !cloud.pendingFolderChanges().empty(); }));
    clock.advanceBy(CloudDocumentStore::kChangeSettleSeconds);
    drain();
    EXPECT_EQ(countRequests(std::string("resolve ") + kFav), 1u);
    EXPECT_EQ(cloud.conflictVersionCount(kFav), 0u);
    EXPECT_EQ(platform::readFile(docs / kFav), ours);
    std::vector<std::string> kept;
    for (const auto& file : cloud.listFiles())
        if (file.filename() != kFav) kept.push_back(file.filename().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind("comicBooks.dat.conflict-", 0), 0u) << kept[0];
    EXPECT_EQ(platform::readFile(docs / kept[0]), theirs);
    // Nothing is shown and the store in memory is not reloaded.
    EXPECT_TRUE(posted.empty());
}

// The downloaded bytes are decoded off the main queue, which runs on meanwhile; what the user saves in
// that time is not replaced by the cloud copy, and an untouched store is filled on the main thread.
TEST_F(CloudBackupTest, TheRestoreDecodesOffTheMainQueueAndKeepsWhatChangedMeanwhile) {
    putCloud(kFav, ComicBooksManager::archiveData({makeItem("cloud fav")}));
    putCloud(kHis, ComicBooksManager::archiveData({makeItem("cloud his")}));
    putCloud(kDl, ComicBooksManager::archiveData({makeItem("cloud dl", 3)}));
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> decoding{0};
    std::atomic<bool> decodedOnMain{false};
    CloudLibraryDocuments::setDecodeHookForTesting([&] {
        decodedOnMain = decodedOnMain || platform::isMainThread();
        ++decoding;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    bool storeChangedOffMain = false;
    auto watch = platform::NotificationCenter::defaultCenter().addObserver(
        AppDelegate::kUpdatedLatestNotification, [&](const platform::Notification&) {
            storeChangedOffMain = storeChangedOffMain || !platform::isMainThread();
        });

    AppDelegate app;
    app.restoreFileFromIcloud();
    // Every decode is held, and the main queue still answers.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return decoding.load() == 3; }));
    bool mainRan = false;
    platform::RunLoop::main().post([&] { mainRan = true; });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return mainRan; }));
    EXPECT_EQ(ComicBooksManager::shareBooksManager()->countOfBooks(), 0);
    // The user reads a comic while the history decodes.
    putLocal(1, {makeItem("read just now")});
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    drain();
    CloudLibraryDocuments::setDecodeHookForTesting({});

    EXPECT_FALSE(decodedOnMain);
    EXPECT_FALSE(storeChangedOffMain);
    EXPECT_EQ(names(ComicBooksManager::shareBooksManager()->comicBooksArray()),
              std::vector<std::string>{"cloud fav"});
    EXPECT_EQ(names(ComicHistroyManager::shareHisManager()->comicBooksArray()),
              std::vector<std::string>{"read just now"});
    EXPECT_EQ(posted[AppDelegate::kUpdateHisVcNotification], 0);
    EXPECT_FALSE(app.retryRestoreFromIcloud()) << "a store kept is no failure";
}

// Two machines share one cloud folder, each with a home of its own; the stores are those of the home the
// test is in, loaded from its files as a launch loads them.
class TwoHomesTest : public CloudBackupTest {
protected:
    void SetUp() override {
        CloudBackupTest::SetUp();
        homeA = home.path() / "A";
        homeB = home.path() / "B";
        enter(homeA);
    }
    void TearDown() override {
        drain();
        for (auto& s : stores())
            s->flush();
        platform::Sandbox::setHome(home.path());
        platform::Preferences::resetStandard();
        CloudBackupTest::TearDown();
    }
    // The machine quits (its files and preferences written) and the other one starts.
    void enter(const std::filesystem::path& machine) {
        drain();
        for (auto& s : stores())
            s->flush();
        platform::Preferences::standard().synchronize();
        ComicBooksManager::resetSharedForTesting();
        ComicHistroyManager::resetSharedForTesting();
        ComicDownloadedManager::resetSharedForTesting();
        std::filesystem::create_directories(machine);
        platform::Sandbox::setHome(machine);
        platform::Preferences::resetStandard();
    }
    // What the person does on the detail screen: the record goes in, and its store's flag is set.
    void add(size_t store, const std::string& name) {
        auto s = stores()[store];
        auto items = s->comicBooksArray();
        items.push_back(makeItem(name, store == 2 ? 10 : -1));
        s->setComicBooksArray(items);
        s->saveBooks();
        platform::Preferences::standard().setBool(kFlags[store], true);
    }
    static void backUpNow() {
        auto screen = std::make_shared<BackupAndRestoreViewController>();
        screen->backupFileToIcloud();
    }
    // The machine's library, as the person built it on A before its backup.
    void buildLibraryOnA() {
        platform::Preferences::standard().setBool(AppDelegate::kAppIsNotFirstLaunchKey, true);
        for (int i = 1; i <= 5; ++i)
            add(0, "fav " + std::to_string(i));
        for (int i = 1; i <= 3; ++i)
            add(1, "read " + std::to_string(i));
        add(2, "download 1");
    }
    // B, a new home, restores at its first launch, adds two favourites, reads on, downloads and backs up.
    void continueOnB() {
        enter(homeB);
        AppDelegate b;
        b.initPreferences();
        drain();
        ASSERT_EQ(ComicBooksManager::shareBooksManager()->countOfBooks(), 5);
        ASSERT_EQ(ComicHistroyManager::shareHisManager()->countOfBooks(), 3);
        ASSERT_EQ(ComicDownloadedManager::shareDownloadManager()->countOfBooks(), 1);
        add(0, "fav B1");
        add(0, "fav B2");
        add(1, "read on B");
        add(2, "download on B");
        backUpNow();
        drain();
    }
    std::vector<std::string> namesIn(const std::filesystem::path& file) {
        auto bytes = platform::readFile(file);
        if (!bytes) return {};
        auto items = ComicBooksManager::shareBooksManager()->loadBooksArrayFromData(*bytes);
        return items ? names(*items) : std::vector<std::string>{};
    }
    // The cloud's files of one document other than the document itself.
    std::vector<std::filesystem::path> keptVersionsOf(const std::string& document) {
        std::vector<std::filesystem::path> kept;
        for (const auto& file : CloudDocumentStore::shared().listFiles())
            if (file.filename() != document && file.filename().string().rfind(document, 0) == 0)
                kept.push_back(file);
        return kept;
    }

    std::filesystem::path homeA, homeB;
};

// A backs up and quits; B (a new home) restores at its first launch, adds, reads, downloads, backs up
// and quits; A, unchanged since its backup but with its flags still set (a manual backup leaves them),
// relaunches. B's library stays the cloud's, and a third new home restores it.
TEST_F(TwoHomesTest, ALaunchWithNothingChangedLeavesTheNewerLibraryInTheCloud) {
    buildLibraryOnA();
    backUpNow();
    drain();
    ASSERT_NO_FATAL_FAILURE(continueOnB());
    const auto docs = cloudRoot / "Documents";
    const std::array<std::vector<std::string>, 3> ofB{namesIn(docs / kFav), namesIn(docs / kHis),
                                                      namesIn(docs / kDl)};
    ASSERT_EQ(ofB[0].size(), 7u);
    ASSERT_EQ(ofB[1].size(), 4u);
    ASSERT_EQ(ofB[2].size(), 2u);

    enter(homeA);
    platform::Log::Capture log;
    {
        AppDelegate a;
        a.initPreferences();
        drain();
    }
    const std::array<const char*, 3> documents{kFav, kHis, kDl};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(documents[i]);
        EXPECT_EQ(namesIn(docs / documents[i]), ofB[i]) << "the cloud went back to A's older library";
        EXPECT_TRUE(keptVersionsOf(documents[i]).empty());
        EXPECT_TRUE(log.contains(std::string("cloud backup of ") + documents[i] + " skipped"));
    }
    // Nothing of A's went up: a change made here later is still uploaded.
    EXPECT_EQ(flags(), (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(ComicBooksManager::shareBooksManager()->countOfBooks(), 5) << "A's own library is untouched";

    enter(home.path() / "C");
    {
        AppDelegate c;
        c.initPreferences();
        drain();
    }
    EXPECT_EQ(names(ComicBooksManager::shareBooksManager()->comicBooksArray()), ofB[0]);
    EXPECT_EQ(names(ComicHistroyManager::shareHisManager()->comicBooksArray()), ofB[1]);
    EXPECT_EQ(names(ComicDownloadedManager::shareDownloadManager()->comicBooksArray()), ofB[2]);
}

// As above, but A added a favourite before its relaunch: both machines changed the favourites, so A's
// go up and B's stay in the cloud as a conflict version, which the biggest-copies restore brings to A
// with no record twice. History and downloads, unchanged on A, stay B's.
TEST_F(TwoHomesTest, ALaunchAfterAChangeOnBothMachinesKeepsTheOtherCopyAsAVersion) {
    buildLibraryOnA();
    backUpNow();
    drain();
    ASSERT_NO_FATAL_FAILURE(continueOnB());
    const auto docs = cloudRoot / "Documents";
    const auto favouritesOfB = namesIn(docs / kFav);
    const auto historyOfB = namesIn(docs / kHis);
    ASSERT_EQ(favouritesOfB.size(), 7u);
    ASSERT_EQ(historyOfB.size(), 4u);

    enter(homeA);
    add(0, "fav A6");
    platform::Log::Capture log;
    {
        AppDelegate a;
        a.initPreferences();
        drain();
    }
    EXPECT_EQ(namesIn(docs / kFav).size(), 6u);
    EXPECT_EQ(namesIn(docs / kHis), historyOfB);
    EXPECT_EQ(flags(), (std::array<bool, 3>{false, true, true}));
    auto kept = keptVersionsOf(kFav);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(namesIn(kept[0]), favouritesOfB);
    EXPECT_TRUE(log.contains(kept[0].filename().string()));
    EXPECT_TRUE(keptVersionsOf(kHis).empty());
    EXPECT_EQ(CloudDocumentStore::shared().conflictVersionCount(kFav), 0u) << "kept, not in conflict";

    auto screen = std::make_shared<BackupAndRestoreViewController>();
    screen->restoreBigestFileFromiCloud();
    drain();
    auto favourites = names(ComicBooksManager::shareBooksManager()->comicBooksArray());
    auto history = names(ComicHistroyManager::shareHisManager()->comicBooksArray());
    EXPECT_EQ(favourites, favouritesOfB);
    EXPECT_EQ(history, historyOfB);
    for (auto list : {favourites, history}) {
        std::sort(list.begin(), list.end());
        EXPECT_EQ(std::adjacent_find(list.begin(), list.end()), list.end()) << "a record twice";
    }

    // A relaunch with nothing new from elsewhere keeps no further copy.
    platform::Preferences::standard().setBool(kFlags[0], true);
    {
        AppDelegate a;
        a.backupFileToIcloud();
        drain();
    }
    EXPECT_EQ(keptVersionsOf(kFav).size(), 1u);
    EXPECT_EQ(namesIn(docs / kFav), favouritesOfB);
}

// The first launch's restore is cut short (the process ends while history and downloads wait for their
// retry): the next launch finishes it, and what the first restored is not restored again.
TEST_F(TwoHomesTest, AFirstLaunchRestoreCutShortIsFinishedAtTheNextLaunch) {
    putCloud(kFav, ComicBooksManager::archiveData({makeItem("fav")}));
    {
        AppDelegate first;
        first.initPreferences();
        drain();
        ASSERT_EQ(names(ComicBooksManager::shareBooksManager()->comicBooksArray()),
                  std::vector<std::string>{"fav"});
        ASSERT_TRUE(first.retryRestoreFromIcloud());
    } // killed before the retry

    // Meanwhile the sync tool brings history and downloads, and another machine changes the favourites.
    putCloud(kFav, ComicBooksManager::archiveData({makeItem("other machine's fav")}));
    putCloud(kHis, ComicBooksManager::archiveData({makeItem("his")}));
    putCloud(kDl, ComicBooksManager::archiveData({makeItem("dl", 4)}));
    enter(homeA);
    posted.clear();
    {
        AppDelegate next;
        next.initPreferences();
        drain();
        EXPECT_FALSE(next.retryRestoreFromIcloud());
    }
    EXPECT_EQ(names(ComicBooksManager::shareBooksManager()->comicBooksArray()),
              std::vector<std::string>{"fav"});
    EXPECT_EQ(names(ComicHistroyManager::shareHisManager()->comicBooksArray()),
              std::vector<std::string>{"his"});
    EXPECT_EQ(names(ComicDownloadedManager::shareDownloadManager()->comicBooksArray()),
              std::vector<std::string>{"dl"});
    EXPECT_EQ(posted[AppDelegate::kUpdatedLatestNotification], 0);
    EXPECT_FALSE(platform::Preferences::standard().objectForKey(AppDelegate::kCloudRestorePendingKey));

    // Finished: a later launch restores nothing more.
    putCloud(kHis, ComicBooksManager::archiveData({makeItem("newer his")}));
    enter(homeA);
    {
        AppDelegate later;
        later.initPreferences();
        drain();
    }
    EXPECT_EQ(names(ComicHistroyManager::shareHisManager()->comicBooksArray()),
              std::vector<std::string>{"his"});
}

// A backup sends the stores as they are in memory, a download's page counts included.
TEST_F(CloudBackupTest, ABackupSendsTheDownloadsAsTheyAreNow) {
    putLocal(2, {makeItem("dl", 0)});
    setFlags({false, false, true});
    // The engine finished the chapter in memory; nothing saved the store since.
    ComicDownloadedManager::shareDownloadManager()
        ->comicBookAtIndex(0)
        ->downloadedVolumesArray()
        ->at(0)
        ->setDownloadedPageCount(10);
    AppDelegate app;
    app.backupFileToIcloud();
    drain();
    auto bytes = platform::readFile(cloudRoot / "Documents" / kDl);
    ASSERT_TRUE(bytes);
    auto items = ComicBooksManager::shareBooksManager()->loadBooksArrayFromData(*bytes);
    ASSERT_TRUE(items && items->size() == 1u);
    EXPECT_EQ(items->at(0)->downloadedVolumesArray()->at(0)->downloadedPageCount(), 10);
}
