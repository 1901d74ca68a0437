/*
 * Performs HTTP GETs through libcurl, with every transfer attached to one process-wide share
 * handle for DNS, connections and TLS sessions. get() first returns any refusal from
 * requestRefusal, then may answer from the URL cache, and otherwise calls perform(). perform()
 * sets up an easy handle whose callbacks fill a Transfer: the body kept within maxBodyBytes, and
 * the headers of the last response only. It then copies the status, final URL, headers and either
 * the body or an error into the response. Successful responses are stored in the cache unless the
 * policy is ReloadIgnoringLocalCacheData.
 */
#include "platform/foundation/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UrlCache.h"

namespace platform {

namespace {

// One share handle for the process: connection, DNS and TLS session caches. Never freed, because
// requests may still run on worker threads while the process exits.
struct CurlShare {
    CURLSH* handle = nullptr;
    // There is one mutex per kind of shared data, so DNS, connection and TLS lookups do not block
    // each other.
    std::mutex locks[CURL_LOCK_DATA_LAST];
};

// The access kind is ignored: readers also take the mutex exclusively.
void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<CurlShare*>(user)->locks[data].lock();
}

void unlockShare(CURL*, curl_lock_data data, void* user) {
    static_cast<CurlShare*>(user)->locks[data].unlock();
}

CurlShare& curlShare() {
    // A function-local static runs this lambda once, even when several threads race here.
    // curl_global_init comes before the share handle is made.
    static CurlShare* share = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        auto* s = new CurlShare;
        s->handle = curl_share_init();
        curl_share_setopt(s->handle, CURLSHOPT_LOCKFUNC, lockShare);
        curl_share_setopt(s->handle, CURLSHOPT_UNLOCKFUNC, unlockShare);
        curl_share_setopt(s->handle, CURLSHOPT_USERDATA, s);
        curl_share_setopt(s->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(s->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(s->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        return s;
    }();
    return *share;
}

// Per-transfer state that curl hands back to onBody and onHeader. It lives on perform's stack for
// the whole blocking transfer.
struct Transfer {
    CURL* handle = nullptr;
    // This points at the request's callback, which may be empty. onBody checks both the pointer
    // and the function.
    const std::function<void(int64_t, int64_t)>* onProgress = nullptr;
    size_t maxBodyBytes = 0;
    bool bodyTooLarge = false;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    // The body is refused before the piece that would take it past its bound, and never given room past it.
    if (!appendWithin(transfer->body, {data, length}, transfer->maxBodyBytes)) {
        transfer->bodyTooLarge = true;
        return 0; // aborts the transfer with a write error
    }
    if (transfer->onProgress && *transfer->onProgress) {
        // The value stays -1 when the server sent no length, so the callback gets -1 as its total.
        curl_off_t expected = -1;
        if (curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected) != CURLE_OK)
            expected = -1;
        (*transfer->onProgress)(static_cast<int64_t>(transfer->body.size()), static_cast<int64_t>(expected));
    }
    return length;
}

// Called by the library about once a second and whenever data moves: a program that is ending cuts its
// transfers short, so its workers can be joined before exit.
int onTransferInfo(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return workersStopping() ? 1 : 0;
}

// Strips leading spaces and tabs, and trailing whitespace including the line end: " text/html\r\n"
// gives "text/html".
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    // Each response of a redirect chain starts with its status line; keep only the last one's headers.
    if (line.starts_with("HTTP/")) {
        // After a 301 and then a 200, the 301's headers are cleared when the "HTTP/1.1 200" line
        // arrives. The blank line that ends a block has no colon and is skipped.
        transfer->headers.clear();
    } else if (auto colon = line.find(':'); colon != line.npos && colon > 0) {
        // A line whose first byte is ':' is skipped by the colon > 0 test. Repeated names are kept
        // as separate pairs.
        transfer->headers.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                       std::string(trimmed(line.substr(colon + 1))));
    }
    return length;
}

long milliseconds(double seconds) {
    // Capping at 1e6 s keeps the product inside a long. Rounding up means a small positive timeout
    // never becomes 0, which curl reads as "no timeout": 0.0001 s gives 1 ms.
    return static_cast<long>(std::ceil(std::min(seconds, 1e6) * 1000));
}

// Frees the header list and the handle on every return from perform, the early error returns
// included.
struct EasyHandle {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {}; // curl may write here until cleanup
    ~EasyHandle() {
        curl_slist_free_all(headers);
        if (handle) curl_easy_cleanup(handle);
    }
};

} // namespace

