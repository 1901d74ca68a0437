/*
 * Implements the launch services against the platform's shared service singletons and the
 * application delegate. Outside-service entries start or configure a singleton, taking keys from
 * ServiceSettings and fixed values from AppDelegate constants. Callbacks handed to the rating
 * prompt and push service look up AppDelegate::sharedDelegate() when they fire instead of holding
 * the delegate passed in. Delegate and core entries forward one-to-one to AppDelegate's instance
 * or static methods. Download-engine entries answer with fixed values, because no engine is
 * attached at this level.
 */
#include "Classes/App/PlatformLaunchServices.h"

#include <utility>

#include "Classes/App/AppDelegate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Value.h"
#include "platform/services/Analytics.h"
#include "platform/services/AudioSession.h"
#include "platform/services/BackgroundTasks.h"
#include "platform/services/CloudDocumentStore.h"
#include "platform/services/CrashReporting.h"
#include "platform/services/PushNotifications.h"
#include "platform/services/RatingPrompt.h"
#include "platform/services/ServiceSettings.h"
#include "platform/ui/AlertController.h"

using platform::ServiceSettings;

// The abstract base's virtual destructor is defined here, out of line, for every implementation.
LaunchServices::~LaunchServices() = default;

// ---- Outside services -------------------------------------------------------------------------------

void PlatformLaunchServices::startCrashReporting() {
    // The crash reporter's identifier comes from service settings, not from a constant.
    platform::CrashReporting::shared().start(
        ServiceSettings::value(platform::CrashReporting::kIdentifierSetting));
}

void PlatformLaunchServices::startAnalytics() {
    auto& analytics = platform::Analytics::shared();
    analytics.start(ServiceSettings::value(platform::Analytics::kKeySetting), AppDelegate::kAnalyticsChannel);
    // Switched off after start, which leaves crash reports to startCrashReporting alone.
    analytics.setCrashReportingEnabled(false);
}

void PlatformLaunchServices::configureRatingPrompt() {
    platform::RatingPromptConfiguration config;
    config.appIdentifier = AppDelegate::kRatingAppId;
    // With both flags false the prompt neither waits for the latest version nor starts over on
    // each new one; days, uses and remind period come from AppDelegate constants.
    config.onlyPromptIfLatestVersion = false;
    config.promptAgainForEachNewVersion = false;
    config.daysUntilPrompt = AppDelegate::kRatingDaysUntilPrompt;
    config.usesUntilPrompt = AppDelegate::kRatingUsesUntilPrompt;
    config.remindPeriodDays = AppDelegate::kRatingRemindPeriodDays;
    config.appStoreId = ServiceSettings::value(platform::RatingPrompt::kStoreIdSetting);
    config.message = AppDelegate::kRatingMessage;
    config.previewMode = false;
    platform::RatingPrompt::shared().configure(std::move(config));
}

// The passed delegate goes unused; everything goes through the shared prompt.
void PlatformLaunchServices::setRatingPromptDelegate(AppDelegate&) {
    auto& prompt = platform::RatingPrompt::shared();
    // The handler finds the process's delegate when it runs, so it never outlives the one it was set for.
    prompt.setDeclineHandler([] {
        if (auto current = AppDelegate::sharedDelegate()) current->ratePromptUserDidDeclineToRateApp();
    });
    // The prompt counts each launch as a use.
    prompt.appLaunched();
}

// A no-op: no delegate is registered with the cloud store and the reference is not kept.
void PlatformLaunchServices::setCloudStoreDelegate(AppDelegate&) {}

bool PlatformLaunchServices::isCloudAvailable() {
    return platform::CloudDocumentStore::shared().isAvailable();
}

// A no-op, like setCloudStoreDelegate.
void PlatformLaunchServices::setNotificationCenterDelegate(AppDelegate&) {}

void PlatformLaunchServices::registerForRemoteNotifications(unsigned types,
                                                            const platform::Value& launchOptions) {
    platform::Value::Dictionary options;
    // Launch options that are not a dictionary, or are absent, become an empty options dictionary
    // rather than an error.
    if (auto* d = launchOptions.asDictionary()) options = *d;
    auto& push = platform::PushNotifications::shared();
    // The token goes to the process's delegate when it arrives.
    push.setHandlers(
        [](const std::string& token) {
            if (auto current = AppDelegate::sharedDelegate())
                current->didRegisterForRemoteNotificationsWithDeviceToken(token);
        },
        [](const std::string& error) {
            // A failed registration is only logged; nothing retries it or tells the delegate.
            platform::log("remote push registration failed: %s", error.c_str());
        });
    // The handlers are installed before the request, so any reply to it already finds them.
    push.registerForRemoteNotifications(types, std::move(options));
}

