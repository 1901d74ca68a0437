#pragma once

#include "platform/ui/Geometry.h"

namespace platform::ui {

class View;

// The part of the screen's safe-area insets that falls on the view, in its own terms: nothing for a sheet
// in the middle of a tablet's screen, the whole insets for a view filling the screen. A view not in a window
// yet is taken as filling the screen, as the full-screen views that ask are about to. Main thread.
EdgeInsets safeAreaInsetsOn(const View& view);

} // namespace platform::ui
