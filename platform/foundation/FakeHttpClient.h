#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Http.h"

namespace platform {

// An HttpClient for unit tests: answers from responses set per exact link, then from a handler, and
// records every request it was asked to send. Requests the real client would refuse (not http(s), a
// header holding a line break) are refused the same way and not recorded. Safe from any thread.
class FakeHttpClient final : public HttpClient {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    void setResponse(const std::string& url, HttpResponse response);
    void setResponse(const std::string& url, int status, std::string body);
    void removeResponse(const std::string& url);
    // Asked for links without a set response; without one such links fail with a network error.
    void setHandler(Handler handler);

    HttpResponse get(const HttpRequest& request) override;

    std::vector<HttpRequest> requests() const;
    std::vector<std::string> requestedUrls() const;
    size_t requestCount(const std::string& url) const;
    void clearRequests();

    static constexpr const char* kNoResponseError = "no response";

private:
    mutable std::mutex m_mutex;
    std::map<std::string, HttpResponse> m_responses;
    Handler m_handler;
    std::vector<HttpRequest> m_requests;
};

} // namespace platform
