/*
 * Tests Home's page of tag tabs, built from the shared tag list plus the favourite positions
 * stored for the website in use. They cover polling while the list is missing, reloads and swipes,
 * website switches posted from another thread, the search and source presentations, dark-mode
 * recolouring, the right-side favourites drawer, and the one-time sources guide. Helpers build
 * tag-list documents of numbered tags and read and write favourite positions through
 * StaticParameters. Each fixture opens a fresh CustomPageViewController in a tab bar, and timed
 * work is driven by advancing the fixture's clock by hand. DrawerTest first opens the drawer
 * through the tags button, then acts on its table rows.
 */
#include <thread>

#include "Classes/App/AppEntrance.h"
#include "Classes/Catalogue/ComicTagViewController.h"
#include "Classes/Catalogue/CustomPageViewController.h"
#include "Classes/Catalogue/MMRightSideDrawer.h"
#include "Classes/Catalogue/SearchComicsViewController.h"
#include "Classes/Catalogue/SourceSwitcherViewController.h"
#include "Classes/Catalogue/TagTabViewCell.h"
#include "Classes/Model/TagsJson.h"
#include "app/ApplicationProcess.h"
#include "home/HomeFixture.h"
#include "platform/display/DisplayInput.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"

namespace hometest {
namespace {

// A tag list with `recommends` recommended tags "R0".. and `all` tags "A0"..
std::shared_ptr<TagsJson> tagList(int recommends, int all, const std::string& prefix = "") {
    // Both keys start as empty arrays, so a count of zero still yields a document with both lists
    // present. For example, tagList(2, 1, "old") gives recommends oldR0 and oldR1 with links r0
    // and r1, and allTags oldA0 with link a0. The prefix changes names only, never links.
    json doc{{"recommends", json::array()}, {"allTags", json::array()}};
    // Appended: GCC 12 at -O3 takes a literal + text for an overlapping copy (-Wrestrict).
    const auto named = [](std::string head, int i) { return head.append(std::to_string(i)); };
    // Recommended tags are numbered from 0 in their own sequence, independent of the all-tags
    // numbering.
    for (int i = 0; i < recommends; ++i)
        doc["recommends"].push_back({{"tagName", named(prefix + "R", i)}, {"tJLink", named("r", i)}});
    for (int i = 0; i < all; ++i)
        doc["allTags"].push_back({{"tagName", named(prefix + "A", i)}, {"tJLink", named("a", i)}});
    // The document is handed over as serialized text, so TagsJson parses it the same way it would
    // parse a downloaded list.
    return std::make_shared<TagsJson>(doc.dump());
}

// Writes the favourite positions for the website in use. An empty optional is passed straight
// through instead of being stored as an empty array, because the tests treat "never stored" and
// "stored empty" as different states.
void storeFavorites(std::optional<std::vector<int64_t>> positions) {
    if (!positions) {
        StaticParameters::saveFavoriteTagsInUse(std::nullopt);
        return;
    }
    platform::Value::Array array;
    for (int64_t p : *positions)
        array.emplace_back(static_cast<long long>(p));
    StaticParameters::saveFavoriteTagsInUse(array);
}

// Reads the stored positions back. An entry that is not an integer comes back as -1, so a corrupt
// entry still shows up in a comparison.
std::optional<std::vector<int64_t>> storedFavorites() {
    auto stored = StaticParameters::getFavoriteTagsInUse();
    if (!stored) return std::nullopt;
    std::vector<int64_t> out;
    for (const auto& v : *stored)
        out.push_back(v.asInteger().value_or(-1));
    return out;
}

// Tags without a name show as "?", so a comparison against expected names fails visibly instead of
// skipping them.
std::vector<std::string> names(const std::vector<Tag>& tags) {
    std::vector<std::string> out;
    for (const auto& t : tags)
        out.push_back(t.tagName.value_or("?"));
    return out;
}

// Marks the sources guide as already shown in SetUp, so no hint overlays Home in these tests
// unless a fixture skips this step.
class HomeTabsTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        platform::Preferences::standard().setBool(CustomPageViewController::kGuideSourcesKey, true);
    }
    // Keeps the tab bar controller in m_tabs, because search and source presentations are made
    // from it and are checked there.
    std::shared_ptr<CustomPageViewController> openHome() {
        auto home = std::make_shared<CustomPageViewController>();
        m_tabs = showInTabBar(home);
        return home;
    }
    // The server path of the English site's tag list, used to hold or fail that one request.
    std::string tagsPath() { return "/site/" + std::to_string(siteIndex(englishSite())) + "/tags.gz"; }
    std::shared_ptr<TabBarController> m_tabs;
};

