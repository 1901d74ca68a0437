// The configuration request: which mirror it names, how failures are retried, and what a reply that is
// not a configuration leaves behind.
#include "ConfigDocuments.h"
#include "ConfigFixture.h"

#include <atomic>
#include <memory>

#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Preferences.h"

namespace configtest {
namespace {

using platform::ConfigMirror;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::MirrorSettings;

// The three mirrors have distinct bases, so an expected link shows which mirror a request named.
// Requests are answered by the FakeHttpClient installed in SetUp, so none of these bases needs a
// server.
constexpr const char* kMainBase = "http://127.0.0.1:9/main";
constexpr const char* kFallbackBase = "http://127.0.0.1:9/fallback";
constexpr const char* kChinaBase = "http://127.0.0.1:9/cn";

class ConfigFetchTest : public ConfigTest {
protected:
    // ConfigTest::SetUp runs first to give a fresh home and reset state. A new fake client each
    // test means request logs and handlers never carry over from an earlier test.
    void SetUp() override {
        ConfigTest::SetUp();
        MirrorSettings::setBaseUrl(ConfigMirror::Main, kMainBase);
        MirrorSettings::setBaseUrl(ConfigMirror::Fallback, kFallbackBase);
        MirrorSettings::setBaseUrl(ConfigMirror::China, kChinaBase);
        http = std::make_shared<platform::FakeHttpClient>();
        platform::HttpClient::setShared(http);
    }

    // Answers the n-th request (from 0) with replies[n]; later ones fail.
    void answerInTurn(std::vector<HttpResponse> replies) {
        // The handler is copied into the client, so the counter lives on the heap and every copy
        // shares it. The atomic post-increment gives each request its own index. With two replies,
        // requests 0 and 1 get them and request 2 gets the "refused" failure.
        auto turn = std::make_shared<std::atomic<size_t>>(0);
        http->setHandler([turn, replies = std::move(replies)](const HttpRequest&) {
            size_t n = (*turn)++;
            if (n < replies.size()) return replies[n];
            HttpResponse failed;
            failed.error = "refused";
            return failed;
        });
    }

    // failure() sets only an error, so it stands for a transport failure. status() sets a code and
    // body, so it stands for a reply whose code decides success: 200 to 299 count as success, and
    // 300 does not, as FailureSequences checks.
    static HttpResponse failure() {
        HttpResponse r;
        r.error = "connection refused";
        return r;
    }
    static HttpResponse status(int code, std::string body = {}) {
        HttpResponse r;
        r.status = code;
        r.body = std::move(body);
        return r;
    }

    // Sends the request and pumps the main loop until `done` holds. Completions run as main-loop tasks
    // and the condition is checked between tasks, so a completion that satisfies it has finished.
    void fetchUntil(const std::function<bool()>& done) {
        AppDelegate::requestAppEntranceJson();
        ASSERT_TRUE(platform::RunLoop::main().runUntil(done, 10));
    }
    // The success path ends by asking for the two side feeds.
    void fetchUntilConfigured() {
        // Clearing first keeps calls from an earlier fetch in the same test from satisfying the
        // count of two at once.
        hooks.clear();
        fetchUntil([&] { return hooks.count("requestJsonByJlink") >= 2; });
    }
    // A chain that fails throughout ends with the fallback flag cleared after the third request.
    std::function<bool()> chainFailed() {
        return [&] {
            // Waiting on the request count alone would stop as soon as the third request is sent,
            // before its completion clears the fallback flag. The two flag checks wait for that
            // completion.
            return http->requests().size() >= 3 && AppDelegate::retriedFlag() && !AppDelegate::fallbackFlag();
        };
    }

