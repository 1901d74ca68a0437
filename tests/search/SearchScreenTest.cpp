/*
 * Exercises the search screen's user-facing behaviour over five Dragon comics indexed for
 * english[0]: history saved on close and restored on open, the start view's keyboard and keyword
 * sphere, result rows that open a detail page, two results to a row on a pad, the shuffled keyword
 * feed, orientation rules and where the start view's titles lie on each device, and how the screen
 * is reached from the source list, the More scene and the tab bar. Keyword feeds are written
 * straight into the file the configuration's keywords link names, before openSearch builds the
 * screen that reads them. The orientation cases set device class and status-bar orientation, both
 * shared, before opening the screen.
 */
#include <gtest/gtest.h>

#include "Classes/App/AppEntrance.h"
#include "Classes/App/RotationTabBarController.h"
#include "Classes/App/SourceListOpening.h"
#include "Classes/Catalogue/SearchScenes.h"
#include "Classes/Catalogue/SearchTableCell.h"
#include "Classes/Catalogue/SourceSwitcherViewController.h"
#include "SearchFixture.h"
#include "app/ApplicationProcess.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Random.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeywordSphereView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TagView.h"
#include "support/DrawnColours.h"

namespace {

using platform::ui::Application;
using platform::ui::Device;
using platform::ui::DeviceClass;
using platform::ui::IndexPath;
using searchtest::Comic;

// All five names contain Dragon, so a Dragon search returns five rows, while only Lonely Dragon
// contains Lonely.
class SearchScreenTest : public searchtest::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        buildIndex(english[0], {{"Lonely Dragon", "Nana Mori"},
                                {"Dragon Ball", "Toriyama"},
                                {"Big Dragon", "Q"},
                                {"Dragon King", "Z"},
                                {"Green Dragon", "Y"}});
    }

    // The keywords feed as the configuration's link caches it.
    static void cacheKeywords(const nlohmann::json& document) {
        // Writes the feed gzip-compressed to the saved path derived from the link, in one atomic
        // write, so the screen opened next finds it cached. An ASSERT here ends only this helper,
        // not the calling test.
        auto link = AppDelegate::sharedAppEntranceJson()->keywordsJsonLink();
        ASSERT_TRUE(link);
        ASSERT_TRUE(platform::writeFileAtomically(*ComicFileManager::getjsonSavedPath(*link),
                                                  platform::gzipCompress(document.dump())));
    }
    // Numbered strings such as k0, k1, k2; the prefix tells words of one feed or language from
    // another.
    static std::vector<std::string> keywords(size_t count, const std::string& prefix = "k") {
        std::vector<std::string> out;
        for (size_t i = 0; i < count; ++i)
            out.push_back(prefix + std::to_string(i));
        return out;
    }
    // Null when the row has no cell or its cell is not a SearchTableCell.
    static std::shared_ptr<SearchTableCell> cellAt(SearchComicsViewController& screen, int row) {
        return std::dynamic_pointer_cast<SearchTableCell>(screen.tabview()->cellForRow(IndexPath{0, row}));
    }
    ComicDetail* pushedDetail(SearchComicsViewController& screen) {
        return SearchTest::pushedDetail(screen.navigationController());
    }
};

// A, B, A leaves A then B, the repeat moved to the front; tagAdded appends typed at the end once,
// and A is still listed after tagRemoved. The history reaches Preferences under searchHisArray
// when closeClicked ends the screen.
TEST_F(SearchScreenTest, HistoryIsSavedWhenTheScreenGoesAndClearedHistoryIsStoredEmpty) {
    auto screen = openSearch();
    screen->doSearchAsync("A");
    screen->doSearchAsync("B");
    screen->doSearchAsync("A");
    screen->tagAdded("typed");
    screen->tagAdded("typed");
    screen->tagRemoved("A");
    EXPECT_EQ(screen->searchHisArray(), (std::vector<std::string>{"A", "B", "typed"}));
    screen->closeClicked();
    auto stored = platform::Preferences::standard().objectForKey("searchHisArray");
    ASSERT_TRUE(stored && stored->asArray());
    EXPECT_EQ(stored->asArray()->size(), 3u);

    auto again = openSearch();
    EXPECT_EQ(again->searchHisArray(), (std::vector<std::string>{"A", "B", "typed"}));
    EXPECT_EQ(again->tagHisview()->tags(), again->searchHisArray());
    // Clearing empties the tags yet leaves the Clear button shown, and on close stores an empty
    // array rather than no value.
    again->clearHis();
    EXPECT_TRUE(again->tagHisview()->tags().empty());
    EXPECT_FALSE(again->clearHisButton()->isHidden()); // shown even with no history
    again->closeClicked();
    stored = platform::Preferences::standard().objectForKey("searchHisArray");
    ASSERT_TRUE(stored && stored->asArray());
    EXPECT_TRUE(stored->asArray()->empty());
}

