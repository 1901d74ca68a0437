#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/FakeHttpClient.h"
#include "platform/foundation/RunLoop.h"

using namespace platform;

namespace {

HttpRequest fakeRequestFor(std::string url, std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = std::move(headers);
    return request;
}

TEST(FakeHttpClient, AnswersByExactLinkThenHandlerAndRecordsRequests) {
    FakeHttpClient fake;
    fake.setResponse("http://a.example/feed?p=1", 200, "page one");
    HttpResponse unmatched = fake.get(fakeRequestFor("http://a.example/feed?p=2"));
    EXPECT_FALSE(unmatched.ok());
    EXPECT_EQ(unmatched.error, FakeHttpClient::kNoResponseError);

    fake.setHandler([](const HttpRequest& r) {
        HttpResponse response;
        response.status = 404;
        response.body = "handled " + r.url;
        return response;
    });
    HttpResponse matched =
        fake.get(fakeRequestFor("http://a.example/feed?p=1", {{"Referer", "http://r.example/"}}));
    EXPECT_TRUE(matched.ok());
    EXPECT_EQ(matched.body, "page one");
    EXPECT_EQ(matched.effectiveUrl, "http://a.example/feed?p=1");
    EXPECT_EQ(fake.get(fakeRequestFor("http://a.example/feed?p=3")).body,
              "handled http://a.example/feed?p=3");

    // Refused exactly as the real client refuses, and never recorded as sent.
    EXPECT_FALSE(fake.get(fakeRequestFor("file:///etc/passwd")).error.empty());
    EXPECT_FALSE(fake.get(fakeRequestFor("http://a.example/feed?p=1", {{"X", "a\r\nb"}})).error.empty());

    EXPECT_EQ(fake.requestedUrls(),
              (std::vector<std::string>{"http://a.example/feed?p=2", "http://a.example/feed?p=1",
                                        "http://a.example/feed?p=3"}));
    EXPECT_EQ(fake.requests()[1].headers,
              (std::vector<std::pair<std::string, std::string>>{{"Referer", "http://r.example/"}}));
    EXPECT_EQ(fake.requestCount("http://a.example/feed?p=1"), 1u);
    fake.clearRequests();
    EXPECT_TRUE(fake.requests().empty());
}

TEST(FakeHttpClient, RecordsRequestsFromManyThreads) {
    auto fake = std::make_shared<FakeHttpClient>();
    fake->setResponse("http://a.example/x", 200, "x");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                fake->get(fakeRequestFor("http://a.example/x"));
        });
    int asyncDone = 0, asyncOkOnMain = 0;
    for (int i = 0; i < 50; ++i)
        fake->getAsync(fakeRequestFor("http://a.example/x"), [&](HttpResponse r) {
            ++asyncDone;
            asyncOkOnMain += r.ok() && isMainThread();
        });
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return asyncDone == 50; }));
    EXPECT_EQ(asyncOkOnMain, 50);
    EXPECT_EQ(fake->requestCount("http://a.example/x"), 8u * 200u + 50u);
}

TEST(FakeHttpClient, InstalledAsTheSharedClient) {
    auto fake = std::make_shared<FakeHttpClient>();
    HttpClient::setShared(fake);
    EXPECT_EQ(HttpClient::shared(), fake);
    HttpClient::setShared(nullptr);
    EXPECT_NE(HttpClient::shared(), fake);
    EXPECT_NE(HttpClient::shared(), nullptr);
}

} // namespace
