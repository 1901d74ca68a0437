// The download engine against a plain parallel downloader, over the loopback feed server.
//
// 4 chapters of 50 pages (about 200 KB of JPEG each), page lists cached, at 1, 3 and 6 parallel
// requests. The engine downloads as the application does, in a process of its own started for each run
// with the allocator set up as one of the rows says: "process" as the application's main sets it up now,
// "one arena" as it was set up before (a single malloc arena), "glibc" with glibc's defaults. The feed
// server stays in this process, so the engine's process counts only the engine: its page requests, the
// page write queue's workers (decode, downsize, JPEG 0.7, atomic file write) and its URL cache. The
// engine's time runs from the start of its walk until the last page file is on disk; over the same span
// its process's CPU time (cpu_s) and minor page faults (minor_faults), and its peak resident memory
// sampled every 2 ms (peak_rss_MiB). The baseline (libcurl multi, same links, headers and concurrency, raw
// bytes written atomically like the engine's pages) runs in this process, from its first request to its
// last file. The re-encoding of one page (decode, downsize, JPEG 0.7) is measured on its own. Besides the
// page files, the engine also stores every page answer in the URL cache, as the platform's default cache
// policy asks; the baseline writes only the page files.
// Then one chapter of 3,485 pages at 3 parallel requests, once per allocator row: its peak resident
// memory (goal: under 200 MB for the process).

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Detail/ComicDownloader.h"
#include "Classes/Detail/PageFileWriter.h"
#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/DownloadedVolume.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessMemory.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/ImageCodec.h"
#include "tools/feedserver/lib/FeedServer.h"
#include "tools/feedserver/lib/PageArt.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr int kSite = 3; // plain links, JPEG pages, a User-Agent checked by the host
constexpr int kChapters = 4;
constexpr int kPagesPerChapter = 50;
// The long chapter: one of the page-list sizes a person downloads (3,485 pages), its pages the served
// pictures over and over.
constexpr int kLongChapterPages = 3485;
constexpr size_t kTargetPageBytes = 200 * 1024;

struct PageSpec {
    std::string url;
    std::string referer;
    std::string fileName;
};

