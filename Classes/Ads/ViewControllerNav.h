#pragma once

namespace platform::ui {
class NavigationController;
class ViewController;
} // namespace platform::ui

// The navigation controller to push on from a controller: a navigation controller is its own; a tab bar
// controller answers for its selected controller; any other controller names the one that contains it.
// nullptr when there is none.
platform::ui::NavigationController* myNavigationController(platform::ui::ViewController* controller);
