// The launch sequence, the start-up crash guard, the lifecycle and the notification call-backs of the
// application delegate.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/CheckNetworkReachability.h"
#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/App/LaunchServices.h"
#include "Classes/App/PlatformLaunchServices.h"
#include "Classes/App/RotationNavigationController.h"
#include "Classes/App/RotationTabBarController.h"
#include "Classes/App/SourceListOpening.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/App/StorageScreenOpening.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/Value.h"
#include "platform/services/BackgroundFetch.h"
#include "platform/services/CloudDocumentStore.h"
#include "platform/services/MailComposer.h"
#include "platform/services/PhotoAlbum.h"
#include "platform/services/ShareSheet.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Toast.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

using platform::Preferences;
using platform::RunLoop;
using platform::ui::AlertActionStyle;
using platform::ui::AlertController;
using platform::ui::Color;
using platform::ui::ViewController;

// ---- Process-wide state -----------------------------------------------------------------------------

namespace {

// The size given to IconFont::image for every tab icon, for both the grey image and the selected
// one.
constexpr double kTabIconSize = 22;
// Each tab's icon, grey and, on the selected tab, in the brand colour as its title.
constexpr const char* kTabGlyphs[AppDelegate::kTabCount] = {
    "ion-ios-grid-view-outline", "ion-ios-star-outline", "ion-clock",
    "ion-ios-cloud-download",    "ion-pricetags",        "ion-ios-more"};

// Set when the start-up crash counter shows two unfinished launches in a row. While it is set, the
// launch skips the background update pass and the cloud files observer. Only resetLaunchState
// clears it again.
std::atomic<bool> g_crashSafe{false};
// Guards initialize so that the rating prompt is configured once per process. The atomic exchange
// also makes a second call from another thread return at once.
std::atomic<bool> g_initialized{false};
// Each of the two shared pointers has its own mutex, so reading the delegate never waits while the
// services are being built.
std::mutex g_delegateMutex;
std::shared_ptr<AppDelegate> g_delegate;
std::mutex g_servicesMutex;
// Built lazily by launchServices as PlatformLaunchServices, or replaced through setLaunchServices.
// If a replacement is set before the first call, the platform implementation is never built.
std::shared_ptr<LaunchServices> g_services;

// Every preference read and write in this file goes through the standard store, so the keys the
// launch writes are the same ones the lifecycle calls read later.
Preferences& preferences() {
    return Preferences::standard();
}

} // namespace

// Holds the delegate's changing state behind one shared pointer, so that callbacks can keep a weak
// pointer to it and check whether it still exists before they touch the delegate. Every delayed
// call and probe below depends on this. The state is created by the delegate's constructor and
// lives as long as that delegate, apart from a lock held only while a call runs.
struct AppDelegate::LaunchState : std::enable_shared_from_this<LaunchState> {
    std::shared_ptr<platform::ui::Window> window;
    bool isInBackground = false;
    std::shared_ptr<void> interstitial;
    bool interstitialIsShown = false;
    // Only stored and read through the accessors in this file. The launch sets it back to false
    // each time.
    bool retryRestoreFromIcloud = false;
    std::shared_ptr<StorageScreenOpening> storageScreen;
    // Written by the expiration handler, which may run on any thread.
    std::atomic<uint64_t> backgroundTask{0};
    // The id of the repeating poll that applicationDidEnterBackground starts. Zero means no poll
    // is scheduled.
    RunLoop::TimerId backgroundPoll = 0;
    // Every id that later has scheduled, kept so the destructor can cancel them. Ids of calls that
    // have already fired stay in the list.
    std::vector<RunLoop::TimerId> timers;

    ~LaunchState() {
        // A delegate that goes leaves no delayed call behind to fire into it.
        for (auto id : timers)
            RunLoop::main().cancel(id);
        if (backgroundPoll) RunLoop::main().cancel(backgroundPoll);
    }

    // A one-shot delayed call on the main loop that does nothing once the delegate is gone.
    void later(double delaySeconds, std::function<void()> fn) {
        // The timer holds only a weak pointer, so a pending call never keeps the state alive.
        // lock() keeps the state alive for as long as fn runs.
        std::weak_ptr<LaunchState> alive = weak_from_this();
        timers.push_back(RunLoop::main().schedule(delaySeconds, [alive, fn = std::move(fn)] {
            if (auto keep = alive.lock()) fn();
        }));
    }

