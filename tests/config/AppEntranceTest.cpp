// The configuration model: accessors over well- and ill-formed documents, the first website by
// language, and the request identity (cover headers, page User-Agents) derived from it.
#include "ConfigDocuments.h"
#include "ConfigFixture.h"

#include <map>
#include <set>

#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Random.h"

namespace configtest {
namespace {

using nlohmann::json;
using platform::Value;

// Serializes the JSON and parses it through initWithData, exactly as raw bytes from the server
// would be.
std::shared_ptr<const AppEntrance> build(const json& document) {
    return AppEntrance::initWithData(document.dump());
}

// Makes the configuration the shared one, as a successful fetch would.
void share(const json& document) {
    // Writes the gzipped document atomically at the cache path of the entry URL after clearing
    // configuration state. The assertion that follows proves the shared accessor now loads it from
    // there.
    AppDelegate::resetConfigurationState();
    auto link = AppDelegate::entryUrl();
    auto path = ComicFileManager::getjsonSavedPath(link);
    ASSERT_TRUE(platform::writeFileAtomically(*path, gzipped(document)));
    ASSERT_TRUE(AppDelegate::sharedAppEntranceJson());
}

class AppEntranceTest : public ConfigTest {};

// The sample has four languages, with websites under English (two), simplified and traditional
// Chinese, and none under Japanese at index 3. That is why {3, 0} is out of range just like {0,
// 2}, the third website of a two-website language.
TEST_F(AppEntranceTest, AccessorsReadTheDocumentAndIndexesOutOfRangeGiveNothing) {
    auto config = build(sampleConfiguration());
    ASSERT_TRUE(config->dic());
    EXPECT_EQ(config->countOfLanguages(), 4);
    EXPECT_EQ(config->languageByIndex(1), "中文（简体中文）");
    EXPECT_EQ(config->countOfWebsitesInLanguageIndex(0), 2);
    EXPECT_EQ(config->websiteByLanIndex(0, 1), "PlainSite");
    EXPECT_EQ(config->websiteIntroByLanIndex(2, 0), "繁體站 in hant");
    for (auto [i, j] : std::vector<std::pair<int64_t, int64_t>>{{-1, 0}, {4, 0}, {0, -1}, {0, 2}, {3, 0}}) {
        SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
        EXPECT_EQ(config->websiteByLanIndex(i, j), std::nullopt);
        EXPECT_EQ(config->websiteDicByLanIndex(i, j), std::nullopt);
    }
    EXPECT_EQ(config->languageByIndex(4), std::nullopt);
    EXPECT_EQ(config->countOfWebsitesInLanguageIndex(-1), 0);

    // A listed language without websites gives an empty vector. A language name not listed,
    // including a different letter case, gives nullopt.
    EXPECT_EQ(config->websiteNamesByLan("English"), (std::vector<std::string>{"mangachan", "PlainSite"}));
    EXPECT_EQ(config->websiteNamesByLan("日本語"), std::vector<std::string>{});
    EXPECT_EQ(config->websiteNamesByLan("english"), std::nullopt);
    EXPECT_EQ(config->websiteNamesAll(),
              (std::vector<std::string>{"mangachan", "PlainSite", "简体站", "繁體站"}));
    EXPECT_EQ(config->languageByWebsite("繁體站"), "中文（繁體中文）");
    EXPECT_EQ(config->useragentByWebsite("mangachan"), "mangachan-agent");
    EXPECT_EQ(config->useragentByWebsite("PlainSite"), std::nullopt);
    EXPECT_EQ(config->coverRefByWebsite("简体站"), "http://127.0.0.1/简体站/");
    EXPECT_EQ(config->versionIdByWebsite("PlainSite"), "1.0");
    EXPECT_EQ(config->catRecommendUrlByWebsite("简体站"), "http://127.0.0.1/cat/hans.gz");
    EXPECT_EQ(config->updateIndexJlinkByLan("English", "PlainSite"), "http://127.0.0.1/PlainSite/index.gz");
    EXPECT_EQ(config->updateIndexJlinkByLan("日本語", "PlainSite"), std::nullopt);
    // Names compare exactly.
    EXPECT_EQ(config->useragentByWebsite("MangaChan"), std::nullopt);
    EXPECT_EQ(config->languageByWebsite("plainsite"), std::nullopt);
    EXPECT_EQ(config->findIndexPathByLan("English", "plainsite"), std::nullopt);

    // The index path is {language index, website index within that language}.
    EXPECT_EQ(config->findIndexPathByLan("中文（繁體中文）", "繁體站"), (platform::ui::IndexPath{2, 0}));
    EXPECT_EQ(config->findIndexPathByLan("English", "繁體站"), std::nullopt);
}

// Appending a second English entry at index 4 shows the two rules: findIndexPathByLan reports the
// later entry {4, 0}, while ua and cat lookups return the first one.
TEST_F(AppEntranceTest, RepeatedNamesLastMatchForIndexPathFirstForLookups) {
    auto doc = sampleConfiguration();
    auto copy = doc["mangaSource"][0];
    copy["cat"] = "http://127.0.0.1/cat/second.gz";
    copy["websites"][0]["ua"] = "second-agent";
    doc["mangaSource"].push_back(copy);
    auto config = build(doc);
    EXPECT_EQ(config->findIndexPathByLan("English", "mangachan"), (platform::ui::IndexPath{4, 0}));
    EXPECT_EQ(config->useragentByWebsite("mangachan"), "mangachan-agent");
    EXPECT_EQ(config->catRecommendUrlByWebsite("mangachan"), "http://127.0.0.1/cat/en.gz");

    // updateWebSiteInUse keeps the last entry so named.
    config->updateWebSiteInUse("mangachan");
    EXPECT_EQ(StaticParameters::getWebsiteInUseDic()->at("ua"), Value("second-agent"));
}

// Every switch is on only for the exact string "YES". Other casing, a trailing space, a JSON true
// or a 1 all read as off.
TEST_F(AppEntranceTest, SwitchesAreOnOnlyForExactlyYes) {
    struct Case {
        json value;
        bool on;
    };
    const std::vector<Case> cases = {{"YES", true}, {"yes", false}, {"Yes", false}, {"YES ", false},
                                     {true, false}, {1, false},     {"NO", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        json doc = sampleConfiguration();
        for (const char* key : {"splashAd", "bannerIsOn", "isAgeOn", "shouldForceQuitView4License", "abs1"})
            doc[key] = c.value;
        auto config = build(doc);
        EXPECT_EQ(config->splashAdIsOn(), c.on);
        EXPECT_EQ(config->adsBannerIsOn(), c.on);
        EXPECT_EQ(config->isAgeOn(), c.on);
        EXPECT_EQ(config->shouldForceQuitView4LicensedManga(), c.on);
        EXPECT_EQ(config->abs1(), c.on);
    }
}

// Documents whose mangaSource, entries, "lan", "websites" or header fields have the wrong type
// still parse. Every lookup comes back empty, and first-launch selection stores nothing.
TEST_F(AppEntranceTest, WrongShapesReadAsAbsentAndNeverThrow) {
    const std::vector<json> documents = {
        json{{"mangaSource", "not an array"}},
        json{{"mangaSource", json::array({1, nullptr, "x", json{{"lan", 5}, {"websites", "none"}}})}},
        json{
            {"mangaSource", json::array({json{{"lan", "English"}, {"websites", json::array({nullptr, 3})}}})},
            {"userAgent", 12},
            {"mangaRefer", nullptr}},
        json::object(),
    };
    for (const auto& doc : documents) {
        SCOPED_TRACE(doc.dump());
        auto config = build(doc);
        ASSERT_TRUE(config->dic());
        EXPECT_EQ(config->websiteNamesAll(), std::vector<std::string>{});
        EXPECT_EQ(config->websiteByLanIndex(0, 0), std::nullopt);
        EXPECT_EQ(config->languageByWebsite("x"), std::nullopt);
        EXPECT_EQ(config->userAgent(), std::nullopt);
        EXPECT_EQ(config->mangaRefer(), std::nullopt);
        EXPECT_TRUE(config->getWebsitesForFavoritTags().empty());
        config->setWebSiteInUseForFirstLanuch();
        EXPECT_FALSE(platform::Preferences::standard().objectForKey("websiteInUseDic"));
    }

    // Bytes that are empty, broken, or valid JSON but not an object still yield an AppEntrance,
    // with a null dic and one log line each (five inputs, five lines). Only a missing input yields
    // nullptr.
    platform::Log::Capture log;
    for (const std::string bytes : {"", "{", "[1]", "\"text\"", "null"}) {
        auto config = AppEntrance::initWithData(bytes);
        ASSERT_TRUE(config);
        EXPECT_EQ(config->dic(), nullptr);
        EXPECT_EQ(config->countOfLanguages(), 0);
        EXPECT_FALSE(config->isNotManga());
    }
    EXPECT_EQ(log.lines().size(), 5u);
    EXPECT_TRUE(log.contains("appentrance json initWithData error is= "));
    EXPECT_EQ(AppEntrance::initWithData(std::nullopt), nullptr);
}

// Each website record gets its enclosing language, replacing a stale "lan". Null values such as
// "intro" are dropped when the array is saved.
TEST_F(AppEntranceTest, EveryWebsiteEntryCarriesItsLanguageFromTheStartAndStoresWithoutNulls) {
    auto doc = sampleConfiguration();
    doc["mangaSource"][0]["websites"][0]["intro"] = nullptr;
    doc["mangaSource"][0]["websites"][0]["lan"] = "stale";
    auto config = build(doc);
    auto records = config->getWebsitesForFavoritTags();
    ASSERT_EQ(records.size(), 4u);
    const std::vector<std::string> lans = {"English", "English", "中文（简体中文）", "中文（繁體中文）"};
    for (size_t k = 0; k < records.size(); ++k)
        EXPECT_EQ(records[k].stringOr("lan"), lans[k]);
    EXPECT_EQ(config->websiteDicByLanIndex(1, 0)->at("lan"), Value("中文（简体中文）"));

    StaticParameters::addFavoriteTagsToWebsitesArrayAndSave(records);
    ASSERT_TRUE(platform::Preferences::standard().synchronize());
    platform::Preferences::resetStandard();
    auto stored = StaticParameters::getWebsitesArray();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 4u);
    EXPECT_EQ((*stored)[0].find("intro"), nullptr);
    EXPECT_EQ((*stored)[0].stringOr("name"), "mangachan");
}

// Versions compare as floats, so "2.1" and "2.10" match both ways while "2.11" does not. Leading
// spaces and trailing letters are ignored (" 3" against "3.0abc" gives 3 against 3), and a string
// with no number reads as 0.
TEST_F(AppEntranceTest, NotMangaComparesVersionsAsFloats) {
    struct Case {
        std::string notManga;
        json version;
        std::string appVersion;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"YES", "2.1", "2.10", true}, {"YES", "2.10", "2.1", true},  {"YES", "2.1", "2.11", false},
        {"YES", 2.1, "2.1", true},    {"YES", " 3", "3.0abc", true}, {"yes", "2.1", "2.1", false},
        {"YES", "x", "0", true}, // no number reads as 0
        {"NO", "1.0", "1.0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.notManga + " " + c.version.dump() + " " + c.appVersion);
        AppEntrance::setApplicationShortVersion(c.appVersion);
        json doc = sampleConfiguration();
        doc["notManga"] = c.notManga;
        doc["mangaVersion"] = c.version;
        EXPECT_EQ(build(doc)->isNotManga(), c.expected);
    }
}

// zh-Hant chooses the traditional site only for TW and HK regions, and the simplified site
// elsewhere. Only the first preferred language is used, so {"fr", "zh-Hans"} gets the first
// website of the first language.
TEST_F(AppEntranceTest, FirstWebsiteByTheUsersLanguage) {
    struct Case {
        std::vector<std::string> languages;
        std::string region;
        std::optional<std::string> website;
    };
    const std::vector<Case> cases = {
        {{"en"}, "GB", "mangachan"},
        {{"zh-Hans"}, "CN", "简体站"},
        {{"zh-Hant"}, "SG", "简体站"},
        {{"zh-Hant"}, "US", "简体站"},
        {{"zh-Hant"}, "TW", "繁體站"},
        {{"zh-Hant"}, "HK", "繁體站"},
        // Japanese is listed but has no websites: the first website of the first language.
        {{"ja"}, "JP", "mangachan"},
        {{"fr", "zh-Hans"}, "FR", "mangachan"},
        {{"xx"}, "", "mangachan"},
    };
    auto config = build(sampleConfiguration());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.front() + "/" + c.region);
        platform::Preferences::standard().removeObjectForKey("websiteInUseDic");
        setLocale(c.languages, c.region);
        // The stored choice is cleared before each case; otherwise setWebSiteInUseForFirstLanuch
        // would see the earlier case's record.
        config->setWebSiteInUseForFirstLanuch();
        auto chosen = StaticParameters::getWebsiteInUseDic();
        ASSERT_TRUE(chosen);
        EXPECT_EQ(platform::Value(*chosen).stringOr("name"), c.website);
        EXPECT_EQ(platform::Value(*chosen).stringOr("lan"), *config->languageByWebsite(*c.website));
    }