// Every case builds a new controller after storing its favourites, so each reads only what was
// just stored.
TEST_F(HomeTabsTest, TabsAreTheRecommendedTagsThenTheFavouritesInTheirOrder) {
    AppDelegate::setTagJson(tagList(5, 6));
    struct Case {
        std::optional<std::vector<int64_t>> favourites;
        std::vector<std::string> tabs;
    } cases[] = {
        // Nothing stored yet (a list can be replaced but never removed again).
        {std::nullopt, {"R0", "R1", "R2", "R3", "R4"}},
        {std::vector<int64_t>{3, 0}, {"R0", "R1", "R2", "R3", "R4", "A3", "A0"}},
        {std::vector<int64_t>{3, 99, -1, 0}, {"R0", "R1", "R2", "R3", "R4", "A3", "A0"}},
        {std::vector<int64_t>{}, {"R0", "R1", "R2", "R3", "R4"}},
    };
    // Trace of the third case with six all-tags: position 3 gives A3, 99 and -1 fall outside 0..5
    // and are skipped, and 0 gives A0. Kept positions stay in stored order after the five
    // recommended tags.
    for (const auto& c : cases) {
        storeFavorites(c.favourites);
        // A fresh controller per case; reusing one would keep the favourites it read first.
        CustomPageViewController home;
        EXPECT_EQ(names(home.makeTagsArray()), c.tabs);
        // Positions outside the list make no tab but stay stored.
        EXPECT_EQ(home.oldFavoriteTagIndexes(), c.favourites);
    }
    // A recommended tag that is also a favourite is listed twice.
    AppDelegate::setTagJson(std::make_shared<TagsJson>(
        R"({"recommends":[{"tagName":"Action","tJLink":"x"}],"allTags":[{"tagName":"Action","tJLink":"x"}]})"));
    // Position 0 of allTags is the same name as the single recommended tag, and no deduplication
    // happens.
    storeFavorites(std::vector<int64_t>{0});
    CustomPageViewController twice;
    EXPECT_EQ(names(twice.makeTagsArray()), (std::vector<std::string>{"Action", "Action"}));
}

// The tag-list request is held at the server, so Home starts with no tags and polls.
TEST_F(HomeTabsTest, WithoutTagsTheHomePagePollsAndAsksForTheListOnce) {
    server().setFault(tagsPath(), feedserver::Fault{.hold = true});
    auto home = openHome();
    EXPECT_TRUE(home->tagsArray().empty());
    EXPECT_TRUE(home->isPolling());
    // Waits until exactly one request has reached the server and is being held.
    ASSERT_TRUE(pump([&] { return server().heldCount() == 1; }));
    // Six half-second ticks give three seconds of polling while the request is outstanding. The
    // request count must stay at one.
    for (int i = 0; i < 6; ++i)
        clock.advanceBy(0.5);
    EXPECT_EQ(server().requestsMatching(tagsPath()).size(), 1u)
        << "each poll started another tag-list request";

    // Letting the held answer through and settling stores the list in AppDelegate.
    releaseServer();
    settle();
    ASSERT_TRUE(AppDelegate::sharedTagJson());
    // One more poll tick lets Home notice the list, stop polling and build its pages.
    clock.advanceBy(0.5);
    EXPECT_FALSE(home->isPolling());
    // Expected tabs come from the test catalogue: one page per recommended tag, with the first
    // titled by the tag at the first recommended index.
    const auto& site = catalogue().websites()[size_t(siteIndex(englishSite()))];
    ASSERT_EQ(home->numberOfPages(), int(site.recommendedTags.size()));
    EXPECT_EQ(home->pageTitle(0), site.tags[size_t(site.recommendedTags[0])]);
    EXPECT_EQ(home->selectedIndex(), 0);
    auto page = std::dynamic_pointer_cast<ComicTagViewController>(home->currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->tagName(), home->pageTitle(0));
    EXPECT_FALSE(page->isFromTagsList());
}

