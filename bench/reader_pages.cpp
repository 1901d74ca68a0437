// Page file to displayable bitmap, as the reader's page view does it (read the file, decode it at the
// screen's scale, cut a half when asked), for a 1600 × 2400 page stored as JPEG and as WebP. The floor, in
// the same run, is the same file read and decoded by the codec's own one-call RGBA decode.
// Goals: below 50 ms (JPEG) and 120 ms (WebP) per page; counters floor_ms and ratio.
//
// Memory over a long evening of reading, as the application reads: 40 chapters of 20 pages (1600 × 2400
// JPEG pages on a loopback picture host) read one after another on a phone, each opened in the reader
// (which fetches its pages and writes their files on its workers), turned two pages (its thumbnails drawn
// meanwhile), every step drawn by the browser display (a bitmap encoded per view on the display's
// workers), and left for the next; then the reader gone for good. Counters: start_MB (resident before the
// first chapter), peak_MB (the kernel's high-water mark over the 40), at_20_MB and at_40_MB (resident after
// the 20th and the 40th), growth_last_20_MB, after_leaving_MB and back_above_start_MB. Goals: growth over
// the last 20 chapters under 20 MB, and back within 40 MB of the start once the reader is gone.
//
// Large pages in the reader, the same way: a chapter of 30 real 10000 × 10000 JPEG pages (about 1.2 MB
// each) fetched, written and shown in page curl, and a chapter at the page-list cap (10,000 pages, none on
// disk) opened; each turned two pages and left. Counters: peak_above_start_MB and back_above_start_MB
// (ten seconds after leaving). Goals: a peak under 256 MB above the start, and back within 20 MB. The
// chapter of large pages also left while its pages still arrive: back_above_start_MB 30 s after leaving
// (goal: under 20 MB), with the page answers still in flight when it went.
//
// INKSHELF_BENCH_GLIBC_DEFAULTS=1 runs them with glibc's allocator defaults instead of the process's own.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Reader/ImageScrollView.h"
#include "bench/ReaderSession.h"
#include "platform/foundation/FileSystem.h"
#include "platform/media/ImageCodec.h"
#include "tests/support/TempHome.h"

using namespace platform::media;

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 2400;

Image makePage() {
    Image page = Image::blank(kWidth, kHeight);
    uint32_t seed = 99;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int value = 230 + static_cast<int>(seed >> 29);
            if (x % 400 < 5 || y % 600 < 5) value = 15;
            if ((x / 100 + y / 100) % 4 == 0 && x % 5 < 2) value = 70;
            uint8_t* p = page.pixelAt(x, y);
            p[0] = p[1] = p[2] = static_cast<uint8_t>(value);
            p[3] = 255;
        }
    return page;
}

std::string webpBytes(const Image& page) {
    uint8_t* data = nullptr;
    const size_t size =
        WebPEncodeRGBA(page.pixels.data(), page.width, page.height, page.width * 4, 80, &data);
    if (size == 0) throw std::runtime_error("WebP encoding failed");
    std::string out(reinterpret_cast<const char*>(data), size);
    WebPFree(data);
    return out;
}

// The floor: the file read whole and decoded to RGBA in one call of the codec.
void floorDecode(const std::string& path, bool webp) {
    auto bytes = platform::readFile(path);
    if (!bytes) throw std::runtime_error("page file missing");
    if (webp) {
        int w = 0, h = 0;
        uint8_t* rgba =
            WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), &w, &h);
        benchmark::DoNotOptimize(rgba);
        WebPFree(rgba);
        return;
    }
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, sub = 0, space = 0;
    tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(bytes->data()),
                        static_cast<unsigned long>(bytes->size()), &w, &h, &sub, &space);
    std::unique_ptr<unsigned char[]> rgba(new unsigned char[static_cast<size_t>(w) * h * 4]);
    tjDecompress2(handle, reinterpret_cast<const unsigned char*>(bytes->data()),
                  static_cast<unsigned long>(bytes->size()), rgba.get(), w, 0, h, TJPF_RGBA, TJFLAG_FASTDCT);
    benchmark::DoNotOptimize(rgba.get());
    tjDestroy(handle);
}

double millisecondsOf(const std::function<void()>& work, int times) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i)
        work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           times;
}

