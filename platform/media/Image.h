#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::media {

// A decoded bitmap: RGBA, 8 bits per channel, straight (not premultiplied) alpha, rows top to bottom with
// no padding. Sizes are in pixels; `scale` is pixels per point, because screens lay images out in points.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    double scale = 1;

    // A bitmap of the given size with every pixel transparent black; an empty image for a size below 1.
    static Image blank(int width, int height);

    // True when the size is positive and the pixel buffer holds exactly width × height × 4 bytes.
    bool isValid() const;
    double pointWidth() const { return width / scale; }
    double pointHeight() const { return height / scale; }

    // The 4 bytes of the pixel at (x, y); the caller keeps (x, y) inside the bitmap.
    const uint8_t* pixelAt(int x, int y) const { return pixels.data() + offsetOf(x, y); }
    uint8_t* pixelAt(int x, int y) { return pixels.data() + offsetOf(x, y); }

private:
    size_t offsetOf(int x, int y) const {
        return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    }
};

struct ImageSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// A rectangle in pixels; x and y may be negative and the rectangle may reach beyond the bitmap.
struct PixelRect {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
};

} // namespace platform::media