// After Dragon then Lonely the history reads Lonely, Dragon, so tag index 1 is Dragon; tapping it
// fills the bar, searches again (all five rows) and moves Dragon to the front.
TEST_F(SearchScreenTest, HistoryTagTapSearchesAndMovesItFirst) {
    auto screen = openSearch();
    screen->doSearchAsync("Dragon");
    screen->doSearchAsync("Lonely");
    screen->showTagCloud();
    ASSERT_TRUE(screen->tagHisview()->userTapTag(1));
    EXPECT_EQ(screen->comicSearchBar()->text(), "Dragon");
    EXPECT_EQ(screen->searchHisArray().front(), "Dragon");
    EXPECT_EQ(screen->comicsArrayBySearch().size(), 5u);
}

// Only the first appearance raises the keyboard and turns the sphere; a search lowers the keyboard
// and stops the turning.
TEST_F(SearchScreenTest, KeyboardOnTheFirstAppearanceOnlyAndResultsKeptAfterTheDetailPage) {
    auto screen = openSearch();
    EXPECT_TRUE(screen->comicSearchBar()->isFirstResponder());
    EXPECT_FALSE(screen->sphereView()->isHidden());
    EXPECT_TRUE(screen->sphereView()->isRotating());
    screen->comicSearchBar()->setText("Dragon");
    screen->doSearchAsync("Dragon");
    EXPECT_FALSE(screen->comicSearchBar()->isFirstResponder());
    EXPECT_FALSE(screen->sphereView()->isRotating());

    // Row 0 holds Dragon Ball; the detail page gets the row's website and the URLs and latest
    // chapter the fixture's index gave it.
    screen->tabview()->userSelectRow({0, 0});
    auto* detail = pushedDetail(*screen);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->comicName(), "Dragon Ball");
    EXPECT_EQ(detail->comicWebsite(), english[0]);
    EXPECT_EQ(detail->comicDetailUrl(), "http://127.0.0.1/" + english[0] + "/1");
    EXPECT_EQ(detail->latestUpdateVolumeName(), "Ch 1");
    EXPECT_EQ(detail->comicCoverUrl(), "http://127.0.0.1/c/1.jpg");
    ASSERT_TRUE(screen->navigationItem().backBarButtonItem());
    EXPECT_EQ(screen->navigationItem().backBarButtonItem()->title(), "Search");
    EXPECT_FALSE(screen->navigationItem().titleView());

    // While the detail page is on top the bar is out of the title view; popping restores it, keeps
    // the five results and leaves the sphere hidden and the keyboard down.
    screen->navigationController()->popViewController(false);
    EXPECT_EQ(screen->navigationItem().titleView(), screen->comicSearchBar());
    EXPECT_EQ(screen->comicsArrayBySearch().size(), 5u);
    EXPECT_TRUE(screen->sphereView()->isHidden());
    EXPECT_FALSE(screen->comicSearchBar()->isFirstResponder());
}

// Twenty more Dragon rows in english[1] make the list long enough to scroll 400 points; only a
// scroll made by the user resigns the bar, not one set by code.
TEST_F(SearchScreenTest, ScrollingTheResultsPutsTheKeyboardDown) {
    std::vector<Comic> many;
    for (int i = 0; i < 20; ++i)
        many.push_back({"Dragon " + std::to_string(i), "A"});
    buildIndex(english[1], many);
    auto screen = openSearch();
    screen->doSearchAsync("Dragon");
    screen->comicSearchBar()->becomeFirstResponder();
    screen->tabview()->layoutIfNeeded();
    screen->tabview()->setContentOffset({0, 0}); // the program moving it leaves the keyboard
    EXPECT_TRUE(screen->comicSearchBar()->isFirstResponder());
    screen->tabview()->userScroll({0, 400}, false);
    EXPECT_FALSE(screen->comicSearchBar()->isFirstResponder());
}

// Hiding and showing the screen again with zero results brings the sphere back, where results
// after a detail page are kept.
TEST_F(SearchScreenTest, NoResultsGoBackToTheStartViewWhenTheScreenReappears) {
    auto screen = openSearch();
    screen->comicSearchBar()->setText("nothing at all");
    screen->doSearchAsync("nothing at all");
    EXPECT_EQ(screen->tabview()->dataSource()->titleForHeader(*screen->tabview(), 0), "0 results");
    EXPECT_TRUE(screen->sphereView()->isHidden());
    auto nav = screen->navigationController();
    screen->beginAppearanceTransition(false, false);
    screen->endAppearanceTransition();
    screen->beginAppearanceTransition(true, false);
    screen->endAppearanceTransition();
    EXPECT_FALSE(screen->sphereView()->isHidden());
    (void)nav;
}

