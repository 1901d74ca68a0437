#pragma once

#include <memory>

namespace platform::ui {
class Window;
}

namespace displaydemo {

// A small navigation app for the display: a table of rows; a row opens a screen with a label, a cover
// image (a generated bitmap), a text field, a button that shows an alert and one that shows a toast.
// Rotates to every orientation but upside down. Used by the display's tests and by display_demo.
std::shared_ptr<platform::ui::Window> showDemo();

} // namespace displaydemo