// Three recommended tags and no favourites give exactly three pages.
TEST_F(HomeTabsTest, EveryReloadMakesNewPagesAndASwipeMovesAlong) {
    AppDelegate::setTagJson(tagList(3, 3));
    auto home = openHome();
    ASSERT_EQ(home->numberOfPages(), 3);
    auto first = home->currentPage();
    home->selectPage(1);
    EXPECT_EQ(home->selectedIndex(), 1);
    // After a refresh, selection goes back to 0 and the page at 0 is a new object, checked by
    // pointer against the one shown before.
    home->refresh();
    EXPECT_EQ(home->selectedIndex(), 0);
    EXPECT_NE(home->currentPage(), first);
    // A left swipe at a point inside Home's view, converted to window coordinates, goes through
    // the application's input and moves to the next page.
    ASSERT_TRUE(Application::shared().handleSwipe(home->view()->convertPointTo({200, 400}, nullptr),
                                                  SwipeDirection::Left));
    EXPECT_EQ(home->selectedIndex(), 1);
    // A tap on the third title selects by index directly, not by stepping.
    home->titleButtons()[2]->sendTap();
    EXPECT_EQ(home->selectedIndex(), 2);
}

// Runs once per device class, resetting the window at the end of each pass so the next pass opens
// a new Home.
TEST_F(HomeTabsTest, ASwitchPostedByAWorkerRebuildsAtOnceOnTabletsAndOnReappearanceOnPhones) {
    for (DeviceClass device : {DeviceClass::Phone47, DeviceClass::Pad97}) {
        SCOPED_TRACE(static_cast<int>(device));
        Device::current().setDeviceClass(device);
        AppDelegate::setTagJson(tagList(2, 2, "old"));
        auto home = openHome();
        // Opens the drawer first, so it exists to receive the switch as well.
        home->tagsClicked();
        auto drawer = home->tagsVC();
        ASSERT_TRUE(drawer);
        ASSERT_EQ(home->pageTitle(0), "oldR0");

        // The new list and favourite position 2 are in place before the notification is posted, so
        // the rebuild reads them.
        AppDelegate::setTagJson(tagList(3, 3, "new"));
        storeFavorites(std::vector<int64_t>{2});
        // Posted from a separate thread and joined, then the main run loop is drained so any work
        // sent to the main thread has run before the checks.
        std::thread([] {
            platform::NotificationCenter::defaultCenter().post(
                SourceSwitcherViewController::kSwitchWebsiteNotification,
                {{"fromSearchVC", platform::Value(false)}});
        }).join();
        platform::RunLoop::main().drain();
        // The drawer's favourites section reflects the new list straight away on both device
        // classes.
        EXPECT_EQ(drawer->datasource()[0], std::vector<std::string>{"newA2"});
        // On a tablet Home rebuilds at once: three recommended tags plus favourite newA2 make four
        // pages.
        if (device == DeviceClass::Pad97) {
            EXPECT_EQ(home->pageTitle(0), "newR0");
            EXPECT_EQ(home->numberOfPages(), 4);
        } else {
            // On a phone the old titles stay and datachanged is set. The rebuild happens in the
            // appearance calls that follow, after which the flag is cleared.
            EXPECT_EQ(home->pageTitle(0), "oldR0");
            EXPECT_TRUE(home->datachanged());
            home->beginAppearanceTransition(true, false);
            home->endAppearanceTransition();
            home->viewWillAppear(false);
            EXPECT_EQ(home->pageTitle(0), "newR0");
            EXPECT_FALSE(home->datachanged());
        }
        m_window.reset();
    }
}

