#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include "LoopbackServer.h"
#include "TempFolder.h"
#include "platform/foundation/CurlHttpClient.h"
#include "platform/foundation/Md5.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UrlCache.h"

using namespace platform;

namespace {

HttpRequest requestFor(std::string url, std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    return request;
}

nlohmann::json echoed(const HttpResponse& response) {
    auto parsed = nlohmann::json::parse(response.body, nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

// A loopback port with nothing listening on it.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

class CurlHttpClientTest : public ::testing::Test {
protected:
    // One server for the suite: stopping one waits out the keep-alive connections the client pools.
    static void SetUpTestSuite() { s_server = new LoopbackServer(); }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { server.clearPaths(); }
    void TearDown() override { server.releaseStalled(); }

    static inline LoopbackServer* s_server = nullptr;
    LoopbackServer& server = *s_server;
    TempFolder cacheFolder;
    UrlCache cache{cacheFolder.path() / "URLCache"};
    std::shared_ptr<CurlHttpClient> client = std::make_shared<CurlHttpClient>(&cache);
};

TEST_F(CurlHttpClientTest, SendsHeadersAndReturnsTheResponse) {
    HttpResponse response = client->get(requestFor(
        server.url("/echo"), {{"Referer", "http://comics.example/"}, {"User-Agent", "Inkshelf/1.0"}}));
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.effectiveUrl, server.url("/echo"));
    EXPECT_EQ(response.header("content-TYPE"), "application/json");
    EXPECT_EQ(response.header("X-Missing"), std::nullopt);
    auto headers = echoed(response);
    EXPECT_EQ(headers.value("referer", ""), "http://comics.example/");
    EXPECT_EQ(headers.value("user-agent", ""), "Inkshelf/1.0");
    // Bodies are handed over as sent; the app inflates feeds itself.
    EXPECT_FALSE(headers.contains("accept-encoding"));
}

TEST_F(CurlHttpClientTest, CompressedBodyArrivesAsTheServerSentIt) {
    HttpResponse response = client->get(requestFor(server.url("/gzip")));
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.header("Content-Encoding"), "gzip");
    EXPECT_EQ(response.body, LoopbackServer::gzipBytes());
}

TEST_F(CurlHttpClientTest, ErrorStatusKeepsItsBodyButIsNotOk) {
    HttpResponse response = client->get(requestFor(server.url("/status/404")));
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "not here");
    EXPECT_TRUE(response.error.empty());
    EXPECT_FALSE(response.ok());
}

TEST_F(CurlHttpClientTest, NoListenerIsAnErrorWithoutStatus) {
    HttpResponse response =
        client->get(requestFor("http://127.0.0.1:" + std::to_string(closedPort()) + "/x"));
    EXPECT_FALSE(response.ok());
    EXPECT_FALSE(response.error.empty());
    EXPECT_EQ(response.status, 0);
}

// A link to a port nobody listens on, routed to the server: the request reaches it under the link's own
// address (Host header, effective link), and a client without the route still finds nobody there.
TEST_F(CurlHttpClientTest, ARoutedAddressReachesItsServerUnderTheLinksName) {
    const int stored = closedPort();
    const std::string link = "http://127.0.0.1:" + std::to_string(stored) + "/echo";
    CurlHttpClient routed(&cache, {{"127.0.0.1", stored, "127.0.0.1", server.port()}});
    HttpResponse response = routed.get(requestFor(link));
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.effectiveUrl, link);
    EXPECT_EQ(echoed(response).value("host", ""), "127.0.0.1:" + std::to_string(stored));
    // Other addresses are not touched.
    EXPECT_TRUE(routed.get(requestFor(server.url("/echo"))).ok());
    EXPECT_FALSE(client->get(requestFor(link)).ok());
}

TEST_F(CurlHttpClientTest, FollowsRedirectsAndReportsTheFinalLink) {
    HttpResponse response = client->get(requestFor(server.url("/redirect?to=/echo")));
    ASSERT_TRUE(response.ok()) << response.error;
    EXPECT_EQ(response.effectiveUrl, server.url("/echo"));
    // Only the final response's headers are reported.
    EXPECT_EQ(response.header("Location"), std::nullopt);

    HttpResponse loop = client->get(requestFor(server.url("/loop")));
    EXPECT_FALSE(loop.ok());
    EXPECT_FALSE(loop.error.empty());
    EXPECT_LE(server.count("/loop"), static_cast<size_t>(CurlHttpClient::kMaxRedirects + 1));
}

