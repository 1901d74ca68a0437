/*
 * Serves a Catalogue over HTTP and lets tests inject faults into chosen requests. start binds a
 * port and builds the catalogue with links under the server's own base, then runs the library's
 * listen loop on a thread. Every GET goes through handle: it logs the request, counts it as in
 * flight and takes the first matching Fault; after any delay or hold it answers with the faulted
 * content or with route. route splits the path and maps each known shape to a catalogue document,
 * gzipped for feeds, and prefers a file under the optional root. One mutex guards the faults, the
 * log, the in-flight paths, the counters and the hold state, and its condition variable wakes
 * waiters on entry, exit, release and stop.
 */
#include "tools/feedserver/lib/FeedServer.h"

#include "platform/foundation/Inflate.h"
#include "platform/foundation/ServerConnection.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <httplib.h>
#include <sstream>
#include <stdexcept>

namespace feedserver {

// Copied into a new text rather than replaced in place: GCC 12 at -O3 takes the in-place replace for an
// overlapping copy (-Wrestrict).
std::string decodedSpaces(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t from = 0;
    // Copies each run up to a "%20", then a space, and resumes three bytes on: "a%20b%20" gives "a
    // b ".
    for (size_t at = s.find("%20"); at != std::string_view::npos; at = s.find("%20", from)) {
        out.append(s.substr(from, at - from)).push_back(' ');
        from = at + 3;
    }
    // The tail after the last escape, or the whole input when there is none.
    out.append(s.substr(from));
    return out;
}

namespace {

constexpr const char* kGzipType = "application/x-gzip";
constexpr const char* kJsonType = "application/json";
constexpr const char* kHtmlType = "text/html";
constexpr const char* kJpegType = "image/jpeg";
constexpr const char* kWebpType = "image/webp";
// The Accept header a browser sends for images; the "mangachan" host wants it.
constexpr const char* kBrowserImageAccept = "image/png,image/*;q=0.8,*/*;q=0.5";

// Bytes go to tolower as unsigned values, so bytes above 127 are never passed as negative numbers.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Splits on every "/" after one leading slash and keeps empty parts: "/site/3/" gives "site", "3"
// and "", and "" gives one empty part, which route uses for a website's home page.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t from = path.empty() || path[0] != '/' ? 0 : 1;
    while (true) {
        size_t slash = path.find('/', from);
        parts.push_back(path.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return parts;
}

// "12.gz" with suffix ".gz" gives 12; anything but plain digits gives nothing.
std::optional<int> numberBefore(std::string_view part, std::string_view suffix) {
    // The part must be longer than the suffix, so an empty suffix needs a non-empty part and ".gz"
    // on its own is rejected.
    if (part.size() <= suffix.size() || part.substr(part.size() - suffix.size()) != suffix)
        return std::nullopt;
    part.remove_suffix(suffix.size());
    // At most nine digits keeps the value below 10^9 and inside int; leading zeros are accepted,
    // so "007.gz" gives 7.
    if (part.empty() || part.size() > 9) return std::nullopt;
    int value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<int> number(std::string_view part) {
    return numberBefore(part, "");
}

std::string htmlPage(const std::string& title) {
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><h1>" + title +
           "</h1></body></html>";
}

// Picks the type of a file served from root by its extension; unknown extensions are sent as
// generic bytes.
std::string contentTypeFor(const std::filesystem::path& p) {
    auto ext = p.extension().string();
    if (ext == ".gz") return kGzipType;
    if (ext == ".json") return kJsonType;
    if (ext == ".jpg" || ext == ".jpeg") return kJpegType;
    if (ext == ".webp") return kWebpType;
    if (ext == ".html") return kHtmlType;
    return "application/octet-stream";
}

} // namespace

// Header names match without regard to case; when a name repeats, the first entry wins.
std::optional<std::string> LoggedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name)) return value;
    return std::nullopt;
}

