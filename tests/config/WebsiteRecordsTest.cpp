// The website records in the preferences store: the update-feed link, the merge with a new
// configuration, favourite tags and index dates under concurrent writers, and the feed Referer.
#include "ConfigFixture.h"

#include <thread>

#include "platform/foundation/Preferences.h"

namespace configtest {
namespace {

using platform::Date;
using platform::Value;
using Dictionary = Value::Dictionary;
using Array = Value::Array;

constexpr double kHour = 3600;
constexpr double kDay = 86400;

Dictionary record(const std::string& name, const std::string& lan = "English") {
    return Dictionary{
        {"name", name}, {"lan", lan}, {"updateJlinkBase", "http://127.0.0.1/" + name + "/update/"}};
}

class WebsiteRecordsTest : public ConfigTest {
protected:
    platform::ScopedManualClock clock;
};

TEST_F(WebsiteRecordsTest, UpdateFeedLinkNumbersTheDaysSinceTheLastUpdate) {
    const Date now = clock->date();
    struct Case {
        std::string name;
        std::optional<double> secondsAgo; // nullopt: no date stored
        std::optional<std::string> expected;
    };
    const std::string base = "http://127.0.0.1/S/update/";
    const std::vector<Case> cases = {
        {"no date", std::nullopt, base + "1.gz"},
        {"23 hours", 23 * kHour, base + "1.gz"},
        {"one second short of a day", kDay - 1, base + "1.gz"},
        {"24 hours", 24 * kHour, base + "2.gz"},
        {"58 days 23 hours", 58 * kDay + 23 * kHour, base + "59.gz"},
        {"59 days", 59 * kDay, base + "60.gz"},
        {"400 days", 400 * kDay, base + "60.gz"},
        {"a thousand years", 1000 * 365 * kDay, base + "60.gz"},
        {"36 hours ahead", -36 * kHour, base + "0.gz"},
        {"just under two days ahead", -(2 * kDay - 1), base + "0.gz"},
        {"48 hours ahead", -48 * kHour, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary site = record("S");
        if (c.secondsAgo) site["latestIndexUpdateDate"] = now.addingTimeInterval(-*c.secondsAgo);
        StaticParameters::savewebsitesArray(Array{Value(record("Other")), Value(site)});
        EXPECT_EQ(StaticParameters::getUpdateIndexJlinkByWebsite("S"), c.expected);
    }

    // No base, no link; and names compare exactly.
    Dictionary noBase = record("S");
    noBase.erase("updateJlinkBase");
    StaticParameters::savewebsitesArray(Array{Value(noBase)});
    EXPECT_EQ(StaticParameters::getUpdateIndexJlinkByWebsite("S"), std::nullopt);
    StaticParameters::savewebsitesArray(Array{Value(record("S"))});
    EXPECT_EQ(StaticParameters::getUpdateIndexJlinkByWebsite("s"), std::nullopt);
}

TEST_F(WebsiteRecordsTest, IndexDateIsSavedNowIntoTheFirstRecordOfThatName) {
    StaticParameters::savewebsitesArray(
        Array{Value(record("A")), Value(record("B", "中文（简体中文）")), Value(record("B"))});
    clock->advanceBy(5);
    StaticParameters::saveIndexUpdateDateByWebsite("B");
    StaticParameters::saveIndexUpdateDateByWebsite("missing");
    auto stored = *StaticParameters::getWebsitesArray();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].find("latestIndexUpdateDate")->asDate(), clock->date());
    EXPECT_EQ(stored[0].find("latestIndexUpdateDate"), nullptr);
    EXPECT_EQ(stored[2].find("latestIndexUpdateDate"), nullptr);
    EXPECT_EQ(StaticParameters::getIndexUpdateDateByWebsite("B"), clock->date());
}

TEST_F(WebsiteRecordsTest, MergeKeepsTheStateOfWebsitesThatStayAndFollowsTheNewList) {
    const Date d = clock->date().addingTimeInterval(-kDay);
    Dictionary a = record("A");
    a["favoriteTagsArray"] = Array{3, 1};
    Dictionary b = record("B");
    b["latestIndexUpdateDate"] = d;
    // B moved to another language and has a new link; C is new.
    Dictionary b2 = record("B", "日本語");
    b2["tagsJlink"] = "http://127.0.0.1/B/tags2.gz";
    Dictionary c2 = record("C");

    // Without a stored list the new list is stored as it is.
    StaticParameters::addFavoriteTagsToWebsitesArrayAndSave(Array{Value(b2), Value(c2)});
    EXPECT_EQ(StaticParameters::getWebsitesArray(), (Array{Value(b2), Value(c2)}));

    StaticParameters::savewebsitesArray(Array{Value(a), Value(b)});
    StaticParameters::addFavoriteTagsToWebsitesArrayAndSave(Array{Value(b2), Value(c2)});
    Dictionary expectedB = b2;
    expectedB["latestIndexUpdateDate"] = d;
    EXPECT_EQ(StaticParameters::getWebsitesArray(), (Array{Value(expectedB), Value(c2)}));

    // Nothing new, nothing stored.
    StaticParameters::addFavoriteTagsToWebsitesArrayAndSave(std::nullopt);
    EXPECT_EQ(StaticParameters::getWebsitesArray(), (Array{Value(expectedB), Value(c2)}));
}

TEST_F(WebsiteRecordsTest, FavouriteTagsBelongToTheRecordMatchingNameAndLanguageInUse) {
    StaticParameters::savewebsitesArray(
        Array{Value(record("A", "日本語")), Value(record("A", "English")), Value(record("B"))});
    StaticParameters::setWebsiteInUseDic(record("A", "English"));

    StaticParameters::saveFavoriteTagsInUse(Array{4, 0, 2});
    EXPECT_EQ(StaticParameters::getFavoriteTagsInUse(), (Array{4, 0, 2}));
    auto stored = *StaticParameters::getWebsitesArray();
    EXPECT_EQ(stored[0].find("favoriteTagsArray"), nullptr);
    EXPECT_EQ(*stored[1].find("favoriteTagsArray"), Value(Array{4, 0, 2}));

    // A website in use that no record matches (letter case differs) finds nothing and changes nothing.
    StaticParameters::setWebsiteInUseDic(record("a", "English"));
    EXPECT_EQ(StaticParameters::getFavoriteTagsInUse(), std::nullopt);
    StaticParameters::saveFavoriteTagsInUse(Array{1});
    EXPECT_EQ(StaticParameters::getWebsitesArray(), stored);
    StaticParameters::saveFavoriteTagsInUse(std::nullopt);
    EXPECT_EQ(StaticParameters::getWebsitesArray(), stored);
}

// Favourite tags are saved on the main thread while index dates are saved from the index queue and a
// new configuration is merged: each writer reads the list, changes it and writes it back, and none may
// write back a list that lacks another's change.
TEST_F(WebsiteRecordsTest, ConcurrentWritersOfTheWebsiteRecordsLoseNoChange) {
    constexpr int kSites = 6;
    constexpr int kRounds = 15;
    Array sites;
    for (int i = 0; i < kSites; ++i)
        sites.emplace_back(record("S" + std::to_string(i)));
    StaticParameters::savewebsitesArray(sites);
    StaticParameters::setWebsiteInUseDic(record("S0"));

    std::vector<std::thread> writers;
    for (int i = 1; i < kSites; ++i)
        writers.emplace_back([i] {
            for (int round = 0; round < kRounds; ++round)
                // Appended: GCC 12 at -O3 takes "S" + text for an overlapping copy (-Wrestrict).
                StaticParameters::saveIndexUpdateDateByWebsite(std::string("S").append(std::to_string(i)));
        });
    writers.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round)
            StaticParameters::addFavoriteTagsToWebsitesArrayAndSave(sites);
    });
    for (int round = 0; round < kRounds; ++round)
        StaticParameters::saveFavoriteTagsInUse(Array{round});
    for (auto& w : writers)
        w.join();

    auto stored = *StaticParameters::getWebsitesArray();
    ASSERT_EQ(stored.size(), static_cast<size_t>(kSites));
    EXPECT_EQ(*stored[0].find("favoriteTagsArray"), Value(Array{kRounds - 1}));
    for (int i = 1; i < kSites; ++i)
        EXPECT_NE(stored[static_cast<size_t>(i)].find("latestIndexUpdateDate"), nullptr) << "S" << i;
}