void PlatformLaunchServices::setPushAutoAlert(bool on) {
    platform::PushNotifications::shared().setAutoAlertEnabled(on);
}

void PlatformLaunchServices::handlePushPayload(const platform::Value& payload) {
    platform::Value::Dictionary dictionary;
    // A payload that is not a dictionary is still handled, as an empty dictionary.
    if (auto* d = payload.asDictionary()) dictionary = *d;
    platform::PushNotifications::shared().handleRemoteNotification(std::move(dictionary));
}

bool PlatformLaunchServices::setAudioCategoryAmbient() {
    // Only the result's ok flag survives; any error detail from the session is dropped.
    return platform::AudioSession::shared().setCategory(platform::AudioCategory::Ambient).ok;
}

uint64_t PlatformLaunchServices::beginBackgroundTask(std::function<void()> expiration) {
    // The id from the platform is passed back unchanged, and endBackgroundTask must get that same
    // id.
    return platform::BackgroundTasks::shared().begin(std::move(expiration));
}

void PlatformLaunchServices::endBackgroundTask(uint64_t id) {
    platform::BackgroundTasks::shared().end(id);
}

// ---- The delegate's own operations ------------------------------------------------------------------

void PlatformLaunchServices::initAds(AppDelegate& delegate) {
    // Each of these entries forwards to the delegate's method of the same name, with nothing
    // added.
    delegate.initAds();
}

void PlatformLaunchServices::restoreFileFromIcloud(AppDelegate& delegate) {
    delegate.restoreFileFromIcloud();
}

void PlatformLaunchServices::backupFileToIcloud(AppDelegate& delegate) {
    delegate.backupFileToIcloud();
}

void PlatformLaunchServices::clearCacheInBackgournd(AppDelegate& delegate) {
    delegate.clearCacheInBackgournd();
}

void PlatformLaunchServices::showFullScreen1(AppDelegate& delegate) {
    delegate.showFullScreen1();
}

void PlatformLaunchServices::addiCloudFilesObserver(AppDelegate& delegate) {
    delegate.addiCloudFilesObserver();
}

void PlatformLaunchServices::removeiCloudFilesObserver(AppDelegate& delegate) {
    delegate.removeiCloudFilesObserver();
}

// ---- Application core -------------------------------------------------------------------------------

void PlatformLaunchServices::requestComicTagsJson() {
    // Core entries forward to AppDelegate's static functions of the same name.
    AppDelegate::requestComicTagsJson();
}

void PlatformLaunchServices::requestAppEntranceJson() {
    AppDelegate::requestAppEntranceJson();
}

void PlatformLaunchServices::updateMyComicLatestInOtherWebsitsBackgroundFetch(bool background) {
    AppDelegate::updateMyComicLatestInOtherWebsitsBackgroundFetch(background);
}

void PlatformLaunchServices::checkInApplicationMessage(
    std::function<void(platform::ui::AlertController&, int)> clicked) {
    // The only renamed forward: the check goes to requestInApplicationMessage.
    AppDelegate::requestInApplicationMessage(std::move(clicked));
}

bool PlatformLaunchServices::removeIndexStoreFile(const std::string& website) {
    return AppDelegate::removeIndexStoreFile(website);
}

void PlatformLaunchServices::updateIndexStore(const std::optional<std::string>& website) {
    AppDelegate::updateIndexStore(website);
}

void PlatformLaunchServices::requestIndexsJsonByLan(const std::optional<std::string>& lan,
                                                    const std::optional<std::string>& website) {
    AppDelegate::requestIndexsJsonByLan(lan, website);
}

void PlatformLaunchServices::requestJsonByJlink(const std::optional<std::string>& jlink) {
    AppDelegate::requestJsonByJlink(jlink);
}

bool PlatformLaunchServices::isCrashSafeMode() {
    return AppDelegate::isCrashSafeMode();
}

void PlatformLaunchServices::setUpdateCheckBusy(bool busy) {
    AppDelegate::setUpdateCheckBusy(busy);
}

// ---- Download engine --------------------------------------------------------------------------------

bool PlatformLaunchServices::isDownloading() {
    // Without an engine nothing is ever downloading, so callers waiting on downloads never wait.
    return false;
}

bool PlatformLaunchServices::isAllDone() {
    // Always done, so any all-done branch in callers is taken each time.
    return true;
}

void PlatformLaunchServices::nextVolDownloadBegin() {
    // A walk to the next volume is only logged.
    platform::logLine("nextVolDownloadBegin: no download engine");
}

// The probe is discarded, so nothing here ever asks whether the application is inactive.
void PlatformLaunchServices::setApplicationInactiveProbe(std::function<bool()>) {}
