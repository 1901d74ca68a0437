// Full index build of one website from the loopback feed server (download, inflate, parse, insert in one
// transaction, the text index kept in step), against the floor of the same rows, already in memory,
// inserted with one prepared statement in one transaction into the table alone; the size of each file;
// and adding the text index to a file written without it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <nlohmann/json.hpp>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/IndexFeedReader.h"
#include "Classes/Model/IndexItemJson.h"
#include "Classes/Model/IndexStore.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "tools/feedserver/lib/FeedServer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSite = 0;

// One feed record held in memory, parsed once in Setup so the floor and text-index benchmarks
// insert the same rows the build downloads; rn arrives in the feed as a string and isOn as a
// boolean.
struct MemoryRow {
    std::string name, author, cover, latest, mJLink, r, genres;
    int64_t rn = 0;
    bool isOn = false;
};

// One feed server per catalogue size, its website records and shared configuration installed in a
// scratch home.
class Setup {
public:
    // Builds a feed server whose catalogue has `comics` records per website and starts it; if it
    // does not start the process aborts, since every benchmark registered for this size reads
    // through it.
    explicit Setup(int comics) {
        feedserver::FeedServerOptions options;
        options.catalogue.comicsPerWebsite = comics;
        server = std::make_unique<feedserver::FeedServer>(options);
        if (!server->start(0)) std::abort();
        site = server->catalogue().websites()[kSite].name;
        lan = server->catalogue().languages()[0].lan;

        // The server makes and compresses the feed once; the first request pays for that, not the bench.
        platform::HttpRequest warm;
        warm.url = server->catalogue().indexLink(kSite);
        // The response body is kept as feedBytes, the bytes both reading benchmarks inflate, so
        // they start from what the build downloads.
        feedBytes = platform::HttpClient::shared()->get(warm).body;

        // The rows come from the server's own uncompressed index document of the same website, so
        // rows.size() is the count the build must store; std::stoll throws if rn is not a number.
        const auto feed = nlohmann::json::parse(*server->catalogue().indexDocument(kSite));
        for (const auto& e : feed)
            rows.push_back({e["name"], e["author"], e["cover"], e["latest"], e["mJLink"], e["r"], e["genres"],
                            std::stoll(e["rn"].get<std::string>()), e["isOn"].get<bool>()});
    }

    // Makes this server the configuration's host (the sizes share one home).
    void activate() const {
        // Points every base URL at this server, then writes its configuration document,
        // gzip-compressed, over the saved entry file; only after that are the cached configuration
        // state, copied parameters and saved websites dictionary cleared, so the reload below
        // reads this server's configuration and not an earlier size's.
        platform::MirrorSettings::setAllBaseUrls(server->baseUrl());
        auto path = ComicFileManager::getjsonSavedPath(AppDelegate::entryUrl());
        platform::writeFileAtomically(*path, platform::gzipCompress(server->catalogue().configDocument()));
        AppDelegate::resetConfigurationState();
        StaticParameters::resetCopies();
        platform::Preferences::standard().removeObjectForKey(StaticParameters::kWebsitesDicKey);
        auto configuration = AppDelegate::sharedAppEntranceJson();
        // Without a configuration the build has nothing to request, so the run stops here.
        if (!configuration) std::abort();
        StaticParameters::addFavoriteTagsToWebsitesArrayAndSave(configuration->getWebsitesForFavoritTags());
    }

    // Owned here; the Setup objects live in main's vector until every benchmark has run.
    std::unique_ptr<feedserver::FeedServer> server;
    std::string site;
    std::string lan;
    std::string feedBytes;
    std::vector<MemoryRow> rows;
};

// Size in MiB, or 0.0 when the file cannot be sized; for example 3,145,728 bytes gives 3.0.
double fileMegabytes(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0.0 : static_cast<double>(size) / (1024.0 * 1024.0);
}

