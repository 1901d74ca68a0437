#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {
class Value;
enum class BackgroundFetchResult;
namespace ui {
class AlertController;
class ViewController;
} // namespace ui
} // namespace platform

class AppDelegate;

// What the launch sequence and the lifecycle call in the rest of the system and in the outside
// services. Each entry starts at the real operation where one exists and otherwise logs that it was
// asked; the process replaces the logging ones as the services arrive, and tests replace any of them to
// watch the launch. Assign and call on the main thread.
struct LaunchHooks final {
    LaunchHooks() = delete;

    // ---- Outside services ----
    static std::function<void()> startCrashReporting;
    // Channel "App Store", its log manager set up, scenario normal, its own crash reporting off.
    static std::function<void()> startAnalytics;
    // The rating prompt's settings before launch (3 days, 6 uses, 6-day reminder, the message).
    static std::function<void()> configureRatingPrompt;
    static std::function<void(AppDelegate&)> setRatingPromptDelegate;
    static std::function<void(AppDelegate&)> setCloudStoreDelegate;
    static std::function<bool()> isCloudAvailable;
    static std::function<void(AppDelegate&)> setNotificationCenterDelegate;
    // Registration for badge, sound and alert (the types mask) with the launch options.
    static std::function<void(unsigned types, const platform::Value& launchOptions)>
        registerForRemoteNotifications;
    static std::function<void(bool on)> setPushAutoAlert;
    static std::function<void(const platform::Value& payload)> handlePushPayload;
    // False when the category could not be set.
    static std::function<bool()> setAudioCategoryAmbient;
    // A task id (never 0); the expiration handler may run on any thread.
    static std::function<uint64_t(std::function<void()> expiration)> beginBackgroundTask;
    static std::function<void(uint64_t id)> endBackgroundTask;

    // ---- Advertising, cloud backup and cache housekeeping of the application delegate ----
    static std::function<void(AppDelegate&)> initAds;
    static std::function<void(AppDelegate&)> restoreFileFromIcloud;
    static std::function<void(AppDelegate&)> backupFileToIcloud;
    static std::function<void(AppDelegate&)> clearCacheInBackgournd;
    static std::function<void(AppDelegate&)> showFullScreen1;
    static std::function<void(AppDelegate&)> addiCloudFilesObserver;
    // Stops watching the cloud documents' state (termination).
    static std::function<void(AppDelegate&)> removeiCloudFilesObserver;

    // ---- Application core ----
    static std::function<void()> requestComicTagsJson;
    static std::function<void()> requestAppEntranceJson;
    // A new-chapter check pass (may throw; the launch ignores what it throws).
    static std::function<void(bool background)> updateMyComicLatestInOtherWebsitsBackgroundFetch;
    // The in-app notice; `clicked` hears its alert's button.
    static std::function<void(std::function<void(platform::ui::AlertController&, int)> clicked)>
        checkInApplicationMessage;
    static std::function<bool(const std::string& website)> removeIndexStoreFile;
    static std::function<void(const std::optional<std::string>& website)> updateIndexStore;

    // ---- Download engine ----
    static std::function<bool()> isDownloading;
    static std::function<bool()> isAllDone;
    static std::function<void()> nextVolDownloadBegin;

    // ---- Source list ----
    // setIsFromSearchVC: on the source list scene.
    static std::function<void(platform::ui::ViewController& sourceList, bool fromSearch)> setIsFromSearchVC;

    // Every entry back to its default.
    static void reset();
};