TEST_F(CurlHttpClientTest, RefusesLinksThatAreNotHttp) {
    const std::string port = std::to_string(server.port());
    for (const std::string& url : std::vector<std::string>{
             "file:///etc/passwd", "FILE:///etc/hostname", "ftp://127.0.0.1:" + port + "/echo",
             "dict://127.0.0.1:" + port + "/", "127.0.0.1:" + port + "/echo", "",
             "http://127.0.0.1:" + port + std::string("/echo\0/x", 8)}) {
        SCOPED_TRACE(url);
        HttpResponse response = client->get(requestFor(url));
        EXPECT_FALSE(response.ok());
        EXPECT_FALSE(response.error.empty());
        EXPECT_TRUE(response.body.empty());
    }
    for (const std::string& target :
         std::vector<std::string>{"file:///etc/passwd", "ftp://127.0.0.1:" + port + "/echo"}) {
        SCOPED_TRACE(target);
        HttpResponse response = client->get(requestFor(server.url("/redirect?to=" + target)));
        EXPECT_FALSE(response.ok());
        EXPECT_FALSE(response.error.empty());
        EXPECT_TRUE(response.body.empty());
    }
    EXPECT_EQ(server.count("/echo"), 0u);
}

TEST_F(CurlHttpClientTest, RefusesHeadersThatCouldAddLines) {
    const std::vector<std::pair<std::string, std::string>> unsafe = {
        {"X-Test", "a\r\nX-Injected: 1"},
        {"X-Test", "a\nb"},
        {"X-Test", "a\rb"},
        {"X-Test", std::string("a\0b", 3)},
        {"X-Test\r\nX-Injected", "1"},
        {std::string("X-Te\0st", 7), "1"},
        {"X-Test: 1\r\nX", "1"},
        {"Bad Name", "1"},
        {"", "1"},
    };
    for (const auto& header : unsafe) {
        SCOPED_TRACE(::testing::PrintToString(header));
        HttpResponse response = client->get(requestFor(server.url("/echo"), {{"Referer", "r"}, header}));
        EXPECT_FALSE(response.ok());
        EXPECT_FALSE(response.error.empty());
        EXPECT_EQ(response.status, 0);
    }
    EXPECT_TRUE(server.paths().empty());
}

TEST_F(CurlHttpClientTest, BodyOverTheCapIsAnErrorNotATruncatedSuccess) {
    struct Case {
        size_t bodyBytes;
        size_t cap;
        bool ok;
    };
    for (const Case c : {Case{999, 1000, true}, Case{1000, 1000, true}, Case{1001, 1000, false},
                         Case{3 << 20, 1 << 20, false}, Case{0, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.bodyBytes) + " bytes, cap " + std::to_string(c.cap));
        HttpRequest request = requestFor(server.url("/bytes?n=" + std::to_string(c.bodyBytes)));
        request.maxBodyBytes = c.cap;
        HttpResponse response = client->get(request);
        EXPECT_EQ(response.ok(), c.ok) << response.error;
        EXPECT_EQ(response.body.size(), c.ok ? c.bodyBytes : 0u);
        EXPECT_EQ(response.error.empty(), c.ok);
    }
}

TEST_F(CurlHttpClientTest, StalledServerTimesOut) {
    HttpRequest request = requestFor(server.url("/stall"));
    request.timeout = 1;
    HttpResponse response = client->get(request);
    EXPECT_FALSE(response.ok());
    EXPECT_FALSE(response.error.empty());
    EXPECT_TRUE(response.body.empty());
}

TEST_F(CurlHttpClientTest, AsyncCompletesOnTheMainThread) {
    std::optional<HttpResponse> done;
    bool onMain = false;
    client->getAsync(requestFor(server.url("/echo?id=7"), {{"Referer", "http://comics.example/"}}),
                     [&](HttpResponse response) {
                         onMain = isMainThread();
                         done = std::move(response);
                     });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.has_value(); }));
    EXPECT_TRUE(onMain);
    ASSERT_TRUE(done->ok()) << done->error;
    EXPECT_EQ(echoed(*done).value("referer", ""), "http://comics.example/");
    EXPECT_EQ(echoed(*done).value("query", ""), "7");
}

TEST_F(CurlHttpClientTest, AsyncRequestToAStalledServerEndsWithAnError) {
    HttpRequest request = requestFor(server.url("/stall"));
    request.timeout = 1;
    std::optional<HttpResponse> done;
    client->getAsync(request, [&](HttpResponse response) { done = std::move(response); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.has_value(); }, 30));
    EXPECT_FALSE(done->ok());
    EXPECT_FALSE(done->error.empty());
}

