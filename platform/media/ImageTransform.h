#pragma once

#include "platform/media/Image.h"

#include <optional>

namespace platform::media {

// Resamples to width × height pixels: area averaging along an axis that shrinks, bilinear along one that
// grows, both on premultiplied colour so transparent pixels leave no dark fringe. The result keeps the
// source's scale. nullopt for an invalid source, a size below 1, or a result beyond the decode limits.
std::optional<Image> scaleImage(const Image& image, int width, int height);

// As scaleImage, but through pixman's separable convolution (a box filter along an axis that shrinks,
// linear along one that grows), several times faster on large bitmaps: for a decoded picture brought down
// to the size it is shown at. Close to scaleImage's pixels, not equal to them.
std::optional<Image> reduceImage(const Image& image, int width, int height);

// The part of the bitmap inside rect, clipped to the bitmap; the result keeps the source's scale.
// nullopt when nothing of rect lies inside the bitmap (including a zero or negative size).
std::optional<Image> cropImage(const Image& image, const PixelRect& rect);

} // namespace platform::media
