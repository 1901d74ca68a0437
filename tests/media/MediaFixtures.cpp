/*
 * Builds inputs for the media tests and measures memory. Replacement global operator new and
 * delete record the largest single request, and residentGrowthOf reads the kernel's peak resident
 * size around a call. Pixel helpers make gradient or flat RGBA bitmaps. Encoder wrappers drive
 * libjpeg-turbo, libwebp and zlib to make JPEG, WebP and hand-assembled PNG files. The Claiming
 * functions overwrite the size fields of a small valid file.
 */
#include "MediaFixtures.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <stdexcept>

#include <turbojpeg.h>
#include <webp/encode.h>
#include <zlib.h>

namespace {
// Largest size seen by operator new since the last reset. It is atomic so that allocations on any
// thread can raise it.
std::atomic<size_t> g_largest{0};
}

// These replace the global operators, so memory from operator new is malloc's and free is its match; GCC
// sees free meet a pointer from new where it inlines a delete and warns without knowing that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Records the largest request so the tests can show a hostile header never reaches the allocator.
void* operator new(std::size_t size) {
    // On failure, compare_exchange_weak reloads seen, so the loop stops once seen is at least
    // size. Relaxed order is enough because only the maximum matters.
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    // malloc(0) may return null, which would look like failure, so a zero-byte request asks for
    // one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace mediatest {

using platform::media::Image;

void resetLargestAllocation() {
    g_largest.store(0);
}
size_t largestAllocation() {
    return g_largest.load();
}

namespace {
// Returns the number after "field:" in KiB, or −1 when no line matches. stoll skips the leading
// blanks and stops at the unit.
int64_t statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
    return -1;
}
} // namespace

std::optional<int64_t> residentGrowthOf(const std::function<void()>& fn) {
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5"; // the high-water mark starts again from the resident size now
        clear.flush();
        // If the file cannot be opened or written, the peak was not reset and nothing measured
        // afterwards would mean anything.
        if (!clear) return std::nullopt;
    }
    const int64_t before = statusKiB("VmRSS");
    // A peak still more than 1024 KiB above the current size shows the reset did not take, so an
    // older peak would be measured.
    if (before < 0 || statusKiB("VmHWM") > before + 1024) return std::nullopt;
    fn();
    // Converts KiB to bytes. A peak 10000 KiB above the start returns 10,240,000.
    return (statusKiB("VmHWM") - before) * 1024;
}

Image gradient(int width, int height) {
    Image image = Image::blank(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.pixelAt(x, y);
            // max(1, …) keeps a one-pixel side from dividing by zero. For width 100, x = 99 gives
            // 99·255/99 = 255 and x = 50 gives 128.
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = static_cast<uint8_t>((x + y) * 255 / std::max(1, width + height - 2));
            p[3] = 255;
        }
    return image;
}

Image filled(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Image image = Image::blank(width, height);
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = r;
        image.pixels[i + 1] = g;
        image.pixels[i + 2] = b;
        image.pixels[i + 3] = a;
    }
    return image;
}

namespace {
std::string jpegWithFlags(const Image& image, int flags) {
    tjhandle encoder = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Pitch 0 tells TurboJPEG the rows are packed at width × 4 bytes. TurboJPEG allocates the
    // output buffer, and tjFree releases it after the copy.
    if (tjCompress2(encoder, image.pixels.data(), image.width, 0, image.height, TJPF_RGBA, &buffer, &size,
                    TJSAMP_420, 90, flags) != 0)
        throw std::runtime_error(tjGetErrorStr2(encoder));
    std::string out(reinterpret_cast<const char*>(buffer), size);
    tjFree(buffer);
    tjDestroy(encoder);
    return out;
}
} // namespace

std::string turboJpeg(const Image& image) {
    return jpegWithFlags(image, 0);
}

std::string progressiveJpeg(const Image& image) {
    return jpegWithFlags(image, TJFLAG_PROGRESSIVE);
}

namespace {
std::string fromWebP(uint8_t* data, size_t size) {
    // A size of 0 is how the libwebp encode calls report failure.
    if (size == 0) throw std::runtime_error("libwebp could not encode the fixture");
    std::string out(reinterpret_cast<const char*>(data), size);
    WebPFree(data);
    return out;
}

// Returns the four bytes most significant first, the order PNG uses for sizes, lengths and CRCs.
std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}
} // namespace