// The header is absent with no results and an empty field, reads 0 results once text is in the
// field even before a search, and counts the rows after one.
TEST_F(SearchScreenTest, HeaderTable) {
    auto screen = openSearch();
    auto header = [&] { return screen->titleForHeader(*screen->tabview(), 0); };
    EXPECT_FALSE(header()); // no results, no text
    screen->comicSearchBar()->setText("zz");
    EXPECT_EQ(header(), "0 results");
    screen->doSearchAsync("Dragon");
    EXPECT_EQ(header(), "5 results");

    // With notManga set to YES and mangaVersion equal to the running app's short version, the
    // screen draws no header even with five results.
    auto document = configDocument();
    document["notManga"] = "YES";
    document["mangaVersion"] = AppEntrance::applicationShortVersion();
    installConfiguration(document);
    EXPECT_FALSE(header());
}

// Without colours of its own the field is drawn see-through over the red bar, its hint grey on red.
TEST_F(SearchScreenTest, TheSearchFieldIsLightGreyWithDarkGreyText) {
    auto screen = openSearch();
    const auto& bar = *screen->comicSearchBar();
    EXPECT_EQ(bar.searchFieldBackgroundColor(), platform::ui::Color::white(0.9));
    EXPECT_EQ(bar.searchFieldTextColor(), platform::ui::Color::white(0.25));
    // Both colours are checked on the bar's properties and again, as hex strings, in the
    // description toJson gives of what is drawn.
    const auto drawn = bar.toJson();
    EXPECT_EQ(drawn.value("fieldBackgroundColor", ""), platform::ui::Color::white(0.9).hex());
    EXPECT_EQ(drawn.value("textColor", ""), platform::ui::Color::white(0.25).hex());
}

// Only the first occurrence is coloured, matched case-insensitively and by code points: é finds
// the first É of CAFÉ É and leaves the later one plain.
TEST_F(SearchScreenTest, HighlightIsTheFirstOccurrenceInAnyCase) {
    auto screen = openSearch();
    platform::ui::Label label;
    struct Case {
        std::string searched;
        std::optional<std::string> text;
        std::vector<std::string> runs; // the highlighted run in brackets
    };
    const std::vector<Case> cases = {
        {"dragon", std::string("Dragon of dragons"), {"[Dragon]", " of dragons"}},
        {"é", std::string("CAFÉ É"), {"CAF", "[É]", " É"}},
        {"X", std::string("日本x語"), {"日本", "[x]", "語"}},
        {"zz", std::string("plain"), {"plain"}},
        {"zz", std::nullopt, {""}},
        {"", std::nullopt, {""}},
    };
    for (const auto& c : cases) {
        screen->comicSearchBar()->setText(c.searched);
        // An empty search string is replaced by - so a search still runs, and its results are then
        // dropped.
        screen->doSearchAsync(c.searched.empty() ? "-" : c.searched);
        if (c.searched.empty()) screen->setComicsArrayBySearch({});
        SearchComicsViewController& s = *screen;
        // searchText follows the last search; an empty search text shows the text unchanged.
        if (c.searched.empty()) {
            // A fresh controller has never searched, so it sees an empty search text and sets the
            // text with no runs; a null text shows as empty.
            auto fresh = std::make_shared<SearchComicsViewController>();
            fresh->setAttributedText(label, c.text);
        } else {
            s.setAttributedText(label, c.text);
        }
        std::vector<std::string> runs;
        // No attributed runs means plain text was set, so the label's text stands for one
        // unhighlighted run.
        if (label.attributedText().empty())
            runs.push_back(label.text());
        else
            for (const auto& run : label.attributedText())
                runs.push_back(run.color ? "[" + run.text + "]" : run.text);
        EXPECT_EQ(runs, c.runs) << c.searched;
        for (const auto& run : label.attributedText()) {
            if (run.color) {
                EXPECT_EQ(*run.color, SearchComicsViewController::highlightColor());
            }
        }
    }
}

// A phone shows at most 20 of the feed's words and a pad all 25; in each case labelARy holds every
// word of the feed, shuffled, and the first button shows its first entry.
TEST_F(SearchScreenTest, KeywordsFillTheSphere) {
    struct Case {
        DeviceClass device;
        nlohmann::json document;
        size_t buttons;
        std::string firstPrefix;
    };
    nlohmann::json seven = nlohmann::json::array({{{"lan", "English"}, {"mangas", keywords(7)}}});
    nlohmann::json many = nlohmann::json::array({{{"lan", "English"}, {"mangas", keywords(25)}}});
    nlohmann::json fallback = nlohmann::json::array({{{"lan", "日本語"}, {"mangas", keywords(3, "j")}},
                                                     {{"lan", "English"}, {"mangas", keywords(4, "e")}}});
    const std::vector<Case> cases = {{DeviceClass::Phone47, seven, 7, "k"},
                                     {DeviceClass::Phone47, many, 20, "k"},
                                     {DeviceClass::Pad97, many, 25, "k"}};
    for (const auto& c : cases) {
        Device::current().setDeviceClass(c.device);
        cacheKeywords(c.document);
        auto screen = openSearch();
        EXPECT_EQ(screen->sphereView()->cloudTags().size(), c.buttons);
        EXPECT_EQ(screen->labelARy().size(), c.document[0]["mangas"].size());
        auto* first = dynamic_cast<platform::ui::Button*>(screen->sphereView()->cloudTags()[0].get());
        ASSERT_TRUE(first);
        EXPECT_EQ(first->title()->rfind(c.firstPrefix, 0), 0u);
        EXPECT_EQ(first->titleFont().size, 24);
        EXPECT_EQ(*first->title(), screen->labelARy()[0]); // the first of the shuffled list
        // Dismissing the screen lets the next case's openSearch build its sphere from the newly
        // cached feed.
        m_root->dismissViewController(false);
    }
    // A language without keywords shows the English ones.
    Device::current().reset();
    // The feed lists 日本語 first, yet the four English words e0 to e3 are the ones read while
    // english[0] is in use.
    useWebsite(english[0]);
    auto document = fallback;
    cacheKeywords(document);
    auto screen = openSearch();
    ASSERT_EQ(screen->labelARy().size(), 4u);
    EXPECT_EQ(screen->labelARy()[0][0], 'e');
}

