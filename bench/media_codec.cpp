// Per-page cost of the page writer's image work: decoding a served page (JPEG or WebP) of 1200 × 1800,
// downsizing it, and re-encoding it as JPEG at quality 0.7; and the thumbnail drawn from a page.

#include "platform/media/ImageCodec.h"
#include "platform/media/ImageTransform.h"

#include <benchmark/benchmark.h>
#include <webp/encode.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

using namespace platform::media;

namespace {

// The page size of a served page; BM_DownsizePage's 1000 × 1500 target keeps the same 2:3 ratio.
constexpr int kPageWidth = 1200;
constexpr int kPageHeight = 1800;

// A page that compresses like a scanned comic: paper with grain, ink lines, screen tone and a shaded panel.
Image makePage() {
    // The later tests overwrite the earlier, so a pixel takes its value from the shaded panel,
    // then screen tone, then border or ink; at x = 0 the border test holds, so the pixel becomes
    // 10 plus noise.
    Image page = Image::blank(kPageWidth, kPageHeight);
    uint32_t seed = 12345;
    const auto noise = [&seed] {
        // A linear congruential step from a fixed seed, so every run draws the same page.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 29); // 0..7
    };
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x) {
            // Paper grey runs from 235 to 242.
            int value = 235 + noise();
            const bool border = x % 600 < 6 || y % 450 < 6;
            // Tone fills every third 200 × 150 block with 3 × 3 dots on a 6-pixel grid.
            const bool tone = (x / 200 + y / 150) % 3 == 0 && (x % 6 < 3) && (y % 6 < 3);
            // Ink is a sine curve repeated in each 450-row band, drawn where a pixel lies within
            // 2.5 of it.
            const bool ink = std::abs(std::sin(x * 0.02) * 120 + 300 - (y % 450)) < 2.5;
            // The panel shades from 90 at its left edge to about 209 at x = 1199, plus noise.
            if (x > 620 && y > 470 && y < 890) value = 90 + (x - 620) * 120 / 580 + noise();
            if (tone) value = 60;
            if (border || ink) value = 10 + noise();
            uint8_t* p = page.pixelAt(x, y);
            // The value is clamped to 255 before it is narrowed to a byte; the three colour
            // channels are equal, so the page is grey.
            p[0] = p[1] = p[2] = static_cast<uint8_t>(std::min(value, 255));
            p[3] = 255;
        }
    return page;
}

const Image& page() {
    // Made on the first call and shared by every benchmark afterwards.
    static const Image image = makePage();
    return image;
}

const std::string& jpegPage() {
    // The source JPEG is quality 0.85; the benchmarks re-encode at 0.7.
    static const std::string bytes = *encodeJpeg(page(), 0.85);
    return bytes;
}

const std::string& webpPage() {
    static const std::string bytes = [] {
        uint8_t* data = nullptr;
        const size_t size =
            WebPEncodeRGBA(page().pixels.data(), page().width, page().height, page().width * 4, 80, &data);
        if (size == 0) throw std::runtime_error("WebP encoding failed");
        std::string out(reinterpret_cast<const char*>(data), size);
        WebPFree(data);
        return out;
    }();
    return bytes;
}

void reportPages(benchmark::State& state, size_t inputBytes) {
    // Each iteration counts as one page, so items per second reads as pages per second; input_KiB
    // for a raw page is 1200 × 1800 × 4 = 8,640,000 bytes, about 8437.5 KiB.
    state.SetItemsProcessed(state.iterations());
    state.counters["input_KiB"] = static_cast<double>(inputBytes) / 1024;
}

void BM_DecodeJpegPage(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeImage(jpegPage()));
    reportPages(state, jpegPage().size());
}

void BM_DecodeWebPPage(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeWebP(webpPage()));
    reportPages(state, webpPage().size());
}

void BM_EncodeJpegPage(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeJpeg(page(), 0.7));
    reportPages(state, page().pixels.size());
}

// The low-memory downsize: a page taller than 1500 redrawn at height 1500.
void BM_DownsizePage(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(scaleImage(page(), 1000, 1500));
    reportPages(state, page().pixels.size());
}

// A thumbnail for the reader's strip drawn from a page.
void BM_ThumbnailOfPage(benchmark::State& state) {
    // 160 high at the page's 2:3 ratio is 106.7 wide, drawn at 107.
    for (auto _ : state)
        benchmark::DoNotOptimize(scaleImage(page(), 107, 160));
    reportPages(state, page().pixels.size());
}

void BM_JpegPageToJpeg(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeJpeg(*decodeImage(jpegPage()), 0.7));
    reportPages(state, jpegPage().size());
}

void BM_WebPPageToJpeg(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeJpeg(*decodeWebP(webpPage()), 0.7));
    reportPages(state, webpPage().size());
}

} // namespace

BENCHMARK(BM_DecodeJpegPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWebPPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeJpegPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownsizePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThumbnailOfPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegPageToJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebPPageToJpeg)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
