// The continual strip on a long chapter: page files of 800 × 12000 pixels (JPEG) in a phone strip,
// scrolled end to end a screen at a time, the main loop pumped after each step until the rows on screen
// show their pictures. Run for 20 and 200 pages: what the strip holds must not grow with the chapter.
// The floor, in the same run, is one page decoded alone: its time and the peak RSS with it held.
// Goals: no decode on the main thread; at most the visible rows + 2 decoded pages alive; peak RSS within
// the floor plus that many pages, the same for 20 and 200 pages; a main-thread step's p99 under 16 ms.
// Counters: peak_rss_MiB, floor_rss_MiB, floor_decode_ms, page_MiB, max_decoded_alive, max_visible_rows,
// main_step_p50_ms / p99_ms / max_ms (the main thread's CPU time in one turn of its loop, so waiting for
// a decode costs nothing), main_thread_decodes, steps, layout_ms (building and laying out the whole strip,
// its row heights from the files' headers), relayout_ms (laying it out again, as a written page's reload
// does), centre_lookup_us (the centre row while scrolling).

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "Classes/Reader/ImageViewCell.h"
#include "Classes/Reader/ReaderStrip.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "tests/support/TempHome.h"

using namespace platform::ui;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 12000;
constexpr double kIdleTurnMs = 0.02;

// A tall page with panels and grain, so the JPEG is not trivially small.
std::string pageJpeg() {
    auto page = platform::media::Image::blank(kWidth, kHeight);
    uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            int value = 200 + static_cast<int>(seed >> 28);
            if (x % 400 < 4 || y % 900 < 4) value = 20;
            uint8_t* p = page.pixelAt(x, y);
            p[0] = static_cast<uint8_t>(value);
            p[1] = static_cast<uint8_t>(value - (y / 1000) * 5);
            p[2] = static_cast<uint8_t>(value - 30);
            p[3] = 255;
        }
    auto bytes = platform::media::encodeJpeg(page, 0.7);
    if (!bytes) throw std::runtime_error("JPEG encoding failed");
    return *bytes;
}

// The process's peak resident set since the last reset, in MiB.
double peakRssMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// Starts a new peak at the current resident set (Linux 4.0 and later).
void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// Decoded bitmaps held by strip cells, on screen or waiting for reuse.
int decodedInCells(View& root) {
    int n = 0;
    if (auto* cell = dynamic_cast<ImageViewCell*>(&root))
        if (cell->imageScrollView()->zoomImageView()->image()) ++n;
    for (const auto& sub : root.subviews())
        n += decodedInCells(*sub);
    return n;
}

