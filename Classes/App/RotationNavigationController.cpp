/*
 * Holds the process-wide appearance defaults and the navigation container that uses them. Each
 * rotation answer of the container first asks isAlertVisible: while an alert is on top it refuses
 * to rotate and allows portrait only, otherwise the visible controller or the base class decides.
 * On a trait change on system 13 or later it recomputes the brand bar tint, stores it in the
 * shared appearance and repaints its own bar.
 */
#include "Classes/App/RotationNavigationController.h"

#include "Classes/App/DarkModel.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Presenter.h"

using platform::ui::AlertController;
using platform::ui::Color;
using platform::ui::ViewController;

ApplicationAppearance& ApplicationAppearance::shared() {
    // A function-local static, built on the first call and shared by every caller afterwards.
    static ApplicationAppearance appearance;
    return appearance;
}

void ApplicationAppearance::applyToNavigationBars() const {
    // Replaces the bar appearance as a whole, passing all three optionals as they stand, unset
    // ones included.
    platform::ui::NavigationController::barAppearance() = {navigationBarTint, navigationItemTint,
                                                           navigationTitleColor};
}

void ApplicationAppearance::applyToStatusBar() const {
    platform::ui::Application::shared().setStatusBarStyle(statusBarLightContent
                                                              ? platform::ui::StatusBarContent::LightContent
                                                              : platform::ui::StatusBarContent::Default);
}

Color ApplicationAppearance::brandColor() {
    return Color::rgb255(228, 45, 88);
}

RotationNavigationController::RotationNavigationController() = default;

RotationNavigationController::RotationNavigationController(std::shared_ptr<ViewController> root)
    : NavigationController(std::move(root)) {}

bool RotationNavigationController::isAlertVisible() const {
    ViewController* visible = visibleViewController();
    // The visible controller being an alert itself is the quickest match.
    if (dynamic_cast<AlertController*>(visible)) return true;
    // Alerts stand outside the presentation chain here; the one on top counts when it came from us.
    for (const auto& alert : platform::ui::Presenter::shared().visibleAlerts()) {
        const ViewController* from = alert->presentingViewController();
        // An alert presented from any other controller does not count, so rotation stays free for
        // it.
        if (from && (from == this || from == visible || from == topViewController())) return true;
    }
    return false;
}

bool RotationNavigationController::shouldAutorotate() const {
    if (isAlertVisible()) return false;
    return NavigationController::shouldAutorotate();
}

bool RotationNavigationController::shouldAutorotateToInterfaceOrientation(
    platform::ui::Orientation orientation) const {
    if (isAlertVisible()) return false;
    const ViewController* visible = visibleViewController();
    // With no visible controller the base ViewController mask applies; a landscape-left request
    // then passes only if that mask holds the landscape-left bit.
    const unsigned mask = visible ? visible->supportedInterfaceOrientations()
                                  : ViewController::supportedInterfaceOrientations();
    return (mask & platform::ui::maskOf(orientation)) != 0;
}

unsigned RotationNavigationController::supportedInterfaceOrientations() const {
    // Portrait only while an alert is up, whatever the visible controller would allow.
    if (isAlertVisible()) return platform::ui::OrientationMask::Portrait;
    return NavigationController::supportedInterfaceOrientations();
}

Color RotationNavigationController::brandBarTintColor() {
    return DarkModel::adaptColor(ApplicationAppearance::brandColor(),
                                 Color::system(platform::ui::SystemColor::SystemGroupedBackground));
}

void RotationNavigationController::traitCollectionDidChange() {
    NavigationController::traitCollectionDidChange();
    // Before system 13 adaptColor yields the brand colour anyway, so nothing is redone.
    if (platform::ui::Device::current().systemMajorVersion() < 13) return;
    // The shared appearance is updated first so containers loaded later take the new tint; this
    // already loaded bar is then repainted directly.
    ApplicationAppearance::shared().navigationBarTint = brandBarTintColor();
    ApplicationAppearance::shared().applyToNavigationBars();
    navigationBar().setBarTintColor(brandBarTintColor());
}