    // Returns a check that callbacks capturing the delegate's this can carry with them. It answers
    // true while this state, and so its delegate, still exists.
    std::function<bool()> aliveProbe() const {
        std::weak_ptr<const LaunchState> alive = weak_from_this();
        return [alive] { return !alive.expired(); };
    }
};

AppDelegate::AppDelegate() : m_launch(std::make_shared<LaunchState>()) {}

AppDelegate::~AppDelegate() = default;

// Returns whatever setSharedDelegate last stored, which may be null.
std::shared_ptr<AppDelegate> AppDelegate::sharedDelegate() {
    std::lock_guard lock(g_delegateMutex);
    return g_delegate;
}

void AppDelegate::setSharedDelegate(std::shared_ptr<AppDelegate> delegate) {
    std::lock_guard lock(g_delegateMutex);
    g_delegate = std::move(delegate);
}

std::shared_ptr<LaunchServices> AppDelegate::launchServices() {
    std::lock_guard lock(g_servicesMutex);
    // Created under the mutex, so two threads asking at the same moment get the same instance.
    if (!g_services) g_services = std::make_shared<PlatformLaunchServices>();
    return g_services;
}

void AppDelegate::setLaunchServices(std::shared_ptr<LaunchServices> services) {
    std::lock_guard lock(g_servicesMutex);
    g_services = std::move(services);
}

bool AppDelegate::isCrashSafeMode() {
    return g_crashSafe;
}

// Puts the process-wide flags and the appearance back to their defaults and applies that
// appearance at once. A following launch then starts as the first one did, and initialize
// configures the rating prompt again.
void AppDelegate::resetLaunchState() {
    g_crashSafe = false;
    g_initialized = false;
    ApplicationAppearance::shared() = ApplicationAppearance();
    ApplicationAppearance::shared().applyToNavigationBars();
    ApplicationAppearance::shared().applyToStatusBar();
}

void AppDelegate::initialize() {
    // The body runs at most once until resetLaunchState clears the flag.
    if (g_initialized.exchange(true)) return;
    launchServices()->configureRatingPrompt();
}

// ---- Launch -----------------------------------------------------------------------------------------

