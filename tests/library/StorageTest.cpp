/*
 * Tests the storage screens and the rules beneath them. StorageSizes builds a name-ordered listing
 * of a website folder and estimates each comic's size from one sampled image times its image
 * count. LaunchCacheHousekeeping turns the use count, a switch and the network state into a
 * cleaning plan. ComicStorageViewController and DetailStorageViewController run against a
 * catalogue server, with a manual clock and a counter of download-data notifications, to delete
 * folders and download records, clear caches, and show the guide hint and status notes. Helpers
 * write fake pages of chosen byte sizes under each comic's folder, so the expected megabytes
 * follow from the sizes written.
 */
#include <filesystem>
#include <fstream>

#include "Classes/App/AppDelegate.h"
#include "Classes/Library/ComicStorageViewController.h"
#include "Classes/Library/DetailStorageViewController.h"
#include "Classes/Library/LaunchCacheHousekeeping.h"
#include "Classes/Library/StorageScreenOpener.h"
#include "Classes/Library/StorageSizes.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "LibraryFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UrlCache.h"
#include "platform/services/CloudDocumentStore.h"
#include "platform/services/RatingPrompt.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorImage.h"
#include "platform/ui/Device.h"
#include "platform/ui/HintOverlay.h"
#include "platform/ui/StatusBarNotification.h"
#include "support/CatalogueServerTest.h"

