#pragma once

#include "platform/media/Image.h"
#include "platform/ui/Color.h"

// A tinted copy of the same size and scale: the colour is filled over the image with the source-atop
// blend, so each pixel takes the colour with the image's own alpha and transparent pixels stay
// transparent. An invalid image gives an empty one.
platform::media::Image colorImageWithColor(const platform::media::Image& image,
                                           const platform::ui::Color& colour);
