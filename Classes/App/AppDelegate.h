#pragma once

// The application delegate. Its class-level operations are the process-wide services of the
// application core (configuration, index databases, tag list and side feeds); its instance
// operations are the launch sequence and the lifecycle. The implementation is split by concern:
//   AppDelegate+Config.cpp   remote configuration, mirrors, request identity
//   AppDelegate+Index.cpp    index databases and the new-chapter check
//   AppDelegate+Feeds.cpp    tag list, take-down and keyword feeds, in-app notice
//   AppDelegate+Launch.cpp   launch sequence and lifecycle
//   AppDelegate+Services.cpp advertising, cloud backup, cache housekeeping
// Each section below belongs to the file of the same name.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class AppEntrance;
class FullScreenAds;
class LaunchServices;
class StorageScreenOpening;
// Used by the Index and Feeds sections.
class IndexItemJson;
class TagsJson;
namespace SQLite {
class Database;
}
namespace platform {
class DispatchQueue;
enum class BackgroundFetchResult;
namespace ui {
class AlertController;
}
} // namespace platform

// Used by the Services section.
namespace platform {
struct Notification;
}

// Used by the Launch section.
namespace platform {
class Value;
namespace ui {
class Application;
class ViewController;
class Window;
struct Size;
enum class Orientation;
} // namespace ui
} // namespace platform

class AppDelegate {
public:
    // ---- Config -------------------------------------------------------------------------------
    // The link of the configuration document for the current mirror choice.
    static std::string entryUrl();
    // The shared configuration, built from the cached copy of entryUrl() when there is none in memory;
    // nullptr while no readable copy exists. A configuration once handed out never changes; a newer one
    // replaces it whole.
    static std::shared_ptr<const AppEntrance> sharedAppEntranceJson();
    // Fetches the configuration (main thread): retried once on the same mirror, then once on the
    // fallback mirror; a success caches it, applies it to the website records and starts the index,
    // tag-list and side-feed requests.
    static void requestAppEntranceJson();
    // Default "Referer" (when not empty) and "User-Agent" of the cover image loader.
    static void setImageLoaderHeader(const std::optional<std::string>& referer);
    // The User-Agent for the website's page images; nothing when the configuration names none.
    static std::optional<std::string> userAgent(const std::string& website);
    // One entry of the fixed browser list, picked by a fresh uniform random number.
    static std::string randomUserAgent();
    // Entry `index` (0-based) of that list of kBrowserUserAgentCount entries.
    static std::string browserUserAgent(size_t index);
    static constexpr size_t kBrowserUserAgentCount = 60;

    // Process-wide flags of the configuration fetch, all NO at start: the mirror flag (set at launch
    // from "nFavorite"), the fallback flag and the retried flag (set by the failure rules).
    static bool mirrorFlag();
    static void setMirrorFlag(bool on);
    static bool fallbackFlag();
    static bool retriedFlag();
    // Drops the shared configuration and clears the three flags, as a new process would (tests).
    static void resetConfigurationState();

    static constexpr const char* kDefaultCoverUserAgent =
        "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.17 (KHTML, like Gecko) Chrome/24.0.1312.52 "
        "Safari/537.17";
    static constexpr const char* kRandomUserAgentWebsite = "mangachan";

    // ---- Index --------------------------------------------------------------------------------
    // The storage itself is IndexStore (Classes/Model); these run it on the index queue and report.
    // One connection to a website's index database; dropping the last handle closes it.
    using IndexDatabase = std::shared_ptr<SQLite::Database>;
    using FetchCompletionHandler = std::function<void(platform::BackgroundFetchResult)>;