// Each step swaps position i with j: i=0 swaps a and c giving c b a d, i=1 swaps nothing, i=2
// swaps a and d giving c b d a, i=3 swaps nothing. The source cycles through the four draws.
TEST_F(SearchScreenTest, KeywordShuffleIsAForwardFisherYatesOnThe32BitSource) {
    std::vector<uint32_t> draws = {2, 0, 1, 7};
    size_t next = 0;
    platform::ScopedRandomSource source([&] { return draws[next++ % draws.size()]; });
    // i=0: j = 0 + 2 % 4 = 2; i=1: j = 1 + 0 % 3 = 1; i=2: j = 2 + 1 % 2 = 3; i=3: j = 3 + 7 % 1 = 3.
    EXPECT_EQ(SearchComicsViewController::randomArray({"a", "b", "c", "d"}),
              (std::vector<std::string>{"c", "b", "d", "a"}));
    EXPECT_TRUE(SearchComicsViewController::randomArray({}).empty());
}

// A keyword button's TouchUpInside searches its own title, filling the bar and finding all five
// Dragon rows.
TEST_F(SearchScreenTest, KeywordTapSearchesItsTitle) {
    cacheKeywords(nlohmann::json::array({{{"lan", "English"}, {"mangas", {"Dragon"}}}}));
    auto screen = openSearch();
    auto* button = dynamic_cast<platform::ui::Button*>(screen->sphereView()->cloudTags().at(0).get());
    ASSERT_TRUE(button);
    button->sendActions(platform::ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(screen->comicSearchBar()->text(), "Dragon");
    EXPECT_EQ(screen->comicsArrayBySearch().size(), 5u);
}

// Five results two to a row make three rows, and rows are not selectable: each half is a button. A
// half stands for result 2 times row plus 1 for the right half, so row 2 right is result 5, which
// does not exist, row 2 left is result 4 and row 0 right is result 1.
TEST_F(SearchScreenTest, PadRowsHoldTwoResultsAndTheBlankHalfIsInert) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    auto screen = openSearch();
    screen->comicSearchBar()->setText("Dragon");
    screen->doSearchAsync("Dragon");
    EXPECT_EQ(screen->tabview()->numberOfRows(0), 3);
    EXPECT_FALSE(screen->tabview()->allowsSelection());
    auto last = cellAt(*screen, 2);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->reuseIdentifier(), "searchViewCell");
    EXPECT_EQ(last->rightHalfCell()->tag(), 2);
    EXPECT_EQ(last->nameRight().text(), "");
    EXPECT_EQ(last->isOnRight().text(), "");
    last->rightHalfCell()->sendActions(platform::ui::ControlEvent::TouchUpInside);
    EXPECT_FALSE(pushedDetail(*screen)); // result 5 does not exist
    last->leftHalfCell()->sendActions(platform::ui::ControlEvent::TouchUpInside);
    auto* detail = pushedDetail(*screen);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->comicName(), screen->comicsArrayBySearch()[4].name());

    screen->navigationController()->popViewController(false);
    auto first = cellAt(*screen, 0);
    first->rightHalfCell()->sendActions(platform::ui::ControlEvent::TouchUpInside);
    ASSERT_TRUE(pushedDetail(*screen));
    EXPECT_EQ(pushedDetail(*screen)->comicName(), screen->comicsArrayBySearch()[1].name());
}