    std::shared_ptr<platform::FakeHttpClient> http;
};

// For US or TW, the fallback flag wins over the mirror flag, and the mirror flag picks
// AppEntrance6 over AppEntrance2. CN always uses the China base, whatever the flags say.
TEST_F(ConfigFetchTest, MirrorChoiceFollowsRegionThenFallbackThenMirrorFlag) {
    struct Case {
        std::string region;
        bool fallback;
        bool mirror;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"US", false, false, std::string(kMainBase) + "/AppEntrance2.gz"},
        {"US", false, true, std::string(kMainBase) + "/AppEntrance6.gz"},
        {"US", true, true, std::string(kFallbackBase) + "/AppEntrance.gz"},
        {"US", true, false, std::string(kFallbackBase) + "/AppEntrance.gz"},
        {"CN", true, true, std::string(kChinaBase) + "/AppEntrance_cn2.gz"},
        {"CN", false, false, std::string(kChinaBase) + "/AppEntrance_cn2.gz"},
        {"TW", false, true, std::string(kMainBase) + "/AppEntrance6.gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region + (c.fallback ? " fallback" : "") + (c.mirror ? " mirror" : ""));
        // relaunch drops the flags left by the previous case, while preferences and cached files
        // stay.
        relaunch();
        setLocale({"en"}, c.region);
        AppDelegate::setMirrorFlag(c.mirror);
        if (c.fallback) {
            // The fallback flag is set only by two failed requests.
            answerInTurn({failure(), failure(), status(200, gzipped(sampleConfiguration()))});
            fetchUntilConfigured();
            ASSERT_TRUE(AppDelegate::fallbackFlag());
            http->clearRequests();
        }
        // entryUrl is worked out from the region and flags at that moment, with no request.
        EXPECT_EQ(AppDelegate::entryUrl(), c.expected);
    }
}

// In each failing US chain, the entry link is tried twice and then the fallback once. The CN chain
// tries the China link all three times. The fallback flag ends set only when the fallback request
// itself succeeded.
TEST_F(ConfigFetchTest, FailureSequences) {
    const std::string first = std::string(kMainBase) + "/AppEntrance6.gz";
    const std::string fallback = std::string(kFallbackBase) + "/AppEntrance.gz";
    const std::string china = std::string(kChinaBase) + "/AppEntrance_cn2.gz";
    const HttpResponse ok = status(200, gzipped(sampleConfiguration()));
    struct Case {
        std::string name;
        std::string region;
        std::vector<HttpResponse> replies;
        std::vector<std::string> expectedUrls;
        bool fallbackAfter;
        bool configured;
    };
    const std::vector<Case> cases = {
        {"fail fail fail", "US", {failure(), status(500), failure()}, {first, first, fallback}, false, false},
        {"fail success", "US", {failure(), ok}, {first, first}, false, true},
        {"fail fail success", "US", {status(404), failure(), ok}, {first, first, fallback}, true, true},
        {"success", "US", {ok}, {first}, false, true},
        {"CN fail fail fail", "CN", {failure(), failure(), failure()}, {china, china, china}, false, false},
        {"status 299 is success, 300 is not",
         "US",
         {status(300), status(299, ok.body)},
         {first, first},
         false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        relaunch();
        setLocale({"en"}, c.region);
        // With the mirror flag set, the first US request names AppEntrance6.gz.
        AppDelegate::setMirrorFlag(true);
        http->clearRequests();
        answerInTurn(c.replies);
        // A successful fetch ends with the two side-feed requests, while a failing chain never
        // reaches them. So each case waits on the signal its path actually gives.
        if (c.configured)
            fetchUntilConfigured();
        else
            fetchUntil(chainFailed());
        EXPECT_EQ(http->requestedUrls(), c.expectedUrls);
        EXPECT_EQ(AppDelegate::fallbackFlag(), c.fallbackAfter);
        // Only the single-request "success" case may leave the retried flag unset.
        EXPECT_TRUE(AppDelegate::retriedFlag() || c.expectedUrls.size() == 1);
        EXPECT_EQ(AppDelegate::sharedAppEntranceJson() != nullptr, c.configured);
        // Every attempt, including retries and the fallback, bypasses the local cache, waits 60
        // and sends no extra headers.
        for (const auto& request : http->requests()) {
            EXPECT_EQ(request.cachePolicy, platform::CachePolicy::ReloadIgnoringLocalCacheData);
            EXPECT_EQ(request.timeout, 60);
            EXPECT_TRUE(request.headers.empty());
        }
    }
}

// A mirror that does not answer (a wrong --config-base) shows in the log: each attempt names its link and
// the reason, and the end of the chain says whether a cached configuration stays in use.
TEST_F(ConfigFetchTest, EveryFailedAttemptIsLoggedWithItsLinkAndReason) {
    const std::string first = std::string(kMainBase) + "/AppEntrance6.gz";
    const std::string fallback = std::string(kFallbackBase) + "/AppEntrance.gz";
    for (const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "with a cached configuration" : "with none cached");
        relaunch();
        setLocale({"en"}, "US");
        AppDelegate::setMirrorFlag(true);
        // One successful fetch writes the cache. relaunch then drops the in-memory configuration
        // and flags but keeps that file, so the mirror flag is set again.
        if (cached) {
            answerInTurn({status(200, gzipped(sampleConfiguration()))});
            fetchUntilConfigured();
            relaunch();
            setLocale({"en"}, "US");
            AppDelegate::setMirrorFlag(true);
        }
        http->clearRequests();
        // Capture starts after the optional priming fetch, so only lines from the failing chain
        // are counted.
        platform::Log::Capture log;
        answerInTurn({failure(), status(503), failure()});
        fetchUntil(chainFailed());
        const auto lines = log.lines();
        // Counts the lines that contain the needle. Each message must appear exactly once, so a
        // step that logs twice or not at all fails.
        auto count = [&](const std::string& needle) {
            return std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(needle) != std::string::npos; });
        };
        EXPECT_EQ(count("configuration: cannot fetch " + first + ": connection refused"), 1);
        EXPECT_EQ(count("configuration: cannot fetch " + first + ": status 503"), 1);
        EXPECT_EQ(count("configuration: cannot fetch " + fallback + ": connection refused"), 1);
        EXPECT_EQ(count(cached ? "the cached configuration stays in use" : "none is cached"), 1);
    }
}