TEST_F(WebsiteRecordsTest, RefererIsStoredWhenLongerThanThreeCharactersAndReadOncePerProcess) {
    auto& prefs = platform::Preferences::standard();
    // Nothing stored: the built-in default, the maker's site on the main configuration host.
    platform::MirrorSettings::setBaseUrl(platform::ConfigMirror::Main, "http://127.0.0.1:7/");
    EXPECT_EQ(StaticParameters::getMangaRefer(), "http://127.0.0.1:7/");

    struct Case {
        std::optional<std::string> referer;
        bool stored;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false},
        {"abc", false},
        {"abcd", true},
        {"漫画站", false}, // three characters, nine bytes
        {"漫画网站", true},
        {"http://x/\r\nX-Evil: 1", false},
        {std::string("http://x/\0y", 11), false},
        {"http://x/\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.referer.value_or("(nil)"));
        prefs.removeObjectForKey("mangaRefer");
        StaticParameters::saveMangaRefer(c.referer);
        EXPECT_EQ(prefs.stringForKey("mangaRefer"), c.stored ? c.referer : std::nullopt);
    }

    StaticParameters::resetCopies();
    StaticParameters::saveMangaRefer("http://first/");
    EXPECT_EQ(StaticParameters::getMangaRefer(), "http://first/");
    // A later configuration's Referer is stored but takes effect at the next launch.
    StaticParameters::saveMangaRefer("http://second/");
    EXPECT_EQ(StaticParameters::getMangaRefer(), "http://first/");
    StaticParameters::resetCopies();
    EXPECT_EQ(StaticParameters::getMangaRefer(), "http://second/");

    // A stored value unfit for a header (written by an older build, say) is not used.
    prefs.setString("mangaRefer", "http://x/\r\nHost: evil");
    StaticParameters::resetCopies();
    EXPECT_EQ(StaticParameters::getMangaRefer(), "http://127.0.0.1:7/");
}

