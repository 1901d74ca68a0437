// Crafted inputs that once froze the application or took gigabytes, made here from their recipes:
//
//   - a 131-byte library archive of 22 arrays, each holding the next one twice (2^23 - 1 values once
//     every shared reference is copied), read as the launch reads "comicBooks.dat" and as a cloud
//     restore decodes a backup;
//   - a 32 MiB archive (the cloud-document cap) whose offset table names one integer over and over;
//   - a display command nested 100,000 brackets deep, as posted to the input route;
//   - web pages at the size cap (2 MiB) made of one tag-opening run ("<a <a <a ...>"), of links that never
//     close, and a title of "&lt;" entities, read for the web page screen's title and links;
//   - a cloud document that is a link to /proc/self/pagemap (which claims a size of 0 and reads on for
//     gigabytes), retrieved as the first launch's restore does;
//   - a chapter whose page list is as long as a page list may be (ChapterJson::kMaxPages), opened in the
//     reader with its page answers held by the server, so the pages wait their turn in the reader's batch;
//   - an index update feed of 1,000,000 rows (the row bound, kept: streamed into the index a run at a time)
//     and one of 1,000,001 rows (refused with a log line), against an index that holds rows; beside them
//     the floor: the same million rows inserted by one prepared statement into a bare table, in one
//     transaction ("resident_after_MB" is the heap still held once the update has returned);
//   - a 1 MB gzip stream of 1 GiB of blanks, inflated as every feed body is (refused at the 256 MiB cap), and
//     beside it a stream of exactly the cap's size, which is kept ("peak_heap_MB" against the cap);
//   - a fresh home's full index build from a feed of 1,000,000 rows that begins with a byte-order mark,
//     through the application as it fetches, reads and stores it;
//   - 150 clients holding connections to the display (more than its workers), each sending a request line
//     without the token and a header line every 100 ms, and connecting again whenever they are dropped.
//
// The goal: each is refused (or, for the web pages, read) in under 100 ms and under 64 MB, refusals
// with a log line, the store keeping its records. Times are Google Benchmark's; "peak_heap_MB" is the most
// memory held at once above what was held before the call (every allocation of the process, C libraries
// included, counted by the malloc wrappers below); "refused" and "logged" are 1 when the input was refused
// and a line logged. A run whose store changed stops with an error. For the long chapter, "main_stall_ms" is
// the longest the main thread went without reaching its queue from the push of the reader until its
// batch has started and the thumbnail strip is drawn ("main_stall_cpu_ms": the main thread's own CPU time
// in that gap, which a loaded machine does not stretch). For the display's trickling clients, the time is
// that of one snapshot request of the page on a new connection while they trickle (goal: under 100 ms),
// and "dropped_after_ms" the mean time from a trickling client's connect until the display drops it.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/TagedOperationQueue.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/IndexStore.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "bench/TempSandbox.h"
#include "platform/display/DisplayInput.h"
#include "platform/display/DisplayServer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/CloudDocumentStore.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "tests/support/GzipBomb.h"
#include "tools/feedserver/lib/FeedServer.h"

// ---- Counting every allocation ----------------------------------------------------------------------
// glibc's own entry points behind thin wrappers that add up the usable size of each block. Sanitizer
// builds keep their own allocator, so there the memory counter reads 0.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define INKSHELF_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define INKSHELF_COUNT_MALLOC 0
#endif
#endif
#ifndef INKSHELF_COUNT_MALLOC
#define INKSHELF_COUNT_MALLOC 1
#endif

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

// Runs fn and gives the most bytes held at once above what was held when it started.
template <typename Fn> int64_t peakAbove(Fn&& fn) {
    const int64_t before = g_live.load();
    g_peak.store(before);
    fn();
    return g_peak.load() - before;
}

} // namespace

