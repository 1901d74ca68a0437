#pragma once

// Image files for the media tests, made with the codec libraries directly or byte by byte, so a test of
// our decoder never depends on our own encoder.

#include "platform/media/Image.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mediatest {

// Allocations through operator new since the last reset (this test program replaces operator new).
void resetLargestAllocation();
size_t largestAllocation();

// The most resident memory above the resident size at the start while fn runs (the kernel's high-water
// mark, reset first): the pages a decode actually touches, whatever it asks the allocator for. nullopt
// where the kernel lets the mark not be reset.
std::optional<int64_t> residentGrowthOf(const std::function<void()>& fn);

// A bitmap with smooth gradients in every channel and opaque alpha: compresses well and predictably.
platform::media::Image gradient(int width, int height);
// A bitmap of one colour.
platform::media::Image filled(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

// Encoded with libjpeg-turbo at quality 90, 4:2:0: baseline, or progressive.
std::string turboJpeg(const platform::media::Image& image);
std::string progressiveJpeg(const platform::media::Image& image);
// Encoded with libwebp: lossless keeps every pixel, lossy at quality 90.
std::string webpLossless(const platform::media::Image& image);
std::string webpLossy(const platform::media::Image& image);

// PNG assembled chunk by chunk; raw holds the scanlines, each led by its filter byte.
std::string pngChunk(std::string_view type, std::string_view data);
std::string pngFile(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
                    std::string_view raw, std::string_view chunksBeforeData = {});

// Valid files whose headers were rewritten to claim a huge picture.
std::string jpegClaiming(uint16_t width, uint16_t height);
std::string progressiveJpegClaiming(uint16_t width, uint16_t height);
std::string webpLossyClaiming(uint16_t width, uint16_t height);    // at most 16383 each
std::string webpLosslessClaiming(uint16_t width, uint16_t height); // at most 16384 each

} // namespace mediatest
