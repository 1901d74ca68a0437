/*
 * Hosts a web view below the navigation bar. A progress bar is added to the navigation
 * controller's view while the screen is visible and removed when it disappears. The back button,
 * progress and reset-timer callbacks each capture a weak pointer to m_alive and do nothing once it
 * has expired with the controller. The destructor cancels any pending reset and posts the
 * detail-page-finished notification, the counterpart of the will-show notification posted in
 * viewWillAppear.
 */
#include "Classes/Ads/WebViewController.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/LaunchAdView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/WebView.h"

using platform::ui::LaunchAdView;

WebViewController::~WebViewController() {
    *m_alive = false;
    // A pending reset is cancelled so it cannot fire for a destroyed controller.
    if (m_resetTimer) platform::RunLoop::main().cancel(*m_resetTimer);
    // Clearing the handler stops the web view from calling into this controller if it outlives it.
    if (m_webView) m_webView->onProgress = nullptr;
    platform::NotificationCenter::defaultCenter().post(LaunchAdView::kDetailPageShowFinishNotification);
}

void WebViewController::viewDidLoad() {
    setTitle(std::string(kTitle));
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(true);
    setAutomaticallyAdjustsScrollViewInsets(false);
    std::weak_ptr<bool> alive = m_alive;
    navigationItem().setLeftBarButtonItem(platform::ui::BarButtonItem::withTitle(
        kBackTitle, platform::ui::BarButtonStyle::Plain, "back", [this, alive](platform::ui::BarButtonItem&) {
            if (alive.lock()) back();
        }));

    auto content = view();
    // The page starts below the status bar and the bar: with a 20-point status bar, top = 20 + 44
    // = 64.
    const double top = platform::ui::Application::shared().statusBarHeight() + kNavigationBarHeight;
    m_webView = std::make_shared<platform::ui::WebView>();
    // The height is kept at zero or more when the view is shorter than the bars.
    m_webView->setFrame({0, top, content->bounds().width(), std::max(0.0, content->bounds().height() - top)});
    m_webView->setBackgroundColor(
        platform::ui::Color::system(platform::ui::SystemColor::SystemGroupedBackground));
    content->addSubview(m_webView);
    m_webView->onProgress = [this, alive](double progress) {
        if (alive.lock()) progressChanged(progress);
    };

    // With no link the page stays blank and no progress bar is made.
    if (!m_URLString) return;
    // A link that is not an http or https address with a host loads nothing.
    if (!m_webView->loadRequest(*m_URLString)) {
        platform::log("web page: refused to open a link that is not a web address");
        return;
    }
    // The progress view is made only after the request is accepted, so progressView() stays
    // nullptr when nothing loads.
    m_progressView = std::make_shared<platform::ui::ProgressView>(platform::ui::ProgressView::Style::Bar);
    m_progressView->setProgressTintColor(platform::ui::Color::rgb255(0, 178, 238));
    m_progressView->setAccessibilityIdentifier("webPageProgress");
    // It starts from the web view's current estimate rather than zero.
    m_progressView->setProgress(m_webView->estimatedProgress());
}

void WebViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    platform::NotificationCenter::defaultCenter().post(LaunchAdView::kDetailPageWillShowNotification);
    layOutPage();
    // Along the bottom edge of the navigation bar, in the navigation controller's view.
    if (auto* nav = navigationController(); nav && m_progressView && !m_progressView->superview()) {
        nav->view()->addSubview(m_progressView);
        layOutPage();
    }
}

void WebViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    layOutPage();
}

// The page fills the view below the navigation bar, and the progress bar lies along the bar's bottom
// edge, again after a turn (a phone's landscape has no status bar).
void WebViewController::layOutPage() {
    const double top = platform::ui::Application::shared().statusBarHeight() + kNavigationBarHeight;
    const platform::ui::Rect page{0, top, view()->bounds().width(),
                                  std::max(0.0, view()->bounds().height() - top)};
    // Frames are set only when they differ, so repeated layout passes do not reassign them.
    if (m_webView && m_webView->frame() != page) m_webView->setFrame(page);
    if (auto* nav = navigationController(); nav && m_progressView && m_progressView->superview()) {
        // The bar lies kProgressHeight above the page's top, along the bar's bottom edge: with top
        // 64 it sits at y 62 and is 2 tall.
        const platform::ui::Rect bar{0, top - kProgressHeight, nav->view()->bounds().width(),
                                     kProgressHeight};
        if (m_progressView->frame() != bar) m_progressView->setFrame(bar);
    }
}

void WebViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // Removing it here lets the next viewWillAppear add it again.
    if (m_progressView) m_progressView->removeFromSuperview();
}

void WebViewController::progressChanged(double progress) {
    if (!m_progressView) return;
    // Every update cancels a pending reset, so a load that starts within kProgressResetDelay keeps
    // its bar.
    if (m_resetTimer) platform::RunLoop::main().cancel(*m_resetTimer);
    m_resetTimer.reset();
    m_progressView->setProgress(progress, true);
    // Only an exact 1.0 schedules the reset; any other value just moves the bar.
    if (progress != 1.0) return;
    std::weak_ptr<bool> alive = m_alive;
    m_resetTimer = platform::RunLoop::main().schedule(kProgressResetDelay, [this, alive] {
        if (!alive.lock()) return;
        // The timer id is cleared first, so a later update does not cancel a timer that has
        // already fired.
        m_resetTimer.reset();
        if (m_progressView) m_progressView->setProgress(0, false);
    });
}

void WebViewController::back() {
    // The page's own history is walked first; the screen is popped only when there is no earlier
    // page.
    if (m_webView && m_webView->canGoBack()) {
        m_webView->goBack();
        return;
    }
    if (auto* nav = navigationController()) nav->popViewController(true);
}