TEST_F(CurlHttpClientTest, AsyncKeepsTheClientAliveUntilItCompletes) {
    std::optional<HttpResponse> done;
    bool releasedBeforeCompletion = false;
    std::weak_ptr<CurlHttpClient> weak = client;
    client->getAsync(requestFor(server.url("/bytes?n=5")), [&](HttpResponse response) {
        releasedBeforeCompletion = weak.expired();
        done = std::move(response);
    });
    client.reset();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.has_value(); }));
    EXPECT_TRUE(done->ok()) << done->error;
    EXPECT_EQ(done->body, "xxxxx");
    EXPECT_TRUE(releasedBeforeCompletion);
}

TEST_F(CurlHttpClientTest, ReusesConnectionsAcrossRequestsAndClients) {
    CurlHttpClient other(&cache);
    HttpResponse first = client->get(requestFor(server.url("/port")));
    HttpResponse second = client->get(requestFor(server.url("/port")));
    HttpResponse third = other.get(requestFor(server.url("/port")));
    ASSERT_TRUE(first.ok() && second.ok() && third.ok());
    EXPECT_EQ(first.body, second.body);
    EXPECT_EQ(first.body, third.body);
}

TEST_F(CurlHttpClientTest, ManyConcurrentRequestsEachGetTheirOwnResponse) {
    constexpr int kThreads = 6;
    constexpr int kPerThread = 25;
    std::atomic<int> correct{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                HttpResponse response = client->get(requestFor(server.url("/echo?id=" + id), {{"X-Id", id}}));
                auto body = echoed(response);
                if (response.ok() && body.value("query", "") == id && body.value("x-id", "") == id) ++correct;
            }
        });
    }
    int asyncDone = 0, asyncCorrect = 0;
    for (int i = 0; i < 20; ++i) {
        const std::string id = "async-" + std::to_string(i);
        client->getAsync(requestFor(server.url("/echo?id=" + id)), [&, id](HttpResponse response) {
            ++asyncDone;
            if (response.ok() && echoed(response).value("query", "") == id) ++asyncCorrect;
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return asyncDone == 20; }, 60));
    EXPECT_EQ(correct.load(), kThreads * kPerThread);
    EXPECT_EQ(asyncCorrect, 20);
}

TEST_F(CurlHttpClientTest, CachePolicies) {
    struct Case {
        const char* name;
        CachePolicy policy;
        std::optional<std::string> stored; // in the cache before the request
        bool reachesServer;
        std::string body;
        std::optional<std::string> storedAfter;
    };
    const std::string fresh = "xxx";
    const std::vector<Case> cases = {
        {"protocol, empty", CachePolicy::UseProtocol, std::nullopt, true, fresh, fresh},
        {"protocol, stored", CachePolicy::UseProtocol, "old", true, fresh, fresh},
        {"cache else load, stored", CachePolicy::ReturnCacheElseLoad, "old", false, "old", "old"},
        {"cache else load, empty", CachePolicy::ReturnCacheElseLoad, std::nullopt, true, fresh, fresh},
        {"reload, stored", CachePolicy::ReloadIgnoringLocalCacheData, "old", true, fresh, "old"},
        {"reload, empty", CachePolicy::ReloadIgnoringLocalCacheData, std::nullopt, true, fresh, std::nullopt},
    };
    const std::string url = server.url("/bytes?n=3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(cache.removeAllCachedResponses());
        if (c.stored) {
            ASSERT_TRUE(cache.storeBody(url, *c.stored));
        }
        const size_t before = server.count("/bytes");
        HttpRequest request = requestFor(url);
        request.cachePolicy = c.policy;
        HttpResponse response = client->get(request);
        EXPECT_TRUE(response.ok()) << response.error;
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(server.count("/bytes") - before, c.reachesServer ? 1u : 0u);
        EXPECT_EQ(cache.cachedBody(url), c.storedAfter);
    }
}

TEST_F(CurlHttpClientTest, FailedResponsesAreNotCached) {
    HttpRequest notFound = requestFor(server.url("/status/404"));
    client->get(notFound);
    HttpRequest tooLarge = requestFor(server.url("/bytes?n=100"));
    tooLarge.maxBodyBytes = 10;
    client->get(tooLarge);
    EXPECT_EQ(cache.totalSize(), 0u);
    EXPECT_EQ(cache.cachedBody(notFound.url), std::nullopt);
}

} // namespace