namespace librarytest {
namespace {

namespace fs = std::filesystem;
// 1 << 20 bytes, so a file written as 3 * kMiB counts as 3 in the size records and in labels such
// as "3MB".
constexpr uint64_t kMiB = 1 << 20;

// Parent folders are created first. The temporary ofstream closes at the end of the statement, so
// the file is complete before the next call reads it.
void writeBytes(const fs::path& path, uint64_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// ---- The estimate --------------------------------------------------------------------------------

class StorageEstimateTest : public ::testing::Test {
protected:
    // A fresh temporary home for each test, so folders from one test never reach the next.
    void SetUp() override { m_home = std::make_unique<TempHome>(); }
    fs::path site() const { return m_home->path() / "site"; }
    std::shared_ptr<WebsiteSizeRecord> estimate() {
        // The estimate is always made from the listing of the same folder, as the screen would
        // pass it.
        return StorageSizes::estimate("site", site(), StorageSizes::listing(site()));
    }
    std::unique_ptr<TempHome> m_home;
};

// Files written out of order come back sorted by name, with each folder before its contents.
TEST_F(StorageEstimateTest, ListsDepthFirstInNameOrder) {
    writeBytes(site() / "b" / "2", 1);
    writeBytes(site() / "a" / "1", 1);
    writeBytes(site() / "b" / "1", 1);
    EXPECT_EQ(StorageSizes::listing(site()), (std::vector<std::string>{"a", "a/1", "b", "b/1", "b/2"}));
}

TEST_F(StorageEstimateTest, OneSampleFromTheSecondHalfTimesTheCount) {
    // a: 2 images (sample the 2nd); b: empty; c: 3 images (sample the 3rd); d: 4 images (sample the 3rd);
    // e: one image, last in the listing.
    writeBytes(site() / "a" / "1", 1 * kMiB);
    writeBytes(site() / "a" / "2", 3 * kMiB);
    fs::create_directories(site() / "b");
    writeBytes(site() / "c" / "1", 9 * kMiB);
    writeBytes(site() / "c" / "2", 9 * kMiB);
    writeBytes(site() / "c" / "3", kMiB / 2);
    for (int i = 1; i <= 4; ++i)
        writeBytes(site() / "d" / std::to_string(i), static_cast<uint64_t>(i) * kMiB);
    writeBytes(site() / "e" / "1", 2 * kMiB);
    // Worked through: a 3 × 2 = 6, c 0.5 × 3 = 1.5, d 3 × 4 = 12, e 2 × 1 = 2. Each comic's figure
    // is one sample's MiB times its image count.
    auto record = estimate();
    ASSERT_TRUE(record);
    struct Expected {
        std::string name;
        double size;
        int64_t count;
    };
    const std::vector<Expected> expected = {{"a", 6, 2}, {"c", 1.5, 3}, {"d", 12, 4}, {"e", 2, 1}};
    // b has no images, so it gives no row rather than a row of size 0.
    ASSERT_EQ(record->kSizeWebsiteComics.size(), expected.size()) << "the empty folder has no row";
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(record->kSizeWebsiteComics[i]->kSizeComicName, expected[i].name);
        EXPECT_DOUBLE_EQ(record->kSizeWebsiteComics[i]->kSizeComicToaken, expected[i].size);
        EXPECT_EQ(record->kSizeWebsiteComics[i]->kSizeComicImagesCount, expected[i].count);
    }
    // 6 + 1.5 + 12 + 2 = 21.5: the website total is the sum of its comic estimates.
    EXPECT_DOUBLE_EQ(record->kSizeWebsiteToaken, 21.5);
}

TEST_F(StorageEstimateTest, AnUnreadableSampleOrAnEmptyWebsiteGivesNoRow) {
    fs::create_directories(site() / "a");
    // The only image is a link to a missing file and reads as 0 bytes. The whole website then
    // gives no record, not just that comic.
    fs::create_symlink(site() / "nowhere", site() / "a" / "1");
    EXPECT_FALSE(estimate()) << "a sample of 0 bytes";
    fs::remove_all(site());
    // A website whose only folder is empty gives nothing. So does a missing folder with an empty
    // listing.
    fs::create_directories(site() / "empty");
    EXPECT_FALSE(estimate());
    EXPECT_FALSE(StorageSizes::estimate("site", site() / "missing", {}));
}

TEST(StorageRuleTest, AFolderBelongsToTheDownloadsItemItWasMadeFor) {
    auto item = [](const std::string& website, const std::string& name) {
        auto i = std::make_shared<ComicBookItem>();
        i->setWebsite(website);
        i->setComicName(name);
        return i;
    };
    // A 300-character name. The folder made for it is comicFolderName's form, and only that form
    // matches the download.
    const std::string longName(300, 'n');
    const ComicBooksManager::Items downloads = {item("W", "A/B"), item("W", longName), item("V", "C")};
    // "A/B" is stored in the folder "AB". The stored folder name matches, and the raw name with
    // its slash does not.
    EXPECT_TRUE(StorageSizes::belongsToDownloadsItem("W", "AB", downloads));
    EXPECT_TRUE(
        StorageSizes::belongsToDownloadsItem("W", StorageSizes::comicFolderName(longName), downloads));
    EXPECT_FALSE(StorageSizes::belongsToDownloadsItem("W", longName, downloads)) << "never the raw name";
    // The same comic name under website V belongs to V's download, not W's.
    EXPECT_FALSE(StorageSizes::belongsToDownloadsItem("W", "C", downloads)) << "another website's comic";
    EXPECT_FALSE(StorageSizes::belongsToDownloadsItem("W", "A/B", downloads));
}

// ---- The housekeeping rule ---------------------------------------------------------------------

TEST(LaunchCacheHousekeepingTest, UseCountsSwitchAndNetworkDecideWhatIsCleaned) {
    using Plan = LaunchCacheHousekeeping::Plan;
    struct Case {
        bool reachable;
        int64_t uses;
        bool off;
        Plan plan;
    };
    const Case cases[] = {
        {true, 25, false, {true, false, false}},    {true, 30, false, {true, true, false}},
        {true, 30, true, {true, false, false}},     {true, 31, false, {true, false, false}},
        {true, 300, false, {true, true, true}},     {true, 300, true, {true, false, false}},
        {true, 600, false, {true, true, true}},     {true, 0, false, {true, false, false}},
        {false, 300, false, {false, false, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LaunchCacheHousekeeping::plan(c.reachable, c.uses, c.off), c.plan)
            << c.uses << " uses, " << (c.reachable ? "online" : "offline") << (c.off ? ", switched off" : "");
}

// ---- The screens, against the sample configuration -----------------------------------------------

class StorageScreenTest : public CatalogueServerTest {
protected:
    // One catalogue server serves the whole suite, while each test starts its own process.
    static void SetUpTestSuite() { startServer(); }
    static void TearDownTestSuite() { stopServer(); }
    void SetUp() override {
        startProcess();
        platform::CloudDocumentStore::shared().resetForTesting();
        installConfiguration(configDocument());
        ComicStorageViewController::registerScenes();
        // The guidance hint covers the screen; its own test clears this.
        platform::Preferences::standard().setBool(ComicStorageViewController::kGuideStorageKey, true);
        // Counts each download-data-changed notice for the tests to check. The token is kept so
        // the observer stays registered for the test.
        m_notices = platform::NotificationCenter::defaultCenter().addObserver(
            ComicStorageViewController::kDownloadDataChangedNotification,
            [this](const platform::Notification&) { ++m_noticeCount; });
    }
    void TearDown() override {
        // Queued main-loop work is drained before the shared cloud store is reset and the window
        // and root are dropped, and the process ends last.
        platform::RunLoop::main().drain();
        platform::CloudDocumentStore::shared().resetForTesting();
        m_window.reset();
        m_root.reset();
        endProcess();
    }

    static fs::path comicFolder(const std::string& website, const std::string& comic) {
        // Dereferences the optional the file manager returns, so a missing directory fails here.
        return *ComicFileManager::getMangaDirByWebsite(website, comic);
    }
    static void pages(const std::string& website, const std::string& comic, int count, uint64_t size) {
        const fs::path folder = comicFolder(website, comic);
        for (int i = 0; i < count; ++i)
            writeBytes(folder / ("Chapter 1_" + std::to_string(i) + ".jpg"), size);
    }
    // Where the comic's folder is, without making it.
    static fs::path folderPath(const std::string& website, const std::string& comic) {
        // Built from the website folder and comicFolderName, so checking it never creates the
        // folder being tested for absence.
        return fs::path(*ComicFileManager::getWebsiteDir(website)) / StorageSizes::comicFolderName(comic);
    }
    static std::shared_ptr<ComicBookItem> download(const std::string& website, const std::string& comic) {
        auto item = std::make_shared<ComicBookItem>();
        item->setWebsite(website);
        item->setComicName(comic);
        return item;
    }

    std::shared_ptr<ComicStorageViewController> open() {
        auto screen = std::dynamic_pointer_cast<ComicStorageViewController>(
            Storyboard::main()->instantiateViewController(ComicStorageViewController::kSceneIdentifier));
        m_navigation = std::make_shared<NavigationController>(screen);
        m_window = std::make_shared<Window>();
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        Application::shared().layoutIfNeeded();
        // runUntil polls the condition with a limit of 20. EXPECT rather than ASSERT lets the
        // screen still be returned if the sizes never arrive.
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return screen->sizesReady(); }, 20));
        return screen;
    }
    // The screen as the application opens it on a tablet: a sheet in a navigation of its own over a root.
    std::shared_ptr<ComicStorageViewController> openSheet() {
        auto screen = std::dynamic_pointer_cast<ComicStorageViewController>(
            Storyboard::main()->instantiateViewController(ComicStorageViewController::kSceneIdentifier));
        m_root = std::make_shared<ViewController>();
        m_window = std::make_shared<Window>();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        // Presented through StorageScreenOpener, the same path the low-space test shows the
        // application delegate taking.
        StorageScreenOpener::present(*m_root, screen);
        Application::shared().layoutIfNeeded();
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return screen->sizesReady(); }, 20));
        // Laid out again once the sizes are in, so the rows they fill have cells and frames.
        Application::shared().layoutIfNeeded();
        return screen;
    }
    // Confirms the alert and waits for the task and its overlay.
    template <class Screen> void confirm(Screen& screen, int button) {
        auto alert = screen.lastAlert();
        ASSERT_TRUE(alert);
        ASSERT_TRUE(alert->pressButton(button));
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] {
                m_clock.advanceBy(ComicStorageViewController::kHudHideDelay);
                return screen.tasksRunning() == 0;
            },
            20));
    }
    // Returns null when no record has that website name. rowOf likewise gives -1, so callers check
    // before use.
    static std::shared_ptr<WebsiteSizeRecord> recordOf(ComicStorageViewController& s,
                                                       const std::string& name) {
        for (const auto& r : s.sizeDataArray())
            if (r->kSizeWebsiteName == name) return r;
        return nullptr;
    }
    static int rowOf(ComicStorageViewController& s, const std::string& name) {
        for (size_t i = 0; i < s.sizeDataArray().size(); ++i)
            if (s.sizeDataArray()[i]->kSizeWebsiteName == name) return static_cast<int>(i);
        return -1;
    }

    // Time moves only when a test advances this clock, which makes the delays below exact.
    platform::ScopedManualClock m_clock;
    std::shared_ptr<Window> m_window;
    std::shared_ptr<NavigationController> m_navigation;
    std::shared_ptr<ViewController> m_root;
    platform::ObserverToken m_notices;
    int m_noticeCount = 0;
};

