#pragma once

// The reader opened on chapters as a person reads them in the application: the page files on disk or
// fetched from a loopback page host (and written by the reader's workers), each change drawn by the
// browser display (its workers encode every bitmap shown), the allocator set up as the process sets it up.
// For the benches that follow memory over chapters.

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Classes/App/TagedOperationQueue.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "platform/display/DisplayServer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/ProcessMemory.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

namespace readersession {

inline constexpr const char* kSite = "bench";
inline constexpr const char* kComic = "Evening";

// The link of a chapter of the bench's comic; its page list is cached under it.
inline std::string chapterLink(const std::string& name) {
    return std::string("http://127.0.0.1:9/") + kSite + "/" + name;
}

// The process's resident memory (VmRSS) or its high-water mark (VmHWM), in MiB.
inline double statusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.starts_with(prefix)) return std::stod(line.substr(prefix.size())) / 1024;
    return 0;
}

// Starts the high-water mark again from the resident memory now.
inline void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A comic's picture host on loopback, in a process of its own so that what it holds and its threads are
// not counted with the reader's: every link answers with the same picture.
class PageHost final {
public:
    explicit PageHost(const std::string& picture) {
        int ports[2];
        if (::pipe(ports) != 0) throw std::runtime_error("no pipe for the page host");
        m_child = ::fork();
        if (m_child < 0) throw std::runtime_error("cannot start the page host");
        if (m_child == 0) {
            ::close(ports[0]);
            httplib::Server server;
            server.Get(R"(/.*)", [&picture](const httplib::Request&, httplib::Response& res) {
                res.set_content(picture, "image/jpeg");
            });
            const int port = server.bind_to_any_port("127.0.0.1");
            (void)!::write(ports[1], &port, sizeof port);
            ::close(ports[1]);
            if (port > 0) server.listen_after_bind();
            std::_Exit(0);
        }
        ::close(ports[1]);
        if (::read(ports[0], &m_port, sizeof m_port) != sizeof m_port) m_port = 0;
        ::close(ports[0]);
        if (m_port <= 0) throw std::runtime_error("the page host has no port");
    }
    ~PageHost() {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    pid_t m_child = -1;
    int m_port = 0;
};

// A chapter of `pages` pages, its page list cached as the detail page leaves it; the page links lead to
// `host` (nowhere when empty). With `jpeg`, every page file written with it.
inline std::shared_ptr<ChapterJson> chapter(const std::string& name, int pages, const std::string* jpeg,
                                            const std::string& host = {}) {
    const std::string base = host.empty() ? std::string("http://127.0.0.1:9") : host;
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < pages; ++i)
        list.push_back(
            {{"pId", i + 1}, {"pRef", "r"}, {"pUrl", base + "/" + name + "/" + std::to_string(i) + ".jpg"}});
    const std::string document = list.dump();
    auto cached = ComicFileManager::getjsonSavedPath(chapterLink(name));
    if (!cached || !platform::writeFileAtomically(*cached, platform::gzipCompress(document)))
        throw std::runtime_error("cannot cache a page list");
    auto volume = std::make_shared<ChapterJson>(document);
    volume->setChapterName(name);
    volume->setComicName(kComic);
    volume->setWebsite(kSite);
    if (jpeg)
        for (int i = 0; i < pages; ++i) {
            auto file = ComicFileManager::getImageNameByChapter(name, volume->pageId(i));
            auto path = ComicFileManager::getMangaImageSavePathByWebsite(kSite, kComic, file);
            if (!path || !platform::writeFileAtomically(*path, *jpeg))
                throw std::runtime_error("cannot write a page file");
        }
    return volume;
}

// Every queue run dry and the main loop with them.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        platform::DispatchQueue::global()->waitAll();
        platform::DispatchQueue::global(platform::QueuePriority::Low)->waitAll();
        platform::RunLoop::main().drain();
    }
}

// Until the reader's page batch and page work are done, then every queue dry.
inline void settle(ComicReaderViewController& reader) {
    platform::RunLoop::main().runUntil(
        [&] {
            auto q = reader.downloadQueue();
            return (!q || q->operationCount() == 0) && reader.pendingPageWork() == 0;
        },
        60);
    settle();
}

// The browser display on the key window, and what its page asks of it after each change: the snapshot,
// then every bitmap the snapshot shows, a few requests at once, each answered (a PNG encoded) on the
// display's own workers. The main loop answers meanwhile.
class Display final {
public:
    Display() {
        auto started = m_server.start(0);
        if (!started) throw std::runtime_error("the display did not start: " + started.error);
    }
    ~Display() { m_server.stop(); }