bool AppDelegate::application(platform::ui::Application& /*application*/,
                              const platform::Value& launchOptions) {
    initialize();
    {
        auto alive = m_launch->aliveProbe();
        // The alive probe is checked first, so the services never call isInBackground on a
        // delegate that has gone.
        launchServices()->setApplicationInactiveProbe([this, alive] { return alive() && isInBackground(); });
    }

    // Crash reporting and analytics start before the crash guard counts this launch and before the
    // managers are forced to load.
    launchServices()->startCrashReporting();
    launchServices()->setRatingPromptDelegate(*this);
    launchServices()->startAnalytics();

    // This must run before every isCrashSafeMode check below, because it is what sets the flag.
    checkStartupCrash();

    removeStaleTemporaryFiles();

    // The three archives load at launch even in crash-safe mode. The reset alert is offered later.
    ComicBooksManager::shareBooksManagerForceInit();
    ComicDownloadedManager::shareDownloadManagerForceInit();
    ComicHistroyManager::shareHisManagerForceInit();

    m_launch->interstitialIsShown = false;
    m_launch->retryRestoreFromIcloud = false;

    serialQueue();

    {
        // The shared appearance is changed and then applied at once. The search text colour is
        // chosen for dark mode at launch only.
        auto& appearance = ApplicationAppearance::shared();
        const Color brand = ApplicationAppearance::brandColor();
        appearance.navigationBarTint = RotationNavigationController::brandBarTintColor();
        appearance.navigationItemTint = Color::system(platform::ui::SystemColor::White);
        appearance.navigationTitleColor = Color::system(platform::ui::SystemColor::White);
        appearance.statusBarLightContent = true;
        appearance.searchFieldTextColor =
            DarkModel::isDarkMode() ? Color::white(0.9) : Color::system(platform::ui::SystemColor::Black);
        appearance.tabSelectedTitleColor = brand;
        appearance.tabBarTint = brand;
        appearance.applyToNavigationBars();
        appearance.applyToStatusBar();
    }

    ComicFileManager::setBackupAttributeToSaveDirectory();
    launchServices()->setCloudStoreDelegate(*this);

    // Runs after the cloud store delegate is set, because both of its branches start a cloud
    // backup or restore that reports back to this delegate.
    initPreferences();

    launchServices()->requestComicTagsJson();
    launchServices()->requestAppEntranceJson();

    // later() drops the call if the delegate is gone when the delay ends.
    m_launch->later(kDownloadResumeDelay, [this] { offLineReadingDownloadBegin(); });

    // Needs the window's root view controller. If no window has been set yet, it changes nothing.
    setFirstVC();

    // In crash-safe mode no pass runs to clear the flag again, and a flag left set would keep every
    // later trip to the background asking for background time.
    if (!isCrashSafeMode()) {
        // While this flag is set, shouldRunBackgroundTask is true, so going to the background
        // during the pass asks for background time.
        setUpdateCheckBusy(true);
        try {
            launchServices()->updateMyComicLatestInOtherWebsitsBackgroundFetch(false);
        } catch (...) {
            // A failed pass must not stop the launch; the next launch or refresh checks again.
        }
    }

    auto& fetch = platform::BackgroundFetch::shared();
    // The minimum interval is set only when the background-update preference is on and the
    // system's major version is above 6. Otherwise the platform's own interval stays.
    if (preferences().boolForKey(kUpdateComicBackgroundKey) &&
        platform::ui::Device::current().systemMajorVersion() > 6)
        fetch.setMinimumBackgroundFetchInterval(kMinimumBackgroundFetchInterval);
    {
        auto alive = m_launch->aliveProbe();
        // The platform may call this on any thread, so the work is moved to the main thread. A
        // call that arrives after the delegate is gone is still answered, with NoData.
        fetch.setFetchHandler([this, alive](platform::BackgroundFetch::CompletionHandler handler) {
            auto deliver = [this, alive, handler = std::move(handler)]() mutable {
                if (alive())
                    application(platform::ui::Application::shared(), std::move(handler));
                else
                    handler(platform::BackgroundFetchResult::NoData);
            };
            if (platform::isMainThread())
                deliver();
            else
                RunLoop::main().post(std::move(deliver));
        });
    }

    launchServices()->setNotificationCenterDelegate(*this);
    // launchOptions are passed on so the services see a launch that a notification started.
    launchServices()->registerForRemoteNotifications(kRemoteNotificationTypes, launchOptions);

    m_launch->later(kClearCacheDelay, [this] { launchServices()->clearCacheInBackgournd(*this); });

    mixAudio();

    launchServices()->initAds(*this);

    m_launch->later(kInApplicationMessageDelay, [this] { checkInApplicationMessage(); });

    // The counter is reset only after this delay. Two launches in a row that crash before it make
    // the third launch crash-safe.
    m_launch->later(kResetCrashTimesDelay, [this] { resetStartupCrashTimes(); });

    // The observer is added only outside crash-safe mode. applicationWillTerminate removes it in
    // either case.
    if (!isCrashSafeMode()) launchServices()->addiCloudFilesObserver(*this);

    return true;
}

void AppDelegate::removeStaleTemporaryFiles() {
    // A write a kill interrupted leaves its temporary file beside its target, as big as a page, a feed
    // or the whole library; nothing else would ever remove it. Every folder the program writes whole
    // files to: the archives, the preferences, the support folder's feed cache, index databases and
    // page folders (website/comic), the caches' folders, the service stand-ins' and the cloud folder's.
    struct Sweep {
        std::filesystem::path folder;
        // Passed on as the number of folder levels below folder that the sweep also covers. For
        // example, 2 reaches the support folder's website/comic page folders, and 0 covers the
        // folder alone.
        unsigned levelsBelow;
    };
    std::vector<Sweep> sweeps{
        {platform::Sandbox::documents(), 0},          {platform::Sandbox::preferences(), 0},
        {platform::Sandbox::applicationSupport(), 2}, {platform::Sandbox::caches(), 1},
        {platform::MailComposer::outboxFolder(), 0},  {platform::ShareSheet::sharedFolder(), 0},
        {platform::PhotoAlbum::albumFolder(), 0}};
    // Page folders can hold many thousands of files: listed off the main thread.
    platform::dispatchGlobal(platform::QueuePriority::Background, [sweeps = std::move(sweeps)] {
        // The cloud store sweeps its own folder, and its count is added to the total.
        size_t removed = platform::CloudDocumentStore::shared().removeStaleTemporaryFiles();
        for (const auto& sweep : sweeps)
            removed += platform::removeStaleTemporaryFiles(sweep.folder, sweep.levelsBelow);
        // Logs only when at least one file was removed.
        if (removed) platform::log("removed %zu temporary file(s) left by an interrupted save", removed);
    });
}