// Pads pick their cell nib by the longer side in points and by orientation, and every name must
// exist as a nib.
TEST_F(SearchScreenTest, PadCellsComeFromTheNibOfTheScreenAndOrientation) {
    struct Case {
        double longSide;
        bool landscape;
        const char* nib;
    };
    const Case cases[] = {
        {1194, false, "searchViewCell~ipad11"},   {1194, true, "searchViewCellIpadLand11"},
        {1366, false, "searchViewCell~ipad12"},   {1366, true, "searchViewCellIpadLand12"},
        {1112, false, "searchViewCell~ipad10.5"}, {1112, true, "searchViewCellIpadLand10.5"},
        {1024, false, "searchViewCell~ipad"},     {1024, true, "searchViewCellIpadLand"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SearchTableCell::padNibName(c.longSide, c.landscape), c.nib);
        EXPECT_TRUE(platform::ui::Nib::exists(c.nib));
    }
    Device::current().setDeviceClass(DeviceClass::Pad97);
    auto screen = openSearch();
    // In landscape the Pad97 row uses the landscape identifier and spans the 1024-point long side.
    Application::shared().rotate(platform::ui::Orientation::LandscapeLeft);
    screen->comicSearchBar()->setText("Dragon");
    screen->doSearchAsync("Dragon");
    auto cell = cellAt(*screen, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "searchViewCellInLand");
    EXPECT_EQ(cell->frame().size.width, 1024);
}

// Turning closes the advanced popover and lays the screen out again: the table spans 1024 points
// and the sphere is centred at 512, half of it. The advanced controller is made once and reused on
// the next tap.
TEST_F(SearchScreenTest, RotationClosesTheAdvancedPopoverAndRelaysTheScreen) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    auto screen = openSearch();
    screen->advanceSearchClicked();
    ASSERT_TRUE(screen->popView());
    const auto kept = screen->advancedSearchVC();
    Application::shared().rotate(platform::ui::Orientation::LandscapeLeft);
    EXPECT_FALSE(screen->popView());
    EXPECT_EQ(screen->tabview()->frame().size.width, 1024);
    EXPECT_EQ(screen->sphereView()->center().x, 512);
    screen->advanceSearchClicked();
    EXPECT_EQ(screen->advancedSearchVC(), kept); // made once, its choices kept
}

// The popover does not turn a phone: the search screen below it is portrait only, and the popover stays.
TEST_F(SearchScreenTest, APhoneTurnedWithTheAdvancedPopoverOpenStaysUpright) {
    auto screen = openSearch();
    screen->advanceSearchClicked();
    ASSERT_TRUE(screen->popView());
    // rotate reports the turn refused, so the status bar stays upright and the popover stays open.
    EXPECT_FALSE(Application::shared().rotate(platform::ui::Orientation::LandscapeLeft));
    EXPECT_TRUE(platform::ui::isPortrait(Application::shared().statusBarOrientation()));
    EXPECT_TRUE(screen->popView());
}

// A phone held landscape is turned portrait when the screen opens, and the screen supports
// portrait only.
TEST_F(SearchScreenTest, PhonesTurnToPortraitWhenTheScreenAppears) {
    Application::shared().setStatusBarOrientation(platform::ui::Orientation::LandscapeLeft);
    auto screen = openSearch();
    EXPECT_TRUE(platform::ui::isPortrait(Application::shared().statusBarOrientation()));
    EXPECT_EQ(screen->supportedInterfaceOrientations(), platform::ui::OrientationMask::Portrait);
}

// The history title and its Clear button lie four points below where the bars end on each device: under
// the taller status bar beside a sensor housing too, where a row at 68 lay under a bar ending at 88. A
// phone opened turned shows the screen upright; a pad keeps its status bar turned.
TEST_F(SearchScreenTest, HistoryRowLiesBelowTheBarsOnEveryDevice) {
    using platform::ui::Orientation;
    struct Case {
        DeviceClass device;
        Orientation turned;
        double top;
    };
    const Case cases[] = {
        {DeviceClass::Phone35, Orientation::Portrait, 68},
        {DeviceClass::Phone40, Orientation::Portrait, 68},
        {DeviceClass::Phone47, Orientation::Portrait, 68},
        {DeviceClass::Phone55, Orientation::Portrait, 68},
        {DeviceClass::Phone58, Orientation::Portrait, 92},
        {DeviceClass::Phone65, Orientation::Portrait, 92},
        {DeviceClass::Pad97, Orientation::Portrait, 68},
        {DeviceClass::Pad105, Orientation::Portrait, 68},
        {DeviceClass::Pad11, Orientation::Portrait, 72},
        {DeviceClass::Pad129, Orientation::Portrait, 68},
        {DeviceClass::Phone65, Orientation::LandscapeLeft, 92},
        {DeviceClass::Pad11, Orientation::LandscapeLeft, 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "device " << static_cast<int>(c.device) << ", orientation "
                                          << static_cast<int>(c.turned));
        // Starting each case upright keeps one case's turn from carrying into the next, as
        // orientation is shared state.
        Application::shared().setStatusBarOrientation(Orientation::Portrait);
        Device::current().setDeviceClass(c.device);
        Application::shared().rotate(c.turned);
        auto screen = openSearch();
        ASSERT_TRUE(screen);
        auto* nav = screen->navigationController();
        ASSERT_TRUE(nav);
        // The Clear button sits 4 points above the title's top (64 for a title at 68) and must
        // still start at or below the navigation bar's bottom, read in window coordinates.
        EXPECT_EQ(screen->hisTV()->frame().y(), c.top);
        const auto& clear = *screen->clearHisButton();
        EXPECT_EQ(clear.frame().y(), c.top - 4);
        const auto& bar = nav->navigationBar();
        ASSERT_FALSE(bar.isHidden());
        const double barEnd = bar.convertRectTo(bar.bounds(), nullptr).maxY();
        EXPECT_GE(clear.convertRectTo(clear.bounds(), nullptr).y(), barEnd);
    }
}

