#include "LaunchFixture.h"

#include "Classes/Model/ComicBookItem.h"
#include "platform/foundation/Log.h"

namespace launchtest {
namespace {

using Strings = std::vector<std::string>;

platform::ui::Application& app() {
    return platform::ui::Application::shared();
}

// Builds a minimal item with a name, an address made from that name and the website "SiteA", which
// is enough for the stores to save it and read it back.
std::shared_ptr<ComicBookItem> comic(const std::string& name) {
    auto item = std::make_shared<ComicBookItem>();
    item->setComicName(name);
    item->setComicUrl("http://127.0.0.1:9/" + name);
    item->setWebsite(std::string("SiteA"));
    return item;
}

// After launch the start-up crash counter reads 1. Resigning active must reset it to 0, so that a
// normal quit is not counted as a start-up crash. It must also save all three stores.
TEST_F(LaunchTest, ResigningActiveSavesTheStoresAndClearsTheCrashCounter) {
    launch();
    ComicBooksManager::shareBooksManager()->comicBooksArray().push_back(comic("Fav"));
    ComicHistroyManager::shareHisManager()->comicBooksArray().push_back(comic("Read"));
    ComicDownloadedManager::shareDownloadManager()->comicBooksArray().push_back(comic("Kept"));
    ASSERT_EQ(prefs().integerForKey(AppDelegate::kStartUpCrashTimesKey), 1);

    delegate->applicationWillResignActive(app());
    EXPECT_TRUE(delegate->isInBackground());
    EXPECT_EQ(prefs().integerForKey(AppDelegate::kStartUpCrashTimesKey), 0);
    // The flushes come before the ForceInit reloads, so the counts below reflect what reached
    // disk.
    ComicBooksManager::shareBooksManager()->flush();
    ComicHistroyManager::shareHisManager()->flush();
    ComicDownloadedManager::shareDownloadManager()->flush();

    // What a new process would load.
    EXPECT_EQ(ComicBooksManager::shareBooksManagerForceInit()->countOfBooks(), 1);
    EXPECT_EQ(ComicHistroyManager::shareHisManagerForceInit()->countOfBooks(), 1);
    EXPECT_EQ(ComicDownloadedManager::shareDownloadManagerForceInit()->countOfBooks(), 1);

    delegate->applicationDidBecomeActive(app());
    EXPECT_FALSE(delegate->isInBackground());
}

// Nothing is flushed in this test: applicationWillTerminate itself has to leave all three archives
// on disk, and it also removes the cloud files observer.
TEST_F(LaunchTest, TerminationWritesTheThreeArchivesBeforeItReturns) {
    launch();
    ComicBooksManager::shareBooksManager()->comicBooksArray().push_back(comic("Fav"));
    ComicHistroyManager::shareHisManager()->comicBooksArray().push_back(comic("Read"));
    ComicDownloadedManager::shareDownloadManager()->comicBooksArray().push_back(comic("Kept"));
    // Saves hold back until the termination waits for them.
    delegate->applicationWillTerminate(app());
    EXPECT_TRUE(traced("removeiCloudFilesObserver"));
    auto documents = platform::Sandbox::documents();
    // All three archives share one format, so the books manager's loader parses each of them. A
    // missing or unparseable file fails that pass, and each file must hold exactly its one pushed
    // item.
    for (const char* file :
         {ComicBooksManager::kFileName, ComicHistroyManager::kFileName, ComicDownloadedManager::kFileName}) {
        SCOPED_TRACE(file);
        auto bytes = platform::readFile(documents / file);
        ASSERT_TRUE(bytes);
        auto items = ComicBooksManager::shareBooksManager()->loadBooksArrayFromData(*bytes);
        ASSERT_TRUE(items);
        EXPECT_EQ(items->size(), 1u);
    }
}

// The table encodes a plain OR: the task begins when downloading or the update check is busy, and
// only the all-false case begins nothing. A nonzero identifier marks a running task.
TEST_F(LaunchTest, BackgroundTaskRunsOnlyWhileDownloadsOrIndexWorkAreBusy) {
    struct Case {
        bool downloading;
        bool busy;
        bool begins;
    };
    const Case cases[] = {
        {false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("downloading ") + (c.downloading ? "YES" : "NO") + ", busy " +
                     (c.busy ? "YES" : "NO"));
        // Tearing down and setting up by hand gives each case a freshly set-up fixture instead of
        // the previous case's state; gtest still runs TearDown once more after the last case.
        TearDown();
        SetUp();
        launch();
        downloading = c.downloading;
        AppDelegate::setUpdateCheckBusy(c.busy);
        EXPECT_EQ(delegate->shouldRunBackgroundTask(), c.begins);
        delegate->applicationWillResignActive(app());
        delegate->applicationDidEnterBackground(app());
        EXPECT_EQ(traced("beginBackgroundTask"), c.begins);
        EXPECT_EQ(delegate->backgroundTaskIdentifier() != 0, c.begins);
    }
}

// Once the task runs, the work is polled every kBackgroundWorkPollInterval. At time 20 downloading
// continues, so the first identifier stays. One poll interval after downloading turns false, the
// task ends, the identifier is 0 and a matching endBackgroundTask is traced.
TEST_F(LaunchTest, BackgroundTaskEndsWhenTheWorkEndsOrTheTimeRunsOut) {
    launch();
    AppDelegate::setUpdateCheckBusy(false);
    downloading = true;
    delegate->applicationDidEnterBackground(app());
    const uint64_t first = delegate->backgroundTaskIdentifier();
    ASSERT_NE(first, 0u);
    // A second trip to the background while the first task runs asks for no more time.
    delegate->applicationDidEnterBackground(app());
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "beginBackgroundTask"), 1);

