#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/AppHooks.h"
#include "Classes/App/Common.h"
#include "Classes/App/LaunchHooks.h"
#include "Classes/App/RotationTabBarController.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/Value.h"
#include "platform/services/BackgroundFetch.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "support/TempHome.h"

namespace launchtest {

// A launch with every outside call recorded in `trace` in the order it was made, under a manual clock,
// in a fresh home. Nothing leaves the process: the configuration, tag list, check pass and notice are
// recorded, not requested.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        clock = std::make_unique<platform::ScopedManualClock>();
        platform::ui::Application::shared().reset();
        platform::ui::Presenter::shared().reset();
        platform::ui::Device::current().reset();
        platform::ui::Screen::main().setInterfaceOrientation(platform::ui::Orientation::Portrait);
        platform::ui::Storyboard::clearRegistry();
        platform::BackgroundFetch::shared().reset();
        platform::Reachability::shared().setOverride(platform::NetworkStatus::WiFi);
        platform::MirrorSettings::setAllBaseUrls("http://127.0.0.1:9");
        Common::setLocaleOverride(std::vector<std::string>{"en"}, std::string("US"));
        platform::Locale::setOverride(std::vector<std::string>{"en"}, std::string("US"));
        AppDelegate::resetConfigurationState();
        AppDelegate::resetLaunchState();
        AppDelegate::resetIndexState(); // the busy flag and a stored fetch handler
        StaticParameters::resetCopies();
        ComicBooksManager::resetSharedForTesting();
        ComicDownloadedManager::resetSharedForTesting();
        ComicHistroyManager::resetSharedForTesting();
        installRecordingHooks();
    }

    void TearDown() override {
        for (auto id : fakeTimers)
            platform::RunLoop::main().cancel(id);
        fakeTimers.clear();
        delegate.reset();
        window.reset();
        LaunchHooks::reset();
        AppHooks::reset();
        RotationTabBarController::resetProbes();
        AppDelegate::resetIndexState(); // the busy flag and a stored fetch handler
        AppDelegate::resetLaunchState();
        AppDelegate::resetConfigurationState();
        StaticParameters::resetCopies();
        ComicBooksManager::resetSharedForTesting();
        ComicDownloadedManager::resetSharedForTesting();
        ComicHistroyManager::resetSharedForTesting();
        platform::BackgroundFetch::shared().reset();
        platform::Reachability::shared().setOverride(std::nullopt);
        platform::MirrorSettings::setAllBaseUrls(std::nullopt);
        Common::setLocaleOverride(std::nullopt, std::nullopt);
        platform::Locale::setOverride(std::nullopt, std::nullopt);
        platform::ui::Presenter::shared().reset();
        platform::ui::Application::shared().reset();
        platform::ui::Storyboard::clearRegistry();
        platform::ui::Device::current().reset();
        clock.reset();
        home.reset();
    }

    void installRecordingHooks() {
        auto record = [this](std::string entry) { trace.push_back(std::move(entry)); };
        LaunchHooks::startCrashReporting = [record] { record("startCrashReporting"); };
        LaunchHooks::startAnalytics = [record] { record("startAnalytics"); };
        LaunchHooks::configureRatingPrompt = [record] { record("configureRatingPrompt"); };
        LaunchHooks::setRatingPromptDelegate = [record](AppDelegate&) { record("setRatingPromptDelegate"); };
        LaunchHooks::setCloudStoreDelegate = [record](AppDelegate&) { record("setCloudStoreDelegate"); };
        LaunchHooks::isCloudAvailable = [this] { return cloudAvailable; };
        LaunchHooks::setNotificationCenterDelegate = [record](AppDelegate&) {
            record("setNotificationCenterDelegate");
        };
        LaunchHooks::registerForRemoteNotifications = [record](unsigned types, const platform::Value&) {
            record("registerForRemoteNotifications " + std::to_string(types));
        };
        LaunchHooks::setPushAutoAlert = [record](bool on) {
            record(on ? "pushAutoAlert YES" : "pushAutoAlert NO");
        };
        LaunchHooks::handlePushPayload = [record](const platform::Value&) { record("handlePushPayload"); };
        LaunchHooks::setAudioCategoryAmbient = [record] {
            record("setAudioCategoryAmbient");
            return true;
        };
        LaunchHooks::beginBackgroundTask = [this](std::function<void()> expiration) -> uint64_t {
            trace.push_back("beginBackgroundTask");
            expirations.push_back(std::move(expiration));
            return ++lastBackgroundTask;
        };
        LaunchHooks::endBackgroundTask = [record](uint64_t id) {
            record("endBackgroundTask " + std::to_string(id));
        };
        // The advertising start-up schedules its first full-screen ad load 3 s later, as the real one does.
        LaunchHooks::initAds = [this, record](AppDelegate&) {
            record("initAds");
            fakeTimers.push_back(
                platform::RunLoop::main().schedule(3, [record] { record("loadFullScreenAd"); }));
        };
        LaunchHooks::restoreFileFromIcloud = [record](AppDelegate&) { record("restoreFileFromIcloud"); };
        LaunchHooks::backupFileToIcloud = [record](AppDelegate&) { record("backupFileToIcloud"); };
        LaunchHooks::clearCacheInBackgournd = [record](AppDelegate&) { record("clearCacheInBackgournd"); };
        LaunchHooks::showFullScreen1 = [record](AppDelegate&) { record("showFullScreen1"); };
        LaunchHooks::addiCloudFilesObserver = [record](AppDelegate&) { record("addiCloudFilesObserver"); };
        LaunchHooks::removeiCloudFilesObserver = [record](AppDelegate&) {
            record("removeiCloudFilesObserver");
        };
        LaunchHooks::requestComicTagsJson = [record] { record("requestComicTagsJson"); };
        LaunchHooks::requestAppEntranceJson = [record] { record("requestAppEntranceJson"); };
        LaunchHooks::updateMyComicLatestInOtherWebsitsBackgroundFetch = [this](bool background) {
            trace.push_back(background ? "checkPass YES" : "checkPass NO");
            if (checkPassThrows) throw std::runtime_error("check pass failed");
        };
        LaunchHooks::checkInApplicationMessage = [record](auto) { record("checkInApplicationMessage"); };
        LaunchHooks::removeIndexStoreFile = [record](const std::string& website) {
            record("removeIndexStoreFile " + website);
            return true;
        };
        LaunchHooks::updateIndexStore = [record](const std::optional<std::string>& website) {
            record("updateIndexStore " + website.value_or("(nil)"));
        };
        LaunchHooks::isDownloading = [this] { return downloading; };
        LaunchHooks::isAllDone = [this] { return allDone; };
        LaunchHooks::nextVolDownloadBegin = [record] { record("nextVolDownloadBegin"); };
        LaunchHooks::setIsFromSearchVC = [record](platform::ui::ViewController&, bool fromSearch) {
            record(fromSearch ? "setIsFromSearchVC YES" : "setIsFromSearchVC NO");
        };
    }

    // The main storyboards with a source-list scene, and a window on screen with their root.
    void makeWindow() {
        AppDelegate::registerMainStoryboard();
        for (const char* name : {"Main_iPhone", "Main_iPad"}) {
            platform::ui::Storyboard::registerScene(name, "sourceVC", [] {
                auto vc = std::make_shared<platform::ui::ViewController>();
                vc->setTitle(std::string("phone sources"));
                return vc;
            });
            platform::ui::Storyboard::registerScene(name, "sourceVC2", [] {
                auto vc = std::make_shared<platform::ui::ViewController>();
                vc->setTitle(std::string("pad sources"));
                return vc;
            });
        }
        window = std::make_shared<platform::ui::Window>(platform::ui::Screen::main().bounds());
        window->setRootViewController(platform::ui::Storyboard::main()->instantiateInitialViewController());
        window->makeKeyAndVisible();
    }

    // A later launch: a launch has happened before.
    void storeLaterLaunch() { prefs().setBool(AppDelegate::kAppIsNotFirstLaunchKey, true); }

    // A cached configuration with one language and the websites named, under the link the launch will
    // read it from.
    void cacheConfiguration(std::vector<std::string> websites, bool alternate = false) {
        nlohmann::json sites = nlohmann::json::array();
        for (const auto& name : websites)
            sites.push_back({{"name", name}, {"tagsJlink", "http://127.0.0.1:9/" + name + "/tags.gz"}});
        nlohmann::json doc = {{"mangaSource", {{{"lan", "English"}, {"websites", sites}}}}};
        if (alternate) {
            doc["notManga"] = "YES";
            doc["mangaVersion"] = AppEntrance::applicationShortVersion();
        }
        // The mirror the launch will choose decides the link the configuration is read under.
        const bool mirror = !prefs().boolForKey(AppDelegate::kAppIsNotFirstLaunchKey) ||
                            prefs().boolForKey(AppDelegate::kNFavoriteKey);
        AppDelegate::resetConfigurationState();
        AppDelegate::setMirrorFlag(mirror);
        auto path = ComicFileManager::getjsonSavedPath(AppDelegate::entryUrl());
        ASSERT_TRUE(path);
        ASSERT_TRUE(platform::writeFileAtomically(*path, platform::gzipCompress(doc.dump())));
    }

    bool launch() {
        if (!window) makeWindow();
        delegate = std::make_shared<AppDelegate>();
        delegate->setWindow(window);
        trace.clear();
        return delegate->application(platform::ui::Application::shared(),
                                     platform::Value(platform::Value::Dictionary{}));
    }

    // The entries recorded since the mark.
    std::vector<std::string> since(size_t mark) const { return {trace.begin() + mark, trace.end()}; }
    bool traced(const std::string& entry) const {
        return std::find(trace.begin(), trace.end(), entry) != trace.end();
    }

    platform::Preferences& prefs() { return platform::Preferences::standard(); }
    void advanceTo(double t) { clock->advanceTo(t); }

    std::unique_ptr<TempHome> home;
    std::unique_ptr<platform::ScopedManualClock> clock;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<AppDelegate> delegate;
    std::vector<std::string> trace;
    std::vector<std::function<void()>> expirations;
    std::vector<platform::RunLoop::TimerId> fakeTimers;
    uint64_t lastBackgroundTask = 0;
    bool cloudAvailable = false;
    bool downloading = false;
    bool allDone = false;
    bool checkPassThrows = false;
};

} // namespace launchtest