// Each title of the start view heads what it names, with a history and without: the history title and its
// Clear button stand in the row just above the history's tags, the keyword title just above the sphere's
// words, and nothing lies between a title and what it names. The sphere keeps its place (108 or 130
// points down on a phone, 140 or 200 on a pad). The sphere's words are wider than the sphere when long and
// spread to the screen's margins, so a title and the history stay clear of every word's row however far
// the sphere turns, not only of the sphere's square; all of it lies below the bars and above the website
// label, and the keyword title shows its whole text.
TEST_F(SearchScreenTest, EachStartTitleHeadsWhatItNamesClearOfTheSphere) {
    using platform::ui::Orientation;
    using platform::ui::Rect;
    // Thirty words, the first made much longer than the sphere, so the checks cover a word that
    // reaches past the sphere's square.
    auto words = keywords(30, "Keyword ");
    words[0] = "A very long keyword that spreads past the sphere";
    cacheKeywords(nlohmann::json::array({{{"lan", "English"}, {"mangas", words}}}));
    struct Case {
        DeviceClass device;
        Orientation turned;
        double sphereTop;
    };
    const Case cases[] = {
        {DeviceClass::Phone35, Orientation::Portrait, 108},
        {DeviceClass::Phone40, Orientation::Portrait, 130},
        {DeviceClass::Phone47, Orientation::Portrait, 130},
        {DeviceClass::Phone55, Orientation::Portrait, 130},
        {DeviceClass::Phone58, Orientation::Portrait, 130},
        {DeviceClass::Phone65, Orientation::Portrait, 130},
        {DeviceClass::Pad97, Orientation::Portrait, 140},
        {DeviceClass::Pad105, Orientation::Portrait, 140},
        {DeviceClass::Pad11, Orientation::Portrait, 200},
        {DeviceClass::Pad129, Orientation::Portrait, 200},
        {DeviceClass::Pad97, Orientation::LandscapeLeft, 140},
    };
    // Every device and orientation runs twice, once with an empty history and once after a Dragon
    // search has put one tag in it.
    for (const bool withHistory : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "device " << static_cast<int>(c.device) << ", orientation "
                         << static_cast<int>(c.turned) << (withHistory ? ", a history" : ", no history"));
            Application::shared().setStatusBarOrientation(Orientation::Portrait);
            Device::current().setDeviceClass(c.device);
            Application::shared().rotate(c.turned);
            auto screen = openSearch();
            ASSERT_TRUE(screen);
            if (withHistory) {
                screen->doSearchAsync("Dragon");
                screen->showTagCloud();
                Application::shared().layoutIfNeeded();
                ASSERT_EQ(screen->tagHisview()->tags(), (std::vector<std::string>{"Dragon"}));
            } else {
                ASSERT_TRUE(screen->tagHisview()->tags().empty());
            }
            // Converts a view's bounds into the screen's own view, so titles, tags and words are
            // compared in one coordinate space.
            const auto in = [&](const platform::ui::View& v) {
                return v.convertRectTo(v.bounds(), screen->view().get());
            };
            auto& sphereView = *screen->sphereView();
            EXPECT_EQ(sphereView.frame().y(), c.sphereTop) << "the sphere in its place";
            ASSERT_FALSE(sphereView.cloudTags().empty());
            // The words' band starts inverted, top 1e9 and bottom -1e9, so the first word sets
            // both ends.
            double wordsTop = 1e9, wordsBottom = -1e9;
            for (const auto& word : sphereView.cloudTags()) {
                wordsTop = std::min(wordsTop, in(*word).y());
                wordsBottom = std::max(wordsBottom, in(*word).maxY());
            }
            const Rect keywordTitle = in(*screen->hotTV());
            const Rect historyTitle = in(*screen->hisTV());
            const Rect clear = in(*screen->clearHisButton());
            const Rect history = in(*screen->tagHisview());
            const auto describe = [&] {
                return ::testing::Message()
                       << "history title " << historyTitle.y() << "-" << historyTitle.maxY() << ", tags "
                       << history.y() << "-" << history.maxY() << ", keyword title " << keywordTitle.y()
                       << "-" << keywordTitle.maxY() << ", words " << wordsTop << "-" << wordsBottom;
            };
            // The keyword title directly above the words, and close above the sphere.
            EXPECT_LE(keywordTitle.maxY(), wordsTop) << describe();
            // The gap from the keyword title's bottom to whichever starts higher, the first word
            // or the sphere, is at most 24 points, and the title is at least as wide as its text
            // needs.
            EXPECT_LE(std::min(wordsTop, sphereView.frame().y()) - keywordTitle.maxY(), 24) << describe();
            EXPECT_GE(keywordTitle.size.width, screen->hotTV()->sizeThatFits({0, 0}).width);
            // The history title (the Clear button in its row) directly above the tags.
            EXPECT_EQ(history.y(), historyTitle.maxY() + 4) << describe();
            EXPECT_LE(clear.y(), historyTitle.y());
            EXPECT_GE(clear.maxY(), historyTitle.maxY());
            EXPECT_GE(clear.x(), historyTitle.maxX());
            // Nothing between a title and what it names: the history lies wholly above the keyword title or
            // wholly below the words.
            EXPECT_TRUE(history.maxY() <= keywordTitle.y() || historyTitle.y() >= wordsBottom) << describe();
            // Below the bars, above the website label.
            auto& bar = screen->navigationController()->navigationBar();
            const double barEnd = bar.convertRectTo(bar.bounds(), screen->view().get()).maxY();
            ASSERT_TRUE(screen->websiteLabel());
            const double labelTop = in(*screen->websiteLabel()).y();
            for (const Rect& r : {keywordTitle, historyTitle, clear, history}) {
                EXPECT_GE(r.y(), barEnd) << describe();
                EXPECT_LE(r.maxY(), labelTop) << describe();
            }
            // No word shares a row with a title or the history, however far the sphere turns.
            for (int step = 0; step < 8; ++step) {
                for (const auto& word : sphereView.cloudTags()) {
                    const Rect drawn = in(*word);
                    for (const Rect& r : {keywordTitle, historyTitle, history})
                        EXPECT_TRUE(drawn.maxY() <= r.y() || drawn.y() >= r.maxY())
                            << "\"" << *static_cast<platform::ui::Button&>(*word).title() << "\" at "
                            << drawn.y() << "-" << drawn.maxY() << ", x " << drawn.x() << "-" << drawn.maxX()
                            << "; " << describe();
                }
                // Eight turns of 0.8 re-check every word's row at different places of the turning
                // sphere.
                sphereView.rotate(0.8);
            }
            m_root->dismissViewController(false);
        }
}

