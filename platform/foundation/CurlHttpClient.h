#pragma once

#include "platform/foundation/Http.h"

#include <string>
#include <vector>

struct curl_slist;

namespace platform {

class UrlCache;

// Where connections to one host and port go instead; links keep naming the first.
struct ConnectRoute {
    std::string host;
    int port = 0;
    std::string toHost;
    int toPort = 0;
};

// HTTP over libcurl. Every instance shares one connection cache, DNS cache and TLS session cache, so
// repeated requests to a host reuse their connection; safe to call from any number of threads.
class CurlHttpClient final : public HttpClient {
public:
    // `cache` null: the shared URL cache. The cache must outlive the client.
    explicit CurlHttpClient(UrlCache* cache = nullptr, std::vector<ConnectRoute> routes = {});
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    HttpResponse get(const HttpRequest& request) override;

    // Stop-gap against a server that trickles: a transfer slower than one byte per second for this
    // long (or the overall timeout, when shorter) is abandoned.
    static constexpr long kIdleSeconds = 30;
    static constexpr long kMaxRedirects = 10;

private:
    HttpResponse perform(const HttpRequest& request);

    UrlCache* m_cache;
    curl_slist* m_connectTo = nullptr; // read-only once built, shared by every transfer
};

} // namespace platform