TEST_F(StorageScreenTest, AWebsiteRowDeletesItsFolderAndOnlyItsDownloadRecords) {
    pages("InkHarbor", "Read only", 2, kMiB);
    pages("InkHarbor", "Downloaded", 3, 2 * kMiB);
    pages("PanelBay", "Other", 1, kMiB);
    ComicDownloadedManager::shareDownloadManager()->setComicBooksArray(
        {download("InkHarbor", "Downloaded"), download("PanelBay", "Other")});
    auto screen = open();
    const int row = rowOf(*screen, "InkHarbor");
    ASSERT_GE(row, 0);
    // 2 × 1 + 3 × 2 = 8 MiB for the two InkHarbor comics.
    EXPECT_DOUBLE_EQ(recordOf(*screen, "InkHarbor")->kSizeWebsiteToaken, 8);
    screen->tableView()->userSelectRow({0, row});
    // Button 1 deletes the selected website's folder.
    confirm(*screen, 1);
    EXPECT_FALSE(fs::exists(folderPath("InkHarbor", "Read only")));
    EXPECT_FALSE(fs::exists(folderPath("InkHarbor", "Downloaded")));
    // PanelBay's folder and record are untouched, so only the chosen website's downloads are
    // removed.
    EXPECT_TRUE(fs::exists(fs::path(*ComicFileManager::getWebsiteDir("PanelBay")) / "Other"));
    EXPECT_EQ(LibraryTest::names(ComicDownloadedManager::shareDownloadManager()->booksArraySnapshot()),
              (std::vector<std::string>{"Other"}));
    auto record = recordOf(*screen, "InkHarbor");
    // The deleted website keeps its row, with a zero integer total, no comics and a "0MB" detail.
    // One notice is sent and the selection is cleared.
    EXPECT_EQ(record->kSizeWebsiteToaken, 0);
    EXPECT_TRUE(record->sizeIsInteger);
    EXPECT_TRUE(record->kSizeWebsiteComics.empty());
    EXPECT_EQ(screen->tableView()->cellForRow({0, row})->detailTextLabel().text(), "0MB");
    EXPECT_EQ(m_noticeCount, 1);
    EXPECT_FALSE(screen->selectedIndexPath());
}