    advanceTo(20);
    EXPECT_EQ(delegate->backgroundTaskIdentifier(), first) << "still downloading";
    downloading = false;
    advanceTo(20 + AppDelegate::kBackgroundWorkPollInterval);
    EXPECT_EQ(delegate->backgroundTaskIdentifier(), 0u);
    EXPECT_TRUE(traced("endBackgroundTask " + std::to_string(first)));

    // The platform's deadline ends a task whose work is still going, once.
    downloading = true;
    delegate->applicationDidEnterBackground(app());
    const uint64_t second = delegate->backgroundTaskIdentifier();
    ASSERT_NE(second, 0u);
    // Calling the last registered expiration handler twice must end the task exactly once. The
    // later poll at 40 must not end it a second time either.
    expirations.back()();
    expirations.back()();
    EXPECT_EQ(delegate->backgroundTaskIdentifier(), 0u);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "endBackgroundTask " + std::to_string(second)), 1);
    advanceTo(40);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "endBackgroundTask " + std::to_string(second)), 1);
}

// Returning to the foreground makes exactly one traced call, the full-screen ad request.
TEST_F(LaunchTest, ReturningToTheForegroundMayShowAFullScreenAd) {
    launch();
    const size_t mark = trace.size();
    delegate->applicationWillEnterForeground(app());
    EXPECT_EQ(since(mark), Strings{"showFullScreen1"});
}

// With background updating on, each fetch starts a check pass and leaves its handler pending. A
// second fetch must first answer the earlier handler with NoData and then start a new pass whose
// handler stays pending. No handler may be completed twice.
TEST_F(LaunchTest, BackgroundFetchAnswersAnEarlierPendingHandlerBeforeStartingAgain) {
    prefs().setBool(AppDelegate::kUpdateComicBackgroundKey, true);
    launch();
    auto& fetch = platform::BackgroundFetch::shared();
    const size_t mark = trace.size();
    ASSERT_TRUE(fetch.performFetch());
    EXPECT_EQ(since(mark), Strings{"checkPass YES"});
    EXPECT_TRUE(fetch.results().empty());
    EXPECT_EQ(fetch.pendingCount(), 1u);

    ASSERT_TRUE(fetch.performFetch());
    EXPECT_EQ(fetch.results(),
              std::vector<platform::BackgroundFetchResult>{platform::BackgroundFetchResult::NoData});
    EXPECT_EQ(fetch.pendingCount(), 1u) << "the new handler waits for its pass";
    EXPECT_EQ(since(mark), (Strings{"checkPass YES", "checkPass YES"}));
    EXPECT_EQ(fetch.repeatedCompletions(), 0u);
}

