/*
 * A test double for HttpClient that answers get() from canned responses keyed by exact link,
 * falling back to a handler, and records each accepted request. get() first applies
 * requestRefusal, then records and looks up under the mutex, and finally calls any handler outside
 * the lock. The query methods return copies of the recorded list, so callers never hold the lock.
 */
#include "platform/foundation/FakeHttpClient.h"

#include <algorithm>

namespace platform {

void FakeHttpClient::setResponse(const std::string& url, HttpResponse response) {
    std::lock_guard lock(m_mutex);
    m_responses[url] = std::move(response);
}

void FakeHttpClient::setResponse(const std::string& url, int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    setResponse(url, std::move(response));
}

void FakeHttpClient::removeResponse(const std::string& url) {
    std::lock_guard lock(m_mutex);
    m_responses.erase(url);
}

void FakeHttpClient::setHandler(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

HttpResponse FakeHttpClient::get(const HttpRequest& request) {
    HttpResponse response;
    // Refused requests return before the lock is taken, so they never show up in requests() or
    // requestCount().
    if (auto refusal = requestRefusal(request)) {
        response.error = *refusal;
        return response;
    }
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        if (auto it = m_responses.find(request.url); it != m_responses.end()) {
            response = it->second;
        } else {
            // The handler is copied so that a concurrent setHandler cannot swap it mid-call. With
            // no handler set, kNoResponseError stays the answer.
            handler = m_handler;
            response.error = kNoResponseError;
        }
    }
    // The handler runs unlocked so it may block or call back into this client.
    if (handler) response = handler(request);
    if (response.effectiveUrl.empty() && response.status != 0) response.effectiveUrl = request.url;
    return response;
}

std::vector<HttpRequest> FakeHttpClient::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<std::string> FakeHttpClient::requestedUrls() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> urls;
    for (const auto& r : m_requests)
        urls.push_back(r.url);
    return urls;
}

// The URL must match exactly; links that differ only in case or by a trailing slash are counted
// apart.
size_t FakeHttpClient::requestCount(const std::string& url) const {
    std::lock_guard lock(m_mutex);
    return std::count_if(m_requests.begin(), m_requests.end(),
                         [&](const HttpRequest& r) { return r.url == url; });
}

void FakeHttpClient::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

} // namespace platform
