// Pictures and page lists that once took gigabytes or froze the reader, made here from their recipes:
//
//   - a 38-byte lossless WebP declaring 10000 × 10000 pixels (400 MB decoded whole), as a chapter's page
//     is written into its page file and as a page view shows that file, alone and for a chapter of 30;
//   - the same bytes as the launch-screen ad's image;
//   - a page list of 1,000,000 pages (2.5 MB gzipped), as the reader inflates and reads it.
//
// The goal: each is handled in under 100 ms of the main thread and under 64 MB above what the process
// held before. "peak_rss_MB" is the most resident memory above the resident size at the start of the
// measured step (the kernel's high-water mark, reset before each step); "main_thread_ms" is the part that
// runs on the main thread (a page view's decode, the page list's read), "worker_ms" what runs on a
// worker (writing a page file, decoding the ad). Times are Google Benchmark's.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "Classes/Detail/PageFileWriter.h"
#include "Classes/Detail/PageRequest.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Reader/ReaderLayout.h"
#include "bench/TempSandbox.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/BitmapBudget.h"
#include "platform/media/ImageCodec.h"
#include "tests/support/HostileImages.h"

namespace {

// ---- Resident memory ---------------------------------------------------------------------------------

int64_t statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.starts_with(prefix)) return std::stoll(line.substr(prefix.size()));
    return 0;
}

// Runs fn and gives the most resident bytes above the resident size when it started.
template <typename Fn> int64_t peakResidentAbove(Fn&& fn) {
    std::ofstream("/proc/self/clear_refs") << "5"; // the high-water mark starts again from now
    const int64_t before = statusKiB("VmRSS");
    fn();
    return (statusKiB("VmHWM") - before) * 1024;
}

template <typename Fn> double millisecondsOf(Fn&& fn) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// ---- Recipes -----------------------------------------------------------------------------------------

constexpr int kBombSide = 10000;
constexpr double kPhoneScale = 2;
const platform::ui::Size kPhoneScreen{375, 667};

std::string millionPageList() {
    std::string list = "[";
    for (int i = 0; i < 1'000'000; ++i)
        list += (i ? "," : "") + std::string(R"({"pId":)") + std::to_string(i) +
                R"(,"pRef":"","pUrl":"http://127.0.0.1/img/)" + std::to_string(i) + R"(.webp"})";
    return list + "]";
}

// ---- Steps of the reader -----------------------------------------------------------------------------

// The page answer for a ".webp" link written into its page file, as the page pipeline does on a worker.
bool writeBombPage(const std::filesystem::path& file) {
    PageRequest::Result answer;
    answer.outcome = PageRequest::Outcome::Body;
    answer.webpBytes = hostile::losslessWebPBomb(kBombSide, kBombSide);
    return PageFileWriter::writeUndecodedPage(std::move(answer), kPhoneScale, file) ==
           PageFileWriter::Outcome::Written;
}

// A page view reading its file on the main thread, its bitmap counted while held.
std::shared_ptr<const platform::media::Image> showPage(const std::filesystem::path& file) {
    auto bytes = platform::readFile(file);
    if (!bytes) return nullptr;
    auto image = platform::media::decodeImage(
        *bytes, kPhoneScale, ReaderPageGeometry::decodeFit(kPhoneScreen, kPhoneScale, false));
    return image ? platform::media::keepWithinBudget(std::move(*image)) : nullptr;
}

void report(benchmark::State& state, int64_t peak, double mainMs, double workerMs) {
    state.counters["peak_rss_MB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["main_thread_ms"] = mainMs;
    state.counters["worker_ms"] = workerMs;
}

// ---- Benchmarks ----------------------------------------------------------------------------------

// One bomb page: written into its page file, then shown by a page view.
void BM_BombPageWrittenAndShown(benchmark::State& state) {
    TempSandbox home;
    const auto file = platform::Sandbox::home() / "page.jpg";
    int64_t peak = 0;
    double mainMs = 0, workerMs = 0;
    for (auto _ : state) {
        std::shared_ptr<const platform::media::Image> shown;
        peak = std::max(peak, peakResidentAbove([&] {
                            workerMs = millisecondsOf([&] {
                                if (!writeBombPage(file))
                                    state.SkipWithError("the page file was not written");
                            });
                            mainMs = millisecondsOf([&] { shown = showPage(file); });
                        }));
        if (!shown || shown->width > 1334) state.SkipWithError("the page was not shown at the screen's size");
    }
    report(state, peak, mainMs, workerMs);
}
BENCHMARK(BM_BombPageWrittenAndShown)->Unit(benchmark::kMillisecond);

// A chapter of 30 bomb pages, each written and shown, the last three pages' bitmaps held as the page
// container holds its pages.
void BM_BombChapterOfThirtyPages(benchmark::State& state) {
    TempSandbox home;
    int64_t peak = 0;
    double mainMs = 0, workerMs = 0;
    for (auto _ : state) {
        std::vector<std::shared_ptr<const platform::media::Image>> held;
        mainMs = workerMs = 0;
        peak = std::max(peak, peakResidentAbove([&] {
                            for (int page = 0; page < 30; ++page) {
                                const auto file = platform::Sandbox::home() / (std::to_string(page) + ".jpg");
                                workerMs += millisecondsOf([&] { writeBombPage(file); });
                                mainMs =
                                    std::max(mainMs, millisecondsOf([&] { held.push_back(showPage(file)); }));
                                if (held.size() > 3) held.erase(held.begin());
                            }
                        }));
    }
    report(state, peak, mainMs, workerMs / 30);
}
BENCHMARK(BM_BombChapterOfThirtyPages)->Unit(benchmark::kMillisecond)->Iterations(1);

// The launch ad's image: decoded on a worker, no larger than a phone's screen.
void BM_BombLaunchAdImage(benchmark::State& state) {
    const std::string bytes = hostile::losslessWebPBomb(kBombSide, kBombSide);
    const int side = static_cast<int>(kPhoneScreen.height * kPhoneScale);
    int64_t peak = 0;
    double workerMs = 0;
    for (auto _ : state) {
        std::optional<platform::media::Image> image;
        peak = std::max(peak, peakResidentAbove([&] {
                            workerMs = millisecondsOf([&] {
                                image = platform::media::decodeImage(bytes, 1,
                                                                     {.maxWidth = side, .maxHeight = side});
                            });
                        }));
        if (!image || image->width > side) state.SkipWithError("the ad was not decoded at the screen's size");
    }
    report(state, peak, 0, workerMs);
}
BENCHMARK(BM_BombLaunchAdImage)->Unit(benchmark::kMillisecond);

// A page list of a million pages as the reader receives it: inflated within the page list's bound (which
// it passes), then refused.
void BM_RefuseMillionPageList(benchmark::State& state) {
    const std::string gzipped = platform::gzipCompress(millionPageList());
    int64_t peak = 0;
    double mainMs = 0;
    for (auto _ : state) {
        int64_t pages = -1;
        peak = std::max(peak, peakResidentAbove([&] {
                            mainMs = millisecondsOf([&] {
                                platform::Log::Capture log;
                                auto inflated =
                                    platform::inflate(gzipped, ChapterJson::kMaxDocumentBytes + 1);
                                pages = inflated ? ChapterJson(*inflated).countOfPages() : 0;
                            });
                        }));
        if (pages != 0) state.SkipWithError("the page list was not refused");
    }
    state.counters["input_bytes"] = static_cast<double>(gzipped.size());
    report(state, peak, mainMs, 0);
}
BENCHMARK(BM_RefuseMillionPageList)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