TEST_F(ConfigFetchTest, BytesThatAreNoConfigurationLeaveCacheAndSharedConfigurationAlone) {
    const std::string link = AppDelegate::entryUrl();
    const std::string good = gzipped(sampleConfiguration());
    answerInTurn({status(200, good)});
    fetchUntilConfigured();
    auto before = AppDelegate::sharedAppEntranceJson();
    ASSERT_TRUE(before);
    // The cache path is worked out from the entry link, and readFile of it must equal the bytes
    // served.
    const auto cachePath = ComicFileManager::getjsonSavedPath(link);
    ASSERT_EQ(platform::readFile(*cachePath), good);

    struct Case {
        std::string name;
        std::string body;
    };
    // Each body comes back with status 200 but is not a gzipped JSON object, so every case reaches
    // the parse step and fails there.
    const std::vector<Case> cases = {
        {"plain JSON, not gzip", sampleConfiguration().dump()},
        {"gzip cut short", good.substr(0, good.size() / 2)},
        {"gzip of text that is no JSON", platform::gzipCompress("<html>busy</html>")},
        {"gzip of a JSON array", platform::gzipCompress("[1,2,3]")},
        {"gzip with bytes after the stream", good + "x"},
        // 681 bytes of gzip that a converter recursing once per level could not survive.
        {"gzip of a configuration nested 20,000 deep",
         platform::gzipCompress(R"({"mangaSource": [{"lan": "English", "websites": [{"name": )" +
                                std::string(20000, '[') + std::string(20000, ']') + "}]}]}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Log::Capture log;
        http->clearRequests();
        answerInTurn({status(200, c.body)});
        fetchUntilConfigured();
        // Pointer equality shows the very same object is still shared, not a fresh copy with the
        // same content.
        EXPECT_EQ(AppDelegate::sharedAppEntranceJson(), before);
        EXPECT_EQ(platform::readFile(*cachePath), good);
        // The remaining checks show a failed parse leaves the earlier configuration in memory and
        // the cache file unchanged.
        EXPECT_TRUE(log.contains("appentrance json initWithData error is= "));
        // The rest of the success still runs with the configuration in memory.
        EXPECT_EQ(hooks.count("requestJsonByJlink"), 2u);
    }
}

TEST_F(ConfigFetchTest, WithoutAnyConfigurationAFailedParseAsksForNothing) {
    platform::Log::Capture log;
    answerInTurn({status(200, "garbage")});
    // No hook fires on this path, so the wait keys on the log line. drain then runs any queued
    // tasks, so a late hook call would still be seen below.
    fetchUntil([&] { return log.contains("appentrance json initWithData error is= "); });
    platform::RunLoop::main().drain();
    EXPECT_EQ(AppDelegate::sharedAppEntranceJson(), nullptr);
    EXPECT_TRUE(hooks.calls().empty());
    // No website records are stored in preferences when no configuration ever parsed.
    EXPECT_FALSE(platform::Preferences::standard().objectForKey(StaticParameters::kWebsitesDicKey));
}

TEST_F(ConfigFetchTest, NotMangaOfAnotherVersionDoesNotReplaceAConfigurationWithLanguages) {
    answerInTurn({status(200, gzipped(sampleConfiguration()))});
    fetchUntilConfigured();
    auto before = AppDelegate::sharedAppEntranceJson();
    const auto cachePath = ComicFileManager::getjsonSavedPath(AppDelegate::entryUrl());
    const auto cached = platform::readFile(*cachePath);

    auto other = sampleConfiguration();
    // "YES" paired with a version the app does not report, and an empty language list. Neither an
    // alternate request nor a replacement may follow.
    other["notManga"] = "YES";
    other["mangaVersion"] = "9.5";
    other["mangaSource"] = nlohmann::json::array();
    http->clearRequests();
    answerInTurn({status(200, gzipped(other))});
    fetchUntilConfigured();
    EXPECT_EQ(AppDelegate::sharedAppEntranceJson(), before);
    EXPECT_EQ(platform::readFile(*cachePath), cached);
    // Only the entry link was requested.
    EXPECT_EQ(http->requestedUrls().size(), 1u) << "no alternate document for another version";
}

TEST_F(ConfigFetchTest, AlternateConfigurationIsCachedUnderTheMirrorLinkAndReadBackOffline) {
    // "2.10" against the document's "2.1" still leads to the alternate fetch, so the versions are
    // matched by something other than plain string equality.
    AppEntrance::setApplicationShortVersion("2.10");
    auto document = sampleConfiguration();
    document["notManga"] = "YES";
    document["mangaVersion"] = "2.1";
    auto alternate = sampleConfiguration();
    // The alternate keeps only mangaSource[1], the simplified Chinese entry, so one language
    // remains.
    alternate["mangaSource"] = nlohmann::json::array({alternate["mangaSource"][1]});
    const std::string link = AppDelegate::entryUrl();
    http->setResponse(link, 200, gzipped(document));
    // The alternate is served as plain JSON, not gzip, from the main base.
    http->setResponse(std::string(kMainBase) + "/AppEntrance_re.gz", 200, alternate.dump());
    fetchUntilConfigured();

    auto shared = AppDelegate::sharedAppEntranceJson();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->countOfLanguages(), 1);
    EXPECT_EQ(shared->languageByIndex(0), "中文（简体中文）");
    // The cache under the entry link holds the alternate's bytes exactly as fetched.
    EXPECT_EQ(ComicFileManager::getDataByJsonUrl(link), alternate.dump()) << "read back as fetched";
    // The next launch, before any fetch, starts with the alternate configuration.
    relaunch();
    auto cached = AppDelegate::sharedAppEntranceJson();
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->countOfLanguages(), 1);
    EXPECT_EQ(cached->languageByIndex(0), "中文（简体中文）");
}