// Both the local and the remote case get the same presentation options. Only the remote one also
// turns off the push auto alert and hands the payload on. In both cases the response completion is
// called.
TEST_F(LaunchTest, NotificationsShowInTheForegroundAndRemoteOnesGoToThePushService) {
    launch();
    struct Case {
        bool remote;
        Strings calls;
    };
    const Case cases[] = {{false, {}}, {true, {"pushAutoAlert NO", "handlePushPayload"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote ? "remote" : "local");
        size_t mark = trace.size();
        std::optional<unsigned> options;
        delegate->willPresentNotification(c.remote, platform::Value(), [&](unsigned o) { options = o; });
        EXPECT_EQ(options, std::optional<unsigned>(7u)) << "banner, sound and badge";
        EXPECT_EQ(since(mark), c.calls);

        mark = trace.size();
        bool answered = false;
        delegate->didReceiveNotificationResponse(c.remote, platform::Value(), [&] { answered = true; });
        EXPECT_TRUE(answered);
        EXPECT_EQ(since(mark), c.remote ? Strings{"handlePushPayload"} : Strings{});
    }
}

// Both system versions report NewData, and both turn the auto alert off. Only 9.3 also passes the
// payload to the push service.
TEST_F(LaunchTest, RemoteNotificationReportsNewDataAndHandsThePayloadOnOnlyOnOldSystems) {
    launch();
    for (const char* version : {"9.3", "13.0"}) {
        SCOPED_TRACE(version);
        platform::ui::Device::current().setSystemVersion(version);
        const size_t mark = trace.size();
        std::optional<platform::BackgroundFetchResult> result;
        delegate->didReceiveRemoteNotification(platform::Value(),
                                               [&](platform::BackgroundFetchResult r) { result = r; });
        EXPECT_EQ(result, platform::BackgroundFetchResult::NewData);
        EXPECT_EQ(since(mark), std::string(version) == "9.3"
                                   ? (Strings{"pushAutoAlert NO", "handlePushPayload"})
                                   : Strings{"pushAutoAlert NO"});
    }
}

TEST_F(LaunchTest, DeviceTokenIsHexInByteOrderAndStaysOutOfReleaseLogs) {
    std::string token;
    for (int i = 0; i < 32; ++i)
        token.push_back(static_cast<char>(i * 9 + 1)); // 0x01, 0x0a, ... 0xfa: both digits matter
    // Eight "%08x" groups of the bytes read in order.
    std::string expected;
    char group[9];
    // Each group packs four bytes big-endian, so its "%08x" text equals each byte written as two
    // hex digits in order. For example, bytes 1, 10, 19 and 28 give "010a131c". group holds the
    // eight digits plus the terminating NUL.
    for (int g = 0; g < 8; ++g) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b)
            word = (word << 8) | static_cast<unsigned char>(token[g * 4 + b]);
        std::snprintf(group, sizeof group, "%08x", word);
        expected += group;
    }
    EXPECT_EQ(AppDelegate::deviceTokenHex(token), expected);
    // Leading zeros are kept for each byte: the two bytes 0x00 and 0xff give "00ff", not "ff".
    EXPECT_EQ(AppDelegate::deviceTokenHex(std::string("\x00\xff", 2)), "00ff");

    launch();
    // Log output is captured during registration. Release builds must log neither the hex token
    // nor its label, while debug builds log the label followed directly by the hex.
    platform::Log::Capture capture;
    delegate->didRegisterForRemoteNotificationsWithDeviceToken(token);
#ifdef NDEBUG
    EXPECT_FALSE(capture.contains(expected));
    EXPECT_FALSE(capture.contains("deviceToken:"));
#else
    EXPECT_TRUE(capture.contains("deviceToken:" + expected));
#endif
}

// Width and height swap with the orientation: 667 by 375 in landscape and 375 by 667 in portrait.
TEST_F(LaunchTest, ScreenSizeFollowsTheInterfaceOrientation) {
    auto& screen = platform::ui::Screen::main();
    screen.setInterfaceOrientation(platform::ui::Orientation::LandscapeLeft);
    EXPECT_EQ(AppDelegate::currentSize(), (platform::ui::Size{667, 375}));
    screen.setInterfaceOrientation(platform::ui::Orientation::Portrait);
    EXPECT_EQ(AppDelegate::currentSize(), (platform::ui::Size{375, 667}));
    // Before system 8 the bounds stay portrait and the size is turned for landscape.
    platform::ui::Device::current().setSystemVersion("7.1");
    EXPECT_EQ(AppDelegate::sizeInOrientation(platform::ui::Orientation::LandscapeRight),
              (platform::ui::Size{667, 375}));
}

} // namespace
} // namespace launchtest