// "Calculating sizes…" shows as the screen opens, in place of a message showing then (the backup's first
// of three), and goes 0.5 s after the sizes are in, leaving nothing on the status bar.
TEST_F(StorageScreenTest, CalculatingShowsAtOnceAndItsDismissalLeavesNothingUp) {
    pages("InkHarbor", "Read only", 2, kMiB);
    const std::string favourites = platform::localizedString("Favorite manga have been backed up to iCloud.");
    const std::string history = platform::localizedString("Reading history have been backed up to iCloud.");
    // Two notes are queued ahead of the screen, 2.5 s each. The screen's calculating note must
    // show in their place.
    StatusBarNotification::show(favourites, "success", 2.5);
    StatusBarNotification::showAfter(history, "success", 2.5);
    auto screen = open();
    ASSERT_TRUE(StatusBarNotification::current());
    EXPECT_EQ(StatusBarNotification::current()->text, platform::localizedString("caculating"));
    // 0.01 s before kNoteDismissDelay the calculating note is still up. The final 0.01 s brings it
    // down.
    m_clock.advanceBy(ComicStorageViewController::kNoteDismissDelay - 0.01);
    platform::RunLoop::main().drain();
    ASSERT_TRUE(StatusBarNotification::current());
    EXPECT_EQ(StatusBarNotification::current()->text, platform::localizedString("caculating"));
    m_clock.advanceBy(0.01);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return !StatusBarNotification::isVisible(); }, 20));
    // Three more 2.5 s steps cover the queued notes' time, and none of them may surface
    // afterwards.
    for (int i = 0; i < 3; ++i) {
        m_clock.advanceBy(2.5);
        platform::RunLoop::main().drain();
        EXPECT_FALSE(StatusBarNotification::isVisible()) << StatusBarNotification::current()->text;
    }
}

