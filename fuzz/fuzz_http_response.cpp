// Whatever a server answers: the input is the whole raw response (status line, headers, body), served
// on 127.0.0.1 to the shared HTTP client. An answer is an error or a response, never a crash; a body
// the client stores in the response cache reads back exactly. Every connection the request makes (a
// redirect's too) gets the same answer at once, so no input waits for the request's timeout.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "ScratchFolder.h"
#include "platform/foundation/CurlHttpClient.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UrlCache.h"

namespace {

struct Server {
    int listener = -1;
    uint16_t port = 0;
};

Server& server() {
    static Server s = [] {
        Server made;
        made.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(made.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(made.listener, 4) != 0 ||
            ::getsockname(made.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        made.port = ntohs(address.sin_port);
        return made;
    }();
    return s;
}

// Reads one request's head, answers with the bytes as they are and closes.
void reply(int connection, const std::string& response) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
    }
    for (size_t sent = 0; sent < response.size();) {
        const ssize_t n = ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(connection, SHUT_RDWR);
    ::close(connection);
}

// Answers every connection that comes until `done` is signalled.
void answerUntilDone(int listener, int done, const std::string& response) {
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {done, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) reply(connection, response);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzsupport::ScratchFolder scratch("fuzz_http_response");
    static const std::filesystem::path cacheFolder = [] {
        platform::Log::setEchoToStderr(false);
        return scratch.path() / "cache";
    }();
    static platform::UrlCache cache(cacheFolder);
    static platform::CurlHttpClient client(&cache);
    Server& s = server();
    const std::string response(reinterpret_cast<const char*>(data), size);
    static const int done = ::eventfd(0, EFD_CLOEXEC);
    std::thread answering([&] { answerUntilDone(s.listener, done, response); });
    platform::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(s.port) + "/page.json";
    request.timeout = 5;
    request.maxBodyBytes = 1 << 20;
    request.cachePolicy = platform::CachePolicy::UseProtocol;
    const platform::HttpResponse answer = client.get(request);
    const uint64_t one = 1;
    (void)!::write(done, &one, sizeof one);
    answering.join();
    uint64_t count = 0;
    (void)!::read(done, &count, sizeof count);
    if (answer.body.size() > request.maxBodyBytes) std::abort();
    if (answer.ok()) {
        (void)answer.header("Content-Type");
        // A stored body reads back exactly; one too large for the cache is not stored at all.
        if (auto stored = cache.cachedBody(request.url); stored && *stored != answer.body) std::abort();
    }
    (void)cache.removeAllCachedResponses();
    return 0;
}
