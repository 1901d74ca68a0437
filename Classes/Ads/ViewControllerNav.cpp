/*
 * Finds the controller to push on in three steps: a navigation controller answers for itself, a
 * tab bar controller hands the question to its selected child (recursively), and any other
 * controller names its containing navigation controller. A tab bar with no selection ends in
 * nullptr through the null check.
 */
#include "Classes/Ads/ViewControllerNav.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"

platform::ui::NavigationController* myNavigationController(platform::ui::ViewController* controller) {
    if (!controller) return nullptr;
    if (auto* navigation = dynamic_cast<platform::ui::NavigationController*>(controller)) return navigation;
    if (auto* tabs = dynamic_cast<platform::ui::TabBarController*>(controller))
        return myNavigationController(tabs->selectedViewController());
    return controller->navigationController();
}