#if INKSHELF_COUNT_MALLOC
namespace {

void counted(void* p) {
    if (!p) return;
    const auto bytes = static_cast<int64_t>(malloc_usable_size(p));
    const int64_t now = g_live.fetch_add(bytes) + bytes;
    int64_t peak = g_peak.load(std::memory_order_relaxed);
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void uncounted(void* p) {
    if (p) g_live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
}

} // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    counted(p);
    return p;
}
void* calloc(size_t count, size_t n) {
    void* p = __libc_calloc(count, n);
    counted(p);
    return p;
}
void* realloc(void* old, size_t n) {
    uncounted(old);
    void* p = __libc_realloc(old, n);
    // A failed realloc leaves the old block in place.
    counted(p ? p : (n ? old : nullptr));
    return p;
}
void free(void* p) {
    uncounted(p);
    __libc_free(p);
}
void* memalign(size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    counted(p);
    return p;
}
void* aligned_alloc(size_t alignment, size_t n) {
    return memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t n) {
    return memalign(4096, n);
}
void* pvalloc(size_t n) {
    return memalign(4096, (n + 4095) & ~size_t{4095});
}
}
#endif

namespace {

// ---- The recipes ------------------------------------------------------------------------------------

// A binary property list with 1-byte offsets and references; `offsets` replaces the real table.
std::string narrowBplist(const std::vector<std::string>& objects, uint8_t top,
                         const std::string* offsets = nullptr) {
    std::string out = "bplist00", table;
    for (const auto& o : objects) {
        table += static_cast<char>(out.size());
        out += o;
    }
    const uint64_t tableOffset = out.size();
    const std::string& written = offsets ? *offsets : table;
    out += written;
    out += std::string(6, '\0');
    out += '\x01'; // offset width
    out += '\x01'; // reference width
    for (uint64_t v : {uint64_t{written.size()}, uint64_t{top}, tableOffset})
        for (int i = 7; i >= 0; --i)
            out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
}

std::string doublingArrays() {
    std::vector<std::string> objects{"\x10\x07"};
    for (int i = 1; i <= 22; ++i)
        objects.push_back(std::string{'\xA2', static_cast<char>(i - 1), static_cast<char>(i - 1)});
    std::string bytes = narrowBplist(objects, 22);
    if (bytes.size() != 131) throw std::logic_error("the doubling recipe is 131 bytes");
    return bytes;
}

std::string sameOffsetEverywhere() {
    const size_t cloudCap = size_t{32} << 20;
    const std::string offsets(cloudCap - 42, '\x08'); // every entry names the integer at offset 8
    std::string bytes = narrowBplist({"\x10\x07"}, 0, &offsets);
    if (bytes.size() != cloudCap) throw std::logic_error("the offset recipe is 32 MiB");
    return bytes;
}

std::string deeplyNestedCommand() {
    return R"({"type":"tap","x":10,"y":10,"extra":)" + std::string(100000, '[') + std::string(100000, ']') +
           "}";
}

// Web pages at the size the view reads at most.
std::string repeatedToCap(const std::string& unit, const std::string& head = {},
                          const std::string& tail = {}) {
    std::string page = head;
    const size_t cap = platform::ui::WebView::kMaxPageBytes;
    while (page.size() + unit.size() + tail.size() <= cap)
        page += unit;
    return page + tail;
}

std::string openTagRun() {
    return repeatedToCap("<a ", {}, ">");
}

std::string linksNeverClosed() {
    return repeatedToCap("<a href=#>x", {}, "</a>");
}

std::string entityTitle() {
    return repeatedToCap("&lt;", "<title>", "</title>");
}

// ---- Fixtures ----------------------------------------------------------------------------------------

ComicBooksManager::Items threeFavourites() {
    ComicBooksManager::Items items;
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_shared<ComicBookItem>();
        item->setComicUrl("http://127.0.0.1/detail/" + std::to_string(i));
        item->setComicName("Comic " + std::to_string(i));
        item->setWebsite("site");
        items.push_back(item);
    }
    return items;
}

struct Outcome {
    bool refused = true;
    bool logged = true;
    int64_t peak = 0;
};

enum class LogChecked { Yes, No };

void report(benchmark::State& state, const Outcome& o, size_t inputBytes,
            LogChecked logChecked = LogChecked::Yes) {
    state.counters["peak_heap_MB"] = static_cast<double>(o.peak) / (1 << 20);
    state.counters["refused"] = o.refused ? 1 : 0;
    if (logChecked == LogChecked::Yes) state.counters["logged"] = o.logged ? 1 : 0;
    state.counters["input_bytes"] = static_cast<double>(inputBytes);
    if (!o.refused || !o.logged) state.SkipWithError("the input was not refused with a log line");
}