    // The serial queue "com.updatecordata.queue" that runs every write of the index databases, made on
    // first use.
    static std::shared_ptr<platform::DispatchQueue> serialQueue();
    // "%@.db" with the website's name made safe as one file name.
    static std::string IndexStoreName(const std::string& website);
    // A new connection to the website's index database (created empty when missing), with a busy
    // timeout; nullptr, after logging "%@ open failed", when it cannot be opened or there is no name.
    static IndexDatabase initDB(const std::optional<std::string>& website);
    static bool tableExistInDB(const IndexDatabase& db);
    // Rows of "mangas"; 0 for no table or no database.
    static int countItemsInDB(const IndexDatabase& db);
    // Full build of the website's index from its index feed, on the serial queue. The build fills an
    // empty index only: when the table already holds rows at its turn, it downloads nothing.
    static void requestIndexsJsonByLan(const std::optional<std::string>& lan,
                                       const std::optional<std::string>& website);
    // Creates the table when missing and inserts every entry in one transaction, then closes the
    // connection. True when the transaction committed.
    static bool addComicItemsToIndexStoreWithIndexJson(const std::shared_ptr<IndexItemJson>& json,
                                                       IndexDatabase db);
    // Brings the index of the website in use up to date (full build, rebuild or update feed).
    static void updateIndexStore(const std::optional<std::string>& website);
    // Replaces every row whose name the feed carries and adds the others, deletes and inserts in one
    // transaction, then closes the connection. Does nothing to an empty index. False when the database
    // could not be opened or the transaction was rolled back.
    static bool updateIndexStoreByUpdateIndexJson(const std::shared_ptr<IndexItemJson>& json,
                                                  IndexDatabase db);
    // "%@_v" with the website's name.
    static std::string DBVersionDefaults(const std::string& website);
    static void setDBVersionWhenCreated(const std::string& website);
    // The version test: YES when the configuration's version of the website is above the one its index
    // was built with; the connection is then closed and the rebuild queued.
    static bool checkIfReplaceIndexStore(const std::string& website, IndexDatabase& db);
    // Deletes the index file (on the serial queue) and, when that worked, starts a full build; returns
    // at once.
    static void reCreateIndexStore(const std::string& website);
    // Deletes the index file and its journal as a task on the serial queue, after the writes queued
    // before it, and waits for it. YES when the file was removed.
    static bool removeIndexStoreFile(const std::string& website);
    static void handleSwitchIndexStore();
    // The favourites' websites that the shared configuration lists.
    static std::set<std::string> validSourcesFromFav();
    // A new-chapter check pass over the favourites' websites.
    static void updateMyComicLatestInOtherWebsitsBackgroundFetch(bool background);
    // Applies one website's update feed to the favourites (main thread).
    static void updateLatestInComicManagerByIndexJson(const std::shared_ptr<IndexItemJson>& json,
                                                      const std::string& website, bool backgroundFetch,
                                                      bool complete);
    static bool isNewLatestCh(const std::optional<std::string>& newCh,
                              const std::optional<std::string>& oldCh);
    static void createLocalNotification(const std::string& text);
    static void refreshInShelf();

    // The update-check busy flag: YES while an index update or a check pass may be running.
    static bool updateCheckBusy();
    static void setUpdateCheckBusy(bool busy);
    // Stores the completion handler of the background fetch in progress; one still pending from an
    // earlier fetch is called first (no data), as the system needs every handler called.
    static void setFetchCompletionHandler(FetchCompletionHandler handler);
    static bool hasFetchCompletionHandler();

    // How many names one delete statement binds at most; nullopt: the connection's parameter limit.
    static void setIndexDeleteChunkSize(std::optional<int> names);
    // Waits for the serial queue, then clears the busy flag and the stored handler (tests).
    static void resetIndexState();

    static constexpr const char* kSerialQueueLabel = "com.updatecordata.queue";
    static constexpr const char* kUpdatedLatestNotification = "updated_latest_in_my_comics";
    static constexpr const char* kMuteLocalNotificationKey = "mute_local_notification";
    static constexpr const char* kMutedNotificationSound = "novoice.m4a";
    static constexpr const char* kNotificationSound = "bugu.m4r";

