#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <httplib.h>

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

// The display's HTTP server: cpp-httplib's request handling, with connections read by our own code
// until their head is whole. One thread reads every connection that is waiting for a request (new or
// kept alive) under HeadLimits, refuses at once a request whose request line carries a wrong token,
// refuses the rest of those without the token once their head is whole, and only then hands the
// connection to a worker for its body, its handler and its answer. A client that opens connections
// and sends nothing, or trickles a head, holds no worker, so the page's own requests are answered
// whatever such clients do.
class DisplayHttpServer final : public httplib::Server {
public:
    static constexpr const char* kTokenHeader = "X-Inkshelf-Token";

    DisplayHttpServer(std::string token, HeadLimits limits, size_t maxWorkers);
    ~DisplayHttpServer() override;

    // listen_after_bind, then closes every connection still held once the library's loop has ended.
    bool serve();

    // The rule the head reader applies, for a request the library has parsed.
    bool carriesToken(const httplib::Request& req) const;

private:
    class HeadReader;
    class Workers;

    bool process_and_close_socket(socket_t sock) override;
    // A worker: answers the request whose head `bytes` starts with, then hands the connection back to
    // the head reader when it stays open.
    void answer(socket_t sock, std::string bytes, size_t served);

    const std::string m_token;
    std::unique_ptr<Workers> m_workers;
    std::unique_ptr<HeadReader> m_reader;
};

} // namespace platform::display
