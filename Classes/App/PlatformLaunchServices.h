#pragma once

#include "Classes/App/LaunchServices.h"

// The launch services of a process: the platform's service stand-ins (which record what they are asked
// and take settable outcomes) and the application core's own operations. It knows no download engine:
// without one nothing is downloading, everything is done and a walk only logs; the process adds the
// engine (app/ApplicationProcess).
class PlatformLaunchServices : public LaunchServices {
public:
    void startCrashReporting() override;
    void startAnalytics() override;
    void configureRatingPrompt() override;
    void setRatingPromptDelegate(AppDelegate& delegate) override;
    void setCloudStoreDelegate(AppDelegate& delegate) override;
    bool isCloudAvailable() override;
    void setNotificationCenterDelegate(AppDelegate& delegate) override;
    void registerForRemoteNotifications(unsigned types, const platform::Value& launchOptions) override;
    void setPushAutoAlert(bool on) override;
    void handlePushPayload(const platform::Value& payload) override;
    bool setAudioCategoryAmbient() override;
    uint64_t beginBackgroundTask(std::function<void()> expiration) override;
    void endBackgroundTask(uint64_t id) override;

    void initAds(AppDelegate& delegate) override;
    void restoreFileFromIcloud(AppDelegate& delegate) override;
    void backupFileToIcloud(AppDelegate& delegate) override;
    void clearCacheInBackgournd(AppDelegate& delegate) override;
    void showFullScreen1(AppDelegate& delegate) override;
    void addiCloudFilesObserver(AppDelegate& delegate) override;
    void removeiCloudFilesObserver(AppDelegate& delegate) override;

    void requestComicTagsJson() override;
    void requestAppEntranceJson() override;
    void updateMyComicLatestInOtherWebsitsBackgroundFetch(bool background) override;
    void checkInApplicationMessage(std::function<void(platform::ui::AlertController&, int)> clicked) override;
    bool removeIndexStoreFile(const std::string& website) override;
    void updateIndexStore(const std::optional<std::string>& website) override;
    void requestIndexsJsonByLan(const std::optional<std::string>& lan,
                                const std::optional<std::string>& website) override;
    void requestJsonByJlink(const std::optional<std::string>& jlink) override;
    bool isCrashSafeMode() override;
    void setUpdateCheckBusy(bool busy) override;

    bool isDownloading() override;
    bool isAllDone() override;
    void nextVolDownloadBegin() override;
    void setApplicationInactiveProbe(std::function<bool()> probe) override;
};