    // No language at all: nothing is chosen.
    platform::Preferences::standard().removeObjectForKey("websiteInUseDic");
    // With no languages there is no first website to fall back to, so no record is stored.
    json empty = sampleConfiguration();
    empty["mangaSource"] = json::array();
    build(empty)->setWebSiteInUseForFirstLanuch();
    EXPECT_EQ(StaticParameters::getWebsiteInUseDic(), std::nullopt);
}

// For mangachan, userAgent picks browser entry r mod 60. For example, UINT32_MAX mod 60 is 15, and
// r = 60 wraps to entry 0. Entries 8 and 10 are the same string, so 60 consecutive draws yield 59
// distinct values.
TEST_F(AppEntranceTest, PageUserAgentIsDrawnFromTheBrowserListOnlyForOneWebsite) {
    share(sampleConfiguration());
    const std::string firefox38 = "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:38.0) Gecko/20100101 Firefox/38.0";
    struct Case {
        uint32_t r;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0, AppDelegate::browserUserAgent(0)},
        {7, firefox38}, // entry 8
        {9, firefox38}, // entry 10
        {59, "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_4) AppleWebKit/600.5.17 (KHTML, like Gecko) "
             "Version/8.0.5 Safari/600.5.17"},
        {60, AppDelegate::browserUserAgent(0)},
        {UINT32_MAX, AppDelegate::browserUserAgent(UINT32_MAX % 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r);
        platform::ScopedRandomSource random([r = c.r] { return r; });
        EXPECT_EQ(AppDelegate::userAgent("mangachan"), c.expected);
    }
    EXPECT_EQ(
        AppDelegate::browserUserAgent(0),
        "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.135 "
        "Safari/537.36");

    // One draw per call; every r mod 60 once gives 59 distinct strings, Firefox 38 twice.
    uint32_t next = 0;
    // A counting source makes the 60 calls cover every remainder 0 to 59 exactly once, assuming
    // one draw per call.
    platform::ScopedRandomSource counting([&next] { return next++; });
    std::map<std::string, int> seen;
    for (int k = 0; k < 60; ++k)
        ++seen[AppDelegate::randomUserAgent()];
    EXPECT_EQ(seen.size(), 59u);
    EXPECT_EQ(seen[firefox38], 2);

    // Other websites use their own "ua"; letter case matters; no "ua", no header.
    EXPECT_EQ(AppDelegate::userAgent("PlainSite"), std::nullopt);
    EXPECT_EQ(AppDelegate::userAgent("简体站"), "简体站-agent");
    EXPECT_EQ(AppDelegate::userAgent("Mangachan"), std::nullopt);
}

