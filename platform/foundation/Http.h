#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// How a request uses the shared URL response cache (UrlCache).
enum class CachePolicy {
    UseProtocol,                  // always loads; a 2xx body is stored
    ReloadIgnoringLocalCacheData, // neither reads nor writes the cache
    ReturnCacheElseLoad,          // a stored body answers without a request; otherwise loads and stores
};

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    double connectTimeout = 15;     // seconds
    double timeout = 60;            // seconds for the whole transfer; <= 0 leaves only the idle limit
    size_t maxBodyBytes = 64 << 20; // a longer body is an error, never a truncated success
    CachePolicy cachePolicy = CachePolicy::UseProtocol;
    // Called on the transfer's thread as the body arrives: the bytes received so far and the length the
    // answer announced, -1 when it gave none. Clients that get the body in one piece may not call it.
    std::function<void(int64_t received, int64_t expected)> onProgress;
};

struct HttpResponse {
    int status = 0; // 0 when no response arrived
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string error; // empty when the transfer completed, whatever the status
    std::string effectiveUrl;

    bool ok() const { return error.empty() && status >= 200 && status <= 299; }
    // First header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

// Why a request would not be sent, or nullopt when it may be: only http and https links, and header
// names and values that cannot smuggle extra lines into the request.
std::optional<std::string> requestRefusal(const HttpRequest& request);
// Whether the text may stand in a request header's value: no CR, LF or NUL.
bool isHeaderValue(std::string_view text);

class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    virtual ~HttpClient() = default;

    // Synchronous, on the caller's thread. Never throws; failures come back in `error`.
    virtual HttpResponse get(const HttpRequest& request) = 0;

    // Runs `get` on a global queue and hands the response to `completionOnMain` on the main queue.
    // A client owned by a shared_ptr is kept alive until the request ends; any other must outlive it.
    virtual void getAsync(HttpRequest request, std::function<void(HttpResponse)> completionOnMain);

    // Runs `get` and then `offMain` with the response on a global queue, and runs the step `offMain` gives
    // back (if any) on the main queue: an answer's bytes are inflated and parsed where no screen waits for
    // them, and only what they made reaches the main thread. `offMain` itself is released on the main queue,
    // so what it holds never ends on a worker. The client is kept alive as getAsync keeps it.
    using MainStep = std::function<void()>;
    void getThenOnMain(HttpRequest request, std::function<MainStep(HttpResponse)> offMain);

    // The process-wide client; a CurlHttpClient unless a test installed another.
    static std::shared_ptr<HttpClient> shared();
    static void setShared(std::shared_ptr<HttpClient> client);
};

} // namespace platform
