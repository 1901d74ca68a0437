#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace platform::media {

// The bytes of a bitmap: a vector of bytes, except that bytes it is sized with without a value are not set
// (nor touched), so a decoder writing into a new buffer touches only the rows it decodes. A picture whose
// header declares far more than its data holds then fails after the few rows that are there, instead of
// after filling every declared byte first.
class PixelBuffer final {
public:
    using value_type = uint8_t;
    using size_type = size_t;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;

    PixelBuffer() = default;
    explicit PixelBuffer(size_t size) : m_bytes(size ? new uint8_t[size] : nullptr), m_size(size) {}
    PixelBuffer(size_t size, uint8_t value) : PixelBuffer(size) { std::fill_n(data(), size, value); }
    PixelBuffer(const PixelBuffer& other) : PixelBuffer(other.m_size) {
        std::copy_n(other.data(), m_size, data());
    }
    PixelBuffer(PixelBuffer&& other) noexcept
        : m_bytes(std::move(other.m_bytes)), m_size(std::exchange(other.m_size, 0)) {}
    PixelBuffer& operator=(const PixelBuffer& other) {
        if (this != &other) *this = PixelBuffer(other);
        return *this;
    }
    PixelBuffer& operator=(PixelBuffer&& other) noexcept {
        m_bytes = std::move(other.m_bytes);
        m_size = std::exchange(other.m_size, 0);
        return *this;
    }

    uint8_t* data() { return m_bytes.get(); }
    const uint8_t* data() const { return m_bytes.get(); }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    uint8_t& operator[](size_t i) { return m_bytes[i]; }
    const uint8_t& operator[](size_t i) const { return m_bytes[i]; }
    iterator begin() { return data(); }
    iterator end() { return data() + m_size; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + m_size; }

    void assign(size_t size, uint8_t value) { *this = PixelBuffer(size, value); }
    // Keeps the bytes both sizes hold; bytes added are not set.
    void resize(size_t size) {
        if (size == m_size) return;
        PixelBuffer resized(size);
        std::copy_n(data(), std::min(size, m_size), resized.data());
        *this = std::move(resized);
    }
    void pop_back() { resize(m_size - 1); }
    void clear() { *this = PixelBuffer(); }

    friend bool operator==(const PixelBuffer& a, const PixelBuffer& b) {
        return a.m_size == b.m_size && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    std::unique_ptr<uint8_t[]> m_bytes;
    size_t m_size = 0;
};

// A decoded bitmap: RGBA, 8 bits per channel, straight (not premultiplied) alpha, rows top to bottom with
// no padding. Sizes are in pixels; `scale` is pixels per point, because screens lay images out in points.
struct Image {
    int width = 0;
    int height = 0;
    PixelBuffer pixels;
    double scale = 1;

    // A bitmap of the given size with every pixel transparent black; an empty image for a size below 1.
    static Image blank(int width, int height);
    // A bitmap of the given size whose pixels are not set, for a decoder that writes every one of them (an
    // empty image for a size below 1).
    static Image unset(int width, int height);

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
