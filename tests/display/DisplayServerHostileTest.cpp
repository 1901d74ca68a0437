// Clients that are not the page: other hosts' pages reaching the port through a name that resolves to
// 127.0.0.1, and local clients holding connections open.
#include "DisplayTestSupport.h"

#include "platform/display/DisplayHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

namespace displaytest {
namespace {

// A connection that sends exactly what it is given, and reads only when asked.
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
    // False once the server has closed the connection (or the bytes did not all go).
    bool send(const std::string& bytes) {
        return m_fd >= 0 && ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Everything the server sends until it closes the connection; nullopt when it has not closed it
    // within `limit` (a guard against a hang, far beyond any deadline under test).
    std::optional<std::string> readUntilClosed(std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::string got;
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        while (m_fd >= 0 && std::chrono::steady_clock::now() < giveUp) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) return got;
            got.append(buffer, size_t(n));
        }
        return std::nullopt;
    }
    // Whether the server still holds the connection open (and has sent nothing on it).
    bool heldOpen() const {
        char byte;
        return m_fd >= 0 && ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 &&
               (errno == EAGAIN || errno == EWOULDBLOCK);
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
    std::string head(const std::string& requestLine) const {
        return requestLine + "\r\nHost: " + authority() + "\r\n";
    }
};

// Sends a piece of a head (a header line) to each connection every few milliseconds until stopped:
// clients that keep a head arriving well inside the read timeout, so only a deadline on the whole head
// ends them.
class Trickler {
public:
    explicit Trickler(std::vector<RawConnection*> connections, std::string piece = "X-Padding: 1\r\n")
        : m_thread([this, connections, piece] {
              while (!m_done) {
                  for (auto* c : connections)
                      c->send(piece);
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          }) {}
    ~Trickler() {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

bool startsWith(const std::optional<std::string>& text, const std::string& prefix) {
    return text && text->rfind(prefix, 0) == 0;
}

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

// A request line with a wrong token is answered and closed as soon as it arrives: the client does not get
// to send a header. So is a head whose token header is wrong, at that header.
TEST_F(DisplayServerHostileTest, AWrongTokenIsRefusedAsSoonAsItArrives) {
    startServer();
    const std::string token = server.token();
    std::string wrong = token;
    wrong[5] = wrong[5] == 'a' ? 'b' : 'a';
    const std::string sent[] = {
        "GET /api/snapshot?token=" + wrong + " HTTP/1.1\r\n",
        "GET /?token= HTTP/1.1\r\n",
        "POST /api/input?x=1&token=" + token.substr(0, 31) + " HTTP/1.1\r\n",
        "GET /?token=" + token + "&token=" + wrong + " HTTP/1.1\r\n",
        head("GET /api/snapshot?token=" + token + " HTTP/1.1") + "X-Inkshelf-Token: " + wrong + "\r\n",
        head("GET /api/snapshot HTTP/1.1") + "x-inkshelf-token: " + wrong + "\r\n",
    };
    for (const auto& bytes : sent) {
        SCOPED_TRACE(bytes);
        RawConnection c(server.port());
        ASSERT_TRUE(c.send(bytes));
        const auto answer = c.readUntilClosed();
        EXPECT_TRUE(startsWith(answer, "HTTP/1.1 403")) << answer.value_or("(still open)");
    }
}

// A head that keeps arriving, a line at a time and well inside the read timeout, is answered 408 and
// closed at the head deadline, with the token or without.
TEST_F(DisplayServerHostileTest, AHeadThatKeepsTricklingIsClosedAtItsDeadline) {
    server.setHeadTimeout(0.5);
    startServer();
    struct Case {
        std::string first;
        std::string piece;
    };
    const Case cases[] = {
        {head("GET /api/snapshot HTTP/1.1"), "X-Padding: 1\r\n"},
        {head("GET /api/snapshot?token=" + server.token() + " HTTP/1.1"), "X-Padding: 1\r\n"},
        {"GET /api/snapshot?pad=", "a"}, // the request line itself
    };
    for (const auto& [first, piece] : cases) {
        SCOPED_TRACE(first);
        RawConnection c(server.port());
        ASSERT_TRUE(c.send(first));
        Trickler trickle({&c}, piece);
        const auto answer = c.readUntilClosed();
        EXPECT_TRUE(startsWith(answer, "HTTP/1.1 408")) << answer.value_or("(still open)");
    }
}

// More clients trickling heads than there are workers, each held for as long as the test runs (a long
// head deadline), do not keep the page waiting: its snapshots, input and files are answered while
// every one of them is still connected.
TEST_F(DisplayServerHostileTest, ConnectionsTricklingHeadsHoldNoWorker) {
    server.setHeadTimeout(600);
    startServer();
    std::vector<std::unique_ptr<RawConnection>> held;
    std::vector<RawConnection*> trickling;
    for (int i = 0; i < 160; ++i) {
        held.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(held.back()->connected());
        // Without the token, with it (but never ending the head), and silent after the request line.
        const std::string line = i % 3 == 0   ? "GET /api/snapshot HTTP/1.1"
                                 : i % 3 == 1 ? "GET /api/snapshot?token=" + server.token() + " HTTP/1.1"
                                              : "POST /api/input HTTP/1.1";
        ASSERT_TRUE(held.back()->send(head(line)));
        if (i % 3 != 2) trickling.push_back(held.back().get());
    }
    Trickler trickle(trickling);
    const Reply snapshot = get("/api/snapshot");
    const Reply tapped = input({{"type", "tap"}, {"x", 1}, {"y", 1}});
    const Reply page = get("/");
    const Reply viaHeader = request("GET", "/api/snapshot", {}, {{"X-Inkshelf-Token", server.token()}});
    EXPECT_EQ(snapshot.status, 200);
    EXPECT_EQ(tapped.status, 200);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(viaHeader.status, 200);
    for (const auto& c : held)
        EXPECT_TRUE(c->heldOpen()) << "the clients were held, not dropped, while the page was served";
}

// Heads past the size limits are refused without waiting for the rest.
TEST_F(DisplayServerHostileTest, OversizedOrMalformedHeadsAreRefused) {
    server.setHeadTimeout(600);
    startServer();
    const std::string withToken = "GET /api/snapshot?token=" + server.token();
    std::string manyLines = head(withToken + " HTTP/1.1");
    for (int i = 0; i < 101; ++i)
        manyLines += "X-Line: " + std::to_string(i) + "\r\n";
    std::string largeHead = head(withToken + " HTTP/1.1");
    for (int i = 0; i < 20; ++i)
        largeHead.append("X-Large: ").append(4000, 'x').append("\r\n");
    struct Case {
        const char* name;
        std::string bytes;
        std::string status;
    };
    const Case cases[] = {
        {"a request line past 8 KiB, unfinished", withToken + "&pad=" + std::string(9000, 'a'), "414"},
        {"a request line past 8 KiB", withToken + "&pad=" + std::string(9000, 'a') + " HTTP/1.1\r\n", "414"},
        {"more than 100 header lines", manyLines, "431"},
        {"a head past 64 KiB", largeHead, "431"},
        // Sent at once, so the read that crosses the limit also brings the blank line.
        {"a whole head past 64 KiB", largeHead + "\r\n", "431"},
        {"no request line", "HELLO\r\n", "400"},
        // Whichever of two Hosts a reader takes, the request is no browser's.
        {"two Hosts, ours first", head(withToken + " HTTP/1.1") + "Host: evil.example\r\n\r\n", "400"},
        {"two Hosts, ours second",
         withToken + " HTTP/1.1\r\nhost: evil.example\r\nHost: " + authority() + "\r\n\r\n", "400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(server.port());
        ASSERT_TRUE(connection.send(c.bytes));
        const auto answer = connection.readUntilClosed();
        EXPECT_TRUE(startsWith(answer, "HTTP/1.1 " + c.status))
            << answer.value_or("(still open)").substr(0, 80);
    }
}

// Heads that readers along the way could each take differently: two lengths for the body, a header line
// folded onto the one before, a NUL inside a Host. Each is refused; a length given twice alike is served.
TEST_F(DisplayServerHostileTest, AmbiguousHeadsAreRefused) {
    server.setHeadTimeout(600);
    startServer();
    const std::string tap = R"({"type":"tap","x":1,"y":1})";
    const std::string size = std::to_string(tap.size());
    const std::string post = "POST /api/input?token=" + server.token() + " HTTP/1.1";
    const std::string get = "GET /api/snapshot?token=" + server.token() + " HTTP/1.1";
    const std::string own = authority();
    struct Case {
        const char* name;
        std::string bytes;
        std::string status;
    };
    const Case cases[] = {
        {"two different lengths",
         head(post) + "Content-Length: " + size + "\r\nContent-Length: 5\r\n\r\n" + tap, "400"},
        {"two different lengths, shorter first",
         head(post) + "Content-Length: 5\r\ncontent-length: " + size + "\r\n\r\n" + tap, "400"},
        {"two different lengths on one line", head(post) + "Content-Length: " + size + ", 5\r\n\r\n" + tap,
         "400"},
        {"a folded header line", head(get) + "X-Note: one\r\n two\r\n\r\n", "400"},
        {"a folded Host", get + "\r\nHost: " + own + "\r\n\tevil.example\r\n\r\n", "400"},
        {"a folded first header line", get + "\r\n Host: " + own + "\r\n\r\n", "400"},
        {"a Host with a NUL at its end", get + "\r\nHost: " + own + std::string(1, '\0') + "\r\n\r\n", "400"},
        {"a Host with a NUL inside",
         get + "\r\nHost: " + own + std::string(1, '\0') + ".evil.example\r\n\r\n", "400"},
        {"the same length twice",
         head(post) + "Content-Length: " + size + "\r\nContent-Length: " + size +
             "\r\nConnection: close\r\n\r\n" + tap,
         "200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = whilePumping([&] {
            RawConnection connection(server.port());
            connection.send(c.bytes);
            return connection.readUntilClosed();
        });
        EXPECT_TRUE(startsWith(answer, "HTTP/1.1 " + c.status))
            << answer.value_or("(still open)").substr(0, 80);
    }
}

// The page's own requests on one kept-alive connection: the token in the query or the header, bodies,
// more requests than one connection serves (the client opens the next), and a request sent right behind
// another before the first was answered, its body arriving after its head.
TEST_F(DisplayServerHostileTest, ThePagesRequestsAreServedOnKeptAliveConnections) {
    server.setHeadTimeout(600);
    startServer();
    const std::string token = server.token();
    const uint16_t port = server.port();
    const std::string tap = R"({"type":"tap","x":1,"y":1})";
    const auto statuses = whilePumping([&] {
        httplib::Client client("127.0.0.1", port);
        client.set_keep_alive(true);
        client.set_read_timeout(30, 0);
        const httplib::Headers header{{"X-Inkshelf-Token", token}};
        std::vector<int> got;
        for (int round = 0; round < 2; ++round) {
            got.push_back(replyOf(client.Get("/api/snapshot?token=" + token)).status);
            got.push_back(replyOf(client.Post("/api/input", header, tap, "application/json")).status);
            got.push_back(replyOf(client.Get("/?token=" + token, header)).status);
            got.push_back(replyOf(client.Post("/api/input?token=" + token, tap, "application/json")).status);
        }
        return got;
    });
    EXPECT_EQ(statuses, std::vector<int>(8, 200));

    const std::string answers = whilePumping([&] {
        RawConnection c(port);
        const std::string post =
            "POST /api/input?token=" + token + " HTTP/1.1\r\nHost: " + authority() +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(tap.size()) +
            "\r\nConnection: close\r\n\r\n";
        c.send(head("GET /api/snapshot?token=" + token + " HTTP/1.1") + "\r\n" + post + tap.substr(0, 5));
        c.send(tap.substr(5));
        return c.readUntilClosed().value_or("");
    });
    size_t answered = 0;
    for (size_t at = 0; (at = answers.find("HTTP/1.1 200 OK", at)) != std::string::npos; ++at)
        ++answered;
    EXPECT_EQ(answered, 2u) << answers.substr(0, 200);
    EXPECT_NE(answers.find("\"handled\""), std::string::npos);
}

// Past the bound on connections waiting for a head, the one that has waited longest is closed (without
// an answer), the others are kept, and the newest is read and answered.
TEST(DisplayHttpServerLimitsTest, PastTheBoundTheLongestWaitingConnectionIsClosed) {
    HeadLimits limits;
    limits.timeout = std::chrono::minutes(10);
    limits.maxWaiting = 4;
    const std::string token(32, 'a');
    DisplayHttpServer server(token, limits, 2);
    server.Get("/",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.serve(); });
    while (!server.is_running())
        std::this_thread::yield();
    std::vector<std::unique_ptr<RawConnection>> waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(std::make_unique<RawConnection>(uint16_t(port)));
        ASSERT_TRUE(waiting.back()->send("GET / HTTP/1.1\r\n"));
    }
    RawConnection newest(static_cast<uint16_t>(port));
    ASSERT_TRUE(newest.send("GET /?token=" + token + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    const auto answer = newest.readUntilClosed();
    EXPECT_TRUE(startsWith(answer, "HTTP/1.1 200")) << answer.value_or("(still open)");
    EXPECT_EQ(waiting[0]->readUntilClosed(), std::optional<std::string>(""));
    for (size_t i = 1; i < waiting.size(); ++i)
        EXPECT_TRUE(waiting[i]->heldOpen()) << i;
    server.stop();
    serving.join();
}

} // namespace
} // namespace displaytest