TEST_F(AppEntranceTest, HeaderValuesWithLineBreaksOrNulReadAsAbsent) {
    // The explicit length 7 keeps the NUL and the "x" after it; constructing from the bare literal
    // would stop at the NUL.
    for (const std::string& bad : {std::string("Agent\r\nX-Injected: 1"), std::string("Agent\n"),
                                   std::string("Agent\0x", 7), std::string("\r")}) {
        SCOPED_TRACE(json(bad).dump());
        auto doc = sampleConfiguration();
        doc["mangaSource"][0]["websites"][1]["ua"] = bad;
        doc["mangaSource"][0]["websites"][1]["coverRef"] = bad;
        doc["userAgent"] = bad;
        doc["mangaRefer"] = bad;
        share(doc);
        auto config = AppDelegate::sharedAppEntranceJson();
        // Every accessor treats a value containing CR, LF or NUL as absent. setImageLoaderHeader
        // then sets no Referer and falls back to the default User-Agent.
        EXPECT_EQ(config->useragentByWebsite("PlainSite"), std::nullopt);
        EXPECT_EQ(config->coverRefByWebsite("PlainSite"), std::nullopt);
        EXPECT_EQ(config->userAgent(), std::nullopt);
        EXPECT_EQ(config->mangaRefer(), std::nullopt);
        EXPECT_EQ(AppDelegate::userAgent("PlainSite"), std::nullopt);
        AppDelegate::setImageLoaderHeader(bad);
        EXPECT_EQ(header("Referer"), std::nullopt);
        EXPECT_EQ(header("User-Agent"), AppDelegate::kDefaultCoverUserAgent);
    }
}