std::string webpLossless(const Image& image) {
    uint8_t* data = nullptr;
    const size_t size =
        WebPEncodeLosslessRGBA(image.pixels.data(), image.width, image.height, image.width * 4, &data);
    return fromWebP(data, size);
}

std::string webpLossy(const Image& image) {
    uint8_t* data = nullptr;
    const size_t size =
        WebPEncodeRGBA(image.pixels.data(), image.width, image.height, image.width * 4, 90, &data);
    return fromWebP(data, size);
}

std::string pngChunk(std::string_view type, std::string_view data) {
    std::string body = std::string(type) + std::string(data);
    // The CRC covers the type and the data but not the length field, as PNG requires.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
}

std::string pngFile(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
                    std::string_view raw, std::string_view chunksBeforeData) {
    std::string header = be32(width) + be32(height); // pixels, big-endian
    header += static_cast<char>(bitDepth);           // bits per sample
    header += static_cast<char>(colorType);          // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    header += '\0';                                  // compression: deflate
    header += '\0';                                  // filter method: adaptive
    header += '\0';                                  // interlace: none

    // compressBound gives zlib's worst-case output size. compress lowers packedSize to the bytes
    // actually written, and the resize trims the string to that.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(packedSize);

    // chunksBeforeData lands between IHDR and IDAT, where chunks such as a palette must appear.
    return std::string("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", header) + std::string(chunksBeforeData) +
           pngChunk("IDAT", packed) + pngChunk("IEND", "");
}

namespace {
// The frame header's height and width (big-endian, after the length and precision) rewritten.
std::string claiming(std::string jpeg, std::string_view marker, uint16_t width, uint16_t height) {
    // Only the first occurrence of the marker is rewritten. The marker takes two bytes, the length
    // two and the precision one, so the height starts at offset 5 and the width at offset 7.
    const size_t sof = jpeg.find(marker);
    if (sof == std::string::npos) throw std::runtime_error("no start of frame marker");
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width);
    return jpeg;
}
} // namespace

std::string jpegClaiming(uint16_t width, uint16_t height) {
    return claiming(turboJpeg(gradient(16, 16)), "\xFF\xC0", width, height); // baseline
}

std::string progressiveJpegClaiming(uint16_t width, uint16_t height) {
    return claiming(progressiveJpeg(gradient(16, 16)), "\xFF\xC2", width, height);
}

std::string webpLossyClaiming(uint16_t width, uint16_t height) {
    std::string webp = webpLossy(gradient(16, 16));
    // "RIFF" size "WEBP" "VP8 " size, then the frame tag (3), start code 9D 01 2A (3), and 14-bit
    // little-endian width and height, each with 2 bits of upscaling hint on top.
    if (webp.compare(12, 4, "VP8 ") != 0 || webp.compare(23, 3, "\x9D\x01\x2A") != 0)
        throw std::runtime_error("unexpected lossy layout");
    // The 0x3F mask keeps 14 bits and clears the upscaling hint, so a width of 16384 would wrap to
    // 0.
    webp[26] = static_cast<char>(width);
    webp[27] = static_cast<char>((width >> 8) & 0x3F);
    webp[28] = static_cast<char>(height);
    webp[29] = static_cast<char>((height >> 8) & 0x3F);
    return webp;
}

std::string webpLosslessClaiming(uint16_t width, uint16_t height) {
    std::string webp = webpLossless(gradient(16, 16));
    // "RIFF" size "WEBP" "VP8L" size, signature 2F, then 32 little-endian bits: width − 1 (14),
    // height − 1 (14), alpha used (1), version (3).
    if (webp.compare(12, 4, "VP8L") != 0 || static_cast<uint8_t>(webp[20]) != 0x2F)
        throw std::runtime_error("unexpected lossless layout");
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(static_cast<uint8_t>(webp[21 + i])) << (8 * i);
    // The top four bits, holding the alpha flag and version, are kept, and the two 14-bit fields
    // are replaced. The fields hold size minus one, so 16384 is stored as 16383.
    bits = (bits & 0xF0000000u) | ((width - 1u) & 0x3FFF) | (((height - 1u) & 0x3FFF) << 14);
    for (int i = 0; i < 4; ++i)
        webp[21 + i] = static_cast<char>(bits >> (8 * i));
    return webp;
}

} // namespace mediatest
