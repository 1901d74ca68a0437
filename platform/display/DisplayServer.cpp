#include "platform/display/DisplayServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>
#include <openssl/rand.h>

#include "platform/display/DisplayHttpServer.h"
#include "platform/display/DisplayInput.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Resources.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Url.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Screen.h"

namespace fs = std::filesystem;

namespace platform::display {

using namespace platform::ui;

namespace {

constexpr const char* kJson = "application/json";
// How long a waiting snapshot request trusts the change counter before it looks at the tree anyway.
constexpr std::chrono::seconds kRecheck{2};
// How long a request's body may go quiet before its connection is dropped (its head has a deadline of
// its own, HeadLimits::timeout). The page sends each request whole.
constexpr time_t kReadTimeoutSeconds = 3;
// Workers for requests whose head is whole and carries the token: a connection holds one only while its
// request is answered, never while it is idle or its head is arriving.
constexpr size_t kMaxWorkers = 128;
// Snapshot requests that wait for a change at once; later ones answer with the screen as it is.
constexpr int kMaxWaitingPolls = 4;

std::optional<std::string> randomToken() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::ifstream urandom("/dev/urandom", std::ios::binary);
        if (!urandom.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return std::nullopt;
    }
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

// The regular file `requested` names (absolute, a file:// link, or relative to the home) when it is
// inside the home once symlinks and ".." are resolved; nothing else.
std::optional<fs::path> fileInsideHome(const fs::path& home, std::string requested) {
    if (requested.rfind("file://", 0) == 0) requested = percentUnescape(requested.substr(7));
    if (requested.empty() || requested.find('\0') != std::string::npos) return std::nullopt;
    std::error_code ec;
    fs::path root = fs::canonical(home, ec);
    if (ec) return std::nullopt;
    fs::path target = fs::path(requested).is_absolute() ? fs::path(requested) : root / requested;
    fs::path real = fs::canonical(target, ec);
    if (ec) return std::nullopt;
    auto [r, t] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
    if (r != root.end()) return std::nullopt;
    if (!fs::is_regular_file(real, ec)) return std::nullopt;
    return real;
}

const char* contentTypeOf(std::string_view bytes) {
    switch (media::imageFormatOf(bytes).value_or(media::ImageFormat::Jpeg)) {
    case media::ImageFormat::Png:
        return "image/png";
    case media::ImageFormat::WebP:
        return "image/webp";
    case media::ImageFormat::Gif:
        return "image/gif";
    case media::ImageFormat::Jpeg:
        return media::imageFormatOf(bytes) ? "image/jpeg" : "application/octet-stream";
    }
    return "application/octet-stream";
}

// The image a view shows in a slot: "image" (an image view's shown image, a button's current image, a
// progress overlay's custom image) or "background" (a button's or navigation bar's background).
std::optional<Image> shownImage(View& v, const std::string& slot) {
    if (slot == "background") {
        if (auto* b = dynamic_cast<Button*>(&v)) return b->currentBackgroundImage();
        if (auto* n = dynamic_cast<NavigationBar*>(&v)) return n->backgroundImage();
        return std::nullopt;
    }
    if (auto* iv = dynamic_cast<ImageView*>(&v))
        return iv->isHighlighted() && iv->highlightedImage() ? iv->highlightedImage() : iv->image();
    if (auto* b = dynamic_cast<Button*>(&v)) return b->currentImage();
    if (auto* h = dynamic_cast<ProgressHud*>(&v)) return h->customImage();
    return std::nullopt;
}

bool isDecimal(const std::string& s) {
    return !s.empty() && s.size() <= 19 &&
           std::all_of(s.begin(), s.end(), [](unsigned char ch) { return ch >= '0' && ch <= '9'; });
}

std::string jsonText(const nlohmann::json& j) {
    // Texts from feeds may hold broken UTF-8; the page gets U+FFFD instead of no screen at all.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

struct DisplayServer::Core : std::enable_shared_from_this<Core> {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    int waitingPolls = 0; // under mutex
    double mainTimeout = 10;
    double changeWait = 20;
    double headTimeout = 5;

    // Set before the server thread starts, read-only while it runs.
    std::string token;
    uint16_t port = 0;
    fs::path resources;
    std::unique_ptr<DisplayHttpServer> server;
    std::thread thread;

    // Held while an input is numbered and posted, so the main thread takes inputs in their numbers' order.
    std::mutex inputOrder;
    uint64_t inputsPosted = 0; // under inputOrder

    // Main thread only: the last snapshot sent, its version, and the tree's change count and the time
    // when it was made; the number of the last input taken, and that number when the version was made.
    std::string lastSnapshot;
    uint64_t version = 0;
    uint64_t inputsTaken = 0;
    // Set while a job whose request was answered without it runs: what it changes goes out as a new
    // version even when the screen stays as it was, so a page waiting for it learns it has been taken.
    bool runningLate = false;
    bool serialised = false;
    uint64_t serialisedAt = 0;
    std::chrono::steady_clock::time_point serialisedWhen;

    struct Versioned {
        uint64_t version = 0;
        std::string snapshot;
        uint64_t changeCount = 0;
        uint64_t inputs = 0; // the inputs taken before it was made, counted by their numbers
    };

    // What becomes of a job the request stopped waiting for, when the main thread reaches it later.
    enum class WhenLate {
        Skip,     // a question about the screen: nobody waits for its answer any more
        RunAnyway // a person's input: a device that hung delivers the touch once it runs again
    };

    // Runs fn on the main thread and waits for it; nothing when the main thread does not get to it in
    // time or the server stops. A job the main thread has begun is waited for to its end. One run anyway
    // after its request gave up runs with runningLate set, and wakes the snapshot requests waiting for a
    // change once done. `order`, when given, is held until the job is posted (and released then), so jobs
    // numbered under it reach the main thread in their numbers' order.
    template <class T>
    std::optional<T> onMain(std::function<T()> fn, WhenLate late = WhenLate::Skip,
                            std::unique_lock<std::mutex>* order = nullptr) {
        struct Job {
            std::optional<T> result;
            bool started = false;
            bool cancelled = false;
            bool abandoned = false; // its request has been answered without it
            bool done = false;
        };
        auto job = std::make_shared<Job>();
        auto self = shared_from_this();
        {
            std::lock_guard lock(mutex);
            if (stopping) return std::nullopt;
        }
        RunLoop::main().post([self, job, fn = std::move(fn)] {
            bool late = false;
            {
                std::lock_guard lock(self->mutex);
                if (job->cancelled) return;
                job->started = true;
                late = job->abandoned;
            }
            self->runningLate = late;
            std::optional<T> r = fn();
            self->runningLate = false;
            {
                std::lock_guard lock(self->mutex);
                job->result = std::move(r);
                job->done = true;
            }
            self->changed.notify_all();
            if (late) Application::shared().wakeChangeWaiters();
        });
        if (order) order->unlock();
        std::unique_lock lock(mutex);
        auto limit = std::chrono::duration<double>(mainTimeout);
        changed.wait_for(lock, limit, [&] { return job->done || job->started || stopping; });
        // Begun in time: its answer is on its way.
        changed.wait(lock, [&] { return job->done || !job->started || stopping; });
        if (!job->done) {
            // Nothing is delivered once the display stops.
            job->cancelled = late == WhenLate::Skip || stopping;
            job->abandoned = true;
            return std::nullopt;
        }
        return std::move(job->result);
    }

    // Main thread: the screen now, with a new version when it differs from the last one sent. The tree is
    // serialised again only when its change counter moved (always after input, and after kRecheck at
    // most, for a widget that changes without saying so).
    Versioned refresh(bool force) {
        auto& app = Application::shared();
        const auto now = std::chrono::steady_clock::now();
        if (force || !serialised || app.changeCount() != serialisedAt || now - serialisedWhen >= kRecheck) {
            std::string text = jsonText(app.snapshot());
            // Read after the snapshot: its layout pass is part of what it shows.
            serialisedAt = app.changeCount();
            serialisedWhen = now;
            serialised = true;
            if (text != lastSnapshot) {
                lastSnapshot = std::move(text);
                ++version;
            } else if (runningLate) {
                ++version;
            }
        }
        return {version, lastSnapshot, serialisedAt, inputsTaken};
    }

    static std::string body(const Versioned& v, std::optional<bool> handled = std::nullopt) {
        std::string out = "{";
        if (handled) out += std::string("\"handled\":") + (*handled ? "true" : "false") + ",";
        // The clock's time as the answer leaves: what turns by the clock (the keyword sphere) is drawn
        // from it.
        out += "\"clock\":" + jsonText(platform::Clock::shared().now()) + ",";
        out += "\"inputs\":" + std::to_string(v.inputs) + ",";
        out += "\"version\":" + std::to_string(v.version) + ",\"snapshot\":" + v.snapshot + "}";
        return out;
    }

    void unavailable(httplib::Response& res) {
        res.status = 503;
        res.set_content("{\"error\":\"the application did not answer\"}", kJson);
    }

    void routes();
    void serveResource(const std::string& name, const char* type, httplib::Response& res);
    void getSnapshot(const httplib::Request& req, httplib::Response& res);
    void postInput(const httplib::Request& req, httplib::Response& res);
    void getImage(const httplib::Request& req, httplib::Response& res);
    void getFile(const httplib::Request& req, httplib::Response& res);
    void sendFile(const std::optional<fs::path>& path, httplib::Response& res);
};

void DisplayServer::Core::routes() {
    auto& s = *server;
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // The head reader has let only requests with the token through; checked again here all the same.
        const bool ownPage = isOwnHost(req.get_header_value("Host"), port) &&
                             (!req.has_header("Origin") || isOwnOrigin(req.get_header_value("Origin"), port));
        if (ownPage && server->carriesToken(req)) return httplib::Server::HandlerResponse::Unhandled;
        res.status = 403;
        res.set_content("Forbidden\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    s.Get("/",
          [this](const auto&, auto& res) { serveResource("index.html", "text/html; charset=utf-8", res); });
    s.Get("/index.html",
          [this](const auto&, auto& res) { serveResource("index.html", "text/html; charset=utf-8", res); });
    s.Get("/display.js", [this](const auto&, auto& res) {
        serveResource("display.js", "text/javascript; charset=utf-8", res);
    });
    s.Get("/display.css",
          [this](const auto&, auto& res) { serveResource("display.css", "text/css; charset=utf-8", res); });
    // The bundle's images by name; the pattern keeps every request inside the images folder.
    s.Get(R"(/images/([A-Za-z0-9_-]{1,64})\.svg)", [this](const httplib::Request& req, auto& res) {
        auto image = readFile(resources / "images" / (std::string(req.matches[1]) + ".svg"));
        if (!image) {
            res.status = 404;
            res.set_content("no such image\n", "text/plain");
            return;
        }
        res.set_content(*image, "image/svg+xml");
    });
    s.Get("/api/snapshot", [this](const auto& req, auto& res) { getSnapshot(req, res); });
    s.Post("/api/input", [this](const auto& req, auto& res) { postInput(req, res); });
    s.Get("/api/image", [this](const auto& req, auto& res) { getImage(req, res); });
    s.Get("/api/file", [this](const auto& req, auto& res) { getFile(req, res); });
}

void DisplayServer::Core::serveResource(const std::string& name, const char* type, httplib::Response& res) {
    auto text = readFile(resources / name);
    if (!text) {
        res.status = 500;
        res.set_content("missing " + name + "\n", "text/plain");
        return;
    }
    if (name == "index.html") {
        // The page's own requests carry the token; it is hex, so it needs no escaping.
        for (size_t at; (at = text->find("__TOKEN__")) != std::string::npos;)
            text->replace(at, 9, token);
        res.set_header("Content-Security-Policy",
                       "default-src 'self'; img-src 'self' data:; "
                       "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    }
    res.set_content(*text, type);
}

void DisplayServer::Core::getSnapshot(const httplib::Request& req, httplib::Response& res) {
    std::optional<uint64_t> after;
    if (req.has_param("after")) {
        const std::string a = req.get_param_value("after");
        if (!isDecimal(a)) {
            res.status = 400;
            res.set_content("{\"error\":\"after must be a version number\"}", kJson);
            return;
        }
        after = std::stoull(a);
    }
    auto self = shared_from_this();
    double wait;
    bool waits = false;
    {
        std::lock_guard lock(mutex);
        wait = changeWait;
        // Past the bound a poll answers at once: waiting polls must not take every worker.
        if (after && waitingPolls < kMaxWaitingPolls) {
            ++waitingPolls;
            waits = true;
        } else if (after) {
            wait = 0;
        }
    }
    struct Release {
        Core& core;
        bool held;
        ~Release() {
            if (!held) return;
            std::lock_guard lock(core.mutex);
            --core.waitingPolls;
        }
    } release{*this, waits};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
    for (;;) {
        auto now = onMain<Versioned>([self] {
            Screen::main().viewerArrived(); // the page is drawing: the screen is seen from now on
            return self->refresh(false);
        });
        if (!now) return unavailable(res);
        const auto left = deadline - std::chrono::steady_clock::now();
        if (!after || now->version != *after || left <= std::chrono::steady_clock::duration::zero()) {
            res.set_content(body(*now), kJson);
            return;
        }
        // Sleeps until the tree changes (stop() wakes it too).
        const double wait = std::min(std::chrono::duration<double>(left).count(),
                                     std::chrono::duration<double>(kRecheck).count());
        Application::shared().waitForChange(now->changeCount, wait);
        std::lock_guard lock(mutex);
        if (stopping) return unavailable(res);
    }
}

void DisplayServer::Core::postInput(const httplib::Request& req, httplib::Response& res) {
    auto parsed = DisplayInput::parse(req.body);
    if (!parsed) {
        log("display: input refused: no JSON, or nested deeper than %d", DisplayInput::kMaxNesting);
        res.status = 400;
        res.set_content("{\"error\":\"the command is not JSON, or is nested too deeply\"}", kJson);
        return;
    }
    nlohmann::json command = std::move(*parsed);
    struct Outcome {
        DisplayInputResult result;
        Versioned screen;
    };
    auto self = shared_from_this();
    // Numbered as it is posted: the main thread takes inputs in the order of their numbers, and each
    // snapshot says how far it has got.
    std::unique_lock order(inputOrder);
    const uint64_t number = ++inputsPosted;
    auto outcome = onMain<Outcome>(
        [self, command, number] {
            DisplayInputResult r = DisplayInput::apply(command);
            self->inputsTaken = number;
            return Outcome{r, self->refresh(true)};
        },
        WhenLate::RunAnyway, &order);
    if (!outcome) {
        bool stopped = false;
        {
            std::lock_guard lock(mutex);
            stopped = stopping;
        }
        // Still to be delivered (unless the display stopped): its number tells the page which snapshot
        // shows it taken.
        if (stopped) return unavailable(res);
        res.status = 503;
        res.set_content("{\"error\":\"the application did not take the input in time; it is taken later\","
                        "\"input\":" +
                            std::to_string(number) + "}",
                        kJson);
        return;
    }
    if (!outcome->result.valid) {
        res.status = 400;
        res.set_content(jsonText({{"error", outcome->result.error}}), kJson);
        return;
    }
    res.set_content(body(outcome->screen, outcome->result.handled), kJson);
}

void DisplayServer::Core::getImage(const httplib::Request& req, httplib::Response& res) {
    const std::string idText = req.get_param_value("view");
    if (!isDecimal(idText)) {
        res.status = 400;
        return;
    }
    const uint64_t id = std::stoull(idText);
    const std::string slot = req.has_param("slot") ? req.get_param_value("slot") : "image";
    // The page names the bitmap it wants by the serial at the end of its key: a view that shows another
    // bitmap now does not answer for it.
    std::optional<uint64_t> serial;
    if (req.has_param("k")) {
        const std::string key = req.get_param_value("k");
        const std::string last = key.substr(key.rfind('|') + 1);
        if (isDecimal(last)) serial = std::stoull(last);
    }
    struct Found {
        std::shared_ptr<const media::Image> bitmap;
        std::string url;
        fs::path home;
    };
    auto found = onMain<Found>([id, slot, serial] {
        Found f;
        auto view = Application::shared().viewWithId(id);
        if (!view) return f;
        auto image = shownImage(*view, slot);
        if (!image) return f;
        if (serial && image->bitmap && nlohmann::json(*image).value("serial", uint64_t{0}) != *serial)
            return f;
        f.bitmap = image->bitmap;
        f.url = image->url;
        if (!f.bitmap && !f.url.empty()) f.home = Sandbox::home();
        return f;
    });
    if (!found) return unavailable(res);
    // The page asked from a snapshot the screen has since left behind (the view is gone or shows no
    // image now): nothing to draw, and nothing wrong either; the next snapshot asks again.
    if (!found->bitmap && found->url.empty()) {
        res.status = 204;
        return;
    }
    if (found->bitmap) {
        auto png = found->bitmap->isValid() ? media::encodePng(*found->bitmap) : std::nullopt;
        if (!png) {
            res.status = 404;
            return;
        }
        res.set_content(std::move(*png), "image/png");
        return;
    }
    // A page image not decoded yet: its file, when it is one of ours.
    if (found->home.empty()) {
        res.status = 404;
        return;
    }
    sendFile(fileInsideHome(found->home, found->url), res);
}

void DisplayServer::Core::getFile(const httplib::Request& req, httplib::Response& res) {
    auto home = onMain<fs::path>([] { return Sandbox::home(); });
    if (!home) return unavailable(res);
    auto path = fileInsideHome(*home, req.get_param_value("path"));
    if (!path) {
        res.status = 404;
        res.set_content("Not found\n", "text/plain");
        return;
    }
    sendFile(path, res);
}

void DisplayServer::Core::sendFile(const std::optional<fs::path>& path, httplib::Response& res) {
    std::optional<std::string> bytes = path ? readFile(*path) : std::nullopt;
    if (!bytes) {
        res.status = 404;
        res.set_content("Not found\n", "text/plain");
        return;
    }
    const char* type = contentTypeOf(*bytes);
    res.set_content(std::move(*bytes), type);
}

DisplayServer::DisplayServer() : m_core(std::make_shared<Core>()) {}

DisplayServer::~DisplayServer() {
    stop();
}

DisplayStartResult DisplayServer::start(uint16_t port, fs::path resourceFolder) {
    Core& c = *m_core;
    if (c.server) return {std::nullopt, "the display is already running"};
    if (resourceFolder.empty()) resourceFolder = defaultResourceFolder();
    std::error_code ec;
    if (!fs::is_regular_file(resourceFolder / "index.html", ec))
        return {std::nullopt, "no display page in " + resourceFolder.string()};
    auto token = randomToken();
    if (!token) return {std::nullopt, "no random source for the display token"};

    HeadLimits limits;
    {
        std::lock_guard lock(c.mutex);
        limits.timeout = std::chrono::milliseconds(static_cast<int64_t>(c.headTimeout * 1000));
    }
    auto server = std::make_unique<DisplayHttpServer>(*token, limits, kMaxWorkers);
    // Plain SO_REUSEADDR: the library's default SO_REUSEPORT would let a second process share the port
    // and take some of the page's requests.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server->set_read_timeout(kReadTimeoutSeconds, 0);
    server->set_keep_alive_timeout(1); // so stop() does not wait long on the browser's idle connections
    server->set_payload_max_length(1 << 20);
    server->set_default_headers({{"Cache-Control", "no-store"},
                                 {"Referrer-Policy", "no-referrer"},
                                 {"X-Content-Type-Options", "nosniff"}});
    int bound = -1;
    // Loopback only: the display is for the person at this machine.
    if (port == 0)
        bound = server->bind_to_any_port("127.0.0.1");
    else if (server->bind_to_port("127.0.0.1", port))
        bound = port;
    if (bound <= 0) return {std::nullopt, "cannot listen on 127.0.0.1:" + std::to_string(port)};

    {
        std::lock_guard lock(c.mutex);
        c.stopping = false;
    }
    c.token = *token;
    c.port = static_cast<uint16_t>(bound);
    c.resources = resourceFolder;
    c.server = std::move(server);
    c.routes();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    c.thread = std::thread([server = c.server.get(), ended] {
        server->serve();
        *ended = true;
    });
    // The library's stop() does nothing until its loop runs, so a stop right after start would hang.
    // No time limit: a loaded machine may take long to run the thread.
    while (!c.server->is_running() && !*ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    log("Display: listening on 127.0.0.1:%d", bound);
    return {link(), {}};
}

void DisplayServer::stop() {
    Core& c = *m_core;
    if (!c.server) return;
    {
        std::lock_guard lock(c.mutex);
        c.stopping = true;
    }
    c.changed.notify_all();
    platform::ui::Application::shared().wakeChangeWaiters();
    c.server->stop();
    if (c.thread.joinable()) c.thread.join();
    c.server.reset();
    c.token.clear();
    c.port = 0;
}

bool DisplayServer::isRunning() const {
    return m_core->server != nullptr;
}

std::string DisplayServer::link() const {
    if (!m_core->server) return {};
    return "http://127.0.0.1:" + std::to_string(m_core->port) + "/?token=" + m_core->token;
}

uint16_t DisplayServer::port() const {
    return m_core->port;
}

std::string DisplayServer::token() const {
    return m_core->token;
}

void DisplayServer::setMainThreadTimeout(double seconds) {
    std::lock_guard lock(m_core->mutex);
    m_core->mainTimeout = seconds;
}

void DisplayServer::setChangeWait(double seconds) {
    std::lock_guard lock(m_core->mutex);
    m_core->changeWait = seconds;
}

void DisplayServer::setHeadTimeout(double seconds) {
    std::lock_guard lock(m_core->mutex);
    m_core->headTimeout = seconds;
}

fs::path DisplayServer::defaultResourceFolder() {
    if (auto page = resourcePath(fs::path("display") / "index.html")) return page->parent_path();
    return "resources/display";
}

} // namespace platform::display