fs::path indexPath(const std::string& site) {
    // The optional path is dereferenced without a check.
    return *ComicFileManager::getIndexStoreSavedPath(AppDelegate::IndexStoreName(site));
}

// Waits for every task on the app's serial queue, then drains the main run loop, so the next timed
// step starts with neither holding work.
void settle() {
    AppDelegate::serialQueue()->waitAll();
    platform::RunLoop::main().drain();
}

// Times only the request and the wait for the serial queue; deleting the old store before it and
// counting its rows after it run with timing paused.
void fullBuild(benchmark::State& state, Setup& setup) {
    setup.activate();
    for (auto _ : state) {
        state.PauseTiming();
        AppDelegate::removeIndexStoreFile(setup.site);
        settle();
        state.ResumeTiming();

        AppDelegate::requestIndexsJsonByLan(setup.lan, setup.site);
        // Waiting on the queue keeps the build's queued work inside the measured time.
        AppDelegate::serialQueue()->waitAll();

        state.PauseTiming();
        // A build counts only when the stored row count equals the feed's; on a mismatch the run
        // is marked skipped and the loop stops.
        const bool complete =
            static_cast<size_t>(AppDelegate::countItemsInDB(AppDelegate::initDB(setup.site))) ==
            setup.rows.size();
        platform::RunLoop::main().drain();
        if (!complete) {
            state.SkipWithError("the build did not store every row");
            break;
        }
        state.ResumeTiming();
    }
    // An iteration-invariant rate multiplies the value by the iteration count and divides by
    // elapsed time: 10,000 rows over 5 iterations in 2 s gives 25,000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(setup.rows.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
    // The size of the file the last iteration left.
    state.counters["file_MB"] = fileMegabytes(indexPath(setup.site));
}

