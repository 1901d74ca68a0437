#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

namespace platform::ui {

// A new image of the same size and scale whose visible pixels take the colour, keeping their
// coverage (the colour drawn source-atop): tints an icon. Bundle images and glyphs carry the colour
// as their tint; the given image is not changed.
Image colorImageWithColor(const Image& image, const Color& colour);

} // namespace platform::ui
