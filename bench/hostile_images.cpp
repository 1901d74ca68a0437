// Pictures and page lists that once took gigabytes or froze the reader, made here from their recipes:
//
//   - a 38-byte lossless WebP declaring 10000 × 10000 pixels (400 MB decoded whole), as a chapter's page
//     is written into its page file (refused from its header), alone and for a chapter of 30;
//   - the same bytes as the launch-screen ad's image;
//   - beside them, a real page of 4000 × 4000 pixels (a flat JPEG of some 90 KB), written and shown, which
//     must still decode, brought down to the screen;
//   - a page list of 1,000,000 pages (2.5 MB gzipped), as the reader inflates and reads it;
//   - a chapter of 30 pages of that bomb padded with zeros to 12,000 bytes (and of a 16383 × 6000 one padded
//     to 11,000 bytes), past the pixels-per-byte rule, written by three page writers at once;
//   - a chapter of 8 real 10000 × 10000 JPEG pages, written by three page writers at once, then each shown
//     by a page view and drawn as a thumbnail;
//   - a chapter at the page-list cap (10,000 pages, none on disk yet) opened in the reader, turned and left;
//   - pictures of each format declaring 4000 × 4000 pixels (64 MB decoded) whose data ends after 4 KB, as a
//     fuzzer or an attacker repeats them: each should cost the rows its data holds, not the declared bitmap.
//
// For the chapters the goal is a peak under 256 MB for the whole process ("process_peak_MB", the
// kernel's high-water mark) and memory back near where it was once the pages are let go
// ("after_release_MB" above the start).
// The goal: each bomb is refused (and the real page handled) in under 100 ms of the main thread and under 64
// MB above what the process held before. "peak_rss_MB" is the most resident memory above the resident size at
// the start of the measured step (the kernel's high-water mark, reset before each step); "main_thread_ms" is
// the part that runs on the main thread (a page view's decode, the page list's read), "worker_ms" what runs
// on a worker (writing a page file, decoding the ad). Times are Google Benchmark's.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <turbojpeg.h>
#include <webp/encode.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Detail/PageFileWriter.h"
#include "Classes/Detail/PageRequest.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Reader/ReaderLayout.h"
#include "bench/ReaderSession.h"
#include "bench/TempSandbox.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessMemory.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/BitmapBudget.h"
#include "platform/media/ImageCodec.h"
#include "tests/support/HostileImages.h"
#include "tests/support/TempHome.h"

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

// A page answer of these bytes written into its page file, as the page pipeline does on a worker: a
// ".webp" link's raw bytes, or any other link's accepted bytes.
bool writePage(const std::filesystem::path& file, std::string bytes, bool webpLink = true) {
    PageRequest::Result answer;
    answer.outcome = PageRequest::Outcome::Body;
    (webpLink ? answer.webpBytes : answer.imageBytes) = std::move(bytes);
    return PageFileWriter::writeUndecodedPage(std::move(answer), kPhoneScale, file) ==
           PageFileWriter::Outcome::Written;
}