// ---- Benchmarks ----------------------------------------------------------------------------------

// The bytes a cloud restore (or any reader of a library archive) decodes, against a store with records.
void decodeArchive(benchmark::State& state, const std::string& bytes) {
    TempSandbox home;
    ComicBooksManager store;
    store.setComicBooksArray(threeFavourites());
    const auto before = store.comicBooksArray();
    Outcome o;
    for (auto _ : state) {
        platform::Log::Capture log;
        std::optional<ComicBooksManager::Items> decoded;
        o.peak = std::max(o.peak, peakAbove([&] { decoded = store.loadBooksArrayFromData(bytes); }));
        o.refused = o.refused && !decoded;
        o.logged = o.logged && log.contains("property list refused");
        benchmark::DoNotOptimize(decoded);
    }
    if (store.comicBooksArray() != before) state.SkipWithError("the store changed");
    report(state, o, bytes.size());
}

void BM_RefuseDoublingArraysBackup(benchmark::State& state) {
    decodeArchive(state, doublingArrays());
}
BENCHMARK(BM_RefuseDoublingArraysBackup)->Unit(benchmark::kMillisecond);

void BM_RefuseSameOffsetBackup(benchmark::State& state) {
    decodeArchive(state, sameOffsetEverywhere());
}
BENCHMARK(BM_RefuseSameOffsetBackup)->Unit(benchmark::kMillisecond);

// The launch's load of a crafted "comicBooks.dat": the store starts empty and the file is kept aside.
void BM_RefuseDoublingArraysLibraryFile(benchmark::State& state) {
    TempSandbox home;
    const std::string bytes = doublingArrays();
    const auto file = platform::Sandbox::documents() / ComicBooksManager::kFileName;
    Outcome o;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        std::filesystem::remove(file.string() + ComicBooksManager::kDamagedSuffix, ec);
        if (!platform::writeFileAtomically(file, bytes)) state.SkipWithError("cannot write the library file");
        platform::Log::Capture log;
        state.ResumeTiming();
        size_t count = 0;
        o.peak = std::max(o.peak, peakAbove([&] {
                              ComicBooksManager store;
                              count = store.comicBooksArray().size();
                          }));
        state.PauseTiming();
        o.refused = o.refused && count == 0;
        o.logged = o.logged && log.contains("property list refused");
        if (platform::readFile(file.string() + ComicBooksManager::kDamagedSuffix) != bytes)
            state.SkipWithError("the crafted file was not kept aside");
        state.ResumeTiming();
    }
    report(state, o, bytes.size());
}
BENCHMARK(BM_RefuseDoublingArraysLibraryFile)->Unit(benchmark::kMillisecond);

// What the display's input route does with a body before a command reaches the main thread.
void BM_RefuseDeeplyNestedDisplayInput(benchmark::State& state) {
    const std::string body = deeplyNestedCommand();
    Outcome o;
    for (auto _ : state) {
        std::optional<nlohmann::json> command;
        o.peak = std::max(o.peak, peakAbove([&] { command = platform::display::DisplayInput::parse(body); }));
        o.refused = o.refused && !command;
        benchmark::DoNotOptimize(command);
    }
    // The route logs the refusal (its tests check the line); parse itself only answers.
    report(state, o, body.size(), LogChecked::No);
}
BENCHMARK(BM_RefuseDeeplyNestedDisplayInput)->Unit(benchmark::kMillisecond);

// An index feed of `rows` comic rows, gzip bytes as served, after `head` (a byte-order mark, say).
std::string updateFeedOf(int64_t rows, const std::string& head = {}) {
    std::string text = head + "[";
    text.reserve(static_cast<size_t>(rows) * 180);
    for (int64_t i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        if (i > 0) text += ',';
        text += R"({"name":"Comic )" + n + R"(","author":"Author )" + n +
                R"(","cover":"http://127.0.0.1/cover/)" + n +
                R"(.jpg","latest":"Ch.12","mJLink":"http://127.0.0.1/detail/)" + n +
                R"(","r":"4.5","rn":"120","isOn":true,"genres":"action,drama"})";
    }
    text += "]";
    return platform::gzipCompress(text);
}

