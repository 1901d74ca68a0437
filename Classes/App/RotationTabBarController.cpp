/*
 * Tab bar container that, while a presented ad screen is up, locks orientation to portrait or
 * landscape depending on whether the interface was portrait when the ad showed. Otherwise the base
 * class decides. Its tab bar takes the application-wide tint when its view loads.
 */
#include "Classes/App/RotationTabBarController.h"

#include "Classes/App/RotationNavigationController.h"
#include "platform/services/AdScreen.h"

using platform::ui::ViewController;

RotationTabBarController::RotationTabBarController() = default;

bool RotationTabBarController::shouldAutorotate() const {
    return TabBarController::shouldAutorotate();
}

unsigned RotationTabBarController::supportedInterfaceOrientations() const {
    const ViewController* presented = presentedViewController();
    if (presented && platform::isAdScreen(*presented)) {
        // When no portrait callback is set, the ad is held in landscape.
        const bool portrait = isPortraitWhenAdShown && isPortraitWhenAdShown();
        return portrait ? platform::ui::OrientationMask::Portrait : platform::ui::OrientationMask::Landscape;
    }
    return TabBarController::supportedInterfaceOrientations();
}

void RotationTabBarController::loadView() {
    TabBarController::loadView();
    const auto& appearance = ApplicationAppearance::shared();
    // An unset tint leaves the tab bar's own default.
    if (appearance.tabBarTint) tabBar().setTintColor(appearance.tabBarTint);
}