// With the scene registry cleared there is no search scene, so the first tap presents nothing.
TEST_F(HomeTabsTest, SearchOpensTheSearchSceneFullScreenWhenTheApplicationHasOne) {
    AppDelegate::setTagJson(tagList(1, 1));
    Storyboard::clearRegistry();
    auto home = openHome();
    home->searchClicked();
    EXPECT_FALSE(m_tabs->presentedViewController()) << "no search scene yet: nothing happens";

    // The application's own scenes, the search among them.
    ApplicationProcess::registerScenes();
    // After the application's scenes are registered, the same tap presents the search controller
    // inside a navigation controller.
    home->searchClicked();
    auto* navigation = dynamic_cast<NavigationController*>(m_tabs->presentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(dynamic_cast<SearchComicsViewController*>(navigation->topViewController()));
    EXPECT_EQ(navigation->topViewController()->storyboardIdentifier(),
              CustomPageViewController::kSearchSceneIdentifier);
    EXPECT_EQ(navigation->modalPresentationStyle(), ModalPresentationStyle::FullScreen);
}

// Checks, per device class, which storyboard scene and presentation style the source list uses.
TEST_F(HomeTabsTest, TheSourceButtonPresentsTheWebsiteListOfTheDevice) {
    AppDelegate::setTagJson(tagList(1, 1));
    SourceSwitcherViewController::registerScenes();
    platform::Preferences::standard().setBool(SourceSwitcherViewController::kAlertShownInSourceKey, true);
    for (DeviceClass device : {DeviceClass::Phone47, DeviceClass::Pad97}) {
        Device::current().setDeviceClass(device);
        auto home = openHome();
        home->sourceClicked();
        auto* navigation = dynamic_cast<NavigationController*>(m_tabs->presentedViewController());
        ASSERT_TRUE(navigation);
        auto* list = dynamic_cast<SourceSwitcherViewController*>(navigation->topViewController());
        ASSERT_TRUE(list);
        // Tablets use the sourceVC2 scene as a form sheet; phones use sourceVC full screen.
        EXPECT_EQ(list->storyboardIdentifier(), device == DeviceClass::Pad97 ? "sourceVC2" : "sourceVC");
        EXPECT_EQ(navigation->modalPresentationStyle(), device == DeviceClass::Pad97
                                                            ? ModalPresentationStyle::FormSheet
                                                            : ModalPresentationStyle::FullScreen);
        // Dismissing and settling before the window is reset keeps one device pass from leaving a
        // presentation behind for the next.
        home->dismissViewController(false);
        settle();
        m_window.reset();
    }
}

// The desktop's appearance arrives as the display's page reports it.
TEST_F(HomeTabsTest, ADarkModeChangeRecoloursTheTitlesHalfASecondLater) {
    // Two recommended and two all-tags give enough titles for title button 1 to exist.
    AppDelegate::setTagJson(tagList(2, 2));
    auto home = openHome();
    // The scheme report goes through DisplayInput. An invalid report fails the test with the error
    // text.
    auto report = [](const char* scheme) {
        auto r = platform::display::DisplayInput::apply({{"type", "colorScheme"}, {"scheme", scheme}});
        EXPECT_TRUE(r.valid) << r.error;
    };
    EXPECT_EQ(home->style().normalColor, Color::white(0.4));
    report("dark");
    // Right after the report, the style has not changed.
    EXPECT_EQ(home->style().normalColor, Color::white(0.4));
    // Advancing to 0.01 short of kChangeUIDelay keeps the old colour; the next 0.01 reaches the
    // delay and the recolour runs.
    clock.advanceBy(CustomPageViewController::kChangeUIDelay - 0.01);
    EXPECT_EQ(home->style().normalColor, Color::white(0.4)) << "not before half a second";
    clock.advanceBy(0.01);
    EXPECT_EQ(home->style().normalColor, Color::system(SystemColor::Label));
    // The recolour reaches existing title buttons, not just the style values.
    EXPECT_EQ(home->titleButtons()[1]->titleColor(), Color::system(SystemColor::Label));
    EXPECT_EQ(home->style().menuBackground, Color::system(SystemColor::SecondarySystemBackground));
    report("light");
    // Going back to light uses the same delay before the grey returns.
    clock.advanceBy(CustomPageViewController::kChangeUIDelay);
    EXPECT_EQ(home->style().normalColor, Color::white(0.4));
}

// ---- Drawer ------------------------------------------------------------------------------------

class DrawerTest : public HomeTabsTest {
protected:
    // Two recommended tags and `all` all-tags rows, six by default. Favourites are stored before
    // Home is opened, so the drawer shows them.
    std::shared_ptr<MMRightSideDrawer> openDrawer(std::optional<std::vector<int64_t>> favourites,
                                                  int all = 6) {
        AppDelegate::setTagJson(tagList(2, all));
        storeFavorites(favourites);
        m_home = openHome();
        m_home->tagsClicked();
        EXPECT_TRUE(m_home->isPopoverShown());
        Application::shared().layoutIfNeeded();
        return m_home->tagsVC();
    }
    // Section 0 holds the favourites and section 1 the whole tag list. Layout runs first so
    // cellForRow returns a cell sized for the current table.
    std::shared_ptr<TagTabViewCell> row(MMRightSideDrawer& drawer, IndexPath ip) {
        Application::shared().layoutIfNeeded();
        return std::dynamic_pointer_cast<TagTabViewCell>(drawer.tableView()->cellForRow(ip));
    }
    // Presses "Archive" on a favourites row and lets its slide finish.
    void archive(MMRightSideDrawer& drawer, int r) {
        auto cell = row(drawer, {0, r});
        ASSERT_TRUE(cell);
        cell->userSwipe(SwipeDirection::Left);
        // A row that does not slide open is left alone, so archiving on an all-tags row does
        // nothing.
        if (!cell->isOpen()) return;
        cell->userPressAction(0);
        // Advancing by the slide duration lets the removal animation finish before the caller
        // checks the data.
        clock.advanceBy(platform::ui::SwipeTableViewCell::kSlideDuration);
    }
    std::shared_ptr<CustomPageViewController> m_home;
};

// With nothing stored, the favourites section shows the placeholder note, whose add button is
// hidden.
TEST_F(DrawerTest, AddingReplacesThePlaceholderAndADuplicateChangesNothing) {
    auto drawer = openDrawer(std::nullopt);
    EXPECT_EQ(drawer->datasource()[0], std::vector<std::string>{drawer->addNote()});
    EXPECT_TRUE(row(*drawer, {0, 0})->rightBtn()->isHidden());
    EXPECT_FALSE(drawer->isPolling());

    // Row 4 of the all-tags section is A4, and its add button is visible because A4 is not a
    // favourite.
    auto add = row(*drawer, {1, 4});
    ASSERT_FALSE(add->rightBtn()->isHidden());
    add->rightBtn()->sendTap();
    EXPECT_EQ(drawer->favoriteTags(), std::vector<int64_t>{4});
    EXPECT_EQ(drawer->datasource()[0], std::vector<std::string>{"A4"});
    // Adding an index that is already a favourite leaves the list unchanged.
    drawer->didAddToFavoritsTagIndex(4);
    EXPECT_EQ(drawer->favoriteTags(), std::vector<int64_t>{4});
    drawer->didAddToFavoritsTagIndex(1);
    EXPECT_EQ(drawer->datasource()[0], (std::vector<std::string>{"A4", "A1"}));
    // After a reload, A4's add button is hidden because it is now a favourite.
    drawer->tableView()->reloadData();
    EXPECT_TRUE(row(*drawer, {1, 4})->rightBtn()->isHidden());
    // Nothing is stored before the popover closes.
    EXPECT_EQ(storedFavorites(), std::nullopt);
}

// Favourites {5, 99, 2, 3} over six tags show A5, A2 and A3; 99 has no row.
TEST_F(DrawerTest, RowsActOnTheShownFavouritesAndHiddenPositionsStayPut) {
    // 99 is outside the list: never shown, never moved, never removed.
    auto drawer = openDrawer(std::vector<int64_t>{5, 99, 2, 3});
    EXPECT_EQ(drawer->datasource()[0], (std::vector<std::string>{"A5", "A2", "A3"}));
    // Drag row 0 below row 2.
    ASSERT_TRUE(drawer->tableView()->beginDrag({0, 0}));
    // Moving A5 below A3 moves 5 to the end of the full stored list, giving {99, 2, 3, 5}. The
    // hidden 99 keeps its place relative to the others.
    drawer->tableView()->endDrag(IndexPath{0, 2});
    EXPECT_EQ(drawer->datasource()[0], (std::vector<std::string>{"A2", "A3", "A5"}));
    EXPECT_EQ(drawer->favoriteTags(), (std::vector<int64_t>{99, 2, 3, 5}));
    // A drop in the other section stays in its own.
    ASSERT_TRUE(drawer->tableView()->beginDrag({0, 2}));
    // Dropping into section 1 leaves the order unchanged.
    drawer->tableView()->endDrag(IndexPath{1, 0});
    EXPECT_EQ(drawer->favoriteTags(), (std::vector<int64_t>{99, 2, 3, 5}));
    // Section 1 rows do not move.
    EXPECT_FALSE(drawer->tableView()->beginDrag({1, 0}));

    // Archiving the second shown row, A3, removes 3 from the full list and keeps 99.
    archive(*drawer, 1);
    EXPECT_EQ(drawer->favoriteTags(), (std::vector<int64_t>{99, 2, 5}));
    EXPECT_EQ(drawer->datasource()[0], (std::vector<std::string>{"A2", "A5"}));
    // Both sections remain even as favourites shrink.
    EXPECT_EQ(drawer->tableView()->numberOfSections(), 2);
}

// With A1 a favourite, its all-tags row hides the add button.
TEST_F(DrawerTest, RemovingTheLastFavouriteBringsThePlaceholderAndTheAddButtonBack) {
    auto drawer = openDrawer(std::vector<int64_t>{1});
    EXPECT_TRUE(row(*drawer, {1, 1})->rightBtn()->isHidden());
    platform::Log::Capture log;
    // Archiving the only favourite writes kArchiveLog and brings back the placeholder; A1 can be
    // added again.
    archive(*drawer, 0);
    EXPECT_TRUE(log.contains(MMRightSideDrawer::kArchiveLog));
    EXPECT_TRUE(drawer->favoriteTags().empty());
    EXPECT_EQ(drawer->datasource()[0], std::vector<std::string>{drawer->addNote()});
    EXPECT_FALSE(row(*drawer, {1, 1})->rightBtn()->isHidden());

    // "Archive" on the placeholder leaves it in place; it cannot even be dragged.
    drawer->removeFavoriteAtRow(0);
    EXPECT_EQ(drawer->datasource()[0], std::vector<std::string>{drawer->addNote()});
    EXPECT_FALSE(drawer->tableView()->beginDrag({0, 0}));
}

// Favourite 0 gives pages R0, R1 and A0.
TEST_F(DrawerTest, ClosingSavesForTheWebsiteAndRebuildsOnlyWhenTheListChanged) {
    auto drawer = openDrawer(std::vector<int64_t>{0});
    ASSERT_EQ(m_home->numberOfPages(), 3);
    m_home->selectPage(2);
    auto shown = m_home->currentPage();
    // Closing with the list unchanged saves it but keeps the selection and the same page object,
    // so no rebuild happened.
    m_home->popoverDidDismiss();
    EXPECT_EQ(storedFavorites(), std::vector<int64_t>{0});
    EXPECT_EQ(m_home->selectedIndex(), 2);
    EXPECT_EQ(m_home->currentPage(), shown);

    m_home->tagsClicked();
    // Trace: adding 4 then 2 gives {0, 4, 2}; dragging row 2 to row 0 gives {2, 0, 4}; archiving
    // row 1 (A0) gives {2, 4}.
    drawer->didAddToFavoritsTagIndex(4);
    drawer->didAddToFavoritsTagIndex(2);
    ASSERT_TRUE(drawer->tableView()->beginDrag({0, 2}));
    drawer->tableView()->endDrag(IndexPath{0, 0});
    archive(*drawer, 1);
    EXPECT_EQ(drawer->favoriteTags(), (std::vector<int64_t>{2, 4}));
    // A tap outside the popover closes it.
    ASSERT_TRUE(Application::shared().handleTap({2, Screen::main().bounds().height() - 2}, 1));
    EXPECT_FALSE(m_home->isPopoverShown());
    EXPECT_EQ(storedFavorites(), (std::vector<int64_t>{2, 4}));
    // A changed list rebuilds the pages and resets the selection to 0.
    EXPECT_EQ(m_home->selectedIndex(), 0);
    EXPECT_EQ(names(m_home->tagsArray()), (std::vector<std::string>{"R0", "R1", "A2", "A4"}));
    // The list is the website's entry in "websitesDic".
    bool found = false;
    // Scans the stored websites array for the English site's record and checks that its dictionary
    // holds the favourites key.
    for (const auto& record : StaticParameters::getWebsitesArray().value_or(platform::Value::Array{}))
        if (auto* dic = record.asDictionary(); dic && record.stringOr("name") == englishSite()) {
            found = dic->count(StaticParameters::kFavoriteTagsArrayKey) > 0;
        }
    EXPECT_TRUE(found);
}

// Closing with nothing stored still saves an empty list and rebuilds, so the selection goes back
// to 0.
TEST_F(DrawerTest, ANeverStoredListCountsAsChangedWhenClosed) {
    openDrawer(std::nullopt);
    m_home->selectPage(1);
    m_home->popoverDidDismiss();
    EXPECT_EQ(storedFavorites(), std::vector<int64_t>{});
    EXPECT_EQ(m_home->selectedIndex(), 0);
}

TEST_F(DrawerTest, ATappedTagOpensItsFeedFullScreenWithACloseButton) {
    auto drawer = openDrawer(std::vector<int64_t>{3});
    // Selecting favourite A3 presents its feed. The loop walks the presentation chain to find the
    // topmost controller.
    drawer->tableView()->userSelectRow({0, 0});
    ViewController* top = m_tabs.get();
    while (top->presentedViewController())
        top = top->presentedViewController();
    auto* navigation = dynamic_cast<NavigationController*>(top);
    ASSERT_TRUE(navigation);
    auto* feed = dynamic_cast<ComicTagViewController*>(navigation->topViewController());
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->tagName(), "A3");
    // The feed's entry URL is the tag's tJLink, a3 for A3.
    EXPECT_EQ(feed->tagEntryUrl(), "a3");
    EXPECT_TRUE(feed->isFromTagsList());
    // Closing the feed returns to the drawer, with the popover still shown and the screen still in
    // portrait.
    feed->closeClicked();
    EXPECT_TRUE(m_home->isPopoverShown()) << "the feed closes back to the drawer";
    EXPECT_EQ(Screen::main().interfaceOrientation(), Orientation::Portrait);
}