// An index with a few hundred rows, the state an update meets.
IndexStore::Database indexWithRows() {
    auto db = IndexStore::open(std::string("site"));
    if (!db) throw std::runtime_error("cannot open the index");
    IndexStore::createTable(*db);
    SQLite::Transaction transaction(*db);
    SQLite::Statement insert(*db, "insert into mangas (name, mJLink) values (?, ?)");
    for (int i = 0; i < 500; ++i) {
        insert.bind(1, "Comic " + std::to_string(i * 3));
        insert.bind(2, "http://127.0.0.1/detail/" + std::to_string(i * 3));
        insert.exec();
        insert.reset();
    }
    IndexStore::addTextIndex(*db);
    transaction.commit();
    return db;
}

void applyUpdateFeed(benchmark::State& state, int64_t rows, bool refused) {
    const std::string feed = updateFeedOf(rows);
    Outcome o;
    int64_t residentAfter = 0;
    TempSandbox home;
    for (auto _ : state) {
        state.PauseTiming();
        IndexStore::remove("site");
        auto db = indexWithRows();
        const int64_t baseline = g_live.load();
        state.ResumeTiming();
        platform::Log::Capture log;
        IndexStore::UpdateOutcome outcome{};
        o.peak = std::max(o.peak, peakAbove([&] { outcome = IndexStore::updateFromFeed(db, feed, {}); }));
        state.PauseTiming();
        residentAfter = std::max(residentAfter, g_live.load() - baseline);
        const bool wasRefused = outcome == IndexStore::UpdateOutcome::TooManyRows;
        if (wasRefused != refused || (!refused && outcome != IndexStore::UpdateOutcome::Updated))
            state.SkipWithError("the feed was not handled as expected");
        o.logged = o.logged && (!refused || log.contains("index feed refused"));
        db.reset();
        state.ResumeTiming();
    }
    state.counters["resident_after_MB"] = static_cast<double>(residentAfter) / (1 << 20);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_heap_MB"] = static_cast<double>(o.peak) / (1 << 20);
    state.counters["refused"] = refused ? 1 : 0;
    state.counters["input_bytes"] = static_cast<double>(feed.size());
    if (!o.logged) state.SkipWithError("the refusal was not logged");
}

void BM_MillionRowUpdateFeed(benchmark::State& state) {
    applyUpdateFeed(state, static_cast<int64_t>(IndexStore::kMaxFeedRows), false);
}
BENCHMARK(BM_MillionRowUpdateFeed)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RefuseUpdateFeedPastTheRowBound(benchmark::State& state) {
    applyUpdateFeed(state, static_cast<int64_t>(IndexStore::kMaxFeedRows) + 1, true);
}
BENCHMARK(BM_RefuseUpdateFeedPastTheRowBound)->Unit(benchmark::kMillisecond)->Iterations(2);

