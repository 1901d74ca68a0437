// Saving and loading a large favourites library: 10,000 records, each with bookmarks, a read-chapter set
// and a last-read date, through the store's archive file. The file size is reported as a counter.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Classes/Model/ComicBooksManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Sandbox.h"

namespace {

constexpr int kFavourites = 10000;
constexpr int kBookmarksPerComic = 3;
constexpr int kChaptersReadPerComic = 12;

ComicBooksManager::Items makeLibrary() {
    ComicBooksManager::Items items;
    items.reserve(kFavourites);
    for (int i = 0; i < kFavourites; ++i) {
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

class TempSandbox {
public:
    TempSandbox() {
        std::string pattern = (std::filesystem::temp_directory_path() / "inkshelf-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary home");
        m_path = pattern;
        platform::Sandbox::setHome(m_path);
    }
    ~TempSandbox() {
        platform::Sandbox::setHome({});
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

private:
    std::filesystem::path m_path;
};

void BM_SaveFavourites(benchmark::State& state) {
    TempSandbox home;
    ComicBooksManager store;
    store.setComicBooksArray(makeLibrary());
    for (auto _ : state) {
        store.saveBooks();
        store.flush();
    }
    state.counters["file_bytes"] = static_cast<double>(
        platform::fileSize(platform::Sandbox::documents() / ComicBooksManager::kFileName));
    state.counters["records"] = kFavourites;
}
BENCHMARK(BM_SaveFavourites)->Unit(benchmark::kMillisecond);

void BM_LoadFavourites(benchmark::State& state) {
    TempSandbox home;
    {
        ComicBooksManager writer;
        writer.setComicBooksArray(makeLibrary());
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
    state.counters["file_bytes"] = static_cast<double>(
        platform::fileSize(platform::Sandbox::documents() / ComicBooksManager::kFileName));
    state.counters["records"] = static_cast<double>(loaded);
}
BENCHMARK(BM_LoadFavourites)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