// The same reading, without the network and SQLite: inflate and parse as the build does, a piece at a time.
void inflateParse(benchmark::State& state, Setup& setup) {
    for (auto _ : state) {
        size_t rows = 0;
        // The callback gets the rows in runs; their sizes are summed and must reach the full count
        // with a Complete outcome.
        const auto outcome =
            IndexFeedReader::read(setup.feedBytes, platform::inflateOutputCap(),
                                  [&](std::span<const IndexFeedReader::Row> run) { rows += run.size(); });
        if (outcome != IndexFeedReader::Outcome::Complete || rows != setup.rows.size()) {
            state.SkipWithError("the reader did not give every row");
            break;
        }
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(setup.rows.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// The whole document inflated and parsed into one tree, as update feeds are read.
void inflateParseDocument(benchmark::State& state, Setup& setup) {
    for (auto _ : state) {
        // The inflated text is dereferenced unchecked and parsed whole into one tree; counting its
        // items keeps the parse from being optimised away.
        auto json = std::make_shared<IndexItemJson>(*platform::inflate(setup.feedBytes));
        benchmark::DoNotOptimize(json->countOfIndexItems());
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(setup.rows.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// The table alone (no text index), as files were written before it.
void writeTableOnly(const fs::path& path, const Setup& setup) {
    // Deleting the file and its rollback journal makes each write start from an empty database.
    fs::remove(path);
    fs::remove(path.string() + "-journal");
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                        IndexStore::kBusyTimeoutMs);
    db.exec(IndexStore::kCreateMangasTableSql);
    // All rows go in one transaction, committed once at the end; if an exception leaves before the
    // commit, the transaction rolls back when destroyed.
    SQLite::Transaction transaction(db);
    SQLite::Statement insert(db, IndexStore::kInsertMangaSql);
    for (const auto& row : setup.rows) {
        // bindNoCopy lets SQLite use the string's memory directly, which holds because the rows
        // outlive every exec.
        insert.bindNoCopy(1, row.name);
        insert.bindNoCopy(2, row.author);
        insert.bindNoCopy(3, row.cover);
        insert.bindNoCopy(4, row.latest);
        insert.bindNoCopy(5, row.mJLink);
        insert.bindNoCopy(6, row.r);
        insert.bind(7, row.rn);
        // The flag is stored as the integer 1 or 0.
        insert.bind(8, row.isOn ? 1 : 0);
        insert.bindNoCopy(9, row.genres);
        insert.exec();
        // Reset lets the one prepared statement run again; each bound position is overwritten for
        // the next row.
        insert.reset();
    }
    transaction.commit();
}

void insertFloor(benchmark::State& state, Setup& setup) {
    // A scratch file apart from the site's index path, so the floor leaves the app's store alone.
    const fs::path path = platform::Sandbox::tmp() / "floor.db";
    for (auto _ : state)
        writeTableOnly(path, setup);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(setup.rows.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = fileMegabytes(path);
}

// A file written without the text index gets it: what the first search after an upgrade sets going on
// the index queue.
void addTextIndex(benchmark::State& state, Setup& setup) {
    // Each iteration deletes the store and writes a table-only file at the site's index path with
    // timing paused, so only addTextIndex is timed.
    setup.activate();
    const fs::path path = indexPath(setup.site);
    for (auto _ : state) {
        state.PauseTiming();
        AppDelegate::removeIndexStoreFile(setup.site);
        settle();
        writeTableOnly(path, setup);
        state.ResumeTiming();
        if (!IndexStore::addTextIndex(setup.site)) {
            state.SkipWithError("the text index was not made");
            break;
        }
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(setup.rows.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_MB"] = fileMegabytes(path);
}

} // namespace

int main(int argc, char** argv) {
    platform::RunLoop::registerMainThread();
    // Log echo to stderr is on only when the environment variable is set.
    platform::Log::setEchoToStderr(std::getenv("INKSHELF_BENCH_LOG") != nullptr);
    std::string home = (fs::temp_directory_path() / "inkshelf-bench-index-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, through the string's writable buffer; if it
    // fails the program exits with 1.
    if (!::mkdtemp(home.data())) return 1;
    platform::Sandbox::setHome(home);
    // Preferences are reset after the home is set.
    platform::Preferences::resetStandard();

    std::vector<std::unique_ptr<Setup>> setups;
    // All servers start before any benchmark runs; the raw pointer captured by each lambda stays
    // valid because the Setup lives in its own heap allocation while the vector grows.
    for (int comics : {10000, 50000, 200000}) {
        setups.push_back(std::make_unique<Setup>(comics));
        Setup* setup = setups.back().get();
        // Fewer fixed iterations for larger catalogues: 10 for 10,000 comics, 5 for 50,000, 3 for
        // 200,000.
        const int iterations = comics >= 200000 ? 3 : comics >= 50000 ? 5 : 10;
        // Appended: GCC 12 at -O3 takes "/" + text for an overlapping copy (-Wrestrict).
        const std::string suffix = std::string("/").append(std::to_string(comics));
        // Names take the form IndexFullBuild/10000.
        benchmark::RegisterBenchmark(("IndexFullBuild" + suffix).c_str(),
                                     [setup](benchmark::State& s) { fullBuild(s, *setup); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(iterations);
        benchmark::RegisterBenchmark(("IndexInsertFloor" + suffix).c_str(),
                                     [setup](benchmark::State& s) { insertFloor(s, *setup); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(iterations);
        benchmark::RegisterBenchmark(("IndexAddTextIndex" + suffix).c_str(),
                                     [setup](benchmark::State& s) { addTextIndex(s, *setup); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(iterations);
        benchmark::RegisterBenchmark(("IndexInflateParse" + suffix).c_str(),
                                     [setup](benchmark::State& s) { inflateParse(s, *setup); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(iterations);
        benchmark::RegisterBenchmark(("IndexInflateParseDocument" + suffix).c_str(),
                                     [setup](benchmark::State& s) { inflateParseDocument(s, *setup); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(iterations);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Destroying each Setup stops its server before the scratch home is removed; the error_code
    // overload keeps a failed removal from throwing.
    setups.clear();
    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
