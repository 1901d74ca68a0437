/*
 * Drives the search screen against two small website indexes: the suggestion strings and name
 * counts it loads for each website, device and filter, text and advanced searches with their
 * history, result headers and age gate, and the autocomplete bar's popover list. The suggestion
 * tests suspend the global dispatch queue to hold a background match back, then pump the main run
 * loop with settle or drain, so results arrive in a chosen order. Each TEST_F opens its own screen
 * through openSearch.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "Classes/Catalogue/AdvanceSearchViewController.h"
#include "Classes/Catalogue/SearchRanking.h"
#include "SearchFixture.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeywordSphereView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TagView.h"

namespace {

using searchtest::Comic;
using searchtest::names;

// english[0] holds Alpha twice, Beta and one row without a name, english[1] holds Gamma and Alpha;
// english[2] gets no index, so searches spanning every website find nothing there.
class SearchScreenQueriesTest : public searchtest::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        buildIndex(english[0], {{"Alpha", "Xu"}, {"Beta", "Xu"}, {"Alpha", "Yan"}, {std::nullopt, "Zed"}});
        buildIndex(english[1], {{"Gamma", "Xu"}, {"Alpha", "Wu"}});
    }
};

// Names come first without repeats (Alpha, Beta of the website in use, then Gamma), then authors
// (Xu, Yan, Zed, then Wu); the row without a name adds no string.
TEST_F(SearchScreenQueriesTest, SuggestionStringsPutTheWebsiteInUseFirstAndCountItsNames) {
    auto screen = openSearch();
    EXPECT_EQ(screen->searchKeys(),
              (std::vector<std::string>{"Alpha", "Beta", "Gamma", "Xu", "Yan", "Zed", "Wu"}));
    EXPECT_EQ(screen->comicSearchBar()->stringsArray(), screen->searchKeys());
    EXPECT_EQ(screen->mangasCount(), 3); // repeats count: Alpha, Beta, Alpha
    ASSERT_TRUE(screen->websiteLabel());
    EXPECT_EQ(screen->websiteLabel()->text(), english[0] + ": 3");
    // The bar suggests from the screen's own history vector.
    EXPECT_EQ(screen->comicSearchBar()->searchHisArray().get(), &screen->searchHisArray());
}

// The filtered english[1] adds neither its name Gamma nor its author Wu.
TEST_F(SearchScreenQueriesTest, FilteredWebsitesGiveNoSuggestions) {
    setFilter({english[1]});
    auto screen = openSearch();
    EXPECT_EQ(screen->searchKeys(), (std::vector<std::string>{"Alpha", "Beta", "Xu", "Yan", "Zed"}));
}

// On Phone35 only the website in use, english[1], is read: its names then its authors, and a count
// of its 2 names.
TEST_F(SearchScreenQueriesTest, SmallPhoneReadsOnlyTheWebsiteInUse) {
    platform::ui::Device::current().setDeviceClass(platform::ui::DeviceClass::Phone35);
    useWebsite(english[1]);
    auto screen = openSearch();
    EXPECT_EQ(screen->searchKeys(), (std::vector<std::string>{"Gamma", "Alpha", "Xu", "Wu"}));
    EXPECT_EQ(screen->mangasCount(), 2);
}

// The worker posts the switch off the main thread; runUntil pumps the main loop until that post
// has returned, then settle lets the reload finish before the count, label and keys are read.
TEST_F(SearchScreenQueriesTest, SwitchPostedByAWorkerReloadsOnTheMainThreadAndWaits) {
    auto screen = openSearch();
    useWebsite(english[1]);
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        platform::NotificationCenter::defaultCenter().post(
            SearchComicsViewController::kSwitchWebsiteNotification);
        posted = true;
    });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return posted.load(); }));
    worker.join();
    settle();
    EXPECT_EQ(screen->mangasCount(), 2);
    EXPECT_EQ(screen->websiteLabel()->text(), english[1] + ": 2");
    EXPECT_EQ(screen->searchKeys().front(), "Gamma");
}

// alpha matches the two Alpha rows of english[0] and the one of english[1] case-insensitively; the
// third result is the english[1] row.
TEST_F(SearchScreenQueriesTest, TextSearchCoversEveryWebsiteRanksAndKeepsHistory) {
    auto screen = openSearch();
    screen->doSearchAsync("alpha");
    const auto& results = screen->comicsArrayBySearch();
    ASSERT_EQ(results.size(), 3u); // english[2] has no index: nothing from it
    EXPECT_EQ(names(results), (std::vector<std::string>{"Alpha", "Alpha", "Alpha"}));
    EXPECT_EQ(results[2].site(), english[1]);
    EXPECT_EQ(screen->searchText(), "alpha");
    EXPECT_TRUE(screen->tabview()->showsSeparators());
    EXPECT_TRUE(screen->sphereView()->isHidden());

    // History puts the newest search first and moves a repeat to the front rather than adding it
    // again; the empty text adds nothing and leaves the last three results in place.
    screen->doSearchAsync("Beta");
    screen->doSearchAsync("alpha");
    screen->doSearchAsync("");
    EXPECT_EQ(screen->searchHisArray(), (std::vector<std::string>{"alpha", "Beta"}));
    EXPECT_EQ(names(screen->comicsArrayBySearch()).size(), 3u);
}

// The genre search reads only the website in use: all four english[0] rows, the unnamed one shown
// as (null) first. It adds nothing to the history, while the log gets a line starting with the
// website name and an arrow.
TEST_F(SearchScreenQueriesTest, AdvancedSearchClosesThePopoverLogsAndLeavesHistory) {
    auto screen = openSearch();
    screen->advanceSearchClicked();
    ASSERT_TRUE(screen->popView());
    EXPECT_EQ(screen->popView(), screen->advancedSearchVC());
    screen->advanceSearchClicked(); // one popover at a time
    platform::Log::Capture log;
    // With empty genre lists and these two numbers every english[0] row is found, and the popover
    // is closed.
    screen->advanceSearchBySelectedGenres({}, {}, 1, 0);
    EXPECT_FALSE(screen->popView());
    EXPECT_EQ(names(screen->comicsArrayBySearch()),
              (std::vector<std::string>{"(null)", "Alpha", "Alpha", "Beta"}));
    EXPECT_EQ(screen->comicsArrayBySearch()[1].site(), english[0]);
    EXPECT_TRUE(screen->searchHisArray().empty());
    EXPECT_TRUE(log.contains(english[0] + "->"));
}

// The text of the result list's drawn header, empty when it draws none.
std::string headerText(platform::ui::TableView& table) {
    table.layoutIfNeeded();
    std::function<std::string(const platform::ui::View&)> text = [&](const platform::ui::View& v) {
        if (auto* label = dynamic_cast<const platform::ui::Label*>(&v); label && !label->text().empty())
            return label->text();
        for (const auto& child : v.subviews())
            if (auto found = text(*child); !found.empty()) return found;
        return std::string();
    };
    auto header = table.headerView(0);
    return header && !header->isHidden() ? text(*header) : std::string();
}

// An advanced search that finds nothing says so as a text search does, though its field is empty; the
// start view says nothing. The advanced-search button keeps its white icon whatever the search narrows.
TEST_F(SearchScreenQueriesTest, AnAdvancedSearchWithoutAMatchSaysSoAndTheButtonStaysWhite) {
    auto screen = openSearch();
    const auto white = screen->advanceSearchItem()->image();
    struct Case {
        const char* what;
        std::vector<std::string> included, excluded;
        int64_t status;
    };
    // Each case checks that the header counts the results even when there are none, as for the
    // Nowhere genre, and that the button image never changes.
    for (const Case& c :
         {Case{"everything by rank", {}, {}, 0}, Case{"a genre no comic has", {"Nowhere"}, {}, 0},
          Case{"an excluded genre", {}, {"Action"}, 0}, Case{"completed only", {}, {}, 2}}) {
        SCOPED_TRACE(c.what);
        screen->advanceSearchBySelectedGenres(c.included, c.excluded, 0, c.status);
        EXPECT_EQ(screen->advanceSearchItem()->image(), white);
        const size_t found = screen->comicsArrayBySearch().size();
        EXPECT_EQ(headerText(*screen->tabview()), std::to_string(found) + " results");
    }
    screen->advanceSearchBySelectedGenres({"Nowhere"}, {}, 0, 0);
    ASSERT_TRUE(screen->comicsArrayBySearch().empty());
    EXPECT_EQ(headerText(*screen->tabview()), "0 results");
    // Emptying the field returns to the start view, whose table draws no header.
    screen->comicSearchBar()->userEnterText("");
    EXPECT_FALSE(screen->sphereView()->isHidden());
    EXPECT_EQ(headerText(*screen->tabview()), "");
    EXPECT_EQ(screen->advanceSearchItem()->image(), white);
}

// With isAgeOn set the search still stores its one Beta result but raises an alert instead of
// drawing it.
TEST_F(SearchScreenQueriesTest, AgeGateKeepsResultsButShowsNothing) {
    auto document = configDocument();
    document["isAgeOn"] = "YES";
    installConfiguration(document);
    auto screen = openSearch();
    screen->doSearchAsync("Beta");
    EXPECT_EQ(screen->comicsArrayBySearch().size(), 1u);
    EXPECT_TRUE(platform::ui::Presenter::shared().topAlert());
    EXPECT_FALSE(screen->tabview()->showsSeparators()); // the result update stopped at the gate
    EXPECT_EQ(screen->tabview()->numberOfRows(0), 0);   // not reloaded since the start view
}

// Emptying the text clears the results and shows the sphere again; cancel also empties the bar and
// shows the history tags.
TEST_F(SearchScreenQueriesTest, EmptiedTextAndCancelGoBackToTheStartView) {
    auto screen = openSearch();
    auto bar = screen->comicSearchBar();
    bar->userEnterText("Beta");
    bar->userPressSearch();
    EXPECT_EQ(screen->comicsArrayBySearch().size(), 1u);
    bar->userEnterText("");
    EXPECT_TRUE(screen->comicsArrayBySearch().empty());
    EXPECT_FALSE(screen->sphereView()->isHidden());
    bar->userEnterText("Beta");
    bar->userPressSearch();
    bar->userPressCancel();
    EXPECT_EQ(bar->text(), "");
    EXPECT_TRUE(screen->comicsArrayBySearch().empty());
    EXPECT_FALSE(screen->tagHisview()->isHidden());
}

// The earlier search Alph is in the history, so typing al lists it first, the one row with an
// image, then Alpha from the strings.
TEST_F(SearchScreenQueriesTest, SuggestionsShowHistoryFirstAndAChosenRowIsSearched) {
    auto screen = openSearch();
    screen->doSearchAsync("Alph");
    auto bar = screen->comicSearchBar();
    bar->userEnterText("al");
    settle();
    EXPECT_EQ(bar->matchedHisArray(), (std::vector<std::string>{"Alph"}));
    EXPECT_EQ(bar->matchedStrings(), (std::vector<std::string>{"Alph", "Alpha"}));
    ASSERT_TRUE(bar->isPopOverVisible());
    EXPECT_TRUE(bar->isFirstResponder()); // the list never takes the keyboard
    auto table = bar->suggestionTable();
    auto first = table->cellForRow({0, 0});
    auto second = table->cellForRow({0, 1});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->reuseIdentifier(), AutoCompleteSearchBar::kCellIdentifier);
    EXPECT_EQ(first->textLabel().font().size, 17);
    EXPECT_EQ(first->textLabel().textColor(), platform::ui::Color::rgb(0.4, 0.4, 0.4));
    EXPECT_TRUE(first->imageView().image());
    EXPECT_FALSE(second->imageView().image());
    // The same 260 by 300 size that FollowsTheDevice expects for Phone47 and Phone58.
    EXPECT_EQ(bar->popOver()->frame().size, (platform::ui::Size{260, 300}));

    // Choosing the second row closes the list, puts Alpha in the bar, searches it over both
    // indexes (three rows) and records it first in the history.
    table->userSelectRow({0, 1});
    EXPECT_FALSE(bar->isPopOverVisible());
    EXPECT_EQ(bar->text(), "Alpha");
    EXPECT_EQ(screen->searchHisArray().front(), "Alpha");
    EXPECT_EQ(screen->comicsArrayBySearch().size(), 3u);
}

// waitAll lets the al match finish while its result still waits on the main queue; the be request
// is then held on the suspended queue, so draining the main loop hands over only the older al
// result, which is dropped because a newer request exists.
TEST_F(SearchScreenQueriesTest, AStaleSuggestionResultNeverLands) {
    auto screen = openSearch();
    auto bar = screen->comicSearchBar();
    bar->doAutoSearch("al");
    platform::DispatchQueue::global()->waitAll(); // the first result waits for the main queue
    platform::DispatchQueue::global()->setSuspended(true);
    bar->doAutoSearch("be");
    platform::RunLoop::main().drain();
    EXPECT_TRUE(bar->matchedStrings().empty());
    platform::DispatchQueue::global()->setSuspended(false);
    settle();
    EXPECT_EQ(bar->matchedStrings(), (std::vector<std::string>{"Beta"}));
}

// A search, made any of the ways a person makes one, ends the suggestion request still being matched: its
// list, let through only after the search has run, never opens over the results. The request is held on
// the suspended global queue, so the list comes late whatever the machine's load. Typing afterwards asks
// again and is answered.
TEST_F(SearchScreenQueriesTest, ASearchEndsThePendingSuggestionRequest) {
    // Each case is one way to start a search while the al suggestion request is held; the
    // suggestion case first reopens the list still holding the rows for a.
    struct Case {
        const char* way;
        std::function<void(SearchComicsViewController&, AutoCompleteSearchBar&)> search;
    } cases[] = {
        {"the search button", [](auto&, auto& bar) { bar.userPressSearch(); }},
        {"a keyword",
         [](auto& screen, auto&) {
             platform::ui::Button keyword(platform::ui::Rect{0, 0, 60, 20});
             keyword.setTitle("al");
             screen.buttonPressed(keyword);
         }},
        {"a history tag", [](auto& screen, auto&) { screen.tagTapped("al"); }},
        // A row of a list shown for an earlier text, chosen while the list for the text typed since is
        // still being matched.
        {"a suggestion",
         [](auto&, auto& bar) {
             bar.suggestionTable()->userSelectRow({0, 0});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        auto screen = openSearch();
        ASSERT_TRUE(screen);
        auto bar = screen->comicSearchBar();
        bar->userEnterText("a");
        // Letting the request for a finish shows that a list arriving before any search still
        // opens.
        settle();
        ASSERT_TRUE(bar->isPopOverVisible()); // a list that comes before the search shows
        bar->dismissPopOver();
        // Suspending the global queue holds the al request until after the search has run.
        platform::DispatchQueue::global()->setSuspended(true);
        bar->userEnterText("al");
        if (std::string(c.way) == "a suggestion") {
            bar->showPopOverListIfNeeded(); // the list for "a" is still the list's rows
            ASSERT_TRUE(bar->isPopOverVisible());
        }
        c.search(*screen, *bar);
        EXPECT_FALSE(screen->comicsArrayBySearch().empty());
        platform::DispatchQueue::global()->setSuspended(false);
        settle();
        EXPECT_FALSE(bar->isPopOverVisible()) << "the list for \"al\" opened over the results";
        EXPECT_FALSE(screen->tabview()->isHidden());

        // The next text typed gets its list.
        bar->userEnterText("alp");
        settle();
        EXPECT_TRUE(bar->isPopOverVisible());
        // The screen is closed between cases so the next openSearch builds a fresh one.
        m_root->dismissViewController(false);
        settle();
    }
}

// The tap lands 2 points inside the list's right edge and 40 below its bottom, both read in window
// coordinates; it closes the list while the bar keeps the keyboard.
TEST_F(SearchScreenQueriesTest, ATapOutsideClosesTheSuggestions) {
    auto screen = openSearch();
    auto bar = screen->comicSearchBar();
    bar->userEnterText("a");
    settle();
    ASSERT_TRUE(bar->isPopOverVisible());
    auto window = m_window;
    const platform::ui::Rect list = bar->popOver()->convertRectTo(bar->popOver()->bounds(), nullptr);
    EXPECT_TRUE(platform::ui::Application::shared().handleTap({list.maxX() - 2, list.maxY() + 40}));
    EXPECT_FALSE(bar->isPopOverVisible());
    EXPECT_TRUE(bar->isFirstResponder());
}

// Device class is shared process state, so it is reset after the loop.
TEST(SearchPopoverSize, FollowsTheDevice) {
    using platform::ui::DeviceClass;
    struct Case {
        DeviceClass device;
        platform::ui::Size size;
    };
    const Case cases[] = {{DeviceClass::Pad97, {300, 500}},
                          {DeviceClass::Phone35, {260, 200}},
                          {DeviceClass::Phone55, {260, 400}},
                          {DeviceClass::Phone47, {260, 300}},
                          {DeviceClass::Phone58, {260, 300}}};
    for (const auto& c : cases) {
        platform::ui::Device::current().setDeviceClass(c.device);
        EXPECT_EQ(AutoCompleteSearchBar::popOverSize(), c.size) << static_cast<int>(c.device);
    }
    platform::ui::Device::current().reset();
}

} // namespace