// A fresh home's full index build, through the application, from a feed of 1,000,000 rows (the row bound)
// that begins with a byte-order mark: once that mark sent the feed past the streamed reader to the whole
// document (inflated whole, parsed into one tree, no bound on rows). "rows" is what the index holds after.
void BM_MillionRowFeedWithByteOrderMark(benchmark::State& state) {
    TempSandbox home;
    const auto root = platform::Sandbox::home() / "served";
    feedserver::FeedServer server(feedserver::FeedServerOptions{.root = root});
    if (!server.start()) return state.SkipWithError("the feed server did not start");
    platform::MirrorSettings::setAllBaseUrls(server.baseUrl());
    const auto& catalogue = server.catalogue();
    auto config = ComicFileManager::getjsonSavedPath(AppDelegate::entryUrl());
    if (!config ||
        !platform::writeFileAtomically(*config, platform::gzipCompress(catalogue.configDocument())))
        return state.SkipWithError("the configuration was not written");
    AppDelegate::resetConfigurationState();
    const std::string site = catalogue.websites()[0].name;
    const std::string lan = catalogue.languages()[static_cast<size_t>(catalogue.websites()[0].language)].lan;
    const std::string link = catalogue.indexLink(0);
    const auto feedFile = root / link.substr(server.baseUrl().size() + 1);
    const std::string feed = updateFeedOf(static_cast<int64_t>(IndexStore::kMaxFeedRows), "\xEF\xBB\xBF");
    if (!platform::createDirectories(feedFile.parent_path()) ||
        !platform::writeFileAtomically(feedFile, feed))
        return state.SkipWithError("the feed was not written");
    int64_t peak = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AppDelegate::removeIndexStoreFile(site);
        state.ResumeTiming();
        peak = std::max(peak, peakAbove([&] {
                            AppDelegate::requestIndexsJsonByLan(lan, site);
                            AppDelegate::serialQueue()->waitAll();
                        }));
        state.PauseTiming();
        platform::RunLoop::main().drainFor(0.1);
        rows = AppDelegate::countItemsInDB(AppDelegate::initDB(site));
        state.ResumeTiming();
    }
    AppDelegate::removeIndexStoreFile(site);
    server.stop();
    platform::MirrorSettings::setAllBaseUrls(std::nullopt);
    AppDelegate::resetConfigurationState();
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["rows"] = rows;
    state.counters["input_bytes"] = static_cast<double>(feed.size());
}
BENCHMARK(BM_MillionRowFeedWithByteOrderMark)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor for the million-row update: the same rows bound and inserted by one prepared statement into
// a bare table (no text index, nothing deleted), in one transaction.
void BM_SqliteInsertFloorMillionRows(benchmark::State& state) {
    TempSandbox home;
    for (auto _ : state) {
        state.PauseTiming();
        IndexStore::remove("site");
        auto db = IndexStore::open(std::string("site"));
        IndexStore::createTable(*db);
        state.ResumeTiming();
        SQLite::Transaction transaction(*db);
        SQLite::Statement insert(*db, IndexStore::kInsertMangaSql);
        for (int64_t i = 0; i < static_cast<int64_t>(IndexStore::kMaxFeedRows); ++i) {
            const std::string n = std::to_string(i);
            insert.bind(1, "Comic " + n);
            insert.bind(2, "Author " + n);
            insert.bind(3, "http://127.0.0.1/cover/" + n + ".jpg");
            insert.bind(4, "Ch.12");
            insert.bind(5, "http://127.0.0.1/detail/" + n);
            insert.bind(6, "4.5");
            insert.bind(7, int64_t{120});
            insert.bind(8, 1);
            insert.bind(9, "action,drama");
            insert.exec();
            insert.reset();
        }
        transaction.commit();
    }
}
BENCHMARK(BM_SqliteInsertFloorMillionRows)->Unit(benchmark::kMillisecond)->Iterations(2);

// The web page screen reads the title and the links of whatever page the launch ad's link names.
void readWebPage(benchmark::State& state, const std::string& html) {
    Outcome o;
    size_t found = 0;
    for (auto _ : state) {
        o.peak = std::max(o.peak, peakAbove([&] {
                              auto title = platform::ui::WebView::pageTitle(html);
                              auto links = platform::ui::WebView::pageLinks(html, "http://127.0.0.1/ad");
                              found = title.size() + links.size();
                              benchmark::DoNotOptimize(links);
                          }));
    }
    state.counters["shown"] = static_cast<double>(found);
    report(state, o, html.size(), LogChecked::No);
}

void BM_WebPageOpenTagRun(benchmark::State& state) {
    readWebPage(state, openTagRun());
}
BENCHMARK(BM_WebPageOpenTagRun)->Unit(benchmark::kMillisecond);

void BM_WebPageLinksNeverClosed(benchmark::State& state) {
    readWebPage(state, linksNeverClosed());
}
BENCHMARK(BM_WebPageLinksNeverClosed)->Unit(benchmark::kMillisecond);

void BM_WebPageEntityTitle(benchmark::State& state) {
    readWebPage(state, entityTitle());
}
BENCHMARK(BM_WebPageEntityTitle)->Unit(benchmark::kMillisecond);

