/*
 * Finds the window rectangle a popover points at, places the popover beside it within the screen's
 * safe area, and gives its content the card look.
 */
#include "platform/ui/PopoverPlacement.h"

#include <algorithm>

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace platform::ui {

std::optional<Rect> popoverAnchor(const PopoverPresentation& presentation) {
    if (auto item = presentation.barButtonItem.lock()) {
        // A bar button item that has no drawn view yields none; the source view is not tried.
        if (auto v = item->view()) return v->convertRectTo(v->bounds(), nullptr);
    } else if (auto v = presentation.sourceView.lock()) {
        return v->convertRectTo(presentation.sourceRect, nullptr);
    }
    return std::nullopt;
}

Rect placePopover(const PopoverPresentation& presentation, Size size, Rect windowBounds) {
    const Rect anchor =
        popoverAnchor(presentation).value_or(Rect{windowBounds.midX(), windowBounds.midY(), 0, 0});
    const EdgeInsets safe = Screen::main().safeAreaInsets();
    const double margin = 10, arrow = 13, statusBarRoom = 20;
    const double left = safe.left + margin;
    double x = std::clamp(anchor.midX() - size.width / 2, left,
                          std::max(left, windowBounds.width() - safe.right - size.width - margin));
    double y = anchor.maxY() + arrow;
    if (y + size.height > windowBounds.height() - safe.bottom - margin &&
        anchor.minY() - arrow - size.height >= std::max(statusBarRoom, safe.top))
        y = anchor.minY() - arrow - size.height;
    return {x, y, size.width, size.height};
}

void styleAsPopoverCard(View& content) {
    content.setCornerRadius(10);
    content.setClipsToBounds(true);
    Shadow shadow;
    shadow.opacity = 0.35;
    shadow.radius = 12;
    shadow.offset = {0, 2};
    content.setShadow(shadow);
}

} // namespace platform::ui
