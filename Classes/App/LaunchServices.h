#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {
class Value;
namespace ui {
class AlertController;
} // namespace ui
} // namespace platform

class AppDelegate;

// What the launch sequence, the lifecycle and the configuration fetch call in the rest of the system and
// in the outside services. The process hands one in (AppDelegate::setLaunchServices); the default,
// PlatformLaunchServices, calls the platform's service stand-ins and the application core. Tests hand in
// a recording one to watch the launch. Called on the main thread unless an entry says otherwise.
class LaunchServices {
public:
    virtual ~LaunchServices();

    // ---- Outside services ----
    virtual void startCrashReporting() = 0;
    // Channel "App Store", its log manager set up, scenario normal, its own crash reporting off.
    virtual void startAnalytics() = 0;
    // The rating prompt's settings before launch (3 days, 6 uses, 6-day reminder, the message).
    virtual void configureRatingPrompt() = 0;
    virtual void setRatingPromptDelegate(AppDelegate& delegate) = 0;
    virtual void setCloudStoreDelegate(AppDelegate& delegate) = 0;
    virtual bool isCloudAvailable() = 0;
    virtual void setNotificationCenterDelegate(AppDelegate& delegate) = 0;
    // Registration for badge, sound and alert (the types mask) with the launch options.
    virtual void registerForRemoteNotifications(unsigned types, const platform::Value& launchOptions) = 0;
    virtual void setPushAutoAlert(bool on) = 0;
    virtual void handlePushPayload(const platform::Value& payload) = 0;
    // False when the category could not be set.
    virtual bool setAudioCategoryAmbient() = 0;
    // A task id, 0 when no task could begin; the expiration handler may run on any thread.
    virtual uint64_t beginBackgroundTask(std::function<void()> expiration) = 0;
    virtual void endBackgroundTask(uint64_t id) = 0;

    // ---- Advertising, cloud backup and cache housekeeping of the application delegate ----
    virtual void initAds(AppDelegate& delegate) = 0;
    virtual void restoreFileFromIcloud(AppDelegate& delegate) = 0;
    virtual void backupFileToIcloud(AppDelegate& delegate) = 0;
    virtual void clearCacheInBackgournd(AppDelegate& delegate) = 0;
    virtual void showFullScreen1(AppDelegate& delegate) = 0;
    virtual void addiCloudFilesObserver(AppDelegate& delegate) = 0;
    // Stops watching the cloud documents' state (termination).
    virtual void removeiCloudFilesObserver(AppDelegate& delegate) = 0;

    // ---- Application core ----
    virtual void requestComicTagsJson() = 0;
    virtual void requestAppEntranceJson() = 0;
    // A new-chapter check pass (may throw; the launch ignores what it throws).
    virtual void updateMyComicLatestInOtherWebsitsBackgroundFetch(bool background) = 0;
    // The in-app notice; `clicked` hears its alert's button.
    virtual void
    checkInApplicationMessage(std::function<void(platform::ui::AlertController&, int)> clicked) = 0;
    virtual bool removeIndexStoreFile(const std::string& website) = 0;
    // The update of the website's index database (may throw; callers ignore what it throws).
    virtual void updateIndexStore(const std::optional<std::string>& website) = 0;
    // The full index build of the website in the language.
    virtual void requestIndexsJsonByLan(const std::optional<std::string>& lan,
                                        const std::optional<std::string>& website) = 0;
    // One side feed (take-down list, keywords); an absent link is ignored there.
    virtual void requestJsonByJlink(const std::optional<std::string>& jlink) = 0;
    virtual bool isCrashSafeMode() = 0;
    virtual void setUpdateCheckBusy(bool busy) = 0;

    // ---- Download engine ----
    virtual bool isDownloading() = 0;
    virtual bool isAllDone() = 0;
    virtual void nextVolDownloadBegin() = 0;
    // Tells the engine whether the application is inactive or in the background.
    virtual void setApplicationInactiveProbe(std::function<bool()> probe) = 0;
};