// A restore's retrieve of a cloud document that is a link to /proc/self/pagemap.
void BM_RefuseCloudDocumentLinkedToPageMap(benchmark::State& state) {
    TempSandbox home;
    auto& cloud = platform::CloudDocumentStore::shared();
    const auto root = platform::Sandbox::home() / "cloud";
    std::filesystem::create_directories(root / platform::CloudDocumentStore::kDocumentsFolder);
    cloud.setRootForTesting(root);
    std::filesystem::create_symlink("/proc/self/pagemap",
                                    root / platform::CloudDocumentStore::kDocumentsFolder / "comicBooks.dat");
    Outcome o;
    for (auto _ : state) {
        platform::Log::Capture log;
        std::optional<std::string> bytes;
        o.peak = std::max(o.peak, peakAbove([&] {
                              cloud.retrieve("comicBooks.dat",
                                             [&bytes](const auto& got, const auto&) { bytes = got; });
                              platform::RunLoop::main().drain();
                          }));
        o.refused = o.refused && !bytes;
        o.logged = o.logged && log.contains("refused");
    }
    cloud.resetForTesting();
    report(state, o, 0);
}
BENCHMARK(BM_RefuseCloudDocumentLinkedToPageMap)->Unit(benchmark::kMillisecond);

// A feed body of 1 GiB of blanks in 1 MB of gzip, inflated under the usual cap.
void BM_RefuseInflateBomb(benchmark::State& state) {
    const std::string bomb = testsupport::gzipOfBlanks(size_t{1} << 30);
    Outcome o;
    for (auto _ : state) {
        std::optional<std::string> inflated;
        o.peak = std::max(o.peak, peakAbove([&] { inflated = platform::inflate(bomb); }));
        o.refused = o.refused && !inflated;
    }
    report(state, o, bomb.size(), LogChecked::No);
}
BENCHMARK(BM_RefuseInflateBomb)->Unit(benchmark::kMillisecond)->Iterations(2);

// A stream whose output is exactly the cap: kept, and held once.
void BM_InflateExactlyTheCap(benchmark::State& state) {
    const std::string bytes = testsupport::gzipOfBlanks(platform::inflateOutputCap());
    int64_t peak = 0;
    bool kept = true;
    for (auto _ : state) {
        std::optional<std::string> inflated;
        peak = std::max(peak, peakAbove([&] { inflated = platform::inflate(bytes); }));
        kept = kept && inflated && inflated->size() == platform::inflateOutputCap();
    }
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["cap_MB"] = static_cast<double>(platform::inflateOutputCap()) / (1 << 20);
    if (!kept) state.SkipWithError("the stream at the cap was not kept");
}
BENCHMARK(BM_InflateExactlyTheCap)->Unit(benchmark::kMillisecond)->Iterations(2);