CurlHttpClient::CurlHttpClient(UrlCache* cache, std::vector<ConnectRoute> routes) : m_cache(cache) {
    // Makes sure curl_global_init and the share handle exist before any request runs.
    curlShare();
    // curl's "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT": the request keeps its link and Host header.
    for (const auto& route : routes) {
        const std::string line = route.host + ":" + std::to_string(route.port) + ":" + route.toHost + ":" +
                                 std::to_string(route.toPort);
        // The route {"a.test", 443, "b.test", 8443} becomes "a.test:443:b.test:8443". If the
        // append fails, that route is dropped and the list built so far is kept.
        if (curl_slist* appended = curl_slist_append(m_connectTo, line.c_str())) m_connectTo = appended;
    }
}

CurlHttpClient::~CurlHttpClient() {
    curl_slist_free_all(m_connectTo);
}

HttpResponse CurlHttpClient::get(const HttpRequest& request) {
    if (auto refusal = requestRefusal(request)) {
        HttpResponse refused;
        refused.error = *refusal;
        return refused;
    }
    UrlCache& cache = m_cache ? *m_cache : UrlCache::shared();
    if (request.cachePolicy == CachePolicy::ReturnCacheElseLoad) {
        // A cached body larger than the request's limit is not used, and the request goes to the
        // network instead. A hit is reported as status 200 with no headers.
        if (auto body = cache.cachedBody(request.url); body && body->size() <= request.maxBodyBytes) {
            HttpResponse cached;
            cached.status = 200;
            cached.body = std::move(*body);
            cached.effectiveUrl = request.url;
            return cached;
        }
    }
    HttpResponse response = perform(request);
    // The cache is a convenience: a failed store leaves the response as it is.
    if (request.cachePolicy != CachePolicy::ReloadIgnoringLocalCacheData && response.ok())
        (void)cache.storeBody(request.url, response.body);
    return response;
}

HttpResponse CurlHttpClient::perform(const HttpRequest& request) {
    HttpResponse response;
    EasyHandle easy;
    if (!easy.handle) {
        response.error = "cannot create a transfer";
        return response;
    }
    for (const auto& [name, value] : request.headers) {
        // "Name;" is how curl is told to send a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        // If the append fails, the list built so far stays in easy.headers, so EasyHandle still
        // frees it.
        curl_slist* appended = curl_slist_append(easy.headers, line.c_str());
        if (!appended) {
            response.error = "out of memory";
            return response;
        }
        easy.headers = appended;
    }

    Transfer transfer;
    transfer.maxBodyBytes = request.maxBodyBytes;
    CURL* h = easy.handle;
    transfer.handle = h;
    transfer.onProgress = &request.onProgress;
    curl_easy_setopt(h, CURLOPT_SHARE, curlShare().handle);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    // Keeps curl from using signals for timeouts, which it needs when transfers run on many
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Only http and https are allowed, both for the first request and for every redirect.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.connectTimeout > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(request.connectTimeout));
    if (request.timeout > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, milliseconds(request.timeout));
    long idleSeconds = kIdleSeconds;
    if (request.timeout > 0)
        idleSeconds = std::clamp(static_cast<long>(std::ceil(request.timeout)), 1L, kIdleSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, easy.errorText);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onTransferInfo);
    // Progress must be switched on, or curl never calls onTransferInfo and a stopping program
    // could not cut the transfer short.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (m_connectTo) curl_easy_setopt(h, CURLOPT_CONNECT_TO, m_connectTo);

    // Blocks the calling thread until the transfer ends, fails or is aborted by a callback.
    const CURLcode code = curl_easy_perform(h);

    long status = 0;
    // The status stays 0 when no response arrived, for example when the connection failed.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    char* effectiveUrl = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effectiveUrl) == CURLE_OK && effectiveUrl)
        response.effectiveUrl = effectiveUrl;
    response.headers = std::move(transfer.headers);
    if (code == CURLE_OK) {
        response.body = std::move(transfer.body);
    } else if (transfer.bodyTooLarge) {
        // onBody returning 0 makes curl fail with a write error. bodyTooLarge tells that case
        // apart from a network fault.
        response.error = "response body larger than " + std::to_string(request.maxBodyBytes) + " bytes";
    } else {
        // A partial body is never handed out as if it were the document.
        response.error = easy.errorText[0] ? easy.errorText : curl_easy_strerror(code);
    }
    return response;
}

} // namespace platform