// On a later launch this only restores the mirrored favourite flag, starts a backup and schedules
// the source list. The first launch instead writes every default once, then restores from the
// cloud if it is available.
void AppDelegate::initPreferences() {
    auto& prefs = preferences();
    if (prefs.boolForKey(kAppIsNotFirstLaunchKey)) {
        setMirrorFlag(prefs.boolForKey(kNFavoriteKey));
        launchServices()->backupFileToIcloud(*this);
        m_launch->later(kSourceListDelay, [this] { showSourceListIfNeeded(); });
        return;
    }
    prefs.setBool(kAppIsNotFirstLaunchKey, true);
    prefs.setBool(kReadInMobileNetKey, true);
    prefs.setBool(kUpdateComicBackgroundKey, true);
    prefs.setBool(kIsScrollModeKey, true);
    prefs.setBool(kUseIcloudKey, false);
    prefs.setBool(kIsScrollHorizontallyKey, true);
    prefs.setBool(kNFavoriteKey, true);
    setMirrorFlag(true);
    // Written with the first-launch marks: a restore a kill interrupts is finished at the next launch.
    const bool restore = launchServices()->isCloudAvailable();
    if (restore) prefs.setInteger(kCloudRestorePendingKey, kEveryCloudDocument);
    prefs.synchronize();
    // The restore starts only after synchronize, so the pending mark is already on disk if the
    // restore is cut short.
    if (restore) launchServices()->restoreFileFromIcloud(*this);
}

// ---- Start-up crash guard ---------------------------------------------------------------------------

void AppDelegate::checkStartupCrash() {
    auto& prefs = preferences();
    const int64_t times = prefs.integerForKey(kStartUpCrashTimesKey);
    // For example, stored counts of 0 and 1 pass and are raised by one. A count of 2 means two
    // launches in a row never reached a reset, so this launch turns on crash-safe mode and leaves
    // the count unchanged until the alert's choice resets it.
    if (times > 1) {
        g_crashSafe = true;
        m_launch->later(kResetAlertDelay, [this] { showResetDatabaseAlert(); });
        return;
    }
    prefs.setInteger(kStartUpCrashTimesKey, times + 1);
    // Synchronised at once, so the raised count survives a crash that follows soon after.
    prefs.synchronize();
}

void AppDelegate::checkInApplicationMessage() {
    auto alive = m_launch->aliveProbe();
    // The services decide whether a message is shown. Taps go to alertView, which acts only on
    // button index 1 with one of this file's tags.
    launchServices()->checkInApplicationMessage([this, alive](AlertController& alert, int buttonIndex) {
        if (alive()) alertView(alert, buttonIndex);
    });
}

void AppDelegate::resetStartupCrashTimes() {
    auto& prefs = preferences();
    // Skips the write and the disk sync when the count is already zero, since this runs on every
    // resign-active.
    if (prefs.integerForKey(kStartUpCrashTimesKey) == 0) return;
    prefs.setInteger(kStartUpCrashTimesKey, 0);
    prefs.synchronize();
}

// Both buttons reset the crash counter, so the next launch is normal. Yes first deletes the index
// store of every website the configuration lists, then rebuilds the one in use.
void AppDelegate::showResetDatabaseAlert() {
    auto alive = m_launch->aliveProbe();
    auto alert = AlertController::make(std::string(kResetAlertTitle), std::string(kResetAlertMessage));
    alert->addAction(kResetAlertNo, AlertActionStyle::Cancel, [this, alive](AlertController&) {
        if (alive()) resetStartupCrashTimes();
    });
    alert->addAction(kResetAlertYes, AlertActionStyle::Default, [this, alive](AlertController&) {
        if (!alive()) return;
        std::vector<std::string> websites;
        // Without a downloaded configuration the list stays empty, and only the rebuild and the
        // reset follow.
        if (auto configuration = sharedAppEntranceJson()) websites = configuration->websiteNamesAll();
        // The deletions wait behind the index queue's work: off the main thread, as the source list
        // deletes. The rebuild and the counter follow on main once the files are gone.
        platform::dispatchGlobal([this, alive, websites = std::move(websites)] {
            for (const auto& website : websites)
                launchServices()->removeIndexStoreFile(website);
            platform::dispatchMain([this, alive] {
                if (!alive()) return;
                // With no website chosen yet there is no index to rebuild.
                auto inUse = StaticParameters::websiteInUse();
                if (inUse && !inUse->empty()) {
                    try {
                        launchServices()->updateIndexStore(inUse);
                    } catch (...) {
                        // The index is built again by the next configuration download.
                    }
                }
                resetStartupCrashTimes();
            });
        });
    });
    auto root = m_launch->window ? m_launch->window->rootViewController() : nullptr;
    platform::ui::Presenter::shared().show(alert, root.get());
}

