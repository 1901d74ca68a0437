// The built-in sample feed server of a home: every run on one home serves the address its first run
// stored in its links, whatever other programs hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Classes/App/StaticParameters.h"
#include "app/SampleFeedHome.h"
#include "platform/foundation/CurlHttpClient.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "support/HeldPort.h"
#include "support/TempHome.h"
#include "tools/feedserver/lib/FeedServer.h"

namespace {

namespace fs = std::filesystem;

std::string origin(int port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

class SampleFeedHomeTest : public ::testing::Test {
protected:
    TempHome home;

    std::optional<int> keptPort() const {
        auto text = platform::readFile(SampleFeedHome::portFile(home.path()));
        if (!text) return std::nullopt;
        return std::stoi(*text);
    }
};

TEST_F(SampleFeedHomeTest, AHomeKeepsThePortOfItsFirstRunAndTakesItAgainWhenFree) {
    enum class Preferred { Free, Held };
    for (const Preferred preferred : {Preferred::Free, Preferred::Held}) {
        SCOPED_TRACE(preferred == Preferred::Free ? "preferred port free" : "preferred port held");
        TempHome fresh;
        HeldPort other;
        ASSERT_TRUE(other.held());
        const int preferredPort = preferred == Preferred::Free ? other.release() : other.port();
        int first = 0;
        {
            auto started = SampleFeedHome::start(fresh.path(), preferredPort);
            ASSERT_TRUE(started);
            first = started->server->port();
            if (preferred == Preferred::Free) {
                EXPECT_EQ(first, preferredPort);
            }
            EXPECT_NE(first, preferred == Preferred::Held ? preferredPort : 0);
            EXPECT_EQ(started->preferredTaken, preferred == Preferred::Held);
            EXPECT_EQ(started->movedFrom, std::nullopt);
            EXPECT_EQ(started->linkBase, origin(first));
            EXPECT_EQ(started->server->catalogue().baseUrl(), origin(first));
        }
        EXPECT_EQ(platform::readFile(SampleFeedHome::portFile(fresh.path())), std::to_string(first) + "\n");
        // The next run takes the same port, though the preferred one is free by now.
        other.release();
        auto again = SampleFeedHome::start(fresh.path(), preferredPort);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->server->port(), first);
        EXPECT_EQ(again->linkBase, origin(first));
        EXPECT_EQ(again->movedFrom, std::nullopt);
        EXPECT_FALSE(again->preferredTaken);
    }
}

// Another program holds the home's port: the server listens elsewhere, its links still name the home's
// address, and a client routed as the process routes it reads them; the home keeps its port.
TEST_F(SampleFeedHomeTest, WhenTheHomesPortIsHeldTheLinksKeepNamingItAndAreAnsweredThroughTheRoute) {
    HeldPort homePort;
    ASSERT_TRUE(homePort.held());
    ASSERT_TRUE(platform::createDirectories(SampleFeedHome::portFile(home.path()).parent_path()));
    ASSERT_TRUE(platform::writeFileAtomically(SampleFeedHome::portFile(home.path()),
                                              std::to_string(homePort.port()) + "\n"));
    auto started = SampleFeedHome::start(home.path(), homePort.port());
    ASSERT_TRUE(started);
    EXPECT_NE(started->server->port(), homePort.port());
    EXPECT_EQ(started->movedFrom, homePort.port());
    EXPECT_EQ(started->linkBase, origin(homePort.port()));
    const std::string detailLink = started->server->catalogue().indexLink(0);
    EXPECT_EQ(detailLink.rfind(origin(homePort.port()) + "/", 0), 0u) << detailLink;

    platform::CurlHttpClient routed(nullptr,
                                    {{"127.0.0.1", homePort.port(), "127.0.0.1", started->server->port()}});
    platform::HttpRequest request;
    request.url = detailLink;
    request.cachePolicy = platform::CachePolicy::ReloadIgnoringLocalCacheData;
    const auto response = routed.get(request);
    EXPECT_TRUE(response.ok()) << response.error << " " << response.status;
    EXPECT_EQ(keptPort(), homePort.port());
}

// Homes made before the port was kept: the port their stored website record names; a kept port that is
// not a port number counts as none.
TEST_F(SampleFeedHomeTest, AHomeWithoutAKeptPortUsesTheOneItsStoredLinksName) {
    HeldPort spare;
    ASSERT_TRUE(spare.held());
    const int stored = spare.release();
    platform::Value::Dictionary website{{"indexJlink", platform::Value(origin(stored) + "/site/0/index.gz")},
                                        {"name", platform::Value(std::string("mangachan"))}};
    platform::Preferences::standard().setObject(StaticParameters::kWebsiteInUseDicKey,
                                                platform::Value(std::move(website)));
    EXPECT_EQ(SampleFeedHome::homePort(home.path()), stored);

    ASSERT_TRUE(platform::createDirectories(SampleFeedHome::portFile(home.path()).parent_path()));
    for (const char* damaged : {"", "port\n", "70000\n", "0\n"}) {
        SCOPED_TRACE(damaged);
        ASSERT_TRUE(platform::writeFileAtomically(SampleFeedHome::portFile(home.path()), damaged));
        EXPECT_EQ(SampleFeedHome::homePort(home.path()), stored);
    }
    {
        // A start keeps the port in the file again.
        auto started = SampleFeedHome::start(home.path(), stored);
        ASSERT_TRUE(started);
        EXPECT_EQ(started->linkBase, origin(stored));
        EXPECT_EQ(keptPort(), stored);
    }
    ASSERT_TRUE(platform::writeFileAtomically(SampleFeedHome::portFile(home.path()), "port\n"));
    platform::Preferences::standard().removeObjectForKey(StaticParameters::kWebsiteInUseDicKey);
    EXPECT_EQ(SampleFeedHome::homePort(home.path()), std::nullopt);
}

} // namespace
