#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <httplib.h>

#include "platform/display/RequestHead.h"

namespace platform::display {

// The display's HTTP server: cpp-httplib's request handling, with connections read by our own code
// until their head is whole. One thread reads every connection that is waiting for a request (new or
// kept alive) under HeadLimits, refuses at once a request whose request line carries a wrong token,
// refuses the rest of those without the token once their head is whole, and only then hands the
// connection to a worker for its body, its handler and its answer. A client that opens connections
// and sends nothing, or trickles a head, holds no worker, so the page's own requests are answered
// whatever such clients do.
class DisplayHttpServer final : public httplib::Server {
public:
    static constexpr const char* kTokenHeader = RequestHeadScan::kTokenHeader;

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
