/*
 * Finds how far the screen's safe-area insets reach into a view by converting its bounds to screen
 * coordinates and trimming each edge's inset by the view's distance from it.
 */
#include "platform/ui/SafeArea.h"

#include <algorithm>

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform::ui {

EdgeInsets safeAreaInsetsOn(const View& view) {
    const EdgeInsets safe = Screen::main().safeAreaInsets();
    if (!view.window()) return safe;
    const Rect on = view.convertRectTo(view.bounds(), nullptr);
    const Rect screen = Screen::main().bounds();
    // With a top inset of 47 and the view's top at y = 20, its top inset is 27; a view starting
    // below 47 gets 0.
    return {std::max(0.0, safe.top - on.y()), std::max(0.0, safe.left - on.x()),
            std::max(0.0, on.maxY() - (screen.height() - safe.bottom)),
            std::max(0.0, on.maxX() - (screen.width() - safe.right))};
}

} // namespace platform::ui