// ---- Source list, downloads, start tab --------------------------------------------------------------

void AppDelegate::showSourceListIfNeeded() {
    // Returns while the flag is set. This file reads the flag but never sets it.
    if (preferences().boolForKey(kAlertShownInSourceKey)) return;
    auto configuration = sharedAppEntranceJson();
    // Needs a downloaded configuration that is manga and lists at least one language.
    if (!configuration || configuration->isNotManga() || configuration->countOfLanguages() < 1) return;
    auto root = m_launch->window ? m_launch->window->rootViewController() : nullptr;
    if (!root) return;
    // Falls back to the main storyboard when the root was not loaded from one.
    auto storyboard = root->storyboard() ? root->storyboard() : platform::ui::Storyboard::main();
    if (!storyboard) return;
    // Every idiom other than phone gets the pad scene.
    const bool pad = platform::ui::Device::current().idiom() != platform::ui::Idiom::Phone;
    auto sourceList =
        storyboard->instantiateViewController(pad ? kSourceListScenePad : kSourceListScenePhone);
    if (!sourceList) return;
    // Only a controller that implements SourceListOpening is told it was not opened from search.
    // Any other controller is shown as it is.
    if (auto* opening = dynamic_cast<SourceListOpening*>(sourceList.get())) opening->setIsFromSearchVC(false);
    auto navigation = std::make_shared<RotationNavigationController>(sourceList);
    navigation->setModalTransitionStyle(platform::ui::ModalTransitionStyle::CoverVertical);
    navigation->setModalPresentationStyle(platform::ui::ModalPresentationStyle::FormSheet);
    root->presentViewController(navigation, true);
}

// Downloads start at once on Wi-Fi, or when mobile downloads are allowed. Otherwise, if work
// remains, the user is asked first. Confirming goes through alertView, which stores the permission
// and starts.
void AppDelegate::offLineReadingDownloadBegin() {
    auto& prefs = preferences();
    if (prefs.boolForKey(kDownloadOverallPausedKey)) return;
    // For example, on mobile data with kDownloadInMobileNetKey unset, restricted is true.
    const bool restricted =
        !CheckNetworkReachability::checkLocalWiFi() && !prefs.boolForKey(kDownloadInMobileNetKey);
    if (!restricted) {
        launchServices()->nextVolDownloadBegin();
        return;
    }
    // No alert appears when nothing is left to download.
    if (launchServices()->isAllDone()) return;
    auto alive = m_launch->aliveProbe();
    auto alert = AlertController::alertView(platform::localizedString(kMobileDownloadTitleKey), std::nullopt,
                                            platform::localizedString(kCancelKey),
                                            {platform::localizedString(kConfirmKey)}, kMobileDownloadAlertTag,
                                            [this, alive](AlertController& shown, int buttonIndex) {
                                                if (alive()) alertView(shown, buttonIndex);
                                            });
    auto root = m_launch->window ? m_launch->window->rootViewController() : nullptr;
    platform::ui::Presenter::shared().show(alert, root.get());
}

void AppDelegate::alertView(AlertController& alertView, int buttonIndex) {
    // Only index 1 acts. Index 0 and any other index do nothing.
    if (buttonIndex != 1) return;
    if (alertView.tag() == kMobileDownloadAlertTag) {
        auto& prefs = preferences();
        prefs.setBool(kDownloadInMobileNetKey, true);
        prefs.synchronize();
        launchServices()->nextVolDownloadBegin();
    } else if (alertView.tag() == kCheckStorageAlertTag) {
        auto root = m_launch->window ? m_launch->window->rootViewController() : nullptr;
        // The storage screen opens only if a root exists, nothing is already presented over it,
        // and an opener was set through setStorageScreenOpening.
        if (root && !root->presentedViewController() && m_launch->storageScreen)
            m_launch->storageScreen->presentStorageScreen(*root);
    }
}

