/*
 * Tests of the launch's crash guard and of download resumption after launch. Table cases call
 * TearDown then SetUp, so each one starts from a fresh home, clock and process state. Each then
 * seeds preferences, calls launch() and checks the recorded trace, the stored crash counter and
 * any presented alert. The counter decides crash-safe mode, which leaves out the check pass and
 * the cloud observer and, one second in, offers to reset the index databases. On a cellular or
 * absent network, waiting downloads resume only after a consent alert whose confirm button stores
 * the permission.
 */
#include "LaunchFixture.h"

namespace launchtest {
namespace {

using Strings = std::vector<std::string>;

// The cases expect the launch to raise a stored counter below 2 by one and to leave 2 or more
// unchanged; crash-safe mode follows a stored 2 or more. For example, absent or 0 becomes 1, 1
// becomes 2, and 2 or 7 stay as they are and make the launch crash-safe.
TEST_F(LaunchTest, CrashCounterDecidesCrashSafeMode) {
    struct Case {
        std::optional<int64_t> stored;
        int64_t after; // right after the launch
        bool crashSafe;
    };
    const Case cases[] = {
        {std::nullopt, 1, false}, {0, 1, false}, {1, 2, false}, {2, 2, true}, {7, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
        // The fixture is rebuilt for each case so that no case's home, preferences or process
        // state leaks into the next.
        TearDown();
        SetUp();
        storeLaterLaunch();
        if (c.stored) prefs().setInteger(AppDelegate::kStartUpCrashTimesKey, *c.stored);
        // The seeded values are written out before the launch reads them.
        prefs().synchronize();
        launch();
        platform::Preferences::resetStandard(); // what is on disk
        EXPECT_EQ(prefs().integerForKey(AppDelegate::kStartUpCrashTimesKey), c.after);
        EXPECT_EQ(AppDelegate::isCrashSafeMode(), c.crashSafe);
        // All three effects are the inverse of crash-safe mode: a crash-safe launch records no
        // check pass, adds no cloud observer and leaves the update check not busy.
        EXPECT_EQ(traced("checkPass NO"), !c.crashSafe);
        EXPECT_EQ(traced("addiCloudFilesObserver"), !c.crashSafe);
        EXPECT_EQ(AppDelegate::updateCheckBusy(), !c.crashSafe);
    }
}

// The first launch stores 1 and the second stores 2, because delegate.reset() ends each one
// without resigning active and before the 11 s reset. The third launch reads 2 and is crash-safe.
TEST_F(LaunchTest, TwoShortLaunchesMakeTheThirdCrashSafeAndLeavingClearsTheCounter) {
    storeLaterLaunch();
    launch();
    delegate.reset(); // ended within 11 s, never resigned active
    launch();
    delegate.reset();
    launch();
    EXPECT_TRUE(AppDelegate::isCrashSafeMode());

    // Crash-safe mode lasts for the process, so without this reset the next launch would still
    // report it.
    AppDelegate::resetLaunchState();
    // The next launch raises 1 to 2. Resigning active then clears the counter, so leaving the
    // application does not count as a start-up crash.
    prefs().setInteger(AppDelegate::kStartUpCrashTimesKey, 1);
    launch();
    delegate->applicationWillResignActive(platform::ui::Application::shared());
    EXPECT_EQ(prefs().integerForKey(AppDelegate::kStartUpCrashTimesKey), 0);
}

// Stored counter 2 makes the launch crash-safe, and the reset alert appears exactly at 1 s. "NO"
// only clears the counter. "YES" removes each cached website's index store in configuration order,
// then rebuilds only the website in use.
TEST_F(LaunchTest, CrashSafeLaunchOffersTheResetOneSecondInAndEitherAnswerClearsTheCounter) {
    struct Case {
        const char* name;
        int button; // 0 "NO", 1 "YES"
        std::optional<std::string> inUse;
        Strings calls;
    };
    const Case cases[] = {
        {"NO keeps the databases", 0, std::string("SiteB"), {}},
        {"YES deletes every index and rebuilds the one in use",
         1,
         std::string("SiteB"),
         {"removeIndexStoreFile SiteA", "removeIndexStoreFile SiteB", "updateIndexStore SiteB"}},
        {"YES with no website in use rebuilds nothing",
         1,
         std::nullopt,
         {"removeIndexStoreFile SiteA", "removeIndexStoreFile SiteB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        storeLaterLaunch();
        // With nFavorite YES, cacheConfiguration writes under the mirror link that this later
        // launch chooses.
        prefs().setBool(AppDelegate::kNFavoriteKey, true);
        prefs().setInteger(AppDelegate::kStartUpCrashTimesKey, 2);
        if (c.inUse)
            StaticParameters::setWebsiteInUseDic(
                platform::Value::Dictionary{{"name", *c.inUse}, {"lan", "English"}});
        // These websites are the ones "YES" removes: SiteA, then SiteB.
        cacheConfiguration({"SiteA", "SiteB"});
        launch();

        auto& presenter = platform::ui::Presenter::shared();
        // The alert appears at 1 s and not before: at 0.999 s nothing is presented.
        advanceTo(0.999);
        EXPECT_EQ(presenter.topAlert(), nullptr);
        advanceTo(1);
        auto alert = presenter.topAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->alertTitle(), std::optional<std::string>("Did you just encounter startup crashes?"));
        EXPECT_EQ(alert->message(),
                  std::optional<std::string>(
                      "The crash might be caused by database corruption, please click \"YES\" to reset all "
                      "manga sources databases if you did encounter startup crashes."));
        EXPECT_EQ(alert->buttonTitles(), (Strings{"NO", "YES"}));
        EXPECT_EQ(alert->presentingViewController(), window->rootViewController().get());

        // The mark limits the comparison to calls made after the button press.
        const size_t mark = trace.size();
        ASSERT_TRUE(presenter.pressButton(c.button));
        // "YES" deletes off the main thread and clears the counter on main once the files are gone.
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return prefs().integerForKey(AppDelegate::kStartUpCrashTimesKey) == 0; }, 30));
        // Without a website in use, no updateIndexStore call follows the removals.
        EXPECT_EQ(since(mark), c.calls);
        EXPECT_EQ(prefs().integerForKey(AppDelegate::kStartUpCrashTimesKey), 0);
        EXPECT_TRUE(AppDelegate::isCrashSafeMode()) << "crash-safe mode lasts for the process";
    }
}

// The cases expect no resumption while downloads are paused overall. Without the pause, Wi-Fi or
// permitted mobile data resumes at the 5 s step. On cellular without permission, or with no
// network, a consent alert appears instead, but only while downloads are still waiting (allDone
// false).
TEST_F(LaunchTest, DownloadResumptionAsksBeforeUsingMobileData) {
    enum class Outcome { Nothing, Resume, Ask };
    struct Case {
        const char* name;
        bool paused;
        platform::NetworkStatus network;
        bool mobileAllowed;
        bool allDone;
        Outcome outcome;
    };
    using platform::NetworkStatus;
    const Case cases[] = {
        {"paused, on Wi-Fi", true, NetworkStatus::WiFi, false, false, Outcome::Nothing},
        {"paused, mobile not allowed", true, NetworkStatus::Cellular, false, false, Outcome::Nothing},
        {"Wi-Fi", false, NetworkStatus::WiFi, false, false, Outcome::Resume},
        {"mobile allowed", false, NetworkStatus::Cellular, true, false, Outcome::Resume},
        {"mobile not allowed, downloads waiting", false, NetworkStatus::Cellular, false, false, Outcome::Ask},
        {"no network, downloads waiting", false, NetworkStatus::None, false, false, Outcome::Ask},
        {"mobile not allowed, nothing waiting", false, NetworkStatus::Cellular, false, true,
         Outcome::Nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        prefs().setBool(AppDelegate::kDownloadOverallPausedKey, c.paused);
        prefs().setBool(AppDelegate::kDownloadInMobileNetKey, c.mobileAllowed);
        platform::Reachability::shared().setOverride(c.network);
        // allDone is the fixture's answer to isAllDone.
        allDone = c.allDone;
        launch();
        const size_t mark = trace.size();
        // Resumption or the alert comes from the 5 s delayed step.
        advanceTo(5);
        const auto calls = since(mark);
        const bool resumed = std::find(calls.begin(), calls.end(), "nextVolDownloadBegin") != calls.end();
        auto alert = platform::ui::Presenter::shared().topAlert();
        EXPECT_EQ(resumed, c.outcome == Outcome::Resume);
        EXPECT_EQ(alert != nullptr, c.outcome == Outcome::Ask);
        // The alert's content is checked only in the Ask cases.
        if (!alert) continue;
        EXPECT_EQ(alert->tag(), AppDelegate::kMobileDownloadAlertTag);
        EXPECT_EQ(alert->alertTitle(), platform::localizedString("alertTitleDlInMobile"));
        EXPECT_EQ(alert->message(), std::nullopt);
        EXPECT_EQ(alert->buttonTitles(),
                  (Strings{platform::localizedString("cancel"), platform::localizedString("confirm")}));
    }
}

// Cellular with the default of no mobile permission brings up the consent alert at 5 s. Button 0
// is "cancel", which stores nothing and starts nothing; button 1 is "confirm", which stores the
// permission and starts the next volume.
TEST_F(LaunchTest, MobileDataConsentConfirmAllowsAndStartsCancelLeavesWaiting) {
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        TearDown();
        SetUp();
        platform::Reachability::shared().setOverride(platform::NetworkStatus::Cellular);
        launch();
        advanceTo(5);
        const size_t mark = trace.size();
        ASSERT_TRUE(platform::ui::Presenter::shared().pressButton(button));
        // The permission is read back from disk, so confirming must also have synchronised it.
        platform::Preferences::resetStandard();
        EXPECT_EQ(prefs().boolForKey(AppDelegate::kDownloadInMobileNetKey), button == 1);
        EXPECT_EQ(since(mark), button == 1 ? Strings{"nextVolDownloadBegin"} : Strings{});
    }
}

// Two alerts are built directly, differing in their fifth argument (0 for the notice, 1 for the
// consent). Of the four presses, only button 1 on the consent records a call. The consent's button
// 0 does not store the mobile permission.
TEST_F(LaunchTest, OnlyButtonOneOfAKnownTagActs) {
    launch();
    auto notice = platform::ui::AlertController::alertView(std::string("Notice"), std::string("text"),
                                                           std::string("OK"), {}, 0, nullptr);
    auto consent = platform::ui::AlertController::alertView(std::nullopt, std::nullopt, std::string("cancel"),
                                                            {"confirm"}, 1, nullptr);
    const size_t mark = trace.size();
    delegate->alertView(*notice, 0);
    delegate->alertView(*notice, 1);
    delegate->alertView(*consent, 0);
    EXPECT_TRUE(since(mark).empty());
    EXPECT_FALSE(prefs().boolForKey(AppDelegate::kDownloadInMobileNetKey));
    delegate->alertView(*consent, 1);
    // The single entry also shows that the three earlier presses recorded nothing.
    EXPECT_EQ(since(mark), Strings{"nextVolDownloadBegin"});
}

} // namespace
} // namespace launchtest