bool FeedServer::globMatch(std::string_view pattern, std::string_view text) {
    // Iterative matcher with one backtrack point per "*".
    size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "/a*" matches "/a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The library's server, with its own loop over each connection's requests so that a stop is prompt
// however long clients keep their connections: the library's loop looks at a kept-alive connection
// again only once it has been idle for the keep-alive timeout, and a stop waited that long for each one
// (most of the time of every short test that starts a server). A stop shuts down the reading side of
// every connection instead: an idle one ends at once, and a request being answered gets its whole answer.
class FeedServer::Server final : public httplib::Server {
public:
    // Called after stop(): a connection taken up later sees the server stopped before it reads.
    void endConnections() {
        std::lock_guard lock(m_mutex);
        // SHUT_RD makes the connection's next poll or read see end of input, so an idle kept-alive
        // connection ends at once while an answer being written still goes out.
        for (socket_t sock : m_open)
            ::shutdown(sock, SHUT_RD);
    }

private:
    // Each socket stays in m_open for as long as this loop serves it, so endConnections can reach
    // every open connection.
    bool process_and_close_socket(socket_t sock) override {
        {
            std::lock_guard lock(m_mutex);
            m_open.insert(sock);
        }
        platform::server::ConnectionStream stream(
            sock, {}, {read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_});
        bool ok = true;
        // Serves at most keep_alive_max_count_ requests per connection. Before each one it waits
        // up to the keep-alive timeout for input, and it leaves once svr_sock_ is INVALID_SOCKET,
        // the stopped state.
        for (size_t served = 0; served < keep_alive_max_count_; ++served) {
            if (svr_sock_ == INVALID_SOCKET ||
                !platform::server::waitFor(sock, POLLIN, keep_alive_timeout_sec_, 0))
                break;
            bool closedByClient = false;
            // Asks the library to close after this answer when it is the last allowed request or
            // the server is stopping.
            ok = process_request(stream, served + 1 == keep_alive_max_count_ || svr_sock_ == INVALID_SOCKET,
                                 closedByClient, nullptr);
            if (!ok || closedByClient) break;
        }
        // Out of the set before its number can be another file's.
        {
            std::lock_guard lock(m_mutex);
            m_open.erase(sock);
        }
        platform::server::closeSocket(sock);
        return ok;
    }

    std::mutex m_mutex;
    std::set<socket_t> m_open;
};

FeedServer::FeedServer(FeedServerOptions options) : m_options(std::move(options)) {
    // The image and cover prefixes are watched from construction, so their high-water marks count
    // requests before any watchConcurrency call.
    m_counters["/img/"];
    m_counters["/cover/"];
}

FeedServer::~FeedServer() {
    stop();
}

bool FeedServer::start(int port) {
    // A second start while one is running returns false and changes nothing.
    if (m_server) return false;
    {
        std::lock_guard lock(m_mutex);
        // Cleared so that a server started again after stop can delay and hold requests once more.
        m_stopping = false;
    }
    m_server = std::make_unique<Server>();
    // Room for every download thread a client may open plus held requests.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(48); };
    m_server->set_keep_alive_timeout(m_options.keepAliveSeconds);
    // Plain SO_REUSEADDR: the library's default SO_REUSEPORT would let a second process (another
    // inkshelf) bind the same port and take some of this server's requests, and a taken port would never
    // show as taken.
    m_server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Only GET is registered, and every path goes to handle.
    m_server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });

    // Port 0 takes any free port and keeps the number the library returns; otherwise the given
    // port, or -1 when binding fails.
    int bound = port == 0 ? m_server->bind_to_any_port(m_options.host)
                          : (m_server->bind_to_port(m_options.host, port) ? port : -1);
    // The server object is dropped on failure, so start can be called again.
    if (bound <= 0) {
        m_server.reset();
        return false;
    }
    m_port = bound;
    CatalogueOptions catalogueOptions = m_options.catalogue;
    // Built only now because its links need the bound port, unless linkBase overrides them.
    catalogueOptions.baseUrl = m_options.linkBase.value_or(baseUrl());
    m_catalogue = std::make_unique<Catalogue>(std::move(catalogueOptions));
    // The socket listens already; connections wait in the backlog until this thread accepts.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([this, ended] {
        m_server->listen_after_bind();
        *ended = true;
    });
    // The library's stop() does nothing until its loop runs, so a stop right after start would hang.
    // No time limit: a loaded machine may take long to run the thread.
    while (!m_server->is_running() && !*ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void FeedServer::stop() {
    // Does nothing when not started, so the destructor can run after an explicit stop.
    if (!m_server) return;
    {
        std::lock_guard lock(m_mutex);
        // Wakes delayed and held handlers so they answer and leave before the join.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_server->stop();
    // After stop(): a connection the library takes up from now on sees the server stopped and ends.
    m_server->endConnections();
    if (m_thread.joinable()) m_thread.join();
    // m_catalogue is kept, so catalogue() still works after stop.
    m_server.reset();
}

std::string FeedServer::baseUrl() const {
    // The default link base, so catalogue links point at the bound port.
    return "http://" + m_options.host + ":" + std::to_string(m_port);
}

const Catalogue& FeedServer::catalogue() const {
    // The catalogue exists only once start has bound a port.
    if (!m_catalogue) throw std::logic_error("the feed server has not started");
    return *m_catalogue;
}

// ---- faults, log and counters

void FeedServer::setFault(const std::string& pattern, Fault fault) {
    // A pattern already present has its fault replaced and keeps its position; a new pattern goes
    // last. Position matters because takeFaultLocked takes the first match.
    std::lock_guard lock(m_mutex);
    for (auto& [p, f] : m_faults)
        if (p == pattern) {
            f = fault;
            return;
        }
    m_faults.emplace_back(pattern, fault);
}

void FeedServer::clearFault(const std::string& pattern) {
    std::lock_guard lock(m_mutex);
    // Removes the entry with exactly this pattern text; patterns that would match it are left in
    // place.
    std::erase_if(m_faults, [&](const auto& e) { return e.first == pattern; });
}

void FeedServer::clearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

void FeedServer::releaseHeld() {
    {
        std::lock_guard lock(m_mutex);
        // Each held request waits for a generation other than the one it saw on arrival, so one
        // release frees every request held so far, and later ones wait for the next release.
        ++m_releaseGeneration;
    }
    m_changed.notify_all();
}

int FeedServer::heldCount() const {
    std::lock_guard lock(m_mutex);
    return m_held;
}

std::optional<Fault> FeedServer::takeFaultLocked(const std::string& path) {
    // Caller holds m_mutex. Faults are tried in insertion order and the first match wins.
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (!globMatch(it->first, path)) continue;
        Fault f = it->second;
        // A positive times counts down per use and the entry goes when it reaches zero; a fault
        // with times 0 or below stays for every match. The copy is taken before the count goes
        // down.
        if (it->second.times > 0 && --it->second.times == 0) m_faults.erase(it);
        return f;
    }
    return std::nullopt;
}

std::vector<LoggedRequest> FeedServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<LoggedRequest> FeedServer::requestsMatching(const std::string& pattern) const {
    std::lock_guard lock(m_mutex);
    std::vector<LoggedRequest> out;
    for (const auto& r : m_log)
        if (globMatch(pattern, r.path)) out.push_back(r);
    return out;
}

void FeedServer::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

void FeedServer::watchConcurrency(const std::string& prefix) {
    std::lock_guard lock(m_mutex);
    // operator[] creates a zeroed counter, so counting covers requests that enter from now on; an
    // existing counter is left as it is.
    m_counters[prefix];
}

int FeedServer::inFlightLocked(const std::string& prefix) const {
    int n = 0;
    // m_active is ordered, so the paths starting with prefix form one run from lower_bound; this
    // works for any prefix, watched or not.
    for (auto it = m_active.lower_bound(prefix); it != m_active.end() && it->starts_with(prefix); ++it)
        ++n;
    return n;
}

int FeedServer::inFlight(const std::string& prefix) const {
    std::lock_guard lock(m_mutex);
    return inFlightLocked(prefix);
}

int FeedServer::highWater(const std::string& prefix) const {
    std::lock_guard lock(m_mutex);
    auto it = m_counters.find(prefix);
    // 0 for a prefix that was never watched.
    return it == m_counters.end() ? 0 : it->second.highWater;
}

void FeedServer::resetHighWater(const std::string& prefix) {
    std::lock_guard lock(m_mutex);
    // The next high-water mark starts from what is running now; operator[] also makes an unwatched
    // prefix watched.
    auto& c = m_counters[prefix];
    c.highWater = c.inFlight;
}

bool FeedServer::waitForInFlight(const std::string& prefix, int n, double timeoutSeconds) {
    std::unique_lock lock(m_mutex);
    // Returns false when fewer than n are in flight at the timeout; the predicate is checked again
    // on each notify from entry, exit, release or stop.
    return m_changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                              [&] { return inFlightLocked(prefix) >= n; });
}