void BM_PageFileToBitmap(benchmark::State& state) {
    const bool webp = state.range(0) == 1;
    TempHome home;
    nlohmann::json list =
        nlohmann::json::array({{{"pId", 1}, {"pRef", "r"}, {"pUrl", "http://127.0.0.1/1.jpg"}}});
    auto volume = std::make_shared<ChapterJson>(list.dump());
    volume->setChapterName("Ch.1");
    volume->setComicName("Bench");
    volume->setWebsite("bench");
    const Image page = makePage();
    const std::string bytes = webp ? webpBytes(page) : *encodeJpeg(page, 0.7);
    auto name = ComicFileManager::getImageNameByChapter(std::string("Ch.1"), volume->pageId(0));
    auto path =
        *ComicFileManager::getMangaImageSavePathByWebsite(std::string("bench"), std::string("Bench"), name);
    if (!platform::writeFileAtomically(path, bytes)) throw std::runtime_error("cannot write the page file");
    auto view = ImageScrollView::create({0, 0, 375, 667}, volume, 1);

    for (auto _ : state)
        benchmark::DoNotOptimize(view->imageAtIndex(0));

    const double pageMs = millisecondsOf([&] { benchmark::DoNotOptimize(view->imageAtIndex(0)); }, 5);
    const double floorMs = millisecondsOf([&] { floorDecode(path, webp); }, 5);
    state.counters["page_ms"] = pageMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = floorMs > 0 ? pageMs / floorMs : 0;
    state.counters["file_KiB"] = static_cast<double>(bytes.size()) / 1024;
    // What the page view holds: the size it came out at, and that it counted against the bitmap budget.
    const auto shown = view->imageAtIndex(0);
    state.counters["bitmap_w"] = shown ? shown->width : 0;
    state.counters["bitmap_h"] = shown ? shown->height : 0;
    state.SetLabel(webp ? "WebP" : "JPEG");
}

using readersession::statusMiB;

void BM_FortyChaptersInARow(benchmark::State& state) {
    constexpr int kChapters = 40, kPages = 20;
    TempHome home;
    std::vector<std::shared_ptr<ChapterJson>> chapters;
    readersession::PageHost host(*encodeJpeg(makePage(), 0.7));
    for (int c = 0; c < kChapters; ++c)
        chapters.push_back(
            readersession::chapter("Ch." + std::to_string(c + 1), kPages, nullptr, host.base()));
    malloc_trim(0); // the page made above is no part of what is measured
    double start = 0, at20 = 0, at40 = 0, after = 0, peak = 0;
    int64_t drawn = 0;
    for (auto _ : state) {
        {
            readersession::Session session(readersession::Session::Drawn::ByDisplay);
            start = statusMiB("VmRSS");
            readersession::resetPeak();
            for (int c = 0; c < kChapters; ++c) {
                const auto& volume = *chapters[static_cast<size_t>(c)];
                if (!readersession::readChapter(*session.nav, volume, c, kChapters, session.display.get()))
                    state.SkipWithError("a chapter's page list was never shown");
                if (c == 19) at20 = statusMiB("VmRSS");
            }
            at40 = statusMiB("VmRSS");
            peak = statusMiB("VmHWM");
            drawn = session.display->imagesFetched();
        }
        readersession::settle();
        after = statusMiB("VmRSS");
    }
    state.counters["start_MB"] = start;
    state.counters["peak_MB"] = peak;
    state.counters["at_20_MB"] = at20;
    state.counters["at_40_MB"] = at40;
    state.counters["growth_last_20_MB"] = at40 - at20;
    state.counters["after_leaving_MB"] = after;
    state.counters["back_above_start_MB"] = after - start;
    state.counters["bitmaps_drawn"] = static_cast<double>(drawn);
    state.SetLabel(readersession::kAllocatorBound ? "process allocator" : "glibc defaults");
}
BENCHMARK(BM_FortyChaptersInARow)->Iterations(1)->Unit(benchmark::kMillisecond);