bool writeBombPage(const std::filesystem::path& file) {
    return writePage(file, hostile::losslessWebPBomb(kBombSide, kBombSide));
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

// One bomb page: refused before its page file is written, so no page view ever reads it.
void BM_BombPageRefused(benchmark::State& state) {
    TempSandbox home;
    const auto file = platform::Sandbox::home() / "page.jpg";
    int64_t peak = 0;
    double workerMs = 0;
    for (auto _ : state) {
        bool written = true;
        peak = std::max(peak, peakResidentAbove([&] {
                            workerMs = millisecondsOf([&] { written = writeBombPage(file); });
                        }));
        if (written || std::filesystem::exists(file)) state.SkipWithError("the bomb was written");
    }
    report(state, peak, 0, workerMs);
}
BENCHMARK(BM_BombPageRefused)->Unit(benchmark::kMillisecond);

// A real page far larger than the screen: written into its page file, then shown by a page view.
void BM_LargePageWrittenAndShown(benchmark::State& state) {
    TempSandbox home;
    const auto file = platform::Sandbox::home() / "page.jpg";
    const std::string bytes = *platform::media::encodeJpeg(platform::media::Image::blank(4000, 4000), 0.7);
    int64_t peak = 0;
    double mainMs = 0, workerMs = 0;
    for (auto _ : state) {
        std::shared_ptr<const platform::media::Image> shown;
        peak = std::max(peak, peakResidentAbove([&] {
                            workerMs = millisecondsOf([&] {
                                if (!writePage(file, bytes, false))
                                    state.SkipWithError("the page file was not written");
                            });
                            mainMs = millisecondsOf([&] { shown = showPage(file); });
                        }));
        if (!shown || shown->width > 1334) state.SkipWithError("the page was not shown at the screen's size");
    }
    state.counters["input_bytes"] = static_cast<double>(bytes.size());
    report(state, peak, mainMs, workerMs);
}
BENCHMARK(BM_LargePageWrittenAndShown)->Unit(benchmark::kMillisecond);

// A chapter of 30 bomb pages, each refused before its file is written.
void BM_BombChapterOfThirtyPages(benchmark::State& state) {
    TempSandbox home;
    int64_t peak = 0;
    double workerMs = 0;
    for (auto _ : state) {
        workerMs = 0;
        int written = 0;
        peak = std::max(peak, peakResidentAbove([&] {
                            for (int page = 0; page < 30; ++page) {
                                const auto file = platform::Sandbox::home() / (std::to_string(page) + ".jpg");
                                workerMs += millisecondsOf([&] { written += writeBombPage(file) ? 1 : 0; });
                            }
                        }));
        if (written) state.SkipWithError("a bomb was written");
    }
    report(state, peak, 0, workerMs / 30);
}
BENCHMARK(BM_BombChapterOfThirtyPages)->Unit(benchmark::kMillisecond)->Iterations(1);

// The launch ad's image: refused on its worker from the header.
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
        if (image) state.SkipWithError("the ad's bomb was decoded");
    }
    report(state, peak, 0, workerMs);
}
BENCHMARK(BM_BombLaunchAdImage)->Unit(benchmark::kMillisecond);

// Runs write(page) for pages 0..count-1 on three threads, as the page batch's writers do.
template <typename Fn> void onThreeWriters(int count, Fn&& write) {
    std::atomic<int> next{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 3; ++i)
        writers.emplace_back([&] {
            for (int page = next++; page < count; page = next++)
                write(page);
        });
    for (auto& w : writers)
        w.join();
}

void reportChapter(benchmark::State& state, int64_t startKiB, int64_t peakAbove, int64_t afterKiB) {
    state.counters["process_peak_MB"] = static_cast<double>(statusKiB("VmHWM")) / 1024;
    state.counters["peak_rss_MB"] = static_cast<double>(peakAbove) / (1 << 20);
    state.counters["after_release_MB"] = static_cast<double>(afterKiB - startKiB) / 1024;
}

