#pragma once

namespace platform::ui {
class ViewController;
}

// The search screen over the whole tab bar: the scene "searchvc" of the root tab bar's storyboard in a
// new full-screen navigation controller, presented without animation. Nothing when the scene is not
// part of the application.
void presentSearchScreen(platform::ui::ViewController& from);