// On a phone the hint covers the navigation's view; on a tablet, where the screen is a sheet in the middle
// of the window, it covers the screen's own view in the sheet, and the ring lands beside the sheet's first
// detail wherever the sheet stands in the window.
// The section headers follow the appearance both ways while the screen shows: a header made dark and
// kept back in the light would draw its white title on the light variant of its dark grey.
TEST_F(StorageScreenTest, TheSectionHeadersFollowTheAppearanceBothWays) {
    auto screen = open();
    auto& table = *screen->tableView();
    // Switching back and forth twice checks both directions and that the second round still
    // follows.
    for (bool dark : {true, false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        Application::shared().setDarkMode(dark);
        Application::shared().layoutIfNeeded();
        for (int section : {0, 1}) {
            auto header = table.headerView(section);
            ASSERT_TRUE(header);
            EXPECT_EQ(
                header->backgroundColor()->hex(),
                (dark ? Color::system(SystemColor::SecondarySystemBackground) : Color::lightGray()).hex());
        }
    }
}

TEST_F(StorageScreenTest, TheGuideShowsOnceAndRingsTheFirstWebsitesDetailButton) {
    struct Case {
        DeviceClass device;
        bool overNavigation;
    };
    for (auto [device, overNavigation] :
         {Case{DeviceClass::Phone47, true}, Case{DeviceClass::Pad97, false}}) {
        SCOPED_TRACE(overNavigation ? "phone" : "tablet");
        Device::current().setDeviceClass(device);
        // The key is cleared so the hint shows. Opening sets it true, which stops the hint from
        // showing again.
        platform::Preferences::standard().setBool(ComicStorageViewController::kGuideStorageKey, false);
        pages("InkHarbor", "Read only", 2, kMiB);
        auto screen = overNavigation ? open() : openSheet();
        auto hint = screen->hint();
        ASSERT_TRUE(hint);
        EXPECT_EQ(hint->superview(), overNavigation ? m_navigation->view().get() : screen->view().get());
        EXPECT_EQ(hint->frame(), hint->superview()->bounds());
        EXPECT_EQ(hint->currentMessage(), platform::localizedString("guide_storage"));
        EXPECT_TRUE(
            platform::Preferences::standard().boolForKey(ComicStorageViewController::kGuideStorageKey));
        // The sizes come after the hint: the ring is asked for again once the row exists.
        EXPECT_EQ(hint->spotlights().size(), 1u);
        Application::shared().layoutIfNeeded();
        hint->reloadSpotlights();
        auto& detail = screen->tableView()->cellForRow({0, 0})->detailTextLabel();
        const Rect label = detail.convertRectTo(detail.bounds(), hint.get());
        ASSERT_EQ(hint->spotlights().size(), 1u);
        const Rect ring = hint->spotlights()[0];
        // The ring starts 22 points right of the detail label's end, at its vertical middle, in
        // the hint's coordinates.
        EXPECT_EQ(ring.origin, (Point{label.maxX() + 22, label.midY()}));
        // The same place seen from the window: the sheet's offset is taken into account, not added twice.
        const Rect labelOnScreen = detail.convertRectTo(detail.bounds(), nullptr);
        // Converting the ring to the window must land at the same place as the label converted
        // there, so the sheet's offset counts once.
        EXPECT_EQ(hint->convertRectTo(ring, nullptr).origin,
                  (Point{labelOnScreen.maxX() + 22, labelOnScreen.midY()}));
        EXPECT_TRUE(hint->bounds().contains(ring.origin)) << "the ring lies on the hint";
        const double text = detail.sizeThatFits({label.width(), label.height()}).width;
        // On a phone the ring is as wide as the shorter of the label and its text. On a tablet it
        // is a fixed 44.
        EXPECT_EQ(ring.width(), overNavigation ? std::min(label.width(), text) : 44);
        EXPECT_LT(ring.width(), 60) << "about the size of the figure it sits beside";
        hint->close();
        EXPECT_FALSE(screen->hint());
        // Appearing again shows no new hint, and a newly opened screen shows none, because the key
        // is now set.
        screen->viewDidAppear(false);
        EXPECT_FALSE(screen->hint());
        EXPECT_FALSE((overNavigation ? open() : openSheet())->hint()) << "once per installation";
    }
    Device::current().reset();
}

// A turned tablet keeps the hint over the sheet's screen and its ring beside the moved sheet's first detail;
// closing the sheet while the hint shows takes the hint away with it.
TEST_F(StorageScreenTest, TheTabletsGuideFollowsTheTurnedSheetAndLeavesWithIt) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    platform::Preferences::standard().setBool(ComicStorageViewController::kGuideStorageKey, false);
    pages("InkHarbor", "Read only", 2, kMiB);
    auto screen = openSheet();
    auto hint = screen->hint();
    ASSERT_TRUE(hint);
    ASSERT_EQ(hint->superview(), screen->view().get());
    // Each call lays out first, then checks the hint fills the screen's view and the ring sits
    // beside the first row's detail in window coordinates.
    auto ringBesideTheDetail = [&] {
        Application::shared().layoutIfNeeded();
        EXPECT_EQ(hint->frame(), screen->view()->bounds());
        ASSERT_EQ(hint->spotlights().size(), 1u);
        auto& detail = screen->tableView()->cellForRow({0, 0})->detailTextLabel();
        const Rect label = detail.convertRectTo(detail.bounds(), nullptr);
        EXPECT_EQ(hint->convertRectTo(hint->spotlights()[0], nullptr).origin,
                  (Point{label.maxX() + 22, label.midY()}));
    };
    ringBesideTheDetail();
    const Rect upright = screen->view()->convertRectTo(screen->view()->bounds(), nullptr);
    ASSERT_TRUE(Application::shared().rotate(platform::ui::Orientation::LandscapeLeft));
    platform::RunLoop::main().drain();
    // The sheet's origin must move when turned, otherwise the check that follows would prove
    // nothing.
    EXPECT_NE(screen->view()->convertRectTo(screen->view()->bounds(), nullptr).origin, upright.origin)
        << "the sheet moves to the turned window's middle";
    ringBesideTheDetail();
    Application::shared().rotate(platform::ui::Orientation::Portrait);
    platform::RunLoop::main().drain();
    ringBesideTheDetail();
    // Closing the sheet while the hint shows must remove the hint along with it.
    screen->closeClicked();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !m_root->presentedViewController(); }, 20));
    EXPECT_FALSE(hint->superview());
    EXPECT_FALSE(screen->hint());
    Device::current().reset();
}

// Going back while the hint shows takes the hint away with the screen: the menu below gets the next tap.
TEST_F(StorageScreenTest, GoingBackWhileTheGuideShowsLeavesNothingOverTheScreenBelow) {
    platform::Preferences::standard().setBool(ComicStorageViewController::kGuideStorageKey, false);
    auto below = std::make_shared<ViewController>();
    // A full-screen button under the pushed screen records whether the next tap gets through.
    auto tapped = std::make_shared<platform::ui::Button>(Rect{0, 0, 375, 667});
    int taps = 0;
    tapped->addAction(ControlEvent::TouchUpInside, "tapped", [&](Control&) { ++taps; });
    below->view()->addSubview(tapped);
    m_navigation = std::make_shared<NavigationController>(below);
    m_window = std::make_shared<Window>();
    m_window->setRootViewController(m_navigation);
    m_window->makeKeyAndVisible();
    auto screen = std::dynamic_pointer_cast<ComicStorageViewController>(
        Storyboard::main()->instantiateViewController(ComicStorageViewController::kSceneIdentifier));
    m_navigation->pushViewController(screen, false);
    Application::shared().layoutIfNeeded();
    auto hint = screen->hint();
    ASSERT_TRUE(hint);
    // With no sizes awaited, the hint already sits over the navigation view right after the push.
    ASSERT_EQ(hint->superview(), m_navigation->view().get());

    ASSERT_TRUE(Application::shared().handleBackGesture(300));
    EXPECT_FALSE(hint->superview());
    EXPECT_FALSE(screen->hint());
    // After going back, the tap reaches the button below and not a leftover hint.
    ASSERT_TRUE(Application::shared().handleTap({187, 400}));
    EXPECT_EQ(taps, 1);
    // Waits for the size work that the push started to finish before the test ends.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return screen->sizesReady(); }, 20));
}

