#include "platform/media/ImageTransform.h"

#include "platform/media/ImageCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include <pixman.h>

namespace platform::media {

namespace {

// For each output position along one axis: the source positions it reads and their weights (summing to 1).
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights; // count[i] weights for output i, from weightStart[i]
    std::vector<size_t> weightStart;
};

Taps makeTaps(int sourceLength, int targetLength) {
    Taps taps;
    taps.first.resize(targetLength);
    taps.count.resize(targetLength);
    taps.weightStart.resize(targetLength);
    const double step = static_cast<double>(sourceLength) / targetLength;
    for (int i = 0; i < targetLength; ++i) {
        taps.weightStart[i] = taps.weights.size();
        if (targetLength < sourceLength) {
            // Shrinking: each output pixel is the average of the source area it covers.
            const double low = i * step;
            const double high = std::min<double>(low + step, sourceLength);
            const int begin = static_cast<int>(std::floor(low));
            const int end = std::min(sourceLength, static_cast<int>(std::ceil(high)));
            taps.first[i] = begin;
            for (int j = begin; j < end; ++j) {
                const double overlap = std::min<double>(high, j + 1) - std::max<double>(low, j);
                taps.weights.push_back(static_cast<float>(std::max(0.0, overlap) / step));
            }
            taps.count[i] = end - begin;
        } else {
            // Growing (or equal): bilinear between the two nearest pixel centres, edges held.
            const double centre = std::clamp((i + 0.5) * step - 0.5, 0.0, sourceLength - 1.0);
            const int left = static_cast<int>(std::floor(centre));
            const float fraction = static_cast<float>(centre - left);
            taps.first[i] = left;
            if (left + 1 < sourceLength && fraction > 0) {
                taps.weights.push_back(1 - fraction);
                taps.weights.push_back(fraction);
                taps.count[i] = 2;
            } else {
                taps.weights.push_back(1);
                taps.count[i] = 1;
            }
        }
    }
    return taps;
}

uint8_t toByte(float value) {
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

Image resample(const Image& source, int width, int height) {
    const Taps columns = makeTaps(source.width, width);
    const Taps rows = makeTaps(source.height, height);

    // Horizontal pass into premultiplied floats (colour × alpha), computed per source row on demand. The
    // rows one output row reads form a window that only moves down, so a ring of that many rows suffices.
    const int ring = std::max(1, *std::max_element(rows.count.begin(), rows.count.end()));
    const size_t rowFloats = static_cast<size_t>(width) * 4;
    std::vector<float> cache(rowFloats * ring);
    std::vector<int> held(ring, -1);
    std::vector<float> premultiplied(static_cast<size_t>(source.width) * 4);
    const auto horizontal = [&](int sourceRow) -> const float* {
        const int slot = sourceRow % ring;
        float* out = cache.data() + rowFloats * slot;
        if (held[slot] == sourceRow) return out;
        held[slot] = sourceRow;
        const uint8_t* in = source.pixelAt(0, sourceRow);
        for (size_t i = 0; i < premultiplied.size(); i += 4) {
            const float alpha = in[i + 3];
            premultiplied[i + 0] = in[i + 0] * alpha;
            premultiplied[i + 1] = in[i + 1] * alpha;
            premultiplied[i + 2] = in[i + 2] * alpha;
            premultiplied[i + 3] = alpha;
        }
        for (int x = 0; x < width; ++x) {
            float r = 0, g = 0, b = 0, a = 0;
            const float* weight = columns.weights.data() + columns.weightStart[x];
            const float* p = premultiplied.data() + static_cast<size_t>(columns.first[x]) * 4;
            for (int k = 0; k < columns.count[x]; ++k, p += 4) {
                r += weight[k] * p[0];
                g += weight[k] * p[1];
                b += weight[k] * p[2];
                a += weight[k] * p[3];
            }
            out[x * 4 + 0] = r;
            out[x * 4 + 1] = g;
            out[x * 4 + 2] = b;
            out[x * 4 + 3] = a;
        }
        return out;
    };

    Image result = Image::blank(width, height);
    result.scale = source.scale;
    std::vector<float> sum(rowFloats);
    for (int y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        const float* weight = rows.weights.data() + rows.weightStart[y];
        for (int k = 0; k < rows.count[y]; ++k) {
            const float* in = horizontal(rows.first[y] + k);
            for (size_t i = 0; i < rowFloats; ++i)
                sum[i] += weight[k] * in[i];
        }
        uint8_t* out = result.pixelAt(0, y);
        for (int x = 0; x < width; ++x) {
            const float* p = sum.data() + x * 4;
            const float alpha = p[3];
            // Below half a step of alpha the pixel rounds to fully transparent; its colour is meaningless.
            if (alpha < 0.5f) continue;
            const float inverse = 1 / alpha;
            out[x * 4 + 0] = toByte(p[0] * inverse);
            out[x * 4 + 1] = toByte(p[1] * inverse);
            out[x * 4 + 2] = toByte(p[2] * inverse);
            out[x * 4 + 3] = toByte(alpha);
        }
    }
    return result;
}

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

// pixman reads and writes premultiplied pixels; RGBA bytes are its a8b8g8r8 on a little-endian machine.
PixmanImage pixmanView(int width, int height, uint8_t* pixels) {
    return PixmanImage(pixman_image_create_bits(PIXMAN_a8b8g8r8, width, height,
                                                reinterpret_cast<uint32_t*>(pixels), width * 4));
}

void premultiply(std::vector<uint8_t>& pixels) {
    for (size_t i = 0; i < pixels.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<uint8_t>((pixels[i + c] * pixels[i + 3] + 127) / 255);
}

void unpremultiply(std::vector<uint8_t>& pixels) {
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const unsigned alpha = pixels[i + 3];
        if (alpha == 0 || alpha == 255) continue;
        for (size_t c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<uint8_t>(std::min(255u, (pixels[i + c] * 255 + alpha / 2) / alpha));
    }
}

Image convolve(const Image& image, int width, int height) {
    const bool opaque = [&] {
        for (size_t i = 3; i < image.pixels.size(); i += 4)
            if (image.pixels[i] != 255) return false;
        return true;
    }();
    std::vector<uint8_t> premultiplied;
    uint8_t* sourcePixels = const_cast<uint8_t*>(image.pixels.data()); // only read
    if (!opaque) {
        premultiplied = image.pixels;
        premultiply(premultiplied);
        sourcePixels = premultiplied.data();
    }
    Image result = Image::blank(width, height);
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
        reconstruct(scaleY), sample(scaleX), sample(scaleY), 2, 2);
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
        return resample(image, width, height);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Image> reduceImage(const Image& image, int width, int height) {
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
