#pragma once

#include <optional>

#include "platform/ui/Geometry.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class View;

// The window rectangle a popover points at: its bar button item's drawn view, else its source view's
// rectangle; none when it has neither (or they have gone).
std::optional<Rect> popoverAnchor(const PopoverPresentation& presentation);

// Where a popover of `size` lies in a window of `windowBounds`: centred across its anchor (the window's
// middle without one), below it, or above it when there is no room below, and inside the safe area, clear
// of the sensor housing, the rounded corners and the home indicator.
Rect placePopover(const PopoverPresentation& presentation, Size size, Rect windowBounds);

// A popover is drawn as a rounded card with a soft shadow, so that it stands apart from the screen under
// it even when both share a colour.
void styleAsPopoverCard(View& content);

} // namespace platform::ui