TEST_F(StorageScreenTest, ARowOfTheSecondSectionNeverTouchesAWebsiteOfTheSameName) {
    // A website named like the feed-cache row.
    auto document = configDocument();
    // The first website of the configuration is renamed so its row shares the feed cache's name.
    document["mangaSource"][0]["websites"][0]["name"] = "Feed cache";
    installConfiguration(document);
    pages("Feed cache", "A", 1, kMiB);
    // 2 MiB in the JSON folder, which the screen reports as a jsonIndexsSize of 2.
    writeBytes(fs::path(ComicFileManager::getJsonSavedDirectory()) / "feed", 2 * kMiB);
    ComicDownloadedManager::shareDownloadManager()->setComicBooksArray({download("Feed cache", "A")});
    auto screen = open();
    EXPECT_EQ(screen->jsonIndexsSize(), 2);
    // Row 0 of section 1 clears only the JSON folder. The website of the same name keeps its
    // images and its download record.
    screen->tableView()->userSelectRow({1, 0});
    confirm(*screen, 1);
    EXPECT_FALSE(fs::exists(fs::path(ComicFileManager::getJsonSavedDirectory()) / "feed"));
    EXPECT_EQ(screen->jsonIndexsSize(), 0);
    EXPECT_TRUE(fs::exists(comicFolder("Feed cache", "A") / "Chapter 1_0.jpg"))
        << "the website keeps its images";
    EXPECT_EQ(ComicDownloadedManager::shareDownloadManager()->countOfBooks(), 1) << "and its records";
    // Its own row deletes its folder.
    screen->tableView()->userSelectRow({0, rowOf(*screen, "Feed cache")});
    confirm(*screen, 1);
    EXPECT_FALSE(fs::exists(folderPath("Feed cache", "A")));
    EXPECT_EQ(ComicDownloadedManager::shareDownloadManager()->countOfBooks(), 0);
}

TEST_F(StorageScreenTest, TheCloudPurgeKeepsTheLibraryBackupsAndTheirConflictCopies) {
    const fs::path root = home->path() / "cloud";
    auto& cloud = platform::CloudDocumentStore::shared();
    cloud.setRootForTesting(root);
    cloud.setAvailable(true);
    // Three library backups, three conflict copies of them, and two other files, eight in all.
    for (const char* name : {"comicBooks.dat", "comicHistroy.dat", "comicDownloaded.dat",
                             "comicBooks.dat.conflict-20261214T101500Z-1", "notes.txt", "old.dat",
                             "comicHistroy.sync-conflict-20261214-101500-ABC.dat",
                             "comicDownloaded (conflicted copy 2026-12-14).dat"})
        writeBytes(root / "Documents" / name, 10);
    auto screen = open();
    // The count is gathered after the screen opens, so the test waits until all eight are seen.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return screen->iCloudFileCount() == 8; }, 20));
    // Row 2 of section 1 purges the cloud documents.
    screen->tableView()->userSelectRow({1, 2});
    confirm(*screen, 1);
    std::vector<std::string> left;
    for (const auto& f : cloud.listFiles())
        left.push_back(f.filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"comicBooks.dat", "comicBooks.dat.conflict-20261214T101500Z-1",
                                              "comicDownloaded (conflicted copy 2026-12-14).dat",
                                              "comicDownloaded.dat", "comicHistroy.dat",
                                              "comicHistroy.sync-conflict-20261214-101500-ABC.dat"}));
    // Only the library backups and their conflict copies remain. The row's count still shows the
    // eight seen when the screen opened.
    EXPECT_EQ(screen->iCloudFileCount(), 8) << "the row keeps the count taken when the screen opened";
}

TEST_F(StorageScreenTest, ClearAllRemovesEveryImageAndDownloadButKeepsTheFeedCache) {
    pages("InkHarbor", "A", 1, kMiB);
    pages("PanelBay", "B", 1, kMiB);
    writeBytes(fs::path(ComicFileManager::getJsonSavedDirectory()) / "feed", kMiB);
    ComicDownloadedManager::shareDownloadManager()->setComicBooksArray({download("InkHarbor", "A")});
    auto screen = open();
    screen->trashClicked();
    // Button 2 clears everything: every website folder and every download record go, while the
    // feed cache stays. One notice is sent.
    confirm(*screen, 2);
    EXPECT_FALSE(fs::exists(comicFolder("InkHarbor", "A").parent_path() / "A" / "Chapter 1_0.jpg"));
    EXPECT_FALSE(fs::exists(fs::path(*ComicFileManager::getWebsiteDir("PanelBay")) / "B"));
    EXPECT_EQ(ComicDownloadedManager::shareDownloadManager()->countOfBooks(), 0);
    EXPECT_TRUE(screen->sizeDataArray().empty());
    EXPECT_TRUE(fs::exists(fs::path(ComicFileManager::getJsonSavedDirectory()) / "feed"));
    EXPECT_EQ(m_noticeCount, 1);
}