// The calling thread's CPU time so far.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A chapter of ChapterJson::kMaxPages pages opened in the reader as the detail screen opens one. Every page
// answer is held by the server, so the batch's first requests wait and the rest wait their turn.
void BM_PageListAtTheCap(benchmark::State& state) {
    TempSandbox home;
    const auto root = platform::Sandbox::home() / "served";
    feedserver::FeedServer server(feedserver::FeedServerOptions{.root = root});
    if (!server.start()) return state.SkipWithError("the feed server did not start");
    platform::MirrorSettings::setAllBaseUrls(server.baseUrl());
    platform::Reachability::shared().setOverride(platform::NetworkStatus::WiFi);
    platform::setFreeSpaceOverrideMiB(100000);
    const auto& catalogue = server.catalogue();
    auto config = ComicFileManager::getjsonSavedPath(AppDelegate::entryUrl());
    if (!config ||
        !platform::writeFileAtomically(*config, platform::gzipCompress(catalogue.configDocument())))
        return state.SkipWithError("the configuration was not written");
    // The first comic's first chapter, its page list replaced by a long one.
    const std::string link = catalogue.chapterLink(0, 0, 0);
    std::string list = "[";
    // The first pieces appended: GCC 12 at -O3 takes "," + text for an overlapping copy (-Wrestrict).
    for (size_t i = 0; i < ChapterJson::kMaxPages; ++i)
        list.append(i ? "," : "").append(R"({"pId":)") +=
            std::to_string(i) + R"(,"pRef":")" + server.baseUrl() + R"(/site/0/read/0/0.html","pUrl":")" +
            server.baseUrl() + "/img/0/0/0/" + std::to_string(i) + R"(.jpg"})";
    list += "]";
    const auto listFile = root / link.substr(server.baseUrl().size() + 1);
    if (!platform::createDirectories(listFile.parent_path()) ||
        !platform::writeFileAtomically(listFile, platform::gzipCompress(list)))
        return state.SkipWithError("the page list was not written");
    server.setFault("/img/*", feedserver::Fault{.hold = true});
    ComicReaderViewController::registerScenes();
    auto window = std::make_shared<platform::ui::Window>();
    auto nav = std::make_shared<platform::ui::NavigationController>(
        std::make_shared<platform::ui::ViewController>());
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto& loop = platform::RunLoop::main();

    int64_t peak = 0;
    double stallMs = 0, stallCpuMs = 0;
    int64_t pages = 0;
    for (auto _ : state) {
        auto reader = std::dynamic_pointer_cast<ComicReaderViewController>(
            platform::ui::Storyboard::main()->instantiateViewController(
                ComicReaderViewController::kSceneIdentifier));
        if (!reader) return state.SkipWithError("no reader scene");
        reader->setJLink(link);
        reader->setChapterName(catalogue.chapter(0, 0, 0).name);
        reader->setVolumeId(0);
        reader->setComicName(catalogue.comic(0, 0).name);
        reader->setComicWebsite(catalogue.websites()[0].name);
        reader->setCountOfVlolumes(static_cast<int64_t>(catalogue.chapters(0, 0).size()));
        // A task that posts itself again each time it runs: the longest gap between two of its runs is the
        // longest the main thread was held by anything else, in wall time and in the main thread's own CPU
        // time (which a loaded machine does not stretch).
        struct Gaps {
            std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
            double lastCpu = threadCpuMs();
            double longest = 0, longestCpu = 0;
            bool ticking = true;
        };
        auto gaps = std::make_shared<Gaps>();
        auto tick = std::make_shared<std::function<void()>>();
        *tick = [gaps, tick, &loop] {
            const auto now = std::chrono::steady_clock::now();
            const double cpu = threadCpuMs();
            gaps->longest =
                std::max(gaps->longest, std::chrono::duration<double, std::milli>(now - gaps->last).count());
            gaps->longestCpu = std::max(gaps->longestCpu, cpu - gaps->lastCpu);
            gaps->last = now;
            gaps->lastCpu = cpu;
            if (gaps->ticking) loop.post(*tick);
        };
        peak = std::max(peak, peakAbove([&] {
                            gaps->last = std::chrono::steady_clock::now();
                            gaps->lastCpu = threadCpuMs();
                            loop.post(*tick);
                            nav->pushViewController(reader, false);
                            loop.runUntil([&] { return reader->setUpCount() >= 1; }, 60);
                            // The thumbnail strip is set up a moment after the page list.
                            const auto settled =
                                std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
                            loop.runUntil([&] { return std::chrono::steady_clock::now() > settled; }, 5);
                        }));
        gaps->ticking = false;
        *tick = nullptr;
        stallMs = std::max(stallMs, gaps->longest);
        stallCpuMs = std::max(stallCpuMs, gaps->longestCpu);
        pages = reader->comicVolume() ? reader->comicVolume()->countOfPages() : 0;
        reader->willGoToShelfView();
        nav->popViewController(false);
        server.releaseHeld();
        server.clearFaults();
        if (auto queue = reader->downloadQueue()) queue->waitAll();
        // The page files written for the answers released just now, and what their writes post: the next
        // open is measured alone.
        for (int round = 0; round < 2; ++round) {
            platform::DispatchQueue::global()->waitAll();
            platform::DispatchQueue::global(platform::QueuePriority::Low)->waitAll();
            loop.drainFor(10);
        }
        reader.reset();
        server.setFault("/img/*", feedserver::Fault{.hold = true});
    }
    server.clearFaults();
    server.releaseHeld();
    server.stop();
    window.reset();
    loop.drainFor(10);
    platform::Reachability::shared().setOverride(std::nullopt);
    platform::setFreeSpaceOverrideMiB(std::nullopt);
    platform::MirrorSettings::setAllBaseUrls(std::nullopt);
    AppDelegate::resetConfigurationState();
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["main_stall_ms"] = stallMs;
    state.counters["main_stall_cpu_ms"] = stallCpuMs;
    state.counters["pages"] = static_cast<double>(pages);
    if (pages != static_cast<int64_t>(ChapterJson::kMaxPages))
        state.SkipWithError("the page list was not read");
}
BENCHMARK(BM_PageListAtTheCap)->Unit(benchmark::kMillisecond)->Iterations(3);