    // ---- Feeds --------------------------------------------------------------------------------
    // The tag list of the website in use: from memory, else from the cached tag feed; when neither
    // exists a fetch starts and nullptr comes back. Safe from any thread.
    static std::shared_ptr<TagsJson> sharedTagJson();
    // Replaces the shared tag list (any thread; a reader gets the old or the new list).
    static void setTagJson(std::shared_ptr<TagsJson> tags);
    // Fetches the tag list of the website in use; the completion runs on the main thread.
    static void requestComicTagsJson();
    // Downloads a side feed (take-down list, keywords) into the feed cache on a global queue; only a
    // 2xx answer that inflates to a JSON array replaces the cached copy. An absent link does nothing.
    static void requestJsonByJlink(const std::optional<std::string>& jlink);
    // The in-app notice document ("note2.json" on the main configuration host).
    static std::string inApplicationMessageUrl();
    // Fetches the notice and, when it is valid, complete and not yet seen, shows it once (alert tag 0,
    // one cancel button "OK") and records its identity under "appNoteIds". `clicked` hears the alert's
    // button (the delegate's alert handler).
    static void requestInApplicationMessage(
        std::function<void(platform::ui::AlertController&, int buttonIndex)> clicked = {});
    // The same with this delegate's alert handler hearing the button, through the launch services.
    void checkInApplicationMessage();
    // Forgets the shared tag list, as a new process would (tests).
    static void resetFeedsState();

    static constexpr const char* kAppNoteIdsKey = "appNoteIds";
    static constexpr const char* kNoticeFile = "note2.json";
    static constexpr int kInApplicationMessageTag = 0;

    // ---- Launch -------------------------------------------------------------------------------
    // The instance side: one delegate per process, made by the process (or a test) and called on the
    // main thread for the launch, the lifecycle, background fetch and notifications.
    AppDelegate();
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // What the launch, the lifecycle and the configuration fetch call outside themselves (main thread).
    // Until one is set, and after setting nullptr, a PlatformLaunchServices.
    static std::shared_ptr<LaunchServices> launchServices();
    static void setLaunchServices(std::shared_ptr<LaunchServices> services);

    // The process's delegate (the one the platform calls); nullptr until one is set.
    static std::shared_ptr<AppDelegate> sharedDelegate();
    static void setSharedDelegate(std::shared_ptr<AppDelegate> delegate);

    // Before launch, when the class is first used: the rating prompt's settings.
    static void initialize();

    // The launch sequence; answers YES.
    bool application(platform::ui::Application& application, const platform::Value& launchOptions);
    // First-launch defaults, or the later-launch start-up.
    void initPreferences();
    // The start-up crash guard.
    void checkStartupCrash();
    void showResetDatabaseAlert();
    void resetStartupCrashTimes();
    // Offers the source list once (later launches, 5 s in).
    void showSourceListIfNeeded();
    // Resumes offline downloads, asking first when only mobile data could be used.
    void offLineReadingDownloadBegin();
    // Selects the start tab from "firstInterfaceNum".
    void setFirstVC();
    void mixAudio();
    // The download engine is downloading or the update check is busy.
    bool shouldRunBackgroundTask() const;
    // A 1.5 s toast at the centre of the root screen, text size 20.
    void showToast(const std::string& text);
    static platform::ui::Size currentSize();
    static platform::ui::Size sizeInOrientation(platform::ui::Orientation orientation);
    // The alerts the delegate owns, by tag; only button 1 acts.
    void alertView(platform::ui::AlertController& alertView, int buttonIndex);
    // Below 100 MiB free, asks (tag 2) whether to clear the downloaded images; "confirm" opens the storage
    // screen over the root when the root presents nothing. No step of the launch calls it.
    void checkStorage();
    // What opens the storage screen for that question; without one "confirm" does nothing.
    void setStorageScreenOpening(std::shared_ptr<StorageScreenOpening> opening);
    void ratePromptUserDidDeclineToRateApp() {}

    // Lifecycle.
    void applicationWillResignActive(platform::ui::Application& application);
    void applicationDidEnterBackground(platform::ui::Application& application);
    void applicationWillEnterForeground(platform::ui::Application& application);
    void applicationDidBecomeActive(platform::ui::Application& application);
    void applicationWillTerminate(platform::ui::Application& application);
    // Background fetch: the handler is stored (an earlier one still pending is called first) and a
    // background check pass starts.
    void application(platform::ui::Application& application, FetchCompletionHandler completionHandler);