// The list is presented by the screen or by its navigation controller, whichever holds the
// presentation; it comes wrapped in a full-screen navigation controller, knows it came from
// search, and the keyboard goes down.
TEST_F(SearchScreenTest, SourceButtonPresentsTheListMarkedFromSearch) {
    ApplicationProcess::registerScenes();
    auto screen = openSearch();
    screen->sourceClicked();
    auto* presenter = screen->presentedViewController()
                          ? static_cast<platform::ui::ViewController*>(screen.get())
                          : screen->navigationController();
    auto* presented = dynamic_cast<platform::ui::NavigationController*>(presenter->presentedViewController());
    ASSERT_TRUE(presented);
    auto* list = dynamic_cast<SourceSwitcherViewController*>(presented->topViewController());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isFromSearchVC());
    EXPECT_EQ(presented->modalPresentationStyle(), platform::ui::ModalPresentationStyle::FullScreen);
    EXPECT_FALSE(screen->comicSearchBar()->isFirstResponder());
}

// The More scene from the Main_iPhone storyboard sits in a navigation controller inside a
// RotationTabBarController, so the segue's push can hide the tab bar.
TEST_F(SearchScreenTest, SourceControlSegueFromMorePushesTheListWithTheTabBarHidden) {
    ApplicationProcess::registerScenes();
    auto more =
        platform::ui::Storyboard::named("Main_iPhone")->instantiateViewController(SearchScenes::kMoreScene);
    ASSERT_TRUE(more);
    auto nav = std::make_shared<platform::ui::NavigationController>(more);
    auto tabs = std::make_shared<RotationTabBarController>();
    tabs->setViewControllers({nav});
    m_window = std::make_shared<platform::ui::Window>();
    m_window->setRootViewController(tabs);
    m_window->makeKeyAndVisible();
    more->performSegue(SearchScenes::kSourceControlSegue, more);
    // Two controllers on the stack: the More scene and the pushed source list, which hides the
    // bottom bar.
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_TRUE(nav->topViewController()->hidesBottomBarWhenPushed());
    tabs->view()->layoutIfNeeded();
    EXPECT_TRUE(tabs->tabBar().isHidden());
    EXPECT_EQ(nav->topViewController()->storyboardIdentifier(), SearchScenes::kSourceListFromMoreScene);
    EXPECT_TRUE(dynamic_cast<SourceSwitcherViewController*>(nav->topViewController()));
}