bool FeedServer::waitForNoneInFlight(const std::string& prefix, double timeoutSeconds) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                              [&] { return inFlightLocked(prefix) == 0; });
}

void FeedServer::enterLocked(const std::string& path) {
    // A path counts for each watched prefix it starts with: with two "/img/" requests in flight, a
    // third makes inFlight 3 and highWater at least 3.
    m_active.insert(path);
    for (auto& [prefix, c] : m_counters)
        if (path.starts_with(prefix)) c.highWater = std::max(c.highWater, ++c.inFlight);
}

void FeedServer::leave(const std::string& path) {
    {
        std::lock_guard lock(m_mutex);
        // Erases a single entry, so another request for the same path that is still in flight
        // stays counted.
        if (auto it = m_active.find(path); it != m_active.end()) m_active.erase(it);
        for (auto& [prefix, c] : m_counters)
            if (path.starts_with(prefix)) --c.inFlight;
    }
    m_changed.notify_all();
}

// ---- answering

void FeedServer::handle(const httplib::Request& req, httplib::Response& res) {
    // The target keeps the query string; the header pairs are copied in the library's order.
    LoggedRequest entry{req.method, req.path, req.target, {}};
    for (const auto& [k, v] : req.headers)
        entry.headers.emplace_back(k, v);

    // Logged, counted and (when held) registered as held in one step: a test that saw
    // n requests in flight releases all n of them with releaseHeld().
    std::optional<Fault> fault;
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        m_log.push_back(std::move(entry));
        enterLocked(req.path);
        fault = takeFaultLocked(req.path);
        if (fault && fault->hold) {
            ++m_held;
            generation = m_releaseGeneration;
        }
    }
    m_changed.notify_all();
    // Runs leave on every return, the dropped-connection return included; the path refers to
    // req.path, which outlives this handler.
    struct Leave {
        FeedServer* self;
        const std::string& path;
        ~Leave() { self->leave(path); }
    } leaveOnExit{this, req.path};

    // Delay first, then hold; both end early when stop sets m_stopping.
    if (fault && (fault->delaySeconds > 0 || fault->hold)) {
        std::unique_lock lock(m_mutex);
        if (fault->delaySeconds > 0)
            m_changed.wait_for(lock, std::chrono::duration<double>(fault->delaySeconds),
                               [&] { return m_stopping; });
        if (fault->hold) {
            m_changed.wait(lock, [&] { return m_stopping || m_releaseGeneration != generation; });
            // Decremented under the lock after waking, so heldCount falls as soon as the request
            // is released or the server stops.
            --m_held;
        }
    }

    Content content;
    // A forced status comes before wrong content, which comes before the real route; the body is a
    // small HTML error page.
    if (fault && fault->status) {
        content = {*fault->status, htmlPage("Error " + std::to_string(*fault->status)), kHtmlType};
    } else if (fault && fault->wrongContent) {
        // A 200 whose HTML body stands where the client expects a feed or an image.
        content = {200, htmlPage("502 Bad Gateway"), kHtmlType};
    } else {
        content = route(req);
    }
    // Truncation applies to whichever body was chosen, cutting it to truncateTo bytes.
    if (fault && fault->truncateTo && content.body.size() > *fault->truncateTo)
        content.body.resize(*fault->truncateTo);

    res.status = content.status;
    // The promised length is at least one byte, so even an empty body leaves a byte that never
    // arrives.
    if (fault && fault->dropConnection) {
        // Headers promise a body the provider refuses to write: the connection closes.
        res.set_content_provider(std::max<size_t>(content.body.size(), 1), content.contentType,
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
    }
    res.set_content(content.body, content.contentType);
}