    void draw() {
        std::atomic<bool> done{false};
        std::thread page([&] {
            fetchAll();
            done = true;
        });
        platform::RunLoop::main().runUntil([&] { return done.load(); }, 120);
        page.join();
    }
    int64_t imagesFetched() const { return m_fetched; }

private:
    // Every view in the snapshot that shows a bitmap.
    static void bitmapViews(const nlohmann::json& node, std::vector<uint64_t>& ids) {
        if (node.is_object()) {
            if (auto image = node.find("image");
                image != node.end() && image->is_object() && image->contains("serial") && node.contains("id"))
                ids.push_back(node["id"].get<uint64_t>());
            for (const auto& [key, value] : node.items())
                if (value.is_structured()) bitmapViews(value, ids);
        } else if (node.is_array()) {
            for (const auto& value : node)
                bitmapViews(value, ids);
        }
    }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", m_server.port());
        c.set_default_headers({{"X-Inkshelf-Token", m_server.token()}});
        c.set_read_timeout(60, 0);
        return c;
    }
    void fetchAll() {
        auto snapshot = client().Get("/api/snapshot");
        if (!snapshot || snapshot->status != 200) return;
        std::vector<uint64_t> ids;
        bitmapViews(nlohmann::json::parse(snapshot->body, nullptr, false).value("snapshot", nlohmann::json()),
                    ids);
        std::atomic<size_t> next{0};
        std::vector<std::thread> connections;
        for (int c = 0; c < kConnections; ++c)
            connections.emplace_back([&] {
                auto http = client();
                for (size_t i; (i = next++) < ids.size();)
                    if (auto r = http.Get("/api/image?view=" + std::to_string(ids[i])); r && r->status == 200)
                        ++m_fetched;
            });
        for (auto& t : connections)
            t.join();
    }

    static constexpr int kConnections = 6; // as a browser opens to one host
    platform::display::DisplayServer m_server;
    std::atomic<int64_t> m_fetched{0};
};

// Chapter `index` of `count` pushed in the reader as the detail page opens it, until its page list is
// shown (`shown` false when it never was).
inline std::shared_ptr<ComicReaderViewController> openReader(platform::ui::NavigationController& nav,
                                                             const ChapterJson& volume, int64_t index,
                                                             int64_t count, bool& shown) {
    auto reader = std::dynamic_pointer_cast<ComicReaderViewController>(
        platform::ui::Storyboard::main()->instantiateViewController(
            ComicReaderViewController::kSceneIdentifier));
    if (!reader) throw std::runtime_error("no reader scene");
    reader->setJLink(chapterLink(volume.chapterName()));
    reader->setChapterName(volume.chapterName());
    reader->setVolumeId(index);
    reader->setComicName(kComic);
    reader->setComicWebsite(kSite);
    reader->setCountOfVlolumes(count);
    nav.pushViewController(reader, false);
    shown = platform::RunLoop::main().runUntil([&] { return reader->setUpCount() >= 1; }, 60);
    return reader;
}

// Chapter `index` of `count` opened in the reader as the detail page opens it, turned two pages with its
// thumbnails drawn (and the screen drawn by `display` after each step, when given), and left. False when
// its page list was never shown.
inline bool readChapter(platform::ui::NavigationController& nav, const ChapterJson& volume, int64_t index,
                        int64_t count, Display* display = nullptr, int turns = 2) {
    bool shown = false;
    auto reader = openReader(nav, volume, index, count, shown);
    settle(*reader);
    if (display) display->draw();
    for (int t = 0; t < turns; ++t) {
        reader->nextPage4PageCurl();
        settle(*reader);
        if (display) display->draw();
    }
    reader->willGoToShelfView();
    nav.popViewController(false);
    reader.reset();
    settle();
    if (display) display->draw();
    return shown;
}

// The allocator set up as the process's main sets it up, before the session's first thread.
// INKSHELF_BENCH_GLIBC_DEFAULTS=1 leaves glibc's defaults, to compare in one run.
inline const bool kAllocatorBound = [] {
    const char* defaults = std::getenv("INKSHELF_BENCH_GLIBC_DEFAULTS");
    if (defaults && std::string(defaults) == "1") return false;
    platform::boundAllocator();
    return true;
}();

// A window with a navigation controller the reader is pushed on.
struct Session {
    enum class Drawn { No, ByDisplay };
    explicit Session(Drawn drawn = Drawn::No) {
        platform::RunLoop::registerMainThread();
        platform::ui::Device::current().reset();
        platform::ui::Application::shared().reset();
        ComicReaderViewController::registerScenes();
        window = std::make_shared<platform::ui::Window>();
        nav = std::make_shared<platform::ui::NavigationController>(
            std::make_shared<platform::ui::ViewController>());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        platform::RunLoop::main().drain();
        if (drawn == Drawn::ByDisplay) display = std::make_unique<Display>();
    }
    ~Session() {
        settle();
        display.reset();
        nav.reset();
        window.reset();
        platform::ui::Application::shared().reset();
    }
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::NavigationController> nav;
    std::unique_ptr<Display> display;
};

} // namespace readersession