// Starts from a stored empty list, then adds A3 while the popover shows.
TEST_F(DrawerTest, TurningATabletClosesThePopoverAndKeepsItsChanges) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    auto drawer = openDrawer(std::vector<int64_t>{});
    drawer->didAddToFavoritsTagIndex(3);
    // Turning the tablet closes the popover, which saves favourite 3 and rebuilds the pages.
    ASSERT_TRUE(Application::shared().rotate(Orientation::LandscapeLeft));
    EXPECT_FALSE(m_home->isPopoverShown());
    EXPECT_EQ(storedFavorites(), std::vector<int64_t>{3});
    EXPECT_EQ(names(m_home->tagsArray()), (std::vector<std::string>{"R0", "R1", "A3"}));
    // A second tap on the tags button while it shows does nothing.
    m_home->tagsClicked();
    // After the first tap opens the popover again, the second tap leaves it shown.
    m_home->tagsClicked();
    EXPECT_TRUE(m_home->isPopoverShown());
}

// Tapping add on A2 stores it at once. The badge appears by 0.3 s, covering the hidden add button,
// is still there at 1.3 s, and is gone by 2.1 s.
TEST_F(DrawerTest, TheFavouritedBadgePlaysOverTheAddButtonAndGoes) {
    auto drawer = openDrawer(std::nullopt);
    auto cell = row(*drawer, {1, 2});
    cell->addClicked();
    EXPECT_EQ(drawer->favoriteTags(), std::vector<int64_t>{2});
    EXPECT_FALSE(cell->badge());
    clock.advanceBy(0.3);
    ASSERT_TRUE(cell->badge());
    EXPECT_TRUE(cell->rightBtn()->isHidden());
    clock.advanceBy(1.0);
    ASSERT_TRUE(cell->badge());
    clock.advanceBy(0.8);
    EXPECT_FALSE(cell->badge());
}