std::optional<FeedServer::Content> FeedServer::fromRoot(const std::string& path) const {
    if (!m_options.root) return std::nullopt;
    std::filesystem::path relative = std::filesystem::path(path).relative_path();
    // A "." or ".." part refuses the path and the generated answer is used instead; only regular
    // files are served, read whole.
    for (const auto& part : relative)
        if (part == ".." || part == ".") return std::nullopt;
    std::filesystem::path file = *m_options.root / relative;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return Content{200, bytes.str(), contentTypeFor(file)};
}

std::string FeedServer::gzippedIndex(int website) const {
    // The lock is held while compressing, so concurrent first requests for an index wait for a
    // single compression; later calls copy the kept bytes.
    std::lock_guard lock(m_gzipMutex);
    auto& slot = m_gzippedIndexes[website];
    if (!slot)
        slot =
            std::make_shared<const std::string>(platform::gzipCompress(*m_catalogue->indexDocument(website)));
    return *slot;
}

FeedServer::Content FeedServer::route(const httplib::Request& req) const {
    const Catalogue& cat = *m_catalogue;
    const std::string& path = req.path;
    const Content notFound{404, htmlPage("404 Not Found"), kHtmlType};
    const Content forbidden{403, htmlPage("403 Forbidden"), kHtmlType};

    auto serve = [&](auto&& make) -> Content {
        // A file under root with the same path replaces the generated answer, so tests can swap
        // any document.
        if (auto file = fromRoot(path)) return *file;
        return make();
    };
    auto feed = [&](auto&& document) {
        return serve([&] { return Content{200, platform::gzipCompress(document()), kGzipType}; });
    };
    auto plain = [&](auto&& document) { return serve([&] { return Content{200, document(), kJsonType}; }); };
    auto websiteAt = [&](const std::string& part) -> std::optional<int> {
        auto s = number(part);
        // Only the website number is range-checked here; a std::out_of_range thrown while
        // answering becomes 404 at the catch below.
        if (!s || *s >= static_cast<int>(cat.websites().size())) return std::nullopt;
        return s;
    };

    const auto parts = splitPath(path);
    try {
        // One part: a configuration file or the notice at the root, such as "/note2.json".
        if (parts.size() == 1) {
            const auto& mirrors = Catalogue::mirrorFiles();
            if (std::find(mirrors.begin(), mirrors.end(), parts[0]) != mirrors.end())
                return feed([&] { return cat.configDocument(); });
            if (parts[0] == Catalogue::kAlternateConfigFile)
                return plain([&] { return cat.alternateConfigDocument(); });
            if (parts[0] == Catalogue::kNoticeFile) return plain([&] { return cat.noticeDocument(); });
            return notFound;
        }
        if (parts[0] == "feeds" && parts.size() == 2) {
            if (parts[1] == "lisensed.gz") return feed([&] { return cat.takeDownDocument(); });
            if (parts[1] == "keywords.gz") return feed([&] { return cat.keywordsDocument(); });
            return notFound;
        }
        if (parts[0] == "lan" && parts.size() == 3 && parts[2] == "topics.gz") {
            auto l = number(parts[1]);
            if (!l || *l >= static_cast<int>(cat.languages().size())) return notFound;
            return feed([&] { return cat.topicsDocument(*l); });
        }
        if (parts[0] == "site" && parts.size() >= 3) {
            auto s = websiteAt(parts[1]);
            if (!s) return notFound;
            if (parts.size() == 3) {
                // "/site/<s>/" ends in an empty part and gets a small HTML page titled with the
                // website's name.
                if (parts[2].empty())
                    return serve([&] { return Content{200, htmlPage(cat.websites()[*s].name), kHtmlType}; });
                if (parts[2] == "tags.gz") return feed([&] { return cat.tagListDocument(*s); });
                if (parts[2] == "index.gz")
                    return serve([&] { return Content{200, gzippedIndex(*s), kGzipType}; });
                return notFound;
            }
            if (parts.size() == 4 && parts[2] == "update") {
                auto days = numberBefore(parts[3], ".gz");
                if (!days) return notFound;
                return feed([&] { return cat.updateDocument(*s, *days); });
            }
            if (parts.size() == 4 && parts[2] == "comic") {
                auto c = numberBefore(parts[3], ".gz");
                if (!c) return notFound;
                return feed([&] { return cat.detailDocument(*s, *c); });
            }
            if (parts.size() == 5 && parts[2] == "comic") {
                auto c = number(parts[3]);
                auto k = numberBefore(parts[4], ".gz");
                if (!c || !k) return notFound;
                return feed([&] { return cat.pageListDocument(*s, *c, *k); });
            }
            if (parts.size() == 5 && parts[2] == "tag") {
                auto t = number(parts[3]);
                auto p = numberBefore(parts[4], ".gz");
                if (!t || !p) return notFound;
                return feed([&] { return cat.tagFeedDocument(*s, *t, *p); });
            }
            if (parts.size() == 5 && parts[2] == "read") {
                auto c = number(parts[3]);
                auto k = numberBefore(parts[4], ".html");
                if (!c || !k) return notFound;
                return serve([&] { return Content{200, htmlPage(cat.chapter(*s, *c, *k).name), kHtmlType}; });
            }
            return notFound;
        }
        if (parts[0] == "img" && parts.size() == 5) {
            auto s = websiteAt(parts[1]);
            auto c = number(parts[2]);
            auto k = number(parts[3]);
            if (!s || !c || !k) return notFound;
            const Website& site = cat.websites()[*s];
            const char* ext = site.pageFormat == ImageFormat::Webp ? ".webp" : ".jpg";
            std::string file = parts[4];
            // A leading "page " is dropped before the number is read, and the catalogue's own path
            // for that page, with "%20" as spaces, must equal the request path exactly.
            if (file.starts_with("page ")) file.erase(0, 5);
            auto page = numberBefore(file, ext);
            if (!page || decodedSpaces(cat.pageImagePath(*s, *c, *k, *page)) != path) return notFound;
            // Pages run from 1 to pageCount; 0 or one past the end is 404.
            if (*page < 1 || *page > cat.chapter(*s, *c, *k).pageCount) return notFound;
            // An image host answers only its own reader pages and the browsers it expects.
            if (req.get_header_value("Referer") != cat.readerPageLink(*s, *c, *k)) return forbidden;
            std::string ua = req.get_header_value("User-Agent");
            if (site.wantsBrowserHeaders) {
                if (!ua.starts_with("Mozilla/5.0") || req.get_header_value("Accept") != kBrowserImageAccept)
                    return forbidden;
            } else if (!site.ua.empty() && ua != site.ua) {
                return forbidden;
            }
            return serve([&] {
                return Content{200, cat.pageImage(*s, *c, *k, *page),
                               site.pageFormat == ImageFormat::Webp ? kWebpType : kJpegType};
            });
        }
        if (parts[0] == "cover" && parts.size() == 3) {
            auto s = websiteAt(parts[1]);
            auto c = numberBefore(parts[2], ".jpg");
            if (!s || !c) return notFound;
            // The Referer must equal the website's coverRef exactly.
            if (req.get_header_value("Referer") != cat.websites()[*s].coverRef) return forbidden;
            return serve([&] { return Content{200, cat.coverImage(*s, *c), kJpegType}; });
        }
        if (parts[0] == "ads" && parts.size() == 2) {
            if (parts[1] == "splash.jpg")
                return serve([&] { return Content{200, renderCover(cat.options().seed, 99, 0), kJpegType}; });
            if (parts[1] == "open.html")
                return serve([&] {
                    return Content{
                        200,
                        "<!DOCTYPE html><html><head><title>Sample advertisement</title></head><body>"
                        "<h1>Sample advertisement</h1><p><a href=\"more.html\">More about the "
                        "sample</a></p></body></html>",
                        kHtmlType};
                });
            // Any other file below "/ads" falls through to the final 404.
            if (parts[1] == "more.html")
                return serve([&] { return Content{200, htmlPage("More about the sample"), kHtmlType}; });
        }
    } catch (const std::out_of_range&) {
        // Ids past the end of a catalogue list, such as a comic, chapter or tag number, end here
        // as 404.
        return notFound;
    }
    return notFound;
}

} // namespace feedserver
