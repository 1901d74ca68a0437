#pragma once

#include "tools/feedserver/lib/Catalogue.h"

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace feedserver {

// A page image's path as the server matches it: each "%20" of the catalogue's link a space.
std::string decodedSpaces(std::string_view s);

// What the server does to a request whose path matches a fault's pattern. Several
// effects may be combined; they apply in the order of the fields.
struct Fault {
    double delaySeconds = 0;            // wait before answering
    bool hold = false;                  // wait until releaseHeld() (or stop)
    std::optional<int> status{};        // answer with this status and a short HTML page
    bool wrongContent = false;          // an HTML error page with status 200
    std::optional<size_t> truncateTo{}; // body cut to this many bytes (Content-Length matches the cut body)
    bool dropConnection = false;        // status line and headers, then the connection closes without a body
    int times = -1;                     // how many matching requests it affects; -1: every one
};

struct LoggedRequest {
    std::string method;
    std::string path;   // percent-decoded
    std::string target; // as sent
    std::vector<std::pair<std::string, std::string>> headers;

    std::optional<std::string> header(const std::string& name) const; // case-insensitive
};

struct FeedServerOptions {
    CatalogueOptions catalogue{}; // its baseUrl is set by start()
    // The address the catalogue's links name ("http://host:port"); none: the server's own. A client that
    // reaches the server under another address (a port moved since the links were stored) sets it.
    std::optional<std::string> linkBase{};
    // Files below this folder are served in place of the generated ones at the same path.
    std::optional<std::filesystem::path> root{};
    std::string host = "127.0.0.1";
    // How long a kept-alive connection may stay idle between requests.
    int keepAliveSeconds = 2;
};

// Serves the generated catalogue over HTTP on the loopback interface: feeds as gzip
// bytes, the notice and the alternate configuration as plain JSON, page images only
// to requests that carry the page's Referer (and the website's User-Agent).
//
//   /AppEntrance2.gz /AppEntrance6.gz /AppEntrance.gz /AppEntrance_cn2.gz   configuration
//   /AppEntrance_re.gz /note2.json                                        plain JSON
//   /feeds/lisensed.gz /feeds/keywords.gz /lan/L/topics.gz
//   /site/S/tags.gz /site/S/tag/T/P.gz /site/S/index.gz /site/S/update/N.gz (N 0..60)
//   /site/S/comic/C.gz (detail) /site/S/comic/C/K.gz (page list of chapter number K)
//   /site/S/read/C/K.html (the pages' Referer) /site/S/ (the covers' Referer)
//   /img/S/C/K/<page>.jpg|.webp /cover/S/C.jpg /ads/splash.jpg /ads/open.html
class FeedServer final {
public:
    explicit FeedServer(FeedServerOptions options = {});
    ~FeedServer();
    FeedServer(const FeedServer&) = delete;
    FeedServer& operator=(const FeedServer&) = delete;

    // Binds (port 0: any free port) and starts answering on a background thread.
    bool start(int port = 0);
    void stop();

    int port() const { return m_port; }
    std::string baseUrl() const;        // "http://127.0.0.1:PORT"
    const Catalogue& catalogue() const; // valid after start()

    // Faults, matched against the decoded path; "*" matches any run of characters.
    // The first matching pattern in the order they were set applies.
    void setFault(const std::string& pattern, Fault fault);
    void clearFault(const std::string& pattern);
    void clearFaults();
    // Lets every request held so far go on; later matching requests are held again
    // until the fault is cleared.
    void releaseHeld();
    int heldCount() const;

    std::vector<LoggedRequest> requests() const;
    std::vector<LoggedRequest> requestsMatching(const std::string& pattern) const;
    void clearRequests();

    // Requests in progress below a path prefix (every request counts, watched or not), and the most
    // seen at once since the last reset, counted from watchConcurrency() on.
    void watchConcurrency(const std::string& prefix);
    int inFlight(const std::string& prefix) const;
    int highWater(const std::string& prefix) const;
    void resetHighWater(const std::string& prefix);
    // Blocks until at least n requests below the prefix are in progress; false after the timeout.
    bool waitForInFlight(const std::string& prefix, int n, double timeoutSeconds);
    // Blocks until no request below the prefix is in progress (the handlers have returned); false after
    // the timeout. A client can hold its answer before the server's handler has left the count.
    bool waitForNoneInFlight(const std::string& prefix, double timeoutSeconds);

    static bool globMatch(std::string_view pattern, std::string_view text);

private:
    struct Counter {
        int inFlight = 0;
        int highWater = 0;
    };
    struct Content {
        int status = 200;
        std::string body;
        std::string contentType;
    };

    void handle(const httplib::Request& req, httplib::Response& res);
    Content route(const httplib::Request& req) const;
    std::optional<Content> fromRoot(const std::string& path) const;
    std::optional<Fault> takeFaultLocked(const std::string& path);
    void enterLocked(const std::string& path);
    void leave(const std::string& path);
    int inFlightLocked(const std::string& prefix) const;
    std::string gzippedIndex(int website) const;

    FeedServerOptions m_options;
    class Server;
    std::unique_ptr<Server> m_server;
    std::unique_ptr<Catalogue> m_catalogue;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, Fault>> m_faults;
    uint64_t m_releaseGeneration = 0;
    int m_held = 0;
    bool m_stopping = false;
    std::vector<LoggedRequest> m_log;
    std::map<std::string, Counter> m_counters;
    std::multiset<std::string> m_active; // paths of the requests in progress

    mutable std::mutex m_gzipMutex;
    mutable std::map<int, std::shared_ptr<const std::string>> m_gzippedIndexes;
};

} // namespace feedserver
