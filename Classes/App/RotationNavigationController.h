#pragma once

#include <memory>
#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/NavigationController.h"

// The appearance defaults of the whole application, set once at launch; the containers take them when
// their views load. Main thread only.
struct ApplicationAppearance {
    std::optional<platform::ui::Color> navigationBarTint;
    std::optional<platform::ui::Color> navigationItemTint;
    std::optional<platform::ui::Color> navigationTitleColor;
    bool statusBarLightContent = false;
    std::optional<platform::ui::Color> searchFieldTextColor;
    std::optional<platform::ui::Color> tabSelectedTitleColor;
    std::optional<platform::ui::Color> tabBarTint;

    static ApplicationAppearance& shared();
    // Hands the navigation colours to every navigation container loaded from now on, the application's
    // own and the plain ones screens make; call after changing them.
    void applyToNavigationBars() const;
    // Makes the status bar style the whole application's, for every screen that asks for none of its own.
    void applyToStatusBar() const;
    // The brand colour, RGB 228, 45, 88.
    static platform::ui::Color brandColor();
};

// The navigation container of the whole application: while an alert is the visible screen it keeps the
// interface in portrait and does not rotate; otherwise the visible controller decides. Its bar follows
// the appearance when it changes.
class RotationNavigationController : public platform::ui::NavigationController {
public:
    RotationNavigationController();
    explicit RotationNavigationController(std::shared_ptr<platform::ui::ViewController> root);

    bool shouldAutorotate() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::Orientation orientation) const;
    unsigned supportedInterfaceOrientations() const override;
    bool prefersStatusBarHidden() const override { return false; }
    void traitCollectionDidChange() override;

    // An alert is what the container shows on top: the visible controller is one, or an alert showing
    // now was presented from the container or from its visible controller.
    bool isAlertVisible() const;

    // The brand colour in the light appearance and the grouped background in the dark one (from system
    // 13 on; before, the brand colour).
    static platform::ui::Color brandBarTintColor();
};