// Peak resident memory of the process, sampled on its own thread.
class RssSampler final {
public:
    void start() {
        m_start = current();
        m_peak = m_start;
        m_stop = false;
        m_thread = std::thread([this] {
            while (!m_stop) {
                m_peak = std::max(m_peak.load(), current());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    // Peak in MiB since start().
    double stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        return static_cast<double>(m_peak.load()) / (1 << 20);
    }
    // What the run added on top of the memory the process held when it started.
    double growth() const { return static_cast<double>(m_peak.load() - m_start) / (1 << 20); }

private:
    static long current() {
        long pages = 0, resident = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
            std::fclose(f);
        }
        return resident * ::sysconf(_SC_PAGESIZE);
    }
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peak{0};
    long m_start = 0;
    std::thread m_thread;
};

// A page picture of about 200 KB: grain until the JPEG is that large.
std::string makePage(int index) {
    for (int amplitude = 6;; amplitude += 2) {
        feedserver::Canvas canvas(900, 1300);
        canvas.fillGradient(0x203040u + static_cast<uint32_t>(index) * 0x010203u, 0xf0e0d0u);
        canvas.addGrain(static_cast<uint64_t>(index) + 1, amplitude);
        canvas.frameRect(30, 30, 840, 1240, 8, 0x101010);
        std::string jpeg = feedserver::encodeJpeg(canvas, 88);
        if (jpeg.size() >= kTargetPageBytes * 9 / 10 || amplitude > 80) return jpeg;
    }
}

// The comic, its chapters and page lists; with `serve`, also the page pictures and the feed server that
// serves them (the bench's own process), else the server at `base` (the engine's process of a run).
class Bench final {
public:
    Bench(int chapters, int pagesPerChapter, const fs::path& dir, const std::string& base = {})
        : m_chapters(chapters), m_pagesPerChapter(pagesPerChapter), m_dir(dir) {
        feedserver::CatalogueOptions catalogueOptions;
        if (base.empty()) {
            fs::remove_all(m_dir);
            fs::create_directories(m_dir / "served");
        } else {
            catalogueOptions.baseUrl = base;
        }
        // Find the comic and, when serving, lay its page images where the server takes files from.
        m_catalogue = std::make_unique<feedserver::Catalogue>(catalogueOptions);
        const auto& probe = *m_catalogue;
        for (int c = 0; c < probe.comicCount(kSite); ++c)
            if (probe.comic(kSite, c).chapterCount >= m_chapters) {
                m_comic = c;
                break;
            }
        if (base.empty()) {
            int picture = 0;
            for (int k = 0; k < m_chapters; ++k) {
                const int count = probe.chapter(kSite, m_comic, k).pageCount;
                for (int p = 1; p <= count; ++p) {
                    fs::path file = m_dir / "served" /
                                    fs::path(probe.pageImagePath(kSite, m_comic, k, p)).relative_path();
                    fs::create_directories(file.parent_path());
                    std::ofstream(file, std::ios::binary) << makePage(picture++);
                }
            }
            feedserver::FeedServerOptions options;
            options.root = m_dir / "served";
            m_server = std::make_unique<feedserver::FeedServer>(options);
            if (!m_server->start()) throw std::runtime_error("feed server did not start");
            m_base = m_server->baseUrl();
            catalogueOptions.baseUrl = m_base;
            m_catalogue = std::make_unique<feedserver::Catalogue>(catalogueOptions);
        } else {
            m_base = base;
        }
        const auto& cat = *m_catalogue;
        m_siteName = cat.websites()[kSite].name;
        for (int k = 0; k < m_chapters; ++k) {
            const auto chapter = cat.chapter(kSite, m_comic, k);
            nlohmann::json list = nlohmann::json::array();
            for (int i = 1; i <= m_pagesPerChapter; ++i) {
                std::string url =
                    cat.baseUrl() + cat.pageImagePath(kSite, m_comic, k, (i - 1) % chapter.pageCount + 1);
                std::string referer = cat.readerPageLink(kSite, m_comic, k);
                list.push_back({{"pId", i}, {"pRef", referer}, {"pUrl", url}});
                m_pages.push_back({url, referer, chapter.name + "_" + std::to_string(i) + ".jpg"});
            }
            m_pageLists.push_back(list.dump());
        }

        platform::MirrorSettings::setAllBaseUrls(m_base);
        Common::setLocaleOverride(std::vector<std::string>{"en"}, std::string("US"));
        platform::Locale::setOverride(std::vector<std::string>{"en"}, std::string("US"));
        platform::Reachability::shared().setOverride(platform::NetworkStatus::WiFi);
        freshHome();
        m_userAgent = AppDelegate::userAgent(m_siteName).value_or("");
    }

    ~Bench() {
        if (m_server) m_server->stop();
        platform::Sandbox::setHome({});
        fs::remove_all(m_server ? m_dir : m_dir / "home");
    }

    // An empty home with the configuration and the page lists cached and the chapters queued.
    void freshHome() {
        ComicDownloadedManager::resetSharedForTesting();
        fs::remove_all(m_dir / "home");
        fs::create_directories(m_dir / "home");
        platform::Sandbox::setHome(m_dir / "home");
        platform::Preferences::resetStandard();
        AppDelegate::resetConfigurationState();
        StaticParameters::resetCopies();
        const auto& cat = *m_catalogue;
        platform::writeFileAtomically(*ComicFileManager::getjsonSavedPath(AppDelegate::entryUrl()),
                                      platform::gzipCompress(cat.configDocument()));
        auto item = std::make_shared<ComicBookItem>();
        item->setComicUrl(cat.detailLink(kSite, m_comic));
        item->setWebsite(m_siteName);
        item->setComicName(cat.comic(kSite, m_comic).name);
        ComicBookItem::DownloadedVolumes volumes;
        for (int k = 0; k < m_chapters; ++k) {
            const std::string link = cat.chapterLink(kSite, m_comic, k);
            platform::writeFileAtomically(*ComicFileManager::getjsonSavedPath(link),
                                          platform::gzipCompress(m_pageLists[static_cast<size_t>(k)]));
            auto v = std::make_shared<DownloadedVolume>();
            v->setVolumeId(k);
            v->setPageNum(m_pagesPerChapter);
            v->setChJlink(link);
            v->setDownloadedVolName(cat.chapter(kSite, m_comic, k).name);
            volumes.push_back(v);
        }
        item->setDownloadedVolumesArray(std::move(volumes));
        ComicDownloadedManager::shareDownloadManager()->addBook(item);
        m_comicFolder = *ComicFileManager::getMangaDirByWebsite(m_siteName, cat.comic(kSite, m_comic).name);
    }

    int pageCount() const { return m_chapters * m_pagesPerChapter; }

    size_t pageFilesOnDisk() const {
        size_t n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(m_comicFolder, ec))
            n += e.path().extension() == ".jpg";
        return n;
    }

    feedserver::FeedServer& server() { return *m_server; }
    const std::string& base() const { return m_base; }
    int chapters() const { return m_chapters; }
    int pagesPerChapter() const { return m_pagesPerChapter; }
    const std::vector<PageSpec>& pages() const { return m_pages; }
    const std::string& userAgent() const { return m_userAgent; }
    const fs::path& dir() const { return m_dir; }
    // One of the served page pictures.
    std::string samplePage() const {
        fs::path file =
            m_dir / "served" / fs::path(m_catalogue->pageImagePath(kSite, m_comic, 0, 1)).relative_path();
        return platform::readFile(file).value_or("");
    }

private:
    int m_chapters;
    int m_pagesPerChapter;
    fs::path m_dir;
    std::unique_ptr<feedserver::Catalogue> m_catalogue;
    std::unique_ptr<feedserver::FeedServer> m_server;
    std::string m_base;
    int m_comic = 0;
    std::string m_siteName;
    std::string m_userAgent;
    std::vector<PageSpec> m_pages;
    std::vector<std::string> m_pageLists;
    fs::path m_comicFolder;
};

fs::path benchDir(int pagesPerChapter) {
    return fs::temp_directory_path() /
           ("inkshelf-bench-dl-" + std::to_string(::getpid()) + "-" + std::to_string(pagesPerChapter));
}

std::unique_ptr<Bench> g_bench;

std::unique_ptr<Bench> g_longBench;

Bench& bench() {
    if (!g_bench) g_bench = std::make_unique<Bench>(kChapters, kPagesPerChapter, benchDir(kPagesPerChapter));
    return *g_bench;
}

Bench& longBench() {
    if (!g_longBench)
        g_longBench = std::make_unique<Bench>(1, kLongChapterPages, benchDir(kLongChapterPages));
    return *g_longBench;
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// How the engine's process sets its allocator up, before its first thread.
enum Allocator { kProcess, kOneArena, kGlibcDefaults };
constexpr std::array<const char*, 3> kAllocatorNames = {"process", "one arena", "glibc"};

// What one download in the engine's process measured.
struct EngineRun {
    double seconds = 0, cpuSeconds = 0, minorFaults = 0, peakMiB = 0, growthMiB = 0, peakPending = 0;
    bool complete = false;
};

struct Usage {
    double cpu = 0, minorFaults = 0;
};
Usage usage() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto tv = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {tv(u.ru_utime) + tv(u.ru_stime), static_cast<double>(u.ru_minflt)};
}

// The engine's process: argv after "--engine-download": allocator, parallel, chapters, pages per chapter,
// the bench's folder, the feed server's link. Prints one line of figures.
[[noreturn]] void engineDownloadProcess(char** args) {
    const int allocator = std::atoi(args[0]);
    if (allocator == kProcess)
        platform::boundAllocator();
    else if (allocator == kOneArena)
        mallopt(M_ARENA_MAX, 1);
    const int parallel = std::atoi(args[1]);
    platform::RunLoop::registerMainThread();
    platform::Log::setEchoToStderr(false);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    {
        EngineRun run;
        Bench b(std::atoi(args[2]), std::atoi(args[3]), args[4], args[5]);
        platform::Preferences::standard().setInteger(ComicDownloader::kDownloadThreadKey, parallel);
        auto engine = std::make_shared<ComicDownloader>();
        RssSampler sampler;
        sampler.start();
        const Usage u0 = usage();
        const auto t0 = std::chrono::steady_clock::now();
        engine->nextVolDownloadBegin();
        platform::RunLoop::main().runUntil([&] { return !engine->isBusy(); }, 600);
        const auto t1 = std::chrono::steady_clock::now();
        const Usage u1 = usage();
        run.peakMiB = sampler.stop();
        run.growthMiB = sampler.growth();
        run.seconds = seconds(t1 - t0);
        run.cpuSeconds = u1.cpu - u0.cpu;
        run.minorFaults = u1.minorFaults - u0.minorFaults;
        run.peakPending = static_cast<double>(engine->pageWriteQueue()->peakPendingCount());
        run.complete = b.pageFilesOnDisk() == static_cast<size_t>(b.pageCount()) && engine->isAllDone();
        std::printf("%d %.6f %.6f %.0f %.3f %.3f %.0f\n", run.complete ? 1 : 0, run.seconds, run.cpuSeconds,
                    run.minorFaults, run.peakMiB, run.growthMiB, run.peakPending);
        std::fflush(stdout);
        // Out before the engine and its home go: their workers are not waited for, and the bench's own
        // process clears the folder.
        std::_Exit(0);
    }
}

// One download in a process of its own with the allocator set up as `allocator` says.
EngineRun runEngineProcess(const Bench& b, Allocator allocator, int parallel) {
    const std::string self = fs::read_symlink("/proc/self/exe");
    std::vector<std::string> args = {self,
                                     "--engine-download",
                                     std::to_string(allocator),
                                     std::to_string(parallel),
                                     std::to_string(b.chapters()),
                                     std::to_string(b.pagesPerChapter()),
                                     b.dir().string(),
                                     b.base()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // glibc's settings by hand would stand in for every row's own.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0) envStrings.emplace_back(*e);
    std::vector<char*> env;
    for (auto& e : envStrings)
        env.push_back(e.data());
    env.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    if (spawned == 0) ::waitpid(child, nullptr, 0);
    EngineRun run;
    int complete = 0;
    if (std::sscanf(text.c_str(), "%d %lf %lf %lf %lf %lf %lf", &complete, &run.seconds, &run.cpuSeconds,
                    &run.minorFaults, &run.peakMiB, &run.growthMiB, &run.peakPending) == 7)
        run.complete = complete == 1;
    return run;
}

// Args: parallel requests, the long chapter (1) or the 4 chapters (0), the allocator row.
void BM_EngineDownload(benchmark::State& state) {
    Bench& b = state.range(1) ? longBench() : bench();
    const int parallel = static_cast<int>(state.range(0));
    const auto allocator = static_cast<Allocator>(state.range(2));
    double total = 0, cpu = 0, faults = 0, peak = 0, growth = 0, peakPending = 0;
    int64_t pages = 0;
    for (auto _ : state) {
        b.server().resetHighWater("/img/");
        const EngineRun run = runEngineProcess(b, allocator, parallel);
        if (!run.complete) {
            state.SkipWithError("not every page reached the disk");
            return;
        }
        state.SetIterationTime(run.seconds);
        total += run.seconds;
        cpu += run.cpuSeconds;
        faults += run.minorFaults;
        peak = std::max(peak, run.peakMiB);
        growth = std::max(growth, run.growthMiB);
        peakPending = std::max(peakPending, run.peakPending);
        pages += b.pageCount();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["pages_per_s"] = static_cast<double>(pages) / total;
    state.counters["cpu_s"] = cpu / runs;
    state.counters["minor_faults"] = faults / runs;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["rss_growth_MiB"] = growth;
    state.counters["server_peak_parallel"] = b.server().highWater("/img/");
    state.counters["peak_pending_pages"] = peakPending;
    state.SetLabel(kAllocatorNames[static_cast<size_t>(allocator)]);
}

struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    size_t page = 0;
    std::string body;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->body.append(data, size * count);
    return size * count;
}

void BM_CurlMultiBaseline(benchmark::State& state) {
    Bench& b = bench();
    const int parallel = static_cast<int>(state.range(0));
    const fs::path out = b.dir() / "baseline";
    double total = 0, peak = 0, growth = 0;
    int64_t pages = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        b.server().resetHighWater("/img/");
        RssSampler sampler;
        sampler.start();
        const auto t0 = std::chrono::steady_clock::now();

        CURLM* multi = curl_multi_init();
        std::map<CURL*, std::unique_ptr<Transfer>> active;
        size_t next = 0, written = 0;
        auto add = [&](size_t page) {
            auto t = std::make_unique<Transfer>();
            t->page = page;
            t->easy = curl_easy_init();
            const PageSpec& spec = b.pages()[page];
            t->headers = curl_slist_append(t->headers, ("Referer: " + spec.referer).c_str());
            t->headers = curl_slist_append(t->headers, ("User-Agent: " + b.userAgent()).c_str());
            curl_easy_setopt(t->easy, CURLOPT_URL, spec.url.c_str());
            curl_easy_setopt(t->easy, CURLOPT_HTTPHEADER, t->headers);
            curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, collect);
            curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
            curl_multi_add_handle(multi, t->easy);
            active[t->easy] = std::move(t);
        };
        while (next < b.pages().size() && active.size() < static_cast<size_t>(parallel))
            add(next++);
        bool failed = false;
        while (!active.empty()) {
            int running = 0;
            curl_multi_perform(multi, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                auto node = active.extract(msg->easy_handle);
                Transfer& t = *node.mapped();
                long status = 0;
                curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
                failed = failed || msg->data.result != CURLE_OK || status != 200;
                if (platform::writeFileAtomically(out / b.pages()[t.page].fileName, t.body)) ++written;
                curl_multi_remove_handle(multi, t.easy);
                curl_easy_cleanup(t.easy);
                curl_slist_free_all(t.headers);
                if (next < b.pages().size()) add(next++);
            }
            if (!active.empty()) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
        curl_multi_cleanup(multi);
        const auto t1 = std::chrono::steady_clock::now();
        peak = std::max(peak, sampler.stop());
        growth = std::max(growth, sampler.growth());
        if (failed || written != b.pages().size()) {
            state.SkipWithError("baseline download failed");
            return;
        }
        state.SetIterationTime(seconds(t1 - t0));
        total += seconds(t1 - t0);
        pages += static_cast<int64_t>(b.pages().size());
    }
    state.counters["pages_per_s"] = static_cast<double>(pages) / total;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["rss_growth_MiB"] = growth;
    state.counters["server_peak_parallel"] = b.server().highWater("/img/");
}

// What the engine does to each page besides fetching it: decode at screen scale, downsize, JPEG 0.7.
void BM_PageReencode(benchmark::State& state) {
    const std::string page = bench().samplePage();
    for (auto _ : state) {
        auto image = platform::media::decodeImage(page, 2);
        auto jpeg = platform::media::encodeJpeg(Common::downsizeImageIfNeeded(std::move(*image)),
                                                PageFileWriter::kJpegQuality);
        benchmark::DoNotOptimize(jpeg);
    }
    state.counters["page_KiB"] = static_cast<double>(page.size()) / 1024;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}

// 1, 3 and 6 parallel requests under each allocator row.
BENCHMARK(BM_EngineDownload)
    ->ArgNames({"parallel", "long", "allocator"})
    ->ArgsProduct({{1, 3, 6}, {0}, {kProcess, kOneArena, kGlibcDefaults}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// One chapter of kLongChapterPages pages at the default parallel requests: its peak resident memory and
// what stays after (rss_growth_MiB), once per allocator row.
BENCHMARK(BM_EngineDownload)
    ->ArgNames({"parallel", "long", "allocator"})
    ->ArgsProduct({{3}, {1}, {kProcess, kOneArena, kGlibcDefaults}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlMultiBaseline)
    ->Arg(1)
    ->Arg(3)
    ->Arg(6)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageReencode)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 8 && std::strcmp(argv[1], "--engine-download") == 0) engineDownloadProcess(argv + 2);
    // The engine reports to the main loop, which this thread pumps.
    platform::RunLoop::registerMainThread();
    platform::Log::setEchoToStderr(false);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    g_bench.reset();
    g_longBench.reset();
    benchmark::Shutdown();
    return 0;
}