TEST_F(AppEntranceTest, ImageLoaderHeaders) {
    // Without a configuration the default User-Agent.
    AppDelegate::setImageLoaderHeader("http://127.0.0.1/a/");
    EXPECT_EQ(header("Referer"), "http://127.0.0.1/a/");
    EXPECT_EQ(header("User-Agent"), AppDelegate::kDefaultCoverUserAgent);

    // Once a configuration is shared, its "userAgent" becomes the cover User-Agent.
    share(sampleConfiguration());
    AppDelegate::setImageLoaderHeader("http://127.0.0.1/b/");
    EXPECT_EQ(header("Referer"), "http://127.0.0.1/b/");
    EXPECT_EQ(header("User-Agent"), "ConfigAgent/1.0");

    // An empty or absent Referer keeps the previous one but still resets the User-Agent.
    auto noAgent = sampleConfiguration();
    noAgent["userAgent"] = "";
    share(noAgent);
    for (const std::optional<std::string>& empty :
         {std::optional<std::string>(""), std::optional<std::string>()}) {
        AppDelegate::setImageLoaderHeader(empty);
        EXPECT_EQ(header("Referer"), "http://127.0.0.1/b/");
        EXPECT_EQ(header("User-Agent"), AppDelegate::kDefaultCoverUserAgent);
    }
}

} // namespace
} // namespace configtest