// A real 10000 × 10000 page as a scanner gives it (paper, panel borders, hatching), colour, 4:2:0. Made
// from its planes, which take less than half of what an RGBA picture of that size would.
std::string realLargeJpeg() {
    constexpr int kSide = 10000;
    std::vector<unsigned char> y(static_cast<size_t>(kSide) * kSide);
    std::vector<unsigned char> chroma(static_cast<size_t>(kSide / 2) * (kSide / 2), 128);
    uint32_t seed = 7;
    for (int row = 0; row < kSide; ++row)
        for (int x = 0; x < kSide; ++x) {
            int value = 235;
            if ((x / 64 + row / 64) % 59 == 0) {
                seed = seed * 1664525u + 1013904223u;
                value = 228 + static_cast<int>(seed >> 29);
            }
            if (x % 2500 < 12 || row % 3300 < 12) value = 20;
            if ((x / 500 + row / 500) % 37 == 0 && (x + row) % 9 < 2) value = 80;
            y[static_cast<size_t>(row) * kSide + x] = static_cast<unsigned char>(value);
        }
    const unsigned char* planes[3] = {y.data(), chroma.data(), chroma.data()};
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int failed =
        tjCompressFromYUVPlanes(handle, planes, kSide, nullptr, kSide, TJSAMP_420, &out, &size, 70, 0);
    std::string bytes = failed ? std::string() : std::string(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    tjDestroy(handle);
    if (bytes.empty()) throw std::runtime_error("cannot make the large page");
    return bytes;
}

// A person looks at what is under the reader for `seconds` (the main loop runs meanwhile); then the
// high-water mark and the resident memory, in MiB.
std::pair<double, double> lookAway(int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    platform::RunLoop::main().runUntil([&] { return std::chrono::steady_clock::now() >= until; },
                                       seconds + 1);
    readersession::settle();
    return {statusMiB("VmHWM"), statusMiB("VmRSS")};
}

// Opens `volume` in the reader (drawn by the display), turns two pages, leaves it, and reports the peak
// above the start and, ten seconds after leaving, what is left above it.
void readLargeChapter(benchmark::State& state, const ChapterJson& volume) {
    double start = 0, peak = 0, after = 0;
    for (auto _ : state) {
        readersession::Session session(readersession::Session::Drawn::ByDisplay);
        start = statusMiB("VmRSS");
        readersession::resetPeak();
        if (!readersession::readChapter(*session.nav, volume, 0, 1, session.display.get()))
            state.SkipWithError("the page list was never shown");
        std::tie(peak, after) = lookAway(10);
    }
    state.counters["start_MB"] = start;
    state.counters["peak_above_start_MB"] = peak - start;
    state.counters["back_above_start_MB"] = after - start;
    state.SetLabel(readersession::kAllocatorBound ? "process allocator" : "glibc defaults");
}

void BM_RealLargePagesInReader(benchmark::State& state) {
    TempHome home;
    const std::string jpeg = realLargeJpeg();
    readersession::PageHost host(jpeg);
    auto volume = readersession::chapter("Ch.large", 30, nullptr, host.base());
    malloc_trim(0);
    readLargeChapter(state, *volume);
    state.counters["page_MB"] = static_cast<double>(jpeg.size()) / (1 << 20);
}
BENCHMARK(BM_RealLargePagesInReader)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same chapter left as soon as its first pages are written, while the others still arrive and are
// written, and looked away from for 30 s: what stays above the start then (goal: under 20 MB).
void BM_RealLargePagesLeftWhileArriving(benchmark::State& state) {
    constexpr int kPages = 30, kWrittenBeforeLeaving = 3;
    TempHome home;
    const std::string jpeg = realLargeJpeg();
    readersession::PageHost host(jpeg);
    auto volume = readersession::chapter("Ch.large", kPages, nullptr, host.base());
    malloc_trim(0);
    double start = 0, peak = 0, left = 0, after = 0, inFlight = 0;
    for (auto _ : state) {
        readersession::Session session(readersession::Session::Drawn::ByDisplay);
        start = statusMiB("VmRSS");
        readersession::resetPeak();
        bool shown = false;
        auto reader = readersession::openReader(*session.nav, *volume, 0, 1, shown);
        if (!shown) state.SkipWithError("the page list was never shown");
        platform::RunLoop::main().runUntil(
            [&] { return reader->pendingPageWork() <= kPages - kWrittenBeforeLeaving; }, 120);
        session.display->draw();
        inFlight = static_cast<double>(ComicReaderViewController::pageWorkMemory().inFlight());
        reader->willGoToShelfView();
        session.nav->popViewController(false);
        reader.reset();
        platform::RunLoop::main().drain();
        left = statusMiB("VmRSS");
        std::tie(peak, after) = lookAway(30);
    }
    state.counters["start_MB"] = start;
    state.counters["peak_above_start_MB"] = peak - start;
    state.counters["at_leaving_above_start_MB"] = left - start;
    state.counters["back_above_start_MB"] = after - start;
    state.counters["page_work_in_flight_at_leaving"] = inFlight;
    state.SetLabel(readersession::kAllocatorBound ? "process allocator" : "glibc defaults");
}
BENCHMARK(BM_RealLargePagesLeftWhileArriving)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ChapterAtThePageCapInReader(benchmark::State& state) {
    TempHome home;
    auto volume = readersession::chapter("Ch.cap", static_cast<int>(ChapterJson::kMaxPages), nullptr);
    malloc_trim(0);
    readLargeChapter(state, *volume);
}
BENCHMARK(BM_ChapterAtThePageCapInReader)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK(BM_PageFileToBitmap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