// Opening one row's slide closes any other open row, and a scroll of the table closes the open
// one.
TEST_F(DrawerTest, SwipingOneRowClosesTheOthersAndScrollingClosesAll) {
    auto drawer = openDrawer(std::vector<int64_t>{0, 1});
    auto first = row(*drawer, {0, 0}), second = row(*drawer, {0, 1});
    first->userSwipe(SwipeDirection::Left);
    ASSERT_TRUE(first->isOpen());
    second->userSwipe(SwipeDirection::Left);
    EXPECT_FALSE(first->isOpen());
    EXPECT_TRUE(second->isOpen());
    drawer->scrollViewDidScroll(*drawer->tableView());
    EXPECT_FALSE(second->isOpen());
    // All-tags rows do not slide.
    EXPECT_FALSE(row(*drawer, {1, 0})->userSwipe(SwipeDirection::Left));
}

// The tag list fails with 500 while favourite 1 is stored, so the drawer has no tags to map it to.
TEST_F(DrawerTest, WithoutATagListTheDrawerShowsThePlaceholderAndPolls) {
    server().setFault(tagsPath(), feedserver::Fault{.status = 500});
    storeFavorites(std::vector<int64_t>{1});
    m_home = openHome();
    m_home->tagsClicked();
    auto drawer = m_home->tagsVC();
    EXPECT_TRUE(drawer->isPolling());
    EXPECT_EQ(drawer->datasource()[0], std::vector<std::string>{drawer->addNote()});
    // Without a list, the all-tags section is empty and the favourites show only the placeholder.
    EXPECT_TRUE(drawer->datasource()[1].empty());
    // Once a list is available, the next poll tick picks it up, stops polling and shows favourite
    // 1 as A1.
    AppDelegate::setTagJson(tagList(1, 3));
    clock.advanceBy(MMRightSideDrawer::kPollInterval);
    EXPECT_FALSE(drawer->isPolling());
    EXPECT_EQ(drawer->datasource()[0], std::vector<std::string>{"A1"});
}