TEST_F(StorageScreenTest, TheReadingCacheGoesButDownloadedComicsStayWhateverTheirNames) {
    const std::string longName(300, 'L');
    pages("InkHarbor", "Only read", 2, kMiB);
    // The slash is dropped in the folder name, as the trailing comment notes.
    pages("InkHarbor", "Vol/ume", 2, 3 * kMiB / 2); // its folder is "Volume"
    pages("InkHarbor", longName, 1, 2 * kMiB);
    ComicDownloadedManager::shareDownloadManager()->setComicBooksArray(
        {download("InkHarbor", "Vol/ume"), download("InkHarbor", longName)});
    auto screen = open();
    screen->trashClicked();
    // Button 1 clears only the reading cache. Folders that belong to a download stay, whether
    // their names lost a slash or were shortened.
    confirm(*screen, 1);
    EXPECT_FALSE(fs::exists(fs::path(*ComicFileManager::getWebsiteDir("InkHarbor")) / "Only read"));
    EXPECT_TRUE(fs::exists(comicFolder("InkHarbor", "Vol/ume") / "Chapter 1_0.jpg"));
    EXPECT_TRUE(fs::exists(comicFolder("InkHarbor", longName) / "Chapter 1_0.jpg"));
    EXPECT_EQ(ComicDownloadedManager::shareDownloadManager()->countOfBooks(), 2) << "records stay";
    auto record = recordOf(*screen, "InkHarbor");
    ASSERT_TRUE(record);
    // 2 × 1.5 = 3 MiB plus 2 MiB = 5. The remaining total is stored as an integer, and this clear
    // sends no notice.
    EXPECT_EQ(record->kSizeWebsiteToaken, 3 + 2) << "the integer sum of what stays";
    EXPECT_TRUE(record->sizeIsInteger);
    EXPECT_EQ(m_noticeCount, 0);
}

TEST_F(StorageScreenTest, APerComicDeleteLowersTheWebsiteTotalByTheComicsWholeMegabytes) {
    // A is downloaded and B is only read, so only A's record goes when A is deleted.
    pages("InkHarbor", "A", 3, kMiB / 2);     // 1.5 MiB
    pages("InkHarbor", "B", 2, 3 * kMiB / 2); // 3 MiB
    ComicDownloadedManager::shareDownloadManager()->setComicBooksArray({download("InkHarbor", "A")});
    auto screen = open();
    const int row = rowOf(*screen, "InkHarbor");
    ASSERT_GE(row, 0);
    // The accessory button pushes the detail screen for that website, with one row per comic.
    screen->accessoryButtonTapped({0, row});
    auto* detail = dynamic_cast<DetailStorageViewController*>(m_navigation->topViewController());
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->tableView()->numberOfRows(0), 2);
    EXPECT_EQ(detail->title(), "InkHarbor");
    detail->tableView()->userSelectRow({0, 0});
    // The detail screen runs its own alert and task, so confirm waits on it and not on the storage
    // screen.
    confirm(*detail, 1);
    EXPECT_FALSE(fs::exists(fs::path(*ComicFileManager::getWebsiteDir("InkHarbor")) / "A"));
    EXPECT_TRUE(fs::exists(fs::path(*ComicFileManager::getWebsiteDir("InkHarbor")) / "B"));
    EXPECT_EQ(ComicDownloadedManager::shareDownloadManager()->countOfBooks(), 0);
    EXPECT_EQ(detail->tableView()->cellForRow({0, 0})->detailTextLabel().text(), "0MB");
    EXPECT_EQ(m_noticeCount, 1);
    m_navigation->popViewController(false);
    Application::shared().layoutIfNeeded();
    // A holds 1.5 MiB, whose whole megabytes are 1, so the website total is expected to fall from
    // 4 to 3.
    EXPECT_EQ(recordOf(*screen, "InkHarbor")->kSizeWebsiteToaken, 4 - 1);
    EXPECT_EQ(screen->tableView()->cellForRow({0, row})->detailTextLabel().text(), "3MB");
    // And the website row still asks before deleting.
    auto cell = screen->tableView()->cellForRow({0, row});
    const Rect inWindow = cell->convertRectTo(cell->bounds(), nullptr);
    // A tap 40 points into the row, clear of its accessory, must still bring up the delete
    // question.
    ASSERT_TRUE(Application::shared().handleTap({inWindow.x() + 40, inWindow.midY()}));
    ASSERT_TRUE(screen->lastAlert());
    EXPECT_TRUE(screen->lastAlert()->isShowing());
}