void BM_StripScrolledEndToEnd(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    platform::RunLoop::registerMainThread();
    TempHome home;
    Device::current().reset();
    Application::shared().reset();
    ComicReaderViewController::registerScenes();

    const std::string jpeg = pageJpeg();
    const std::string site = "bench", comic = "Long Strip", chapter = "Ch.1";
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < pages; ++i)
        list.push_back({{"pId", i + 1}, {"pRef", "r"}, {"pUrl", "http://127.0.0.1/" + std::to_string(i)}});
    auto volume = std::make_shared<ChapterJson>(list.dump());
    volume->setChapterName(chapter);
    volume->setComicName(comic);
    volume->setWebsite(site);
    for (int i = 0; i < pages; ++i) {
        auto name = ComicFileManager::getImageNameByChapter(chapter, volume->pageId(i));
        auto path = ComicFileManager::getMangaImageSavePathByWebsite(site, comic, name);
        if (!path || !platform::writeFileAtomically(*path, jpeg))
            throw std::runtime_error("cannot write a page file");
    }

    // The floor: one page read and decoded alone at the screen's scale, held.
    const double scale = Screen::main().scale();
    double floorMs = 0, floorRss = 0, pageMiB = 0;
    {
        resetPeakRss();
        const auto start = std::chrono::steady_clock::now();
        auto image = platform::media::decodeImage(jpeg, scale);
        floorMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!image) throw std::runtime_error("the page does not decode");
        pageMiB = static_cast<double>(image->pixels.size()) / (1024.0 * 1024.0);
        floorRss = peakRssMiB();
    }

    auto window = std::make_shared<Window>();
    auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto reader = std::dynamic_pointer_cast<ComicReaderViewController>(
        Storyboard::main()->instantiateViewController(ComicReaderViewController::kSceneIdentifier));
    if (!reader) throw std::runtime_error("no reader scene");
    reader->setComicVolume(volume);
    nav->pushViewController(reader, false);
    platform::RunLoop::main().drain();

    double layoutMs = 0, relayoutMs = 0, centreUs = 0, peakRss = 0;
    int maxAlive = 0, maxVisible = 0, steps = 0;
    std::vector<double> turns;
    for (auto _ : state) {
        // The strip built and laid out: every row's height from its file's header.
        auto start = std::chrono::steady_clock::now();
        reader->initCollectionView();
        auto strip = reader->strip();
        auto cv = strip->collectionView();
        cv->layoutIfNeeded();
        layoutMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Laid out again, as each written page's reload does.
        start = std::chrono::steady_clock::now();
        cv->reloadData();
        cv->layoutIfNeeded();
        relayoutMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

        const auto startDecodes = ReaderStrip::mainThreadDecodes();
        resetPeakRss();
        const double screen = cv->frame().size.height;
        const double end = cv->contentSize().height - screen;
        double lookups = 0, lookupUs = 0;
        turns.clear();
        double last = 0;
        auto filled = [&] {
            // A turn that ran nothing (the loop only woke to check) is no step.
            if (const double turn = threadCpuMs() - last; turn > kIdleTurnMs) turns.push_back(turn);
            const int alive = decodedInCells(*cv) + strip->decodesInFlight();
            maxAlive = std::max(maxAlive, alive);
            bool done = strip->decodesInFlight() == 0;
            for (const auto& cell : cv->visibleCells()) {
                auto* page = dynamic_cast<ImageViewCell*>(cell.get());
                if (!page || !page->imageScrollView()->zoomImageView()->image()) done = false;
            }
            last = threadCpuMs();
            return done;
        };
        for (double y = 0;; y = std::min(end, y + screen)) {
            const double before = threadCpuMs();
            cv->setContentOffset({0, y});
            cv->layoutIfNeeded();
            const auto l0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(strip->indexPathForCenterItem());
            lookupUs +=
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - l0).count();
            ++lookups;
            turns.push_back(threadCpuMs() - before);
            maxVisible = std::max(maxVisible, static_cast<int>(cv->indexPathsForVisibleItems().size()));
            last = threadCpuMs();
            if (!platform::RunLoop::main().runUntil(filled, 120))
                throw std::runtime_error("the rows on screen were not filled");
            ++steps;
            if (y >= end) break;
        }
        peakRss = peakRssMiB();
        centreUs = lookups > 0 ? lookupUs / lookups : 0;
        state.counters["main_thread_decodes"] =
            static_cast<double>(ReaderStrip::mainThreadDecodes() - startDecodes);
        reader->removeCollectionView();
        platform::DispatchQueue::global()->waitAll();
        platform::RunLoop::main().drain();
    }

    state.counters["peak_rss_MiB"] = peakRss;
    state.counters["floor_rss_MiB"] = floorRss;
    state.counters["floor_decode_ms"] = floorMs;
    state.counters["page_MiB"] = pageMiB;
    state.counters["max_decoded_alive"] = maxAlive;
    state.counters["max_visible_rows"] = maxVisible;
    state.counters["main_step_p50_ms"] = percentile(turns, 0.5);
    state.counters["main_step_p99_ms"] = percentile(turns, 0.99);
    state.counters["main_step_max_ms"] = turns.empty() ? 0 : *std::max_element(turns.begin(), turns.end());
    state.counters["steps"] = steps;
    state.counters["layout_ms"] = layoutMs;
    state.counters["relayout_ms"] = relayoutMs;
    state.counters["centre_lookup_us"] = centreUs;
    state.SetLabel(std::to_string(pages) + " pages");

    reader->willGoToShelfView();
    nav->popViewController(false);
    platform::DispatchQueue::global()->waitAll();
    platform::RunLoop::main().drain();
    reader.reset();
    nav.reset();
    window.reset();
    Application::shared().reset();
}

} // namespace

BENCHMARK(BM_StripScrolledEndToEnd)->Arg(20)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
