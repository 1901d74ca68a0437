// The website switch without its screen: outcomes of SourceSwitch as a table, and the pure row state.
#include "catalogue/SourceListFixture.h"

#include "Classes/Catalogue/SourceRowState.h"
#include "Classes/Catalogue/SourceSwitch.h"

namespace sourcetest {
namespace {

// Builds a tag-list document in which every name appears in both "recommends" and "allTags". An
// empty vector leaves both arrays empty, which is how the "no recommended tag" case below is
// produced.
std::string tagListWith(const std::vector<std::string>& recommends) {
    json doc{{"recommends", json::array()}, {"allTags", json::array()}};
    for (const auto& name : recommends) {
        json tag{{"tagName", name}, {"tJLink", "http://127.0.0.1/tag/" + name}};
        doc["recommends"].push_back(tag);
        doc["allTags"].push_back(tag);
    }
    return doc.dump();
}

using SourceSwitchTest = SourceListTest;
using Outcome = SourceSwitch::Outcome;

// Each case sets up one combination of network fault, a replacement served document and a cached
// copy. It then runs switchTo alone and checks three things: the outcome, the exact onStep names
// recorded, and which website is in use afterwards.
TEST_F(SourceSwitchTest, OutcomesAndTheStepsTheyTake) {
    const std::string link = tagListLink("InkHarbor");
    const std::string path = "/site/" + std::to_string(siteIndex("InkHarbor")) + "/tags.gz";
    // The step names an accepted switch reports before finish is called. A refused switch reports
    // "tagList" and then only "failed".
    const std::vector<std::string> switched{"tagList", "websiteInUseDic", "setTagJson", "br_switch_website",
                                            "handleSwitchIndexStore"};
    const std::vector<std::string> refused{"tagList", "failed"};
    struct Case {
        const char* name;
        std::optional<feedserver::Fault> fault;
        std::optional<std::string> served;
        std::optional<std::string> cached;
        bool elsewhere; // a place where the configuration names no website
        Outcome outcome;
    };
    // The network copy takes precedence over the cache: in "no recommended tag" the served empty
    // list is refused even though a cached list with "a" exists. "[1, 2, 3]" gives NoTagList, but
    // "{}" gives NoRecommendedTags.
    const std::vector<Case> cases = {
        {"network list", std::nullopt, std::nullopt, std::nullopt, false, Outcome::Switched},
        {"offline, list cached", feedserver::Fault{.dropConnection = true}, std::nullopt, tagListWith({"a"}),
         false, Outcome::Switched},
        {"offline, nothing cached", feedserver::Fault{.dropConnection = true}, std::nullopt, std::nullopt,
         false, Outcome::NoTagList},
        {"no document at all", std::nullopt, std::string("not json"), std::nullopt, false,
         Outcome::NoTagList},
        {"not a tag list", std::nullopt, std::string("[1, 2, 3]"), std::nullopt, false, Outcome::NoTagList},
        {"a tag list without its lists", std::nullopt, std::string("{}"), std::nullopt, false,
         Outcome::NoRecommendedTags},
        {"no recommended tag", std::nullopt, tagListWith({}), tagListWith({"a"}), false,
         Outcome::NoRecommendedTags},
        {"no website there", std::nullopt, std::nullopt, std::nullopt, true, Outcome::NoWebsite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults, replacement documents and cached lists are applied only when the case sets them,
        // so a case with all three unset uses the server's own tag list.
        if (c.fault) server().setFault(path, *c.fault);
        if (c.served) serveInstead(path, platform::gzipCompress(*c.served));
        if (c.cached) cacheFeed(link, *c.cached);
        auto configuration = AppDelegate::sharedAppEntranceJson();
        // Row 999 of section 0 stands for a place where the configuration names no website, which
        // must end in NoWebsite.
        const IndexPath target = c.elsewhere ? IndexPath{0, 999} : pathOf("InkHarbor");

        std::vector<std::string> steps;
        SourceSwitch unit;
        unit.onStep = [&](const std::string& step) { steps.push_back(step); };
        EXPECT_EQ(unit.switchTo(configuration, target.section, target.row, false), c.outcome);
        EXPECT_EQ(steps, c.outcome == Outcome::Switched ? switched : refused);
        // A refused switch must leave the starting website "mangachan" in use. The reset at the
        // end of each iteration restores that same website.
        EXPECT_EQ(StaticParameters::websiteInUse(),
                  c.outcome == Outcome::Switched ? "InkHarbor" : "mangachan");
        // finish is called only after Switched. It adds the "setImageLoaderHeader" step and moves
        // the default Referer to InkHarbor's coverRef.
        if (c.outcome == Outcome::Switched) {
            unit.finish(configuration);
            EXPECT_EQ(steps.back(), "setImageLoaderHeader");
            EXPECT_EQ(defaultReferer(), catalogue().websites()[siteIndex("InkHarbor")].coverRef);
        }

        // Undoes everything a case may have changed so each case starts from the same state:
        // faults, the cached list, an index file written by a switch, the replacement document and
        // the website in use.
        settle();
        server().clearFaults();
        fs::remove(*ComicFileManager::getjsonSavedPath(link));
        fs::remove(indexPath("InkHarbor"));
        removeServed(path);
        useWebsite("mangachan");
    }
    // No configuration at all.
    SourceSwitch unit;
    // A null configuration is answered with NoWebsite without needing any server setup.
    EXPECT_EQ(unit.switchTo(nullptr, 0, 0, false), Outcome::NoWebsite);
}

// forRow maps four booleans to a row kind, checkbox flags and colours, with no view involved. The
// table checks which condition takes precedence.
TEST(SourceRowStateTest, ColoursFollowWhereTheWebsiteStands) {
    using Kind = SourceRowState::Kind;
    const Color blue = SourceRowState::inUseBlue();
    // Expected off-tint for every row, checked unconditionally below.
    const Color grey = Color::white(0.25);
    // The two cyan colours differ only in alpha, and only the Searched row uses them.
    const Color cyanStroke = Color::rgb255(0, 178, 238, 0.8);
    const Color cyanMark = Color::rgb255(0, 178, 238, 0.6);
    struct Case {
        bool inUse, sameLanguage, built, filtered;
        Kind kind;
        bool checked, enabled;
        Color onTint, mark, label;
    };
    // The precedence is: in use, then other language, then unbuilt, then filtered, then searched.
    // Filtered rows are enabled but unchecked. Searched rows are the only ones both checked and
    // enabled.
    const std::vector<Case> cases = {
        // The website in use wins over everything else; its name is blue only once its index is built.
        {true, true, true, false, Kind::InUse, true, false, blue, blue, blue},
        {true, true, false, true, Kind::InUse, true, false, blue, blue, grey},
        {true, false, true, true, Kind::InUse, true, false, blue, blue, grey},
        // Another language: whatever its index or the filter say.
        {false, false, true, false, Kind::OtherLanguage, false, true, blue, blue, grey},
        {false, false, false, true, Kind::OtherLanguage, false, true, blue, blue, grey},
        // The in-use language: not indexed yet, then filtered out, then searched.
        {false, true, false, false, Kind::Unbuilt, false, false, blue, blue, grey},
        {false, true, false, true, Kind::Unbuilt, false, false, blue, blue, grey},
        {false, true, true, true, Kind::Filtered, false, true, blue, blue, blue},
        {false, true, true, false, Kind::Searched, true, true, cyanStroke, cyanMark, blue},
    };
    for (const auto& c : cases) {
        // The trace names the input combination, so a failing row can be identified.
        SCOPED_TRACE(std::string(c.inUse ? "in use" : "not in use") +
                     (c.sameLanguage ? ", same" : ", other") + " language" +
                     (c.built ? ", built" : ", unbuilt") + (c.filtered ? ", filtered" : ""));
        const auto state = SourceRowState::forRow(c.inUse, c.sameLanguage, c.built, c.filtered);
        EXPECT_EQ(state.kind, c.kind);
        EXPECT_EQ(state.checked, c.checked);
        EXPECT_EQ(state.enabled, c.enabled);
        EXPECT_EQ(state.onTint, c.onTint);
        EXPECT_EQ(state.checkMark, c.mark);
        EXPECT_EQ(state.offTint, grey);
        EXPECT_EQ(state.label, c.label);
    }
}

} // namespace
} // namespace sourcetest
