#pragma once

namespace platform::ui {
class ViewController;
} // namespace platform::ui

// What a screen's "Close" button does, wherever the screen was opened: a screen shown as a sheet (its
// navigation controller, or itself, presented) is dismissed with its sheet; a screen pushed inside a
// navigation controller that stays (a tab's, as the More menu pushes its screens) goes back to the
// screen it was pushed over. A root screen that nothing presented stays. Animated.
void closeScreen(platform::ui::ViewController& screen);
