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
#include "Classes/App/Common.h"
#include "Classes/App/LaunchServices.h"
#include "Classes/App/RotationTabBarController.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Catalogue/SourceSwitcherViewController.h"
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
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "support/ProcessState.h"
#include "support/TempHome.h"

namespace launchtest {

// What the recording launch services heard, and the answers they give.
struct LaunchRecord {
    std::vector<std::string> trace;
    std::vector<std::function<void()>> expirations;
    std::vector<platform::RunLoop::TimerId> fakeTimers;
    uint64_t lastBackgroundTask = 0;
    bool cloudAvailable = false;
    bool downloading = false;
    bool allDone = false;
    bool checkPassThrows = false;
};

// Every call the launch makes outside itself, recorded in `trace` in the order it was made; the answers
// (cloud, downloads, a failing check pass) are the test's to set. Nothing leaves the process: the
// configuration, tag list, check pass and notice are recorded, not requested.
class RecordingLaunchServices final : public LaunchServices {
public:
    explicit RecordingLaunchServices(LaunchRecord& record) : m_record(record) {}

    void startCrashReporting() override { record("startCrashReporting"); }
    void startAnalytics() override { record("startAnalytics"); }
    void configureRatingPrompt() override { record("configureRatingPrompt"); }
    void setRatingPromptDelegate(AppDelegate&) override { record("setRatingPromptDelegate"); }
    void setCloudStoreDelegate(AppDelegate&) override { record("setCloudStoreDelegate"); }
    bool isCloudAvailable() override { return m_record.cloudAvailable; }
    void setNotificationCenterDelegate(AppDelegate&) override { record("setNotificationCenterDelegate"); }
    void registerForRemoteNotifications(unsigned types, const platform::Value&) override {
        record("registerForRemoteNotifications " + std::to_string(types));
    }
    void setPushAutoAlert(bool on) override { record(on ? "pushAutoAlert YES" : "pushAutoAlert NO"); }
    void handlePushPayload(const platform::Value&) override { record("handlePushPayload"); }
    bool setAudioCategoryAmbient() override {
        record("setAudioCategoryAmbient");
        return true;
    }
    uint64_t beginBackgroundTask(std::function<void()> expiration) override {
        record("beginBackgroundTask");
        m_record.expirations.push_back(std::move(expiration));
        return ++m_record.lastBackgroundTask;
    }
    void endBackgroundTask(uint64_t id) override { record("endBackgroundTask " + std::to_string(id)); }
    // The advertising start-up schedules its first full-screen ad load 3 s later, as the real one does.
    void initAds(AppDelegate&) override {
        record("initAds");
        m_record.fakeTimers.push_back(
            platform::RunLoop::main().schedule(3, [this] { record("loadFullScreenAd"); }));
    }
    void restoreFileFromIcloud(AppDelegate&) override { record("restoreFileFromIcloud"); }
    void backupFileToIcloud(AppDelegate&) override { record("backupFileToIcloud"); }
    void clearCacheInBackgournd(AppDelegate&) override { record("clearCacheInBackgournd"); }
    void showFullScreen1(AppDelegate&) override { record("showFullScreen1"); }
    void addiCloudFilesObserver(AppDelegate&) override { record("addiCloudFilesObserver"); }
    void removeiCloudFilesObserver(AppDelegate&) override { record("removeiCloudFilesObserver"); }
    void requestComicTagsJson() override { record("requestComicTagsJson"); }
    void requestAppEntranceJson() override { record("requestAppEntranceJson"); }
    void updateMyComicLatestInOtherWebsitsBackgroundFetch(bool background) override {
        record(background ? "checkPass YES" : "checkPass NO");
        if (m_record.checkPassThrows) throw std::runtime_error("check pass failed");
    }
    void checkInApplicationMessage(std::function<void(platform::ui::AlertController&, int)>) override {
        record("checkInApplicationMessage");
    }
    bool removeIndexStoreFile(const std::string& website) override {
        record("removeIndexStoreFile " + website);
        return true;
    }
    void updateIndexStore(const std::optional<std::string>& website) override {
        record("updateIndexStore " + website.value_or("(nil)"));
    }
    // The configuration is never fetched here: what it would call is not part of the launch's trace.
    void requestIndexsJsonByLan(const std::optional<std::string>&,
                                const std::optional<std::string>&) override {}
    void requestJsonByJlink(const std::optional<std::string>&) override {}
    bool isCrashSafeMode() override { return AppDelegate::isCrashSafeMode(); }
    void setUpdateCheckBusy(bool busy) override { AppDelegate::setUpdateCheckBusy(busy); }
    bool isDownloading() override { return m_record.downloading; }
    bool isAllDone() override { return m_record.allDone; }
    void nextVolDownloadBegin() override { record("nextVolDownloadBegin"); }
    void setApplicationInactiveProbe(std::function<bool()>) override {}

    void record(std::string entry) { m_record.trace.push_back(std::move(entry)); }

private:
    LaunchRecord& m_record;
};

// A launch with every outside call recorded, under a manual clock, in a fresh home and a fresh process
// state.
class LaunchTest : public ::testing::Test, public LaunchRecord {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        clock = std::make_unique<platform::ScopedManualClock>();
        processState = std::make_unique<ProcessState>();
        platform::ui::Screen::main().setInterfaceOrientation(platform::ui::Orientation::Portrait);
        platform::Reachability::shared().setOverride(platform::NetworkStatus::WiFi);
        platform::MirrorSettings::setAllBaseUrls("http://127.0.0.1:9");
        Common::setLocaleOverride(std::vector<std::string>{"en"}, std::string("US"));
        platform::Locale::setOverride(std::vector<std::string>{"en"}, std::string("US"));
        services = std::make_shared<RecordingLaunchServices>(static_cast<LaunchRecord&>(*this));
        AppDelegate::setLaunchServices(services);
    }

    void TearDown() override {
        for (auto id : fakeTimers)
            platform::RunLoop::main().cancel(id);
        fakeTimers.clear();
        delegate.reset();
        window.reset();
        processState.reset();
        services.reset();
        clock.reset();
        home.reset();
    }

    // The main storyboards with the application's own website lists, and a window on screen with their
    // root.
    void makeWindow() {
        AppDelegate::registerMainStoryboard();
        SourceSwitcherViewController::registerScenes();
        window = std::make_shared<platform::ui::Window>(platform::ui::Screen::main().bounds());
        window->setRootViewController(platform::ui::Storyboard::main()->instantiateInitialViewController());
        window->makeKeyAndVisible();
    }

    // The website list the launch offered: the application's own list, shown in a navigation controller
    // the window's root presents; null when none is shown.
    SourceSwitcherViewController* offeredSourceList() const {
        auto* navigation = dynamic_cast<platform::ui::NavigationController*>(
            window->rootViewController()->presentedViewController());
        return navigation ? dynamic_cast<SourceSwitcherViewController*>(navigation->topViewController())
                          : nullptr;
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
    std::unique_ptr<ProcessState> processState;
    std::shared_ptr<RecordingLaunchServices> services;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<AppDelegate> delegate;
};

} // namespace launchtest
