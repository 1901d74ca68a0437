#pragma once

#include "platform/media/Image.h"

#include <optional>

namespace platform::media {

// Resamples to width × height pixels through OpenCV's resize: area averaging (a box filter) along an axis
// that shrinks, bilinear along one that grows, both on premultiplied colour so transparent pixels leave no
// dark fringe. For decoded pictures brought down to the size they are shown at, thumbnails
// and downsized pages alike. The result keeps the source's scale. nullopt for an invalid source, a size
// below 1, or a result beyond the decode limits.
std::optional<Image> scaleImage(const Image& image, int width, int height);

// The part of the bitmap inside rect, clipped to the bitmap; the result keeps the source's scale.
// nullopt when nothing of rect lies inside the bitmap (including a zero or negative size).
std::optional<Image> cropImage(const Image& image, const PixelRect& rect);

} // namespace platform::media
