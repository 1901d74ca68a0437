/*
 * Holds the request checks shared by the HTTP clients, the case-insensitive header lookup, and the
 * asynchronous wrappers. The wrappers run get() on the global queue and deliver the result through
 * the main queue. It also keeps the process-wide client, built as a CurlHttpClient on first use
 * unless setShared stored another. The two static helpers allocate and never free, so the shared
 * client outlives static destruction.
 */
#include "platform/foundation/Http.h"

#include <mutex>

#include "platform/foundation/CurlHttpClient.h"
#include "platform/foundation/Dispatch.h"

namespace platform {

namespace {

// ASCII only and independent of the locale, so header names compare the same on every system.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The explicit length of 3 puts NUL into the searched set.
bool holdsLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

// Header names are HTTP tokens; anything else (a colon, a space) would change what the server reads.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Never destroyed: requests still finishing on workers while the process exits ask for the client.
std::mutex& sharedMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::shared_ptr<HttpClient>& sharedClient() {
    static auto* client = new std::shared_ptr<HttpClient>;
    return *client;
}

} // namespace

// The first matching header wins. Names compare ASCII case-insensitively, so "content-type" finds
// "Content-Type".
std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name)) return value;
    return std::nullopt;
}

std::optional<std::string> requestRefusal(const HttpRequest& request) {
    if (!startsWithIgnoringCase(request.url, "http://") && !startsWithIgnoringCase(request.url, "https://"))
        return "unsupported link (only http and https): " + request.url.substr(0, 200);
    if (holdsLineBreakOrNul(request.url)) return "link holds a line break or NUL";
    // Headers are checked in order, and the first problem found is the one returned.
    for (const auto& [name, value] : request.headers) {
        if (name.empty()) return "empty header name";
        for (char c : name)
            if (!isTokenChar(c)) return "invalid character in header name";
        if (holdsLineBreakOrNul(value)) return "header value holds a line break or NUL";
    }
    return std::nullopt;
}

bool isHeaderValue(std::string_view text) {
    return !holdsLineBreakOrNul(text);
}

void HttpClient::getAsync(HttpRequest request, std::function<void(HttpResponse)> completionOnMain) {
    // When the client is owned by a shared_ptr, this keeps it alive until get() returns.
    std::shared_ptr<HttpClient> keepAlive = weak_from_this().lock();
    HttpClient* client = this;
    DispatchQueue::global()->async([keepAlive, client, request = std::move(request),
                                    completion = std::move(completionOnMain)]() mutable {
        HttpResponse response = client->get(request);
        keepAlive.reset(); // the client may go now; the completion does not need it
        DispatchQueue::main()->async([completion = std::move(completion), response = std::move(response)]() {
            // The completion runs on the main queue; an empty completion is skipped.
            if (completion) completion(response);
        });
    });
}

void HttpClient::getThenOnMain(HttpRequest request, std::function<MainStep(HttpResponse)> offMain) {
    std::shared_ptr<HttpClient> keepAlive = weak_from_this().lock();
    HttpClient* client = this;
    DispatchQueue::global()->async(
        [keepAlive, client, request = std::move(request), offMain = std::move(offMain)]() mutable {
            HttpResponse response = client->get(request);
            keepAlive.reset();
            // offMain runs on the worker with the response. Its returned step, if any, runs later
            // on the main queue; an empty offMain yields no step.
            MainStep step = offMain ? offMain(std::move(response)) : nullptr;
            // What offMain holds (a screen, say) is let go on the main thread too, never here.
            DispatchQueue::main()->async([step = std::move(step), offMain = std::move(offMain)] {
                if (step) step();
            });
        });
}

std::shared_ptr<HttpClient> HttpClient::shared() {
    std::lock_guard lock(sharedMutex());
    auto& client = sharedClient();
    // The lock makes concurrent first calls share one client.
    if (!client) client = std::make_shared<CurlHttpClient>();
    return client;
}

void HttpClient::setShared(std::shared_ptr<HttpClient> client) {
    std::lock_guard lock(sharedMutex());
    // Holders of the previous client keep it through their own shared_ptr. Storing null makes the
    // next shared() build a new CurlHttpClient.
    sharedClient() = std::move(client);
}

} // namespace platform
