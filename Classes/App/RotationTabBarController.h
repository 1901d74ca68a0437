#pragma once

#include <functional>

#include "platform/ui/TabBarController.h"

// The root tab bar of the application. While it presents a full-screen advertisement (a screen an ad
// service put up, told by the advertising layer) the orientation is the one the ad was shown in; otherwise,
// whatever else it presents (popovers, sheets, the crop screen), the selected tab decides. The status bar
// is never hidden by it.
class RotationTabBarController : public platform::ui::TabBarController {
public:
    RotationTabBarController();

    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;
    bool prefersStatusBarHidden() const override { return false; }
    void loadView() override;

    // Whether the interface was in portrait when a full-screen ad was last asked to show (the
    // advertising layer's answer); NO while unset. The process sets it on its root tab bar.
    std::function<bool()> isPortraitWhenAdShown;
};