// ---- Guide -------------------------------------------------------------------------------------

class GuideTest : public HomeTabsTest {
protected:
    // Calls HomeTest's SetUp directly, skipping HomeTabsTest's step that marks the guide shown, so
    // Home may show the hint.
    void SetUp() override {
        HomeTest::SetUp();
        AppDelegate::setTagJson(tagList(2, 2));
    }
};

TEST_F(GuideTest, TheGuideShowsOnceAndSpotlightsTheSourceButton) {
    auto home = openHome();
    // The hint exists as soon as Home opens, and the preference is already set to shown.
    ASSERT_TRUE(home->hint());
    auto hint = home->hint();
    EXPECT_EQ(hint->currentMessage(), platform::localizedString("guide_sources"));
    EXPECT_TRUE(platform::Preferences::standard().boolForKey(CustomPageViewController::kGuideSourcesKey));
    ASSERT_EQ(hint->spotlights().size(), 1u);
    auto button = home->sourceItem()->view();
    ASSERT_TRUE(button);
    // The spotlight is centred on the source button in window coordinates, and its width is capped
    // at 100 points.
    const Rect frame = button->convertRectTo(button->bounds(), nullptr);
    EXPECT_DOUBLE_EQ(hint->spotlights()[0].x(), frame.midX());
    EXPECT_DOUBLE_EQ(hint->spotlights()[0].width(), std::min(frame.width(), 100.0));

    // A tap anywhere dismisses the hint and Home drops its reference to it.
    ASSERT_TRUE(Application::shared().handleTap({100, 300}, 1));
    EXPECT_FALSE(hint->isShowing());
    EXPECT_FALSE(home->hint());
    // Not again in this run, even with the preference cleared.
    platform::Preferences::standard().setBool(CustomPageViewController::kGuideSourcesKey, false);
    // Clearing the preference and appearing again shows no hint in the same run.
    home->viewDidAppear(false);
    EXPECT_FALSE(home->hint());
}

TEST_F(GuideTest, NoGuideOnceShownOrWhileTheConfigurationIsNotManga) {
    // With the preference already set, no hint is shown.
    platform::Preferences::standard().setBool(CustomPageViewController::kGuideSourcesKey, true);
    EXPECT_FALSE(openHome()->hint());

    platform::Preferences::standard().setBool(CustomPageViewController::kGuideSourcesKey, false);
    // A configuration marked notManga also suppresses the guide and leaves the preference unset.
    json document = configDocument();
    document["notManga"] = "YES";
    document["mangaVersion"] = "0";
    AppEntrance::setApplicationShortVersion("0");
    installConfiguration(document);
    useWebsite(englishSite());
    EXPECT_FALSE(openHome()->hint());
    EXPECT_FALSE(platform::Preferences::standard().boolForKey(CustomPageViewController::kGuideSourcesKey));
}

} // namespace
} // namespace hometest
