#include "platform/media/ImageTransform.h"

#include "platform/media/ImageCodec.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include <pixman.h>

namespace platform::media {

namespace {

// A valid source and a target size of at least a pixel within the decode limits.
bool resizable(const Image& image, int width, int height) {
    if (!image.isValid() || width < 1 || height < 1) return false;
    const DecodeLimits limits = decodeLimits();
    return width <= limits.maxDimension && height <= limits.maxDimension &&
           static_cast<int64_t>(width) * height <= limits.maxPixels;
}

struct PixmanUnref {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
using PixmanImage = std::unique_ptr<pixman_image_t, PixmanUnref>;

// pixman reads and writes premultiplied pixels. RGBA bytes are its a8b8g8r8 on a little-endian machine, but
// every operation here treats the three colours alike and alpha sits in the same byte of a8r8g8b8, which
// pixman's separable convolution has fast fetchers for (a8b8g8r8 goes a pixel at a time through its
// general path, several times slower): so the bytes are handed over as a8r8g8b8, red and blue swapped
// in name only.
PixmanImage pixmanView(int width, int height, uint8_t* pixels,
                       pixman_format_code_t format = PIXMAN_a8r8g8b8) {
    return PixmanImage(
        pixman_image_create_bits(format, width, height, reinterpret_cast<uint32_t*>(pixels), width * 4));
}

// Straight alpha to premultiplied, by pixman: the colour (its alpha read as opaque) in the image's own alpha.
PixelBuffer premultiplied(const Image& image) {
    PixelBuffer out(image.pixels.size());
    auto* pixels = const_cast<uint8_t*>(image.pixels.data()); // only read
    PixmanImage colour = pixmanView(image.width, image.height, pixels, PIXMAN_x8r8g8b8);
    PixmanImage alpha = pixmanView(image.width, image.height, pixels);
    PixmanImage target = pixmanView(image.width, image.height, out.data());
    if (!colour || !alpha || !target) throw std::bad_alloc();
    pixman_image_composite32(PIXMAN_OP_SRC, colour.get(), alpha.get(), target.get(), 0, 0, 0, 0, 0, 0,
                             image.width, image.height);
    return out;
}

void unpremultiply(PixelBuffer& pixels) {
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const unsigned alpha = pixels[i + 3];
        if (alpha == 0 || alpha == 255) continue;
        for (size_t c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<uint8_t>(std::min(255u, (pixels[i + c] * 255 + alpha / 2) / alpha));
    }
}

// pixman keeps a filter for each of 2^kPhaseBits positions within a pixel and takes each sample at the middle
// of the position it falls in: 8 bits put it within 1/512 of a pixel of where it belongs (2 bits would shift
// every sample on a pixel's edge by an eighth of a pixel, blurring towards one side).
constexpr int kPhaseBits = 8;

Image convolve(const Image& image, int width, int height) {
    const bool opaque = [&] {
        for (size_t i = 3; i < image.pixels.size(); i += 4)
            if (image.pixels[i] != 255) return false;
        return true;
    }();
    PixelBuffer copy;
    uint8_t* sourcePixels = const_cast<uint8_t*>(image.pixels.data()); // only read
    if (!opaque) {
        copy = premultiplied(image);
        sourcePixels = copy.data();
    }
    Image result = Image::unset(width, height); // every pixel is written
    result.scale = image.scale;
    PixmanImage source = pixmanView(image.width, image.height, sourcePixels);
    PixmanImage target = pixmanView(width, height, result.pixels.data());
    if (!source || !target) throw std::bad_alloc();

    const double scaleX = static_cast<double>(image.width) / width;
    const double scaleY = static_cast<double>(image.height) / height;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(scaleX), pixman_double_to_fixed(scaleY));
    pixman_image_set_transform(source.get(), &transform);
    // Shrinking averages the area an output pixel covers; growing interpolates between pixel centres.
    const auto reconstruct = [](double s) { return s > 1 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_LINEAR; };
    const auto sample = [](double s) { return s > 1 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_IMPULSE; };
    int count = 0;
    pixman_fixed_t* filter = pixman_filter_create_separable_convolution(
        &count, pixman_double_to_fixed(scaleX), pixman_double_to_fixed(scaleY), reconstruct(scaleX),
        reconstruct(scaleY), sample(scaleX), sample(scaleY), kPhaseBits, kPhaseBits);
    if (!filter) throw std::bad_alloc();
    const bool set =
        pixman_image_set_filter(source.get(), PIXMAN_FILTER_SEPARABLE_CONVOLUTION, filter, count);
    std::free(filter);
    if (!set) throw std::bad_alloc();
    pixman_image_set_repeat(source.get(), PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, source.get(), nullptr, target.get(), 0, 0, 0, 0, 0, 0, width,
                             height);
    if (!opaque) unpremultiply(result.pixels);
    return result;
}

} // namespace

std::optional<Image> scaleImage(const Image& image, int width, int height) {
    if (!resizable(image, width, height)) return std::nullopt;
    if (width == image.width && height == image.height) return image;
    try {
        return convolve(image, width, height);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Image> cropImage(const Image& image, const PixelRect& rect) {
    if (!image.isValid() || rect.width <= 0 || rect.height <= 0) return std::nullopt;
    // Far-out edges saturate instead of overflowing; the bitmap bounds clamp them anyway.
    const auto edge = [](int64_t origin, int64_t length, int64_t limit) {
        int64_t end = 0;
        if (__builtin_add_overflow(origin, length, &end)) end = limit;
        return std::pair{std::clamp<int64_t>(origin, 0, limit), std::clamp<int64_t>(end, 0, limit)};
    };
    const auto [left, right] = edge(rect.x, rect.width, image.width);
    const auto [top, bottom] = edge(rect.y, rect.height, image.height);
    if (right <= left || bottom <= top) return std::nullopt;

    Image result = Image::blank(static_cast<int>(right - left), static_cast<int>(bottom - top));
    result.scale = image.scale;
    const size_t rowBytes = static_cast<size_t>(result.width) * 4;
    for (int y = 0; y < result.height; ++y)
        std::copy_n(image.pixelAt(static_cast<int>(left), static_cast<int>(top) + y), rowBytes,
                    result.pixelAt(0, y));
    return result;
}

} // namespace platform::media