TEST_F(StorageScreenTest, TheLaunchHousekeepingRemovesTheReadingCacheOnEveryThirtiethUse) {
    pages("InkHarbor", "Only read", 1, kMiB);
    pages("InkHarbor", "Vol/ume", 1, kMiB);
    ComicDownloadedManager::shareDownloadManager()->setComicBooksArray({download("InkHarbor", "Vol/ume")});
    // The network is forced to Wi-Fi so the plan's cleaning parts depend only on the use count.
    platform::Reachability::shared().setOverride(platform::NetworkStatus::WiFi);
    auto& prefs = platform::Preferences::standard();
    prefs.setInteger(platform::RatingPrompt::kUseCountKey, 31);
    // 31 uses cleans nothing, and 30 removes the reading cache while the downloaded comic stays.
    EXPECT_FALSE(LaunchCacheHousekeeping::autoClearCaches());
    EXPECT_TRUE(fs::exists(fs::path(*ComicFileManager::getWebsiteDir("InkHarbor")) / "Only read"));
    prefs.setInteger(platform::RatingPrompt::kUseCountKey, 30);
    EXPECT_TRUE(LaunchCacheHousekeeping::autoClearCaches());
    EXPECT_FALSE(fs::exists(fs::path(*ComicFileManager::getWebsiteDir("InkHarbor")) / "Only read"));
    EXPECT_TRUE(fs::exists(comicFolder("InkHarbor", "Vol/ume") / "Chapter 1_0.jpg"));
    // The override is removed so later tests see the real network state again.
    platform::Reachability::shared().setOverride(std::nullopt);
}

} // namespace
} // namespace librarytest

namespace librarytest {
namespace {

// The application delegate's low-space question leads to this screen, as the process wires the two: in a
// navigation container of its own over the root, a form sheet on a tablet.
TEST_F(StorageScreenTest, TheLowSpaceQuestionOpensTheStorageScreenOverTheRoot) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        // The shared presenter is reset on each pass, so the button pressed is this pass's
        // question.
        Presenter::shared().reset();
        Device::current().setDeviceClass(pad ? DeviceClass::Pad97 : DeviceClass::Phone47);
        auto root = std::make_shared<ViewController>();
        m_window = std::make_shared<Window>();
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        auto delegate = std::make_shared<AppDelegate>();
        delegate->setWindow(m_window);
        delegate->setStorageScreenOpening(std::make_shared<StorageScreenOpener>());
        // 42.5 MiB of free space makes checkStorage ask. Pressing button 1 opens the storage
        // screen.
        platform::setFreeSpaceOverrideMiB(42.5);
        delegate->checkStorage();
        ASSERT_TRUE(Presenter::shared().pressButton(1));
        auto* navigation = dynamic_cast<NavigationController*>(root->presentedViewController());
        ASSERT_TRUE(navigation);
        EXPECT_TRUE(dynamic_cast<ComicStorageViewController*>(navigation->topViewController()));
        // FullScreen on a phone and FormSheet on a tablet, each in its own navigation controller
        // over the root.
        EXPECT_EQ(navigation->modalPresentationStyle(),
                  pad ? ModalPresentationStyle::FormSheet : ModalPresentationStyle::FullScreen);
    }
    Device::current().reset();
    // The free-space override is removed so later tests read the real figure.
    platform::setFreeSpaceOverrideMiB(std::nullopt);
}

TEST(ColorImageTest, VisiblePixelsTakeTheColourAndKeepTheirCoverage) {
    auto bitmap = std::make_shared<platform::media::Image>(platform::media::Image::blank(2, 1));
    // Two pixels, four bytes each. The first has coverage 0 and the second 128.
    const uint8_t before[8] = {10, 20, 30, 0, 200, 100, 50, 128};
    std::copy(before, before + 8, bitmap->pixels.begin());
    const auto image = platform::ui::Image::fromBitmap(bitmap);
    const auto tinted = platform::ui::colorImageWithColor(image, platform::ui::Color::rgb255(0, 255, 0));
    ASSERT_TRUE(tinted.bitmap);
    // The pixel with coverage 0 keeps its bytes. The visible pixel takes the colour's channels and
    // keeps its 128.
    EXPECT_EQ(std::vector<uint8_t>(tinted.bitmap->pixels.begin(), tinted.bitmap->pixels.end()),
              (std::vector<uint8_t>{10, 20, 30, 0, 0, 255, 0, 128}));
    EXPECT_EQ(bitmap->pixels[4], 200) << "the given image is not changed";
    // A named image comes back marked for tinting rather than with its pixels recoloured.
    const auto glyph = platform::ui::colorImageWithColor(platform::ui::Image::named("cloud"),
                                                         platform::ui::Color::white(0.35));
    EXPECT_TRUE(glyph.tint);
}

} // namespace
} // namespace librarytest