TEST_F(ConfigFetchTest, AlternateConfigurationStaysOffWhenLatestVersionIsSetOrItCannotBeRead) {
    // "1.0" equals the sample's "mangaVersion", so the alternate path would be taken.
    AppEntrance::setApplicationShortVersion("1.0");
    auto document = sampleConfiguration();
    document["notManga"] = "YES";
    const std::string link = AppDelegate::entryUrl();
    const std::string alternateLink = std::string(kMainBase) + "/AppEntrance_re.gz";
    http->setResponse(link, 200, gzipped(document));

    // An alternate document that does not parse changes nothing.
    http->setResponse(alternateLink, 200, "not json");
    // The wait covers the entry request and the alternate request. With the alternate unreadable,
    // nothing is shared and no cache file is written.
    fetchUntil([&] { return http->requests().size() >= 2; });
    EXPECT_EQ(AppDelegate::sharedAppEntranceJson(), nullptr);
    EXPECT_FALSE(platform::readFile(*ComicFileManager::getjsonSavedPath(link)));

    // "isLatestVersion" keeps the normal document.
    relaunch();
    http->clearRequests();
    // The preference is set before the fetch, so the alternate link is never requested and the
    // normal document's four languages are shared.
    platform::Preferences::standard().setBool("isLatestVersion", true);
    fetchUntilConfigured();
    EXPECT_EQ(http->requestCount(alternateLink), 0u);
    auto shared = AppDelegate::sharedAppEntranceJson();
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->countOfLanguages(), 4);
}

// The first fetch sets the website in use. Only later launches update its index.
TEST_F(ConfigFetchTest, LaterLaunchUpdatesTheIndexOfTheWebsiteInUseUnlessCrashSafe) {
    answerInTurn({status(200, gzipped(sampleConfiguration()))});
    fetchUntilConfigured();
    ASSERT_EQ(StaticParameters::websiteInUse(), "mangachan");

    for (bool crashSafe : {false, true}) {
        SCOPED_TRACE(crashSafe ? "crash-safe" : "normal");
        relaunch();
        hooks.crashSafe = crashSafe;
        http->clearRequests();
        answerInTurn({status(200, gzipped(sampleConfiguration()))});
        fetchUntilConfigured();
        // In crash-safe mode no update runs, so nothing would clear the flag: it is left alone.
        std::vector<std::string> expected;
        // The busy flag is raised before the index update, and both come before the two side
        // feeds.
        if (!crashSafe) expected = {"busy YES", "updateIndexStore mangachan"};
        expected.push_back("requestJsonByJlink http://127.0.0.1/feeds/lisensed.gz");
        expected.push_back("requestJsonByJlink http://127.0.0.1/feeds/keywords.gz");
        EXPECT_EQ(hooks.calls(), expected);
    }
}

// The relaunch makes this fetch a later launch, so the throwing index update is actually reached.
TEST_F(ConfigFetchTest, AnIndexUpdateThatThrowsDoesNotStopTheRest) {
    answerInTurn({status(200, gzipped(sampleConfiguration()))});
    fetchUntilConfigured();
    relaunch();
    hooks.updateIndexStoreThrows = true;
    http->clearRequests();
    answerInTurn({status(200, gzipped(sampleConfiguration()))});
    fetchUntilConfigured();
    EXPECT_EQ(hooks.count("requestJsonByJlink"), 2u);
}

} // namespace
} // namespace configtest