// Clients set on holding the display: each connects, sends a request line without the token and then a
// header line every 100 ms, and connects again as soon as it is dropped.
class TricklingClients {
public:
    TricklingClients(uint16_t port, size_t count) : m_slots(count), m_thread([this, port] { run(port); }) {}
    ~TricklingClients() {
        m_done = true;
        m_thread.join();
        for (auto& s : m_slots)
            if (s.fd >= 0) ::close(s.fd);
    }
    bool allConnected() const { return m_connected >= m_slots.size(); }
    double meanDroppedAfterMs() const {
        std::lock_guard lock(m_mutex);
        return m_drops ? m_droppedMs / static_cast<double>(m_drops) : 0;
    }

private:
    struct Slot {
        int fd = -1;
        std::chrono::steady_clock::time_point since;
    };
    static bool closedByServer(int fd) {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) return true;
            if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
        }
    }
    void run(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string line =
            "GET /api/snapshot HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
        const std::string padding = "X-Padding: 1\r\n";
        while (!m_done) {
            const auto now = std::chrono::steady_clock::now();
            for (auto& s : m_slots) {
                if (s.fd >= 0 && closedByServer(s.fd)) {
                    ::close(s.fd);
                    s.fd = -1;
                    std::lock_guard lock(m_mutex);
                    m_droppedMs += std::chrono::duration<double, std::milli>(now - s.since).count();
                    ++m_drops;
                }
                if (s.fd < 0) {
                    s.fd = ::socket(AF_INET, SOCK_STREAM, 0);
                    if (::connect(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                        ::close(s.fd);
                        s.fd = -1;
                        continue;
                    }
                    s.since = now;
                    (void)::send(s.fd, line.data(), line.size(), MSG_NOSIGNAL);
                    ++m_connected;
                } else {
                    (void)::send(s.fd, padding.data(), padding.size(), MSG_NOSIGNAL);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    std::vector<Slot> m_slots;
    std::atomic<bool> m_done{false};
    std::atomic<size_t> m_connected{0};
    mutable std::mutex m_mutex;
    double m_droppedMs = 0;
    int64_t m_drops = 0;
    std::thread m_thread;
};

// The page's snapshot request, on a connection of its own, while 150 clients trickle heads at the display
// (and with none, the floor). Runs long enough for the display to drop the first clients at its head
// deadline.
void BM_DisplaySnapshotWithTricklingClients(benchmark::State& state) {
    TempSandbox home;
    platform::display::DisplayServer display;
    if (!display.start(0)) return state.SkipWithError("the display did not start");
    const uint16_t port = display.port();
    const std::string path = "/api/snapshot?token=" + display.token();
    auto& loop = platform::RunLoop::main();
    int failed = 0;
    {
        TricklingClients clients(port, static_cast<size_t>(state.range(0)));
        loop.runUntil([&] { return clients.allConnected(); }, 30);
        for (auto _ : state) {
            auto answer = std::async(std::launch::async, [&] {
                httplib::Client client("127.0.0.1", port);
                client.set_read_timeout(30, 0);
                auto r = client.Get(path.c_str());
                return r ? r->status : 0;
            });
            loop.runUntil(
                [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60);
            if (answer.get() != 200) ++failed;
        }
        state.counters["dropped_after_ms"] = clients.meanDroppedAfterMs();
    }
    display.stop();
    state.counters["trickling_clients"] = static_cast<double>(state.range(0));
    if (failed) state.SkipWithError("a snapshot request was not answered");
}
BENCHMARK(BM_DisplaySnapshotWithTricklingClients)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(8.0)
    ->UseRealTime()
    ->Arg(0)
    ->Arg(150);

} // namespace

BENCHMARK_MAIN();
