// Search over the index databases of three English websites of 50,000 comics each, built by the index
// code from the loopback feed server: the whole text search (open, query, rows, ranking) over a fixed
// mix of catalogue texts, beside the same search scanning each table in turn as it did before the text
// index, and beside its floor (the same bound LIKE statement on the same databases, stepped
// to the end without reading a column); two very common texts beside their floor; and the ranking alone.
// The whole mix and the two common texts time their floor in the same run, in turns with themselves, and
// report it (floor_ms, floor_p50_ms) and the ratio to it (ratio); goal for the common texts: ratio <= 1.5.
// Goal for the mix: p50 < 20 ms, p99 < 50 ms. Beside the wall-clock percentiles, the process's CPU time
// per search (every thread's) at the same percentiles: on a machine other work keeps busy the wall clock
// mostly measures the wait for a core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Catalogue/SearchQueries.h"
#include "Classes/Catalogue/SearchRanking.h"
#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "tools/feedserver/lib/FeedServer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kComics = 50000;
constexpr uint32_t kSeed = 20240611;

struct Setup {
    std::unique_ptr<feedserver::FeedServer> server;
    std::vector<std::string> sites;
    std::vector<std::string> texts;
};

Setup& setup() {
    static Setup s = [] {
        Setup made;
        feedserver::FeedServerOptions options;
        options.catalogue.comicsPerWebsite = kComics;
        made.server = std::make_unique<feedserver::FeedServer>(options);
        if (!made.server->start(0)) std::abort();
        platform::MirrorSettings::setAllBaseUrls(made.server->baseUrl());
        auto path = ComicFileManager::getjsonSavedPath(AppDelegate::entryUrl());
        platform::writeFileAtomically(*path,
                                      platform::gzipCompress(made.server->catalogue().configDocument()));
        AppDelegate::resetConfigurationState();
        auto configuration = AppDelegate::sharedAppEntranceJson();
        if (!configuration) std::abort();
        StaticParameters::addFavoriteTagsToWebsitesArrayAndSave(configuration->getWebsitesForFavoritTags());
        made.sites = *configuration->websiteNamesByLan("English");
        for (const auto& record : configuration->getWebsitesForFavoritTags())
            if (record.stringOr("name") == made.sites[0])
                StaticParameters::setWebsiteInUseDic(*record.asDictionary());
        for (const auto& site : made.sites)
            AppDelegate::requestIndexsJsonByLan(std::string("English"), site);
        AppDelegate::serialQueue()->waitAll();
        platform::RunLoop::main().drain();

        // The mix: whole names, words of three letters or more, authors and their family names, an
        // apostrophe text and texts no row holds, drawn with a fixed seed.
        std::mt19937 random(kSeed);
        const auto& catalogue = made.server->catalogue();
        auto site = [&] { return static_cast<int>(random() % made.sites.size()); };
        auto comic = [&](int s) {
            return catalogue.comic(*catalogue.websiteNamed(made.sites[s]),
                                   static_cast<int>(random() % kComics));
        };
        for (int i = 0; i < 40; ++i) {
            const auto c = comic(site());
            switch (i % 5) {
            case 0:
                made.texts.push_back(c.name);
                break;
            case 1: {
                std::istringstream words(c.name);
                std::string word, chosen = c.name;
                while (words >> word)
                    if (word.size() >= 3) chosen = word;
                made.texts.push_back(chosen);
                break;
            }
            case 2:
                made.texts.push_back(c.author);
                break;
            case 3:
                made.texts.push_back(c.author.substr(c.author.rfind(' ') + 1));
                break;
            default:
                made.texts.push_back(i % 10 == 4 ? "Dragon's" : "zqxv" + std::to_string(i));
                break;
            }
        }
        return made;
    }();
    return s;
}

size_t wholeSearch(const std::string& text) {
    auto configuration = AppDelegate::sharedAppEntranceJson();
    return SearchQueries::rankedTextSearch(
               SearchQueries::searchWebsites(configuration.get(), StaticParameters::mangaLanguase()), text)
        .size();
}

// The whole search without the text index and one website after the other: each table scanned, its rows
// read into items, then ranked. What the mix cost before the index, measured in the same run.
size_t scanningSearch(const std::string& text) {
    std::vector<SearchItem> rows;
    static constexpr SearchItem::Field kFields[] = {SearchItem::Name, SearchItem::Author, SearchItem::Cover,
                                                    SearchItem::Latest, SearchItem::MJLink};
    for (const auto& site : setup().sites) {
        auto db = SearchQueries::openIndexReadOnly(site);
        SQLite::Statement query(*db, "SELECT name, author, cover, latest, mJLink, isOn FROM mangas "
                                     "WHERE name LIKE ?1 OR author LIKE ?1");
        query.bind(1, "%" + text + "%");
        while (query.executeStep()) {
            // Each row its own block of texts.
            std::string texts = site;
            SearchItem::Spans spans{};
            spans[SearchItem::Site] = {0, static_cast<uint32_t>(site.size()), true};
            for (int i = 0; i < 5; ++i) {
                const auto column = query.getColumn(i);
                if (column.isNull()) continue;
                spans[kFields[i]] = {texts.size(), static_cast<uint32_t>(column.getBytes()), true};
                texts.append(column.getText(), static_cast<size_t>(column.getBytes()));
            }
            SearchItem item(std::make_shared<const std::string>(std::move(texts)), spans);
            if (!query.getColumn(5).isNull()) item.setIsOn(query.getColumn(5).getInt64() != 0);
            rows.push_back(std::move(item));
        }
    }
    SearchRanking::rank(rows, text);
    return rows.size();
}