// Thirty pages of a bomb padded past the pixels-per-byte rule, written by three page writers at once: each
// refused (or at worst brought down) without holding the declared picture.
void BM_PaddedBombChapter(benchmark::State& state) {
    const bool wide = state.range(0) == 1;
    std::string bytes =
        wide ? hostile::losslessWebPBomb(16383, 6000) : hostile::losslessWebPBomb(kBombSide, kBombSide);
    bytes.resize(wide ? 11'000 : 12'000, '\0');
    TempSandbox home;
    int64_t peak = 0, start = 0, after = 0;
    std::atomic<int> written{0};
    for (auto _ : state) {
        start = statusKiB("VmRSS");
        peak = std::max(peak, peakResidentAbove([&] {
                            onThreeWriters(30, [&](int page) {
                                const auto file = platform::Sandbox::home() / (std::to_string(page) + ".jpg");
                                written += writePage(file, bytes) ? 1 : 0;
                            });
                        }));
        after = statusKiB("VmRSS");
    }
    state.counters["pages_written"] = written.load();
    state.SetLabel(wide ? "16383 x 6000 in 11,000 bytes" : "10000 x 10000 in 12,000 bytes");
    reportChapter(state, start, peak, after);
}
BENCHMARK(BM_PaddedBombChapter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// A real page of 10000 × 10000 pixels, as a scanner gives it: paper grain, panel borders and lines.
std::string realLargeJpeg() {
    platform::media::Image page = platform::media::Image::blank(kBombSide, kBombSide);
    uint32_t seed = 7;
    for (int y = 0; y < kBombSide; ++y)
        for (int x = 0; x < kBombSide; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int value = 232 + static_cast<int>(seed >> 30);
            if (x % 2500 < 12 || y % 3300 < 12) value = 20;
            if ((x / 500 + y / 500) % 5 == 0 && (x + y) % 9 < 2) value = 80;
            uint8_t* p = page.pixelAt(x, y);
            p[0] = p[1] = p[2] = static_cast<uint8_t>(value);
            p[3] = 255;
        }
    return *platform::media::encodeJpeg(page, 0.7);
}

// Eight real 10000 × 10000 JPEG pages: written by three page writers at once, then each shown by a page view
// and drawn for the thumbnail strip, then let go.
void BM_RealLargeJpegChapter(benchmark::State& state) {
    const std::string bytes = realLargeJpeg();
    malloc_trim(0); // the page drawn above is no part of what is measured
    TempSandbox home;
    constexpr int kPages = 8;
    int64_t peak = 0, start = 0, after = 0;
    std::atomic<int> written{0};
    int shown = 0;
    for (auto _ : state) {
        start = statusKiB("VmRSS");
        peak = std::max(peak, peakResidentAbove([&] {
                            onThreeWriters(kPages, [&](int page) {
                                const auto file = platform::Sandbox::home() / (std::to_string(page) + ".jpg");
                                written += writePage(file, bytes, false) ? 1 : 0;
                            });
                            std::vector<std::shared_ptr<const platform::media::Image>> held;
                            for (int page = 0; page < kPages; ++page) {
                                const auto file = platform::Sandbox::home() / (std::to_string(page) + ".jpg");
                                if (auto bitmap = showPage(file)) {
                                    held.push_back(bitmap);
                                    ++shown;
                                }
                                if (held.size() > 3)
                                    held.erase(held.begin()); // the pages around the shown one
                                auto page_bytes = platform::readFile(file);
                                if (page_bytes)
                                    benchmark::DoNotOptimize(platform::media::decodeImage(
                                        *page_bytes, 1, {.maxWidth = 512, .maxHeight = 2048}));
                            }
                        }));
        // What the application does when a download ends and when the reader leaves.
        platform::returnFreedMemory();
        after = statusKiB("VmRSS");
    }
    if (written.load() != kPages || shown != kPages) state.SkipWithError("a real page was refused");
    state.counters["input_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
    reportChapter(state, start, peak, after);
}
BENCHMARK(BM_RealLargeJpegChapter)->Unit(benchmark::kMillisecond)->Iterations(1);

// A chapter at the page-list cap opened in the reader (its page views, its strip of 10,000 thumbnails),
// turned two pages and left.
void BM_ChapterAtThePageCap(benchmark::State& state) {
    TempHome home;
    int64_t start = 0, peak = 0, after = 0;
    for (auto _ : state) {
        {
            readersession::Session session;
            auto volume = readersession::chapter("Ch.cap", static_cast<int>(ChapterJson::kMaxPages), nullptr);
            start = statusKiB("VmRSS");
            peak = peakResidentAbove([&] {
                if (!readersession::readChapter(*session.nav, *volume, 0, 1))
                    state.SkipWithError("the page list was never shown");
            });
        }
        readersession::settle();
        after = statusKiB("VmRSS");
    }
    reportChapter(state, start, peak, after);
}
BENCHMARK(BM_ChapterAtThePageCap)->Unit(benchmark::kMillisecond)->Iterations(1);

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

// A picture declaring kTruncatedSide × kTruncatedSide pixels whose data ends early, padded to 4 KB (within
// the pixels-per-byte rule): a small real picture of each format with its header rewritten.
constexpr int kTruncatedSide = 4000;
const char* const kTruncatedFormats[] = {"baseline JPEG", "progressive JPEG", "PNG", "lossless WebP", "GIF"};

std::string truncatedPicture(int format) {
    const auto small = [] {
        auto image = platform::media::Image::blank(16, 16);
        for (size_t i = 0; i < image.pixels.size(); ++i)
            image.pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 7);
        return image;
    }();
    const auto bigEndian16 = [](std::string& bytes, size_t at, int value) {
        bytes[at] = static_cast<char>(value >> 8);
        bytes[at + 1] = static_cast<char>(value);
    };
    std::string bytes;
    if (format <= 1) {
        unsigned char* data = nullptr;
        unsigned long size = 0;
        tjhandle encoder = tjInitCompress();
        tjCompress2(encoder, small.pixels.data(), 16, 0, 16, TJPF_RGBA, &data, &size, TJSAMP_420, 90,
                    format == 1 ? TJFLAG_PROGRESSIVE : 0);
        bytes.assign(reinterpret_cast<const char*>(data), size);
        tjFree(data);
        tjDestroy(encoder);
        const size_t frame = bytes.find(format == 1 ? "\xFF\xC2" : "\xFF\xC0");
        bigEndian16(bytes, frame + 5, kTruncatedSide);
        bigEndian16(bytes, frame + 7, kTruncatedSide);
    } else if (format == 2) {
        bytes = *platform::media::encodePng(small);
        for (size_t at : {16, 20}) { // IHDR's width and height, 32-bit big-endian, then its checksum
            bytes[at] = bytes[at + 1] = 0;
            bigEndian16(bytes, at + 2, kTruncatedSide);
        }
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
        for (int i = 0; i < 4; ++i)
            bytes[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    } else if (format == 3) {
        uint8_t* data = nullptr;
        const size_t size = WebPEncodeLosslessRGBA(small.pixels.data(), 16, 16, 64, &data);
        bytes.assign(reinterpret_cast<const char*>(data), size);
        WebPFree(data);
        // After "VP8L" and its size, the signature byte and 14 bits each of width − 1 and height − 1.
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[21 + i])) << (8 * i);
        bits = (bits & 0xF0000000u) | (kTruncatedSide - 1) | ((kTruncatedSide - 1) << 14);
        for (int i = 0; i < 4; ++i)
            bytes[21 + i] = static_cast<char>(bits >> (8 * i));
    } else {
        // Canvas and frame of the full size, a palette of four, then LZW data that stops.
        const std::string side{static_cast<char>(kTruncatedSide & 0xFF),
                               static_cast<char>(kTruncatedSide >> 8)};
        bytes = "GIF89a" + side + side + std::string("\x81\0\0", 3) + std::string(12, '\x7F') + "\x2C" +
                std::string(4, '\0') + side + side + std::string("\0\x02", 2);
        for (int block = 0; block < 15; ++block)
            bytes += "\xFF" + std::string(255, '\x55');
    }
    bytes.resize(std::max<size_t>(bytes.size(), 4096), '\0');
    return bytes;
}

// Each such picture refused where its data ends: the time per picture and the most memory it touches.
void BM_TruncatedDeclaredPicture(benchmark::State& state) {
    const std::string bytes = truncatedPicture(static_cast<int>(state.range(0)));
    int64_t peak = 0;
    for (auto _ : state) {
        bool decoded = false;
        peak = std::max(
            peak, peakResidentAbove([&] { decoded = platform::media::decodeImage(bytes).has_value(); }));
        if (decoded) state.SkipWithError("the truncated picture decoded");
    }
    state.SetLabel(kTruncatedFormats[state.range(0)]);
    state.counters["input_bytes"] = static_cast<double>(bytes.size());
    state.counters["peak_rss_MB"] = static_cast<double>(peak) / (1 << 20);
}
BENCHMARK(BM_TruncatedDeclaredPicture)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