TEST_F(WebsiteRecordsTest, WebsiteInUseCopyLoadsWhileEmptyAndGetReloads) {
    EXPECT_EQ(StaticParameters::websiteInUse(), std::nullopt);
    auto& prefs = platform::Preferences::standard();
    Dictionary a = record("A");
    a["tagsJlink"] = "http://127.0.0.1/A/tags.gz";
    prefs.setObject("websiteInUseDic", a);
    // The copy was empty, so it loads now.
    EXPECT_EQ(StaticParameters::websiteInUse(), "A");
    EXPECT_EQ(StaticParameters::taglistJlink(), "http://127.0.0.1/A/tags.gz");

    // saveWebsiteInUseDic writes the store only; the copy stays until getWebsiteInUseDic.
    StaticParameters::saveWebsiteInUseDic(record("B", "日本語"));
    EXPECT_EQ(StaticParameters::websiteInUse(), "A");
    EXPECT_EQ(StaticParameters::getWebsiteInUseDic()->at("name"), Value("B"));
    EXPECT_EQ(StaticParameters::mangaLanguase(), "日本語");

    StaticParameters::setWebsiteInUseDic(record("C"));
    EXPECT_EQ(StaticParameters::websiteInUse(), "C");
    EXPECT_EQ(prefs.objectForKey("websiteInUseDic"), Value(record("C")));
    StaticParameters::setWebsiteInUseDic(std::nullopt);
    EXPECT_EQ(prefs.objectForKey("websiteInUseDic"), Value(record("C"))) << "nil is never stored";
}

} // namespace
} // namespace configtest
