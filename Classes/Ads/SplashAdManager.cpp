/*
 * Runs the launch-screen image ad. The constructor subscribes to the did-finish-launching
 * notification, whose handler reads the shared configuration and, when its switch is on, builds a
 * LaunchAdConfiguration and shows a LaunchAdView on the key window, with this manager as a weak
 * delegate. The manager holds the view only weakly and refuses a new show while one is present and
 * not Gone. A tap pushes a WebViewController for the ad's link onto the navigation stack found
 * from the window's root controller.
 */
#include "Classes/Ads/SplashAdManager.h"

#include <mutex>

#include "Classes/Ads/LaunchImage.h"
#include "Classes/Ads/ViewControllerNav.h"
#include "Classes/Ads/WebViewController.h"
#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace {

// Both remote links, the image and the open link, must pass all three tests: present, at least
// kMinimumUrlLength characters, and accepted by WebView::isLoadableUrl.
bool usableLink(const std::optional<std::string>& link) {
    return link && link->size() >= SplashAdManager::kMinimumUrlLength &&
           platform::ui::WebView::isLoadableUrl(*link);
}

} // namespace

std::shared_ptr<SplashAdManager> SplashAdManager::shareManager() {
    static std::once_flag once;
    static std::shared_ptr<SplashAdManager> shared;
    // call_once makes concurrent first calls build a single instance; the private constructor
    // rules out make_shared.
    std::call_once(once, [] { shared = std::shared_ptr<SplashAdManager>(new SplashAdManager()); });
    return shared;
}

// The observer exists only once the constructor has run, so shareManager must be called before
// launching finishes or the ad never starts.
SplashAdManager::SplashAdManager() {
    // Never removed: the manager lives as long as the process.
    m_launchObserver = platform::NotificationCenter::defaultCenter().addObserver(
        platform::ui::kApplicationDidFinishLaunchingNotification, [this](const platform::Notification&) {
            auto configuration = AppDelegate::sharedAppEntranceJson();
            // A missing configuration or a switch that is off stops here; splashAdConfiguration
            // checks the switch again for direct callers.
            if (configuration && configuration->splashAdIsOn()) setupSplashAd();
        });
}

void SplashAdManager::setupSplashAd() {
    example01();
}

void SplashAdManager::example01() {
    example01(AppDelegate::sharedAppEntranceJson());
}

std::optional<platform::ui::LaunchAdConfiguration>
SplashAdManager::splashAdConfiguration(const AppEntrance* configuration) {
    if (!configuration || !configuration->splashAdIsOn()) return std::nullopt;
    const auto imageUrl = configuration->splashAdImageUrl();
    const auto openUrl = configuration->splashAdOpenUrl();
    // Both come from the remote configuration: only web addresses are fetched or opened.
    if (!usableLink(imageUrl) || !usableLink(openUrl)) return std::nullopt;
    const auto screen = platform::ui::Screen::main().bounds();
    platform::ui::LaunchAdConfiguration settings;
    settings.imageUrl = *imageUrl;
    // The link is kept as the open model; launchAdTapped opens whatever open model it is handed.
    settings.openModel = openUrl;
    settings.waitDuration = kImageWait;
    settings.duration = kDuration;
    // The ad covers the top kImageHeightShare of the screen; on a 375 by 812 screen its frame is
    // 375 by 649.6.
    settings.frame = {0, 0, screen.width(), screen.height() * kImageHeightShare};
    settings.contentMode = platform::ui::ContentMode::ScaleAspectFill;
    // The launch image shows where the ad does not reach (its bottom fifth) and while it waits.
    settings.placeholder = LaunchImage::make(screen.size);
    settings.placeholderColor = LaunchImage::backgroundColor();
    return settings;
}

void SplashAdManager::example01(const std::shared_ptr<const AppEntrance>& configuration) {
    auto settings = splashAdConfiguration(configuration.get());
    if (!settings) return;
    // With no key window there is nowhere to show the ad, and it is dropped.
    auto window = platform::ui::Application::shared().keyWindow();
    if (!window) return;
    // An ad view that is still alive and not Gone blocks a second one; an expired pointer or a
    // Gone phase lets a new ad start.
    if (auto shown = m_adView.lock(); shown && shown->phase() != platform::ui::LaunchAdView::Phase::Gone)
        return;
    // The view gets a weak pointer to the manager, so it never keeps the manager alive.
    m_adView = platform::ui::LaunchAdView::show(*window, std::move(*settings), weak_from_this());
}

void SplashAdManager::launchAdTapped(platform::ui::LaunchAdView&, const std::optional<std::string>& openModel,
                                     platform::ui::Point) {
    if (!openModel) return;
    auto window = platform::ui::Application::shared().keyWindow();
    // No window, or no navigation controller reachable from its root, means the tap opens nothing.
    auto* navigation = window ? myNavigationController(window->rootViewController().get()) : nullptr;
    if (!navigation) return;
    auto page = std::make_shared<WebViewController>();
    // The link is set before the push, since WebViewController reads it when its view loads.
    page->setURLString(openModel);
    navigation->pushViewController(page, true);
}

void SplashAdManager::launchAdImageLoaded(platform::ui::LaunchAdView&, const platform::ui::Image&) {
    platform::log("launch ad: image loaded");
}

void SplashAdManager::launchAdFinished(platform::ui::LaunchAdView&) {
    platform::log("launch ad: finished");
}