void AppDelegate::checkStorage() {
    const double freeMiB = Common::getFreeSpace();
    // Written as a negated less-than, so a NaN free-space value also returns without an alert.
    if (!(freeMiB < kLowSpaceMiB)) return;
    auto alive = m_launch->aliveProbe();
    auto alert = AlertController::alertView(
        std::string(kLowSpaceTitle), platform::formatWithArguments(kLowSpaceMessage, {freeMiB}),
        platform::localizedString(kCancelKey), {platform::localizedString(kConfirmKey)},
        kCheckStorageAlertTag, [this, alive](AlertController& shown, int buttonIndex) {
            if (alive()) alertView(shown, buttonIndex);
        });
    auto root = m_launch->window ? m_launch->window->rootViewController() : nullptr;
    platform::ui::Presenter::shared().show(alert, root.get());
}

void AppDelegate::setStorageScreenOpening(std::shared_ptr<StorageScreenOpening> opening) {
    m_launch->storageScreen = std::move(opening);
}

void AppDelegate::setFirstVC() {
    auto root = m_launch->window ? m_launch->window->rootViewController() : nullptr;
    auto* tabs = dynamic_cast<platform::ui::TabBarController*>(root.get());
    if (!tabs) return;
    // An unknown or out-of-range number keeps whatever tab is already selected.
    if (auto tab = startTabIndex(preferences().integerForKey(kFirstInterfaceNumKey)))
        tabs->setSelectedIndex(*tab);
}

// Maps the stored launch-screen number to a tab index through the titles. The entry
// kLauchVcKeys[n] is found in kTabTitleKeys, and its position is the index. A negative or
// too-large number returns nullopt before any indexing, and so does a title that no tab has.
std::optional<int> AppDelegate::startTabIndex(int64_t firstInterfaceNum) {
    if (firstInterfaceNum < 0 || firstInterfaceNum >= kLauchVcCount) return std::nullopt;
    const std::string_view title = kLauchVcKeys[firstInterfaceNum];
    for (int i = 0; i < kTabCount; ++i)
        if (title == kTabTitleKeys[i]) return i;
    return std::nullopt;
}

void AppDelegate::mixAudio() {
    // Without the ambient category the application only plays along; a failure changes nothing else.
    (void)launchServices()->setAudioCategoryAmbient();
}

// Background time is wanted while a download runs or while an update check is marked busy.
bool AppDelegate::shouldRunBackgroundTask() const {
    return launchServices()->isDownloading() || updateCheckBusy();
}

void AppDelegate::showToast(const std::string& text) {
    auto root = m_launch->window ? m_launch->window->rootViewController() : nullptr;
    // Without a root there is no view to show the toast on, so the text is dropped.
    if (!root) return;
    platform::ui::Toast::show(*root->view(), text, kToastDuration, platform::ui::ToastPosition::Center,
                              platform::ui::Font::system(kToastFontSize));
}

platform::ui::Size AppDelegate::currentSize() {
    return sizeInOrientation(platform::ui::Application::shared().statusBarOrientation());
}

platform::ui::Size AppDelegate::sizeInOrientation(platform::ui::Orientation orientation) {
    auto& device = platform::ui::Device::current();
    if (device.systemMajorVersion() >= 8) return platform::ui::Screen::main().bounds().size;
    // Before system 8 the screen's bounds stay portrait whatever the orientation.
    platform::ui::Size size = device.portraitScreenSize();
    // For example, a portrait size of 320×568 becomes 568×320 in landscape.
    if (platform::ui::isLandscape(orientation)) std::swap(size.width, size.height);
    return size;
}

// ---- Lifecycle --------------------------------------------------------------------------------------

void AppDelegate::applicationWillResignActive(platform::ui::Application& /*application*/) {
    // Set before the saves, so the inactive probe given to the services reports true from this
    // point.
    m_launch->isInBackground = true;
    ComicDownloadedManager::shareDownloadManager()->saveBooks();
    ComicBooksManager::shareBooksManager()->saveBooks();
    ComicHistroyManager::shareHisManager()->saveBooks();
    // Reaching the background counts as a finished launch for the crash guard.
    resetStartupCrashTimes();
}

