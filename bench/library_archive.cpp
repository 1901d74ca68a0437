// Saving and loading a large favourites library: 10,000 records (and 500 for scale), each with bookmarks,
// a read-chapter set and a last-read date, through the store's archive file; encoding the archive alone;
// and writing the same document as a property list from values. The file size is reported as a counter.
// Saving runs on the store's save queue, so its times are wall-clock.
//
// The goal: a save (snapshot, encode, synced atomic write) and a load (read, decode) of 10,000
// favourites each within 40 ms. The floors move the same archive bytes through the same atomic write
// and read without any encoding; the save and load benchmarks time their floor in the same run, beside
// themselves, and report floor_ms and ratio (run with --benchmark_filter=10000 to see them side by side).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "Classes/Model/ComicBooksManager.h"
#include "bench/TempSandbox.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"

namespace {

constexpr int kBookmarksPerComic = 3;
constexpr int kChaptersReadPerComic = 12;

ComicBooksManager::Items makeLibrary(int favourites) {
    ComicBooksManager::Items items;
    items.reserve(favourites);
    for (int i = 0; i < favourites; ++i) {
        auto item = std::make_shared<ComicBookItem>();
        std::string id = std::to_string(i);
        item->setComicUrl("http://feeds.example/site" + std::to_string(i % 8) + "/detail/" + id + ".json.gz");
        item->setWebsite("site" + std::to_string(i % 8));
        item->setComicName("Comic number " + id);
        item->setComicRecentUpdate("Chapter " + std::to_string(100 + i % 50));
        item->setComicCoverUrl("http://img.example/covers/" + id + ".jpg");
        item->setRecordChapterName("Chapter " + std::to_string(i % 40));
        item->setRecordChapter(i % 40);
        item->setRecordPage(i % 25);
        item->setRecordAllPage(100 + i % 50);
        item->setReadedDate(platform::Date(700000000.0 + i * 37.5));
        for (int b = 0; b < kBookmarksPerComic; ++b) {
            auto bookmark = std::make_shared<ComicBookmark>();
            bookmark->setBookmarkChapterName("Chapter " + std::to_string(b * 7));
            bookmark->setBookmarkChapter(b * 7);
            bookmark->setBookmarkPage(b + 3);
            item->bookmarkArray().push_back(bookmark);
        }
        for (int c = 0; c < kChaptersReadPerComic; ++c)
            item->readedChSet().insert("Chapter " + std::to_string(c));
        item->setIsOnGoing(i % 3 == 0);
        items.push_back(item);
    }
    return items;
}

double millisecondsOf(const std::function<void()>& work, int times) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i)
        work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
           times;
}

// The work and its floor timed in turns, so both see the same machine; counters work_ms, floor_ms, ratio.
void reportRatio(benchmark::State& state, const char* name, const std::function<void()>& work,
                 const std::function<void()>& floor) {
    constexpr int kRounds = 5;
    double workMs = 0, floorMs = 0;
    for (int round = 0; round < kRounds; ++round) {
        workMs += millisecondsOf(work, 1);
        floorMs += millisecondsOf(floor, 1);
    }
    state.counters[name] = workMs / kRounds;
    state.counters["floor_ms"] = floorMs / kRounds;
    state.counters["ratio"] = floorMs > 0 ? workMs / floorMs : 0;
}

void BM_SaveFavourites(benchmark::State& state) {
    const auto favourites = static_cast<int>(state.range(0));
    TempSandbox home;
    ComicBooksManager store;
    store.setComicBooksArray(makeLibrary(favourites));
    for (auto _ : state) {
        store.saveBooks();
        store.flush();
    }
    const auto path = platform::Sandbox::documents() / ComicBooksManager::kFileName;
    const auto bytes = platform::readFile(path).value_or(std::string());
    reportRatio(
        state, "save_ms",
        [&] {
            store.saveBooks();
            store.flush();
        },
        [&] {
            if (!platform::writeFileAtomically(path, bytes)) state.SkipWithError("the write failed");
        });
    state.counters["file_bytes"] = static_cast<double>(platform::fileSize(path));
    state.counters["records"] = favourites;
}
BENCHMARK(BM_SaveFavourites)->Arg(500)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The archive's bytes alone: no snapshot, no queue, no file.
void BM_EncodeFavourites(benchmark::State& state) {
    const auto items = makeLibrary(static_cast<int>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = ComicBooksManager::archiveData(items).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeFavourites)->Arg(500)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same archive as a tree of values written as a property list, the way preferences are written.
void BM_WritePropertyList(benchmark::State& state) {
    auto document = platform::parsePropertyList(ComicBooksManager::archiveData(makeLibrary(10000)));
    if (!document) return state.SkipWithError("the archive did not read back");
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = platform::binaryPropertyList(*document).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WritePropertyList)->Unit(benchmark::kMillisecond);

void BM_LoadFavourites(benchmark::State& state) {
    constexpr int kFavourites = 10000;
    TempSandbox home;
    {
        ComicBooksManager writer;
        writer.setComicBooksArray(makeLibrary(kFavourites));
        writer.saveBooks();
        writer.flush();
    }
    int64_t loaded = 0;
    for (auto _ : state) {
        ComicBooksManager store; // loads the file
        loaded = store.countOfBooks();
        benchmark::DoNotOptimize(loaded);
    }
    if (loaded != kFavourites) state.SkipWithError("the library did not load whole");
    const auto path = platform::Sandbox::documents() / ComicBooksManager::kFileName;
    reportRatio(
        state, "load_ms",
        [] {
            ComicBooksManager store;
            benchmark::DoNotOptimize(store.countOfBooks());
        },
        [&] { benchmark::DoNotOptimize(platform::readFile(path)); });
    state.counters["file_bytes"] = static_cast<double>(platform::fileSize(path));
    state.counters["records"] = static_cast<double>(loaded);
}
BENCHMARK(BM_LoadFavourites)->Unit(benchmark::kMillisecond);

// Floor of the save: the same bytes through the same synced atomic write.
void BM_WriteArchiveBytes10000(benchmark::State& state) {
    TempSandbox home;
    const std::string bytes = ComicBooksManager::archiveData(makeLibrary(10000));
    const auto path = platform::Sandbox::documents() / ComicBooksManager::kFileName;
    std::filesystem::create_directories(path.parent_path());
    for (auto _ : state) {
        if (!platform::writeFileAtomically(path, bytes)) return state.SkipWithError("the write failed");
    }
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_WriteArchiveBytes10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor of the load: reading the same file back.
void BM_ReadArchiveBytes10000(benchmark::State& state) {
    TempSandbox home;
    const auto path = platform::Sandbox::documents() / ComicBooksManager::kFileName;
    std::filesystem::create_directories(path.parent_path());
    if (!platform::writeFileAtomically(path, ComicBooksManager::archiveData(makeLibrary(10000))))
        return state.SkipWithError("the write failed");
    size_t bytes = 0;
    for (auto _ : state) {
        auto read = platform::readFile(path);
        bytes = read ? read->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReadArchiveBytes10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