size_t floorSearch(const std::string& text) {
    size_t rows = 0;
    for (const auto& site : setup().sites) {
        auto db = SearchQueries::openIndexReadOnly(site);
        SQLite::Statement query(*db, "SELECT name, author, cover, latest, mJLink, isOn FROM mangas "
                                     "WHERE name LIKE ?1 OR author LIKE ?1");
        query.bind(1, "%" + text + "%");
        while (query.executeStep())
            ++rows;
    }
    return rows;
}

double millisecondsOf(const std::function<size_t()>& work) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(work());
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void percentiles(benchmark::State& state, std::vector<double>& ms, std::vector<double>& cpu, size_t rows,
                 size_t queries) {
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    if (ms.empty()) return;
    auto at = [](const std::vector<double>& v, size_t percent) {
        return v[std::min(v.size() - 1, v.size() * percent / 100)];
    };
    state.counters["p50_ms"] = at(ms, 50);
    state.counters["p99_ms"] = at(ms, 99);
    state.counters["cpu_p50_ms"] = at(cpu, 50);
    state.counters["cpu_p99_ms"] = at(cpu, 99);
    state.counters["rows/query"] =
        static_cast<double>(rows) / static_cast<double>(std::max<size_t>(1, queries));
}

template <class Run> void mix(benchmark::State& state, Run run) {
    const auto& texts = setup().texts;
    std::vector<double> ms, cpu;
    size_t rows = 0, i = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double startCpu = processCpuMs();
        rows += run(texts[i++ % texts.size()]);
        cpu.push_back(processCpuMs() - startCpu);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    percentiles(state, ms, cpu, rows, i);
}

void wholeMix(benchmark::State& state) {
    mix(state, wholeSearch);
    // The floor of the same texts in this run: ratio of the medians.
    std::vector<double> searchMs, floorMs;
    for (const auto& text : setup().texts) {
        searchMs.push_back(millisecondsOf([&] { return wholeSearch(text); }));
        floorMs.push_back(millisecondsOf([&] { return floorSearch(text); }));
    }
    std::sort(searchMs.begin(), searchMs.end());
    std::sort(floorMs.begin(), floorMs.end());
    state.counters["floor_p50_ms"] = floorMs[floorMs.size() / 2];
    state.counters["ratio"] = searchMs[searchMs.size() / 2] / floorMs[floorMs.size() / 2];
}
void scanningMix(benchmark::State& state) {
    mix(state, scanningSearch);
}
void floorMix(benchmark::State& state) {
    mix(state, floorSearch);
}

template <class Run> void one(benchmark::State& state, const std::string& text, Run run) {
    setup();
    size_t rows = 0;
    for (auto _ : state)
        rows = run(text);
    state.counters["rows"] = static_cast<double>(rows);
    // The search and its floor timed in turns in this run, so both see the same machine.
    constexpr int kRounds = 7;
    std::vector<double> searchMs, floorMs;
    for (int round = 0; round < kRounds; ++round) {
        searchMs.push_back(millisecondsOf([&] { return run(text); }));
        floorMs.push_back(millisecondsOf([&] { return floorSearch(text); }));
    }
    std::sort(searchMs.begin(), searchMs.end());
    std::sort(floorMs.begin(), floorMs.end());
    state.counters["search_ms"] = searchMs[kRounds / 2];
    state.counters["floor_ms"] = floorMs[kRounds / 2];
    state.counters["ratio"] = searchMs[kRounds / 2] / floorMs[kRounds / 2];
}

std::vector<SearchItem> rankingRows(size_t count, bool cjk) {
    std::mt19937 random(kSeed);
    const std::vector<std::string> words =
        cjk ? std::vector<std::string>{"龍", "の", "王", "花", "月", "剣", "海"}
            : std::vector<std::string>{"Dragon", "the", "Blade", "Moon", "Sea", "King"};
    std::vector<SearchItem> rows(count);
    for (auto& row : rows) {
        std::string name;
        for (int w = 0; w < 3; ++w)
            name += words[random() % words.size()] + (cjk ? "" : " ");
        row.setName(name);
        row.setAuthor(words[random() % words.size()]);
    }
    return rows;
}

void ranking(benchmark::State& state, bool cjk) {
    const auto rows = rankingRows(static_cast<size_t>(state.range(0)), cjk);
    const std::string text = cjk ? "王" : "the";
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = rows;
        state.ResumeTiming();
        SearchRanking::rank(copy, text);
        benchmark::DoNotOptimize(copy.data());
    }
}

} // namespace

int main(int argc, char** argv) {
    platform::RunLoop::registerMainThread();
    platform::Log::setEchoToStderr(std::getenv("INKSHELF_BENCH_LOG") != nullptr);
    std::string home = (fs::temp_directory_path() / "inkshelf-bench-search-XXXXXX").string();
    if (!::mkdtemp(home.data())) return 1;
    platform::Sandbox::setHome(home);
    platform::Preferences::resetStandard();
    setup();

    benchmark::RegisterBenchmark("SearchWholeMix", wholeMix)->Unit(benchmark::kMillisecond)->Iterations(400);
    benchmark::RegisterBenchmark("SearchScanningMix", scanningMix)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(400);
    benchmark::RegisterBenchmark("SearchFloorMix", floorMix)->Unit(benchmark::kMillisecond)->Iterations(400);
    for (const char* text : {"a", "the"}) {
        const std::string t = text;
        benchmark::RegisterBenchmark(("SearchWhole/" + t).c_str(), [t](benchmark::State& s) {
            one(s, t, wholeSearch);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("SearchFloor/" + t).c_str(), [t](benchmark::State& s) {
            one(s, t, floorSearch);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("RankingAscii", [](benchmark::State& s) { ranking(s, false); })
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RankingCjk", [](benchmark::State& s) { ranking(s, true); })
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