void AppDelegate::applicationDidEnterBackground(platform::ui::Application& /*application*/) {
    // Holds at most one background task. Returns when nothing needs the time or a task is already
    // held.
    if (!shouldRunBackgroundTask() || m_launch->backgroundTask != 0) return;
    std::weak_ptr<LaunchState> weakState = m_launch;
    // Keeps the id for the expiration handler in case the state is gone by the time the platform
    // calls it.
    auto expired = std::make_shared<std::atomic<uint64_t>>(0);
    const uint64_t id = launchServices()->beginBackgroundTask([weakState, expired] {
        // The platform's deadline: end the task wherever the platform calls this.
        auto state = weakState.lock();
        // The poll and this handler both take the id with exchange(0), so whichever runs first
        // ends the task and the other finds zero. The task ends once.
        uint64_t task = state ? state->backgroundTask.exchange(0) : expired->exchange(0);
        if (task) launchServices()->endBackgroundTask(task);
    });
    // Zero means the platform gave no task, so there is nothing to end or poll.
    if (id == 0) return;
    expired->store(id);
    m_launch->backgroundTask = id;
    // The task ends as soon as its work is done, not only at the platform's deadline.
    if (m_launch->backgroundPoll) RunLoop::main().cancel(m_launch->backgroundPoll);
    m_launch->backgroundPoll =
        RunLoop::main().scheduleRepeating(kBackgroundWorkPollInterval, [weakState, this] {
            auto state = weakState.lock();
            if (!state) return;
            if (state->backgroundTask == 0 || !shouldRunBackgroundTask()) endBackgroundTask();
        });
}

void AppDelegate::endBackgroundTask() {
    if (m_launch->backgroundPoll) {
        // Cancelled and zeroed first, so the poll cannot fire again or be cancelled twice.
        RunLoop::main().cancel(m_launch->backgroundPoll);
        m_launch->backgroundPoll = 0;
    }
    if (uint64_t task = m_launch->backgroundTask.exchange(0)) launchServices()->endBackgroundTask(task);
}

void AppDelegate::applicationWillEnterForeground(platform::ui::Application& /*application*/) {
    launchServices()->showFullScreen1(*this);
}

void AppDelegate::applicationDidBecomeActive(platform::ui::Application& /*application*/) {
    m_launch->isInBackground = false;
    // The three managers are asked for again on return, and their results are not used.
    ComicBooksManager::shareBooksManager();
    ComicDownloadedManager::shareDownloadManager();
    ComicHistroyManager::shareHisManager();
}

void AppDelegate::applicationWillTerminate(platform::ui::Application& /*application*/) {
    auto downloads = ComicDownloadedManager::shareDownloadManager();
    auto favourites = ComicBooksManager::shareBooksManager();
    auto history = ComicHistroyManager::shareHisManager();
    downloads->saveBooks();
    favourites->saveBooks();
    history->saveBooks();
    // The process ends after this returns: the archives must be on disk by then.
    downloads->flush();
    favourites->flush();
    history->flush();
    launchServices()->removeiCloudFilesObserver(*this);
}

void AppDelegate::application(platform::ui::Application& /*application*/,
                              FetchCompletionHandler completionHandler) {
    // Stored before the pass starts, so the pass can answer it when it is done.
    setFetchCompletionHandler(std::move(completionHandler));
    try {
        launchServices()->updateMyComicLatestInOtherWebsitsBackgroundFetch(true);
    } catch (...) {
        // The stored handler is answered by the next fetch at the latest.
    }
}

// ---- Push and notifications -------------------------------------------------------------------------

std::string AppDelegate::deviceTokenHex(const std::string& deviceToken) {
    // Each byte becomes two lowercase hex digits. For example, bytes 0x0a 0xff give "0aff", and an
    // empty token gives an empty string.
    std::string hex;
    hex.reserve(deviceToken.size() * 2);
    // Two digits plus snprintf's terminating zero.
    char digits[3];
    for (unsigned char byte : deviceToken) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& deviceToken) {
#ifndef NDEBUG
    // The token addresses this device: written to the log in development builds only.
    platform::log(kDeviceTokenLog, deviceTokenHex(deviceToken).c_str());
#else
    (void)deviceToken;
#endif
}

void AppDelegate::didReceiveRemoteNotification(const platform::Value& userInfo,
                                               FetchCompletionHandler completionHandler) {
    launchServices()->setPushAutoAlert(false);
    // The payload is handled here only on system 9 or earlier. A handler that was given is always
    // answered with NewData.
    if (platform::ui::Device::current().systemMajorVersion() <= 9)
        launchServices()->handlePushPayload(userInfo);
    if (completionHandler) completionHandler(platform::BackgroundFetchResult::NewData);
}

