#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::display {

// How long and how large a request's head (its request line and headers) may be.
struct HeadLimits {
    // From when the connection is ready for a request until the blank line that ends its head.
    std::chrono::milliseconds timeout{5000};
    size_t maxRequestLine = 8 * 1024;
    size_t maxHead = 64 * 1024;
    size_t maxHeaderLines = 100;
    // Connections whose head is being read (or whose refusal is being sent) at once; past it the one
    // that has waited longest is closed.
    size_t maxWaiting = 512;
};

// What the tokens a request carries say of it. Every token it carries (each token= of its query, each
// X-Inkshelf-Token header) must be the display's, and it must carry at least one.
class TokenTally {
public:
    explicit TokenTally(const std::string& token) : m_token(&token) {}
    void see(std::string_view given);
    bool wrong() const { return m_wrong; }
    bool right() const { return m_seen && !m_wrong; }

private:
    const std::string* m_token; // not owned; outlives the tally
    bool m_seen = false;
    bool m_wrong = false;
};

// One request's head as it arrives, looked at line by line: a wrong token on the request line is
// refused at once, an oversized or malformed head as soon as it shows, and the rest once the blank
// line ends the head. Holds no socket, so the same rules apply whatever sends the bytes.
class RequestHeadScan final {
public:
    static constexpr const char* kTokenHeader = "X-Inkshelf-Token";
    enum class Outcome { Reading, Whole, Refused };

    RequestHeadScan(const std::string& token, const HeadLimits& limits) : m_limits(&limits), m_tally(token) {}

    // `head` is everything that has arrived of the request so far (earlier calls saw a prefix of it).
    Outcome examine(std::string_view head);
    // The status of the refusal once examine gave Refused.
    int refusal() const { return m_refusal; }

private:
    Outcome refuse(int status);
    // Whether a Content-Length line's values are the length the head gave first (and note it).
    bool sameLength(std::string_view values);

    const HeadLimits* m_limits; // not owned; outlives the scan
    TokenTally m_tally;
    Outcome m_outcome = Outcome::Reading;
    int m_refusal = 0;
    size_t m_scanned = 0; // bytes up to here are whole lines already looked at
    bool m_lineSeen = false;
    size_t m_headerLines = 0;
    size_t m_hostLines = 0;
    std::optional<std::string> m_contentLength;
};

// The Host a browser sends for the page: the loopback address (or its name) with the port we listen on.
// Any other name is a page of another site reaching the port through a name that resolves here.
bool isOwnHost(std::string_view host, uint16_t port);
// The Origin a browser sends for the page's own requests; absent on plain navigations and same-origin
// reads, any other origin is another site's page.
bool isOwnOrigin(std::string_view origin, uint16_t port);

// The answer that refuses a request with `status`, closing the connection.
std::string refusalAnswer(int status);

} // namespace platform::display
