// Clients that are not the page: other hosts' pages reaching the port through a name that resolves to
// 127.0.0.1, and local clients holding connections open.
#include "DisplayTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace displaytest {
namespace {

// A connection that sends what it is given and never reads.
class RawConnection {
public:
    explicit RawConnection(uint16_t port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) close();
    }
    ~RawConnection() { close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    bool connected() const { return m_fd >= 0; }
    void send(const std::string& bytes) {
        if (m_fd >= 0) (void)::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

class DisplayServerHostileTest : public DisplayTest {
protected:
    std::string authority() const { return "127.0.0.1:" + std::to_string(server.port()); }
};

// DNS rebinding: a page of another site whose name now resolves to 127.0.0.1 sends that name as the
// Host, and its origin along; neither gets an answer, token or not.
TEST_F(DisplayServerHostileTest, OnlyTheLoopbackHostAndTheDisplaysOwnOriginAreServed) {
    startServer();
    const std::string port = std::to_string(server.port());
    const std::string other = std::to_string(server.port() == 65535 ? 1 : server.port() + 1);
    struct Case {
        httplib::Headers headers;
        int status;
    };
    const Case cases[] = {
        {{{"Host", "127.0.0.1:" + port}}, 200},
        {{{"Host", "localhost:" + port}}, 200},
        {{{"Host", "LocalHost:" + port}}, 200},
        {{{"Host", "evil.example"}}, 403},
        {{{"Host", "evil.example:" + port}}, 403},
        {{{"Host", "127.0.0.1"}}, 403},
        {{{"Host", "127.0.0.1:" + other}}, 403},
        {{{"Host", "127.0.0.1:" + port + "@evil.example"}}, 403},
        {{{"Host", "127.0.0.2:" + port}}, 403},
        {{{"Origin", "http://127.0.0.1:" + port}}, 200},
        {{{"Origin", "http://localhost:" + port}}, 200},
        {{{"Origin", "http://evil.example"}}, 403},
        {{{"Origin", "http://evil.example:" + port}}, 403},
        {{{"Origin", "https://127.0.0.1:" + port}}, 403},
        {{{"Origin", "http://127.0.0.1:" + other}}, 403},
        {{{"Origin", "null"}}, 403},
        {{{"Host", "evil.example"}, {"Origin", "http://evil.example"}}, 403},
    };
    for (const auto& c : cases) {
        std::string described;
        for (const auto& [name, value] : c.headers)
            described += name + ": " + value + "; ";
        SCOPED_TRACE(described);
        EXPECT_EQ(request("GET", withToken("/api/snapshot"), {}, c.headers).status, c.status);
        EXPECT_EQ(request("POST", withToken("/api/input"), R"({"type":"tap","x":1,"y":1})", c.headers).status,
                  c.status);
    }
}

// Fifty connections that hold on (half silent, half sending a header line now and then without the
// token) do not keep the page's own requests waiting.
TEST_F(DisplayServerHostileTest, IdleConnectionsDoNotHoldThePagesRequests) {
    startServer();
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 50; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(idle.back()->connected());
        if (i % 2) idle.back()->send("GET /api/snapshot HTTP/1.1\r\nHost: " + authority() + "\r\n");
    }
    // The trickling half goes on sending while the page asks.
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (size_t i = 1; i < idle.size(); i += 2)
                idle[i]->send("X-Padding: 1\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    const Reply page = get("/api/snapshot");
    const Reply again = get("/");
    done = true;
    trickle.join();
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(again.status, 200);
    idle.clear();
}

// Long-polls with the token: only a few wait at once, the rest answer at once, and the page is served.
TEST_F(DisplayServerHostileTest, LongPollsAreBoundedAndThePageIsStillServed) {
    startServer();
    const Reply first = get("/api/snapshot");
    ASSERT_EQ(first.status, 200);
    const std::string version = std::to_string(first.json()["version"].get<uint64_t>());
    std::vector<std::unique_ptr<RawConnection>> polls;
    for (int i = 0; i < 200; ++i) {
        polls.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(polls.back()->connected());
        polls.back()->send("GET /api/snapshot?after=" + version + "&token=" + server.token() +
                           " HTTP/1.1\r\nHost: " + authority() + "\r\n\r\n");
    }
    const Reply page = get("/api/snapshot");
    EXPECT_EQ(page.status, 200);
    polls.clear();
}

} // namespace
} // namespace displaytest