void AppDelegate::willPresentNotification(bool remoteTrigger, const platform::Value& userInfo,
                                          std::function<void(unsigned options)> completionHandler) {
    // Only a remote notification's payload is handled. A local one only gets the presentation
    // options.
    if (remoteTrigger) {
        launchServices()->setPushAutoAlert(false);
        launchServices()->handlePushPayload(userInfo);
    }
    if (completionHandler) completionHandler(kNotificationPresentationOptions);
}

void AppDelegate::didReceiveNotificationResponse(bool remoteTrigger, const platform::Value& userInfo,
                                                 std::function<void()> completionHandler) {
    if (remoteTrigger) launchServices()->handlePushPayload(userInfo);
    if (completionHandler) completionHandler();
}

// ---- Fields -----------------------------------------------------------------------------------------

std::shared_ptr<platform::ui::Window> AppDelegate::window() const {
    return m_launch->window;
}

void AppDelegate::setWindow(std::shared_ptr<platform::ui::Window> window) {
    m_launch->window = std::move(window);
}

// Set on resign-active and cleared on become-active.
bool AppDelegate::isInBackground() const {
    return m_launch->isInBackground;
}

std::shared_ptr<void> AppDelegate::interstitial() const {
    return m_launch->interstitial;
}

void AppDelegate::setInterstitial(std::shared_ptr<void> interstitial) {
    m_launch->interstitial = std::move(interstitial);
}

bool AppDelegate::interstitialIsShown() const {
    return m_launch->interstitialIsShown;
}

void AppDelegate::setInterstitialIsShown(bool shown) {
    m_launch->interstitialIsShown = shown;
}

bool AppDelegate::retryRestoreFromIcloud() const {
    return m_launch->retryRestoreFromIcloud;
}

void AppDelegate::setRetryRestoreFromIcloud(bool retry) {
    m_launch->retryRestoreFromIcloud = retry;
}

uint64_t AppDelegate::backgroundTaskIdentifier() const {
    // Zero while no background task is held.
    return m_launch->backgroundTask;
}

// ---- Main storyboards -------------------------------------------------------------------------------

void AppDelegate::registerMainStoryboard() {
    // Both storyboards get the same factory, which builds the root tab bar in code and is made
    // each one's initial scene.
    for (const char* name : {"Main_iPhone", "Main_iPad"}) {
        // Copied into a string that each factory captures by value.
        const std::string storyboardName = name;
        platform::ui::Storyboard::registerScene(storyboardName, kRootTabBarScene, [storyboardName] {
            // If the storyboard is null, every tab gets a placeholder controller titled with the
            // tab's name.
            auto storyboard = platform::ui::Storyboard::named(storyboardName);
            std::vector<std::shared_ptr<ViewController>> tabs;
            for (int i = 0; i < kTabCount; ++i) {
                const std::string title = platform::localizedString(kTabTitleKeys[i]);
                std::shared_ptr<ViewController> root;
                // hasScene is checked first, so a missing scene falls through to the placeholder.
                if (storyboard && storyboard->hasScene(kTabRootScenes[i]))
                    root = storyboard->instantiateViewController(kTabRootScenes[i]);
                if (!root) {
                    // The tab's screen is not part of the application yet.
                    root = std::make_shared<ViewController>();
                    root->setTitle(title);
                }
                auto navigation = std::make_shared<RotationNavigationController>(root);
                navigation->tabBarItem().title = title;
                // The tag equals the tab's position, the same index that startTabIndex returns.
                navigation->tabBarItem().tag = i;
                navigation->tabBarItem().image = platform::ui::IconFont::image(
                    kTabGlyphs[i], kTabIconSize,
                    platform::ui::Color::system(platform::ui::SystemColor::SystemGray));
                navigation->tabBarItem().selectedImage = platform::ui::IconFont::image(
                    kTabGlyphs[i], kTabIconSize, ApplicationAppearance::brandColor());
                tabs.push_back(std::move(navigation));
            }
            auto tabBar = std::make_shared<RotationTabBarController>();
            tabBar->setViewControllers(std::move(tabs));
            return tabBar;
        });
        platform::ui::Storyboard::setInitialScene(storyboardName, kRootTabBarScene);
    }
}