    // Push and notifications.
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& deviceToken);
    void didReceiveRemoteNotification(const platform::Value& userInfo,
                                      FetchCompletionHandler completionHandler);
    // `remoteTrigger`: the notification came by remote push. The completion gets presentation options.
    void willPresentNotification(bool remoteTrigger, const platform::Value& userInfo,
                                 std::function<void(unsigned options)> completionHandler);
    void didReceiveNotificationResponse(bool remoteTrigger, const platform::Value& userInfo,
                                        std::function<void()> completionHandler);
    // "%08x" groups of the token's bytes, in order, lowercase.
    static std::string deviceTokenHex(const std::string& deviceToken);

    // Fields.
    std::shared_ptr<platform::ui::Window> window() const;
    void setWindow(std::shared_ptr<platform::ui::Window> window);
    // YES from resigning active until becoming active again.
    bool isInBackground() const;
    std::shared_ptr<void> interstitial() const;
    void setInterstitial(std::shared_ptr<void> interstitial);
    bool interstitialIsShown() const;
    void setInterstitialIsShown(bool shown);
    bool retryRestoreFromIcloud() const;
    void setRetryRestoreFromIcloud(bool retry);
    // The background task begun on entering the background, 0 when none runs.
    uint64_t backgroundTaskIdentifier() const;

    // Crash-safe mode: on for the rest of the process once the start-up crash guard trips.
    static bool isCrashSafeMode();
    // Puts the process-wide launch state back to a new process's (tests).
    static void resetLaunchState();

    // The scenes of the main storyboards ("Main_iPhone", "Main_iPad"): the root tab bar (initial scene
    // kRootTabBarScene) whose tabs are navigation containers around the scenes in kTabRootScenes; a tab
    // whose scene is not registered shows a plain screen with the tab's title.
    static void registerMainStoryboard();
    static constexpr const char* kRootTabBarScene = "rootTabBarController";
    static constexpr int kTabCount = 6;
    static constexpr const char* kTabRootScenes[kTabCount] = {
        "CustomPageViewController",        "ComicShelfViewController", "MyComicHistoryViewController",
        "MyComicDownloadedViewController", "RecommendCatsVC",          "More"};
    static constexpr const char* kTabTitleKeys[kTabCount] = {
        "recentComics", "myComic", "myReadingHistroy", "myDownload", "comicRecommandHot", "more"};

    static constexpr const char* kStartUpCrashTimesKey = "startUpCrashTimes";
    static constexpr const char* kAppIsNotFirstLaunchKey = "APPIsNotFirstLaunch";
    static constexpr const char* kReadInMobileNetKey = "readInMobileNet";
    static constexpr const char* kUpdateComicBackgroundKey = "UpdateComicBackground";
    static constexpr const char* kIsScrollModeKey = "isScrollMode";
    static constexpr const char* kIsScrollHorizontallyKey = "isScrollHorizontally";
    static constexpr const char* kUseIcloudKey = "useIcloud";
    static constexpr const char* kNFavoriteKey = "nFavorite";
    static constexpr const char* kAlertShownInSourceKey = "alertShownInSource";
    static constexpr const char* kFirstInterfaceNumKey = "firstInterfaceNum";
    static constexpr const char* kDownloadOverallPausedKey = "download_overall_paused";
    static constexpr const char* kDownloadInMobileNetKey = "downloadInMobileNet";

    static constexpr double kResetAlertDelay = 1;
    static constexpr double kInApplicationMessageDelay = 3;
    static constexpr double kSourceListDelay = 5;
    static constexpr double kDownloadResumeDelay = 5;
    static constexpr double kClearCacheDelay = 5;
    static constexpr double kResetCrashTimesDelay = 11;
    static constexpr double kMinimumBackgroundFetchInterval = 7200;
    // How often a background task looks whether its work has ended.
    static constexpr double kBackgroundWorkPollInterval = 1;
    static constexpr double kToastDuration = 1.5;
    static constexpr double kToastFontSize = 20;
    // Badge, sound and alert.
    static constexpr unsigned kRemoteNotificationTypes = 7;
    static constexpr unsigned kNotificationPresentationOptions = 7;
    static constexpr int kMobileDownloadAlertTag = 1;
    static constexpr int kCheckStorageAlertTag = 2;
    static constexpr double kLowSpaceMiB = 100;
    static constexpr const char* kLowSpaceTitle = "Sotrage is almost full.";
    static constexpr const char* kLowSpaceMessage =
        "Your storage has only %fMB left, do you want to clear your downloaded images?";

    static constexpr const char* kResetAlertTitle = "Did you just encounter startup crashes?";
    static constexpr const char* kResetAlertMessage =
        "The crash might be caused by database corruption, please click \"YES\" to reset all manga sources "
        "databases if you did encounter startup crashes.";
    static constexpr const char* kResetAlertNo = "NO";
    static constexpr const char* kResetAlertYes = "YES";
    static constexpr const char* kMobileDownloadTitleKey = "alertTitleDlInMobile";
    static constexpr const char* kCancelKey = "cancel";
    static constexpr const char* kConfirmKey = "confirm";
    static constexpr const char* kSourceListScenePhone = "sourceVC";
    static constexpr const char* kSourceListScenePad = "sourceVC2";
    static constexpr const char* kDeviceTokenLog = "deviceToken:%@";

    static constexpr const char* kRatingAppId = "com.kvix.quorbine";
    static constexpr const char* kRatingMessage =
        "Please rate for us if you enjoy Tomeleaf. If you encountered some problems, please contact us "
        "through \"More\"->\"Feedback\"";
    static constexpr int kRatingDaysUntilPrompt = 3;
    static constexpr int kRatingUsesUntilPrompt = 6;
    static constexpr int kRatingRemindPeriodDays = 6;