// presentSearch shows the search full screen over the tab bar; closeClicked dismisses it, leaving
// nothing presented.
TEST_F(SearchScreenTest, SearchPresentedByTheTabBarClosesItself) {
    auto tabs = std::make_shared<RotationTabBarController>();
    tabs->setViewControllers({std::make_shared<platform::ui::NavigationController>(
        std::make_shared<platform::ui::ViewController>())});
    m_window = std::make_shared<platform::ui::Window>();
    m_window->setRootViewController(tabs);
    m_window->makeKeyAndVisible();
    auto nav = SearchScenes::presentSearch(*tabs);
    ASSERT_TRUE(nav);
    EXPECT_EQ(tabs->presentedViewController(), nav.get());
    EXPECT_EQ(nav->modalPresentationStyle(), platform::ui::ModalPresentationStyle::FullScreen);
    auto* search = dynamic_cast<SearchComicsViewController*>(nav->topViewController());
    ASSERT_TRUE(search);
    search->closeClicked();
    EXPECT_FALSE(tabs->presentedViewController());
}

} // namespace

namespace {

// Fixture adding nothing to SearchTest; its test builds its own indexes.
class SearchCoverTest : public searchtest::SearchTest {};

// Each cover goes out with its own website's Referer: the sample server refuses any other.
// Switched while shown, with results, either way and on a phone and a tablet: the screen, its bar and its
// rows draw what they draw when opened in the new appearance; switched dark, the advanced popover over it
// too.
TEST_F(SearchScreenTest, AnAppearanceSwitchWhileShownDrawsAsAScreenOpenedInIt) {
    auto& app = Application::shared();
    // Opens a screen in the given appearance, searches Dragon, opens the advanced popover when
    // asked, then settles and lays out, checking the popover is open exactly when asked.
    auto show = [&](bool dark, bool advanced) {
        app.setDarkMode(dark);
        auto screen = openSearch();
        screen->comicSearchBar()->setText("Dragon");
        screen->doSearchAsync("Dragon");
        if (advanced) screen->advanceSearchClicked();
        settle();
        app.layoutIfNeeded();
        EXPECT_EQ(static_cast<bool>(screen->popView()), advanced);
        return screen;
    };
    show(false, true); // the genre list, fetched as the first screen opens
    for (const auto device : {DeviceClass::Phone47, DeviceClass::Pad97})
        for (const bool toDark : {true, false}) {
            SCOPED_TRACE(std::string(device == DeviceClass::Pad97 ? "tablet" : "phone") +
                         (toDark ? ", to dark" : ", to light"));
            Device::current().setDeviceClass(device);
            // The reference is a screen opened directly in the target appearance; the screen under
            // test opens in the other appearance and is switched while shown, then the colours
            // drawn in the whole window are compared.
            show(toDark, toDark);
            const auto expected = testsupport::drawnColours(*m_window);
            auto shown = show(!toDark, toDark);
            app.setDarkMode(toDark);
            settle();
            app.layoutIfNeeded();
            // Back in the light the screen's own ground is the pink its appearance change gives, a shade
            // deeper than the one it opens with (both its design's), where the start view shows it.
            const std::vector<std::string> kept =
                toDark ? std::vector<std::string>{}
                       : std::vector<std::string>{"only after the switch: View ground #ffeef0ff",
                                                  "only when opened: View ground #fff8faff"};
            EXPECT_EQ(testsupport::colourDifferences(testsupport::drawnColours(*m_window), expected), kept);
        }
    app.setDarkMode(false);
}

// Each website gets one row with the same name and a cover link from that website's own cover
// list, so a Shared search yields one row from each.
TEST_F(SearchCoverTest, CoversOfTwoWebsitesBothLoad) {
    for (int i = 0; i < 2; ++i) {
        const int site = *catalogue().websiteNamed(english[static_cast<size_t>(i)]);
        nlohmann::json rows = nlohmann::json::array({{{"name", "Shared Name"},
                                                      {"author", "A"},
                                                      {"cover", catalogue().coverLink(site, 0)},
                                                      {"mJLink", "x"},
                                                      {"rn", "1"},
                                                      {"isOn", true},
                                                      {"genres", ""}}});
        ASSERT_TRUE(AppDelegate::addComicItemsToIndexStoreWithIndexJson(
            std::make_shared<IndexItemJson>(rows.dump()),
            AppDelegate::initDB(english[static_cast<size_t>(i)])));
    }
    auto screen = openSearch();
    screen->comicSearchBar()->setText("Shared");
    screen->doSearchAsync("Shared");
    ASSERT_EQ(screen->comicsArrayBySearch().size(), 2u);
    std::vector<std::shared_ptr<SearchTableCell>> cells;
    for (int row = 0; row < 2; ++row)
        cells.push_back(std::dynamic_pointer_cast<SearchTableCell>(screen->tabview()->cellForRow({0, row})));
    ASSERT_TRUE(cells[0] && cells[1]);
    // Pumps the main loop until both cells' left image views hold a cover, giving up at the limit
    // of 20.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return cells[0]->imageViewLeft()->image() && cells[1]->imageViewLeft()->image(); }, 20));
}

} // namespace
