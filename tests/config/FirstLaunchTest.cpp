// A first launch against the sample feed server on 127.0.0.1: the configuration is fetched, cached,
// applied to the website records, and the website in use is chosen by the user's language.
#include "ConfigFixture.h"

#include <nlohmann/json.hpp>

#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Preferences.h"
#include "tools/feedserver/lib/FeedServer.h"

namespace configtest {
namespace {

using nlohmann::json;

class FirstLaunchTest : public ConfigTest {
protected:
    static void SetUpTestSuite() {
        s_server = new feedserver::FeedServer();
        ASSERT_TRUE(s_server->start(0));
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        ConfigTest::SetUp();
        platform::HttpClient::setShared(nullptr);
        platform::MirrorSettings::setAllBaseUrls(server().baseUrl());
        server().clearRequests();
        // A new installation asks the mirror document.
        AppDelegate::setMirrorFlag(true);
    }

    static feedserver::FeedServer& server() { return *s_server; }

    void launchAndWait() {
        hooks.clear();
        AppDelegate::requestAppEntranceJson();
        ASSERT_TRUE(
            platform::RunLoop::main().runUntil([&] { return hooks.count("requestJsonByJlink") >= 2; }, 20));
    }

    static inline feedserver::FeedServer* s_server = nullptr;
};

TEST_F(FirstLaunchTest, FetchesCachesAppliesAndChoosesTheWebsite) {
    const std::string base = server().baseUrl();
    launchAndWait();

    auto requests = server().requestsMatching("/AppEntrance*");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/AppEntrance6.gz");

    // The cache holds the bytes as served: gzip of the configuration.
    auto cached = platform::readFile(*ComicFileManager::getjsonSavedPath(base + "/AppEntrance6.gz"));
    ASSERT_TRUE(cached);
    auto inflated = platform::inflate(*cached);
    ASSERT_TRUE(inflated);
    EXPECT_EQ(json::parse(*inflated), json::parse(server().catalogue().configDocument()));

    // Every website entry of the shared configuration carries its language.
    auto shared = AppDelegate::sharedAppEntranceJson();
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->countOfLanguages(), 3);
    for (int64_t i = 0; i < shared->countOfLanguages(); ++i)
        for (int64_t j = 0; j < shared->countOfWebsitesInLanguageIndex(i); ++j)
            EXPECT_EQ(platform::Value(*shared->websiteDicByLanIndex(i, j)).stringOr("lan"),
                      *shared->languageByIndex(i));

    // The website records follow the configuration, each with its language.
    auto records = StaticParameters::getWebsitesArray();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), server().catalogue().websites().size());
    for (size_t k = 0; k < records->size(); ++k) {
        const auto& site = server().catalogue().websites()[k];
        EXPECT_EQ((*records)[k].stringOr("name"), site.name);
        EXPECT_EQ((*records)[k].stringOr("lan"),
                  server().catalogue().languages()[static_cast<size_t>(site.language)].lan);
    }

    EXPECT_EQ(StaticParameters::websiteInUse(), "mangachan");
    EXPECT_EQ(StaticParameters::mangaLanguase(), "English");
    EXPECT_EQ(StaticParameters::taglistJlink(), base + "/site/0/tags.gz");
    EXPECT_EQ(platform::Preferences::standard().stringForKey("mangaRefer"), base + "/");

    // The tag list is asked for twice on a first launch: once for the choice, once for the changed link.
    const std::vector<std::string> expected = {
        "requestComicTagsJson",
        "requestIndexsJsonByLan English mangachan",
        "requestComicTagsJson",
        "requestJsonByJlink " + base + "/feeds/lisensed.gz",
        "requestJsonByJlink " + base + "/feeds/keywords.gz",
    };
    EXPECT_EQ(hooks.calls(), expected);

    EXPECT_EQ(header("Referer"), base + "/site/0/");
    EXPECT_EQ(header("User-Agent"), *shared->userAgent());

    // The next launch starts from the cache and updates the index of the website in use.
    relaunch();
    AppDelegate::setMirrorFlag(true);
    auto fromCache = AppDelegate::sharedAppEntranceJson();
    ASSERT_TRUE(fromCache);
    EXPECT_EQ(fromCache->websiteNamesAll().size(), server().catalogue().websites().size());
    launchAndWait();
    EXPECT_EQ(hooks.calls(), (std::vector<std::string>{"busy YES", "updateIndexStore mangachan",
                                                       "requestJsonByJlink " + base + "/feeds/lisensed.gz",
                                                       "requestJsonByJlink " + base + "/feeds/keywords.gz"}));
}

TEST_F(FirstLaunchTest, WebsiteChosenByTheUsersLanguage) {
    struct Case {
        std::vector<std::string> languages;
        std::string region;
        std::string website;
        std::string document;
    };
    const std::vector<Case> cases = {
        {{"en"}, "US", "mangachan", "/AppEntrance6.gz"},
        {{"ja", "en"}, "JP", "マンガ棚", "/AppEntrance6.gz"},
        {{"zh-Hans"}, "CN", "漫画岛", "/AppEntrance_cn2.gz"},
        // Traditional Chinese outside Hong Kong and Taiwan reads simplified Chinese.
        {{"zh-Hant"}, "SG", "漫画岛", "/AppEntrance6.gz"},
        // In Taiwan it looks for traditional Chinese, which the catalogue lacks: the first language.
        {{"zh-Hant"}, "TW", "mangachan", "/AppEntrance6.gz"},
        // Only the first preferred language counts.
        {{"de", "ja"}, "DE", "mangachan", "/AppEntrance6.gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.front() + "/" + c.region);
        home.reset(); // before the new one: a home going away resets the sandbox
        home = std::make_unique<TempHome>();
        relaunch();
        AppDelegate::setMirrorFlag(true);
        setLocale(c.languages, c.region);
        server().clearRequests();
        launchAndWait();
        EXPECT_EQ(StaticParameters::websiteInUse(), c.website);
        auto requests = server().requestsMatching("/AppEntrance*");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, c.document);
        EXPECT_EQ(hooks.count("requestIndexsJsonByLan"), 1u);
    }
}

TEST_F(FirstLaunchTest, AlternateDocumentFromTheServerIsUsedAndCachedAsFetched) {
    feedserver::FeedServerOptions options;
    options.catalogue.configOverrides = {{"notManga", "YES"}};
    feedserver::FeedServer alternateServer(options);
    ASSERT_TRUE(alternateServer.start(0));
    platform::MirrorSettings::setAllBaseUrls(alternateServer.baseUrl());
    // The catalogue's "mangaVersion".
    AppEntrance::setApplicationShortVersion("1.0");

    launchAndWait();
    auto shared = AppDelegate::sharedAppEntranceJson();
    ASSERT_TRUE(shared);
    // The alternate document lists one website.
    EXPECT_EQ(shared->websiteNamesAll().size(), 1u);
    EXPECT_EQ(alternateServer.requestsMatching("/AppEntrance_re.gz").size(), 1u);
    auto cached = ComicFileManager::getDataByJsonUrl(alternateServer.baseUrl() + "/AppEntrance6.gz");
    ASSERT_TRUE(cached);
    EXPECT_EQ(json::parse(*cached), json::parse(alternateServer.catalogue().alternateConfigDocument()));
}

} // namespace
} // namespace configtest