private:
    struct LaunchState;
    void endBackgroundTask();
    std::shared_ptr<LaunchState> m_launch;

public:
    // ---- Services -----------------------------------------------------------------------------
    // Starts the advertising services and schedules the preload of the first kind of full-screen ad.
    void initAds();
    // Preloads the first kind (the configuration's "fullAd1") unless in mainland China or offline.
    void loadInterstitial1();
    // Shows the first kind over the window's root screen when that presents nothing; else drops it.
    void showFullScreen1();
    // showFullScreen1 1.3 s later; whether the root presents something is decided then.
    void showFullScreen1WithDelay();
    // As showFullScreen1, for the second kind (the configuration's "fullAd2").
    void showFullScreen2();
    // showFullScreen2 0.86 s later; decided when it fires.
    void showFullScreen2WithDelay();
    // Fetches the three library documents from the cloud store; each that arrives intact replaces its
    // store and posts the store's notification. A failed chain retries once per process.
    void restoreFileFromIcloud();
    void retryRestoreFormIcloud();
    // The automatic cloud backup of a later launch.
    void backupFileToIcloud();
    // Runs the launch cache housekeeping on the default global queue.
    void clearCacheInBackgournd();
    // Watches the library documents present in the cloud store and resolves their conflicts in favour of
    // the current version; removeiCloudFilesObserver stops it (termination).
    void addiCloudFilesObserver();
    void removeiCloudFilesObserver();
    // A watched document's state changed: a conflict is resolved in favour of the current version.
    void resolveFavConflict(const platform::Notification& note);
    void resolveHisConflict(const platform::Notification& note);
    void resolveDownloadConflict(const platform::Notification& note);
    // The advertising layer the operations above use; without one no network starts and no ad loads or
    // shows.
    void setFullScreenAds(std::shared_ptr<FullScreenAds> ads);
    std::shared_ptr<FullScreenAds> fullScreenAds() const;

    static constexpr const char* kFavoritesChangedKey = "favoritesChanged";
    static constexpr const char* kHistoryChangedKey = "historyChanged";
    static constexpr const char* kDownloadsChangedKey = "downloadsChanged";
    static constexpr const char* kUpdateHisVcNotification = "update_his_vc";
    static constexpr const char* kDownloadManagerDataChangedNotification = "download_manager_data_changed";
    static constexpr double kLoadInterstitial1Delay = 3.0;
    static constexpr double kShowFullScreen1Delay = 1.3;
    static constexpr double kShowFullScreen2Delay = 0.86;
    static constexpr double kRetryRestoreDelay = 10.0;
    static constexpr float kAdAppVolume = 0.4f;
    static constexpr const char* kAnalyticsChannel = "App Store";

private:
    struct ServicesState;
    ServicesState& services();
    void restoreDocument(size_t document);
    void restoreAutomatically(size_t document, const std::string& bytes);
    void resolveConflictOf(const std::string& documentName);
    std::shared_ptr<ServicesState> m_services;
};
