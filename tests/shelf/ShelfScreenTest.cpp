/*
 * Drives the favourites shelf screen end to end through the application fixture. Each test writes
 * favourites into the documents store, resets the shared manager so it loads them, builds the
 * shelf from the main storyboard and shows it in a navigation controller. Helpers read the order
 * back from the store (storeNames) and from the grid's tiles (gridNames), long-press into edit
 * mode, and post the update notification either as a finished check or as a plain change. Tests
 * then act as a person would, through taps, search text, drags, pulls and popover rows, advancing
 * the manual clock and draining the main run loop wherever the screen answers later.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "Classes/Catalogue/ComicItemView.h"
#include "Classes/Catalogue/TouchableUICollectionView.h"
#include "Classes/Library/ComicShelfViewController.h"
#include "Classes/Library/ShelfPageFolder.h"
#include "Classes/Library/ShelfSearchBar.h"
#include "Classes/Library/ShelfSortSettingVC.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/Analytics.h"
#include "platform/services/RatingPrompt.h"
#include "platform/services/SocialComposer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "support/AppFixture.h"
#include "support/GroundAt.h"

namespace {

using namespace platform::ui;
using Items = ComicBooksManager::Items;

// One favourite to write: name, optional read time in seconds since the reference date, and
// new-chapter flag; the implicit constructor lets brace lists such as {"b", 10} stand for it.
struct ComicSpec {
    ComicSpec(const char* n, std::optional<double> r = std::nullopt, bool h = false)
        : name(n), read(r), hasNew(h) {}
    std::string name;
    std::optional<double> read;
    bool hasNew = false;
};

class ShelfScreenTest : public AppFixture {
protected:
    void SetUp() override {
        // startProcess comes first; the social composer and analytics are reset and the
        // application's and the shelf's scenes registered on top of it.
        startProcess();
        platform::SocialComposer::shared().resetForTesting();
        platform::Analytics::shared().resetForTesting();
        registerApplicationScenes();
        ComicShelfViewController::registerScenes();
    }
    void TearDown() override {
        // Screen, navigation and window are released before endProcess, so nothing still shown
        // outlives the process the fixture ends.
        m_screen.reset();
        m_navigation.reset();
        window.reset();
        platform::SocialComposer::shared().resetForTesting();
        platform::Analytics::shared().resetForTesting();
        endProcess();
    }

    static ComicBooksManager::Item comic(const ComicSpec& spec) {
        auto item = std::make_shared<ComicBookItem>();
        item->setComicName(spec.name);
        item->setWebsite("InkHarbor");
        // The URL holds only the name; every comic here is on the same website.
        item->setComicUrl("http://127.0.0.1/detail/" + spec.name);
        item->setComicRecentUpdate("Chapter 9");
        if (spec.read) item->setReadedDate(platform::Date(*spec.read));
        item->setHasNew(spec.hasNew);
        return item;
    }

    static void writeStore(const char* file, const std::vector<ComicSpec>& specs) {
        Items items;
        for (const auto& s : specs)
            items.push_back(comic(s));
        // Archived as the manager saves it, so the manager's next reset reads these items from
        // documents. A failed write ends only this helper, not the test calling it.
        ASSERT_TRUE(platform::writeFileAtomically(platform::Sandbox::documents() / file,
                                                  ComicBooksManager::archiveData(items)));
    }

    std::shared_ptr<ComicShelfViewController> open(const std::vector<ComicSpec>& favourites) {
        // An empty list writes nothing and leaves any existing store file in place.
        if (!favourites.empty()) writeStore(ComicBooksManager::kFileName, favourites);
        // The shared manager is reset after the write so it loads the file just written.
        ComicBooksManager::resetSharedForTesting();
        m_screen = std::dynamic_pointer_cast<ComicShelfViewController>(
            Storyboard::main()->instantiateViewController(ComicShelfViewController::kSceneIdentifier));
        // The refresh starter only counts calls, so a pull starts no real check; tests post the
        // results themselves.
        m_screen->setRefreshStarter([this] { ++m_refreshes; });
        m_navigation = show(m_screen);
        return m_screen;
    }

    static std::vector<std::string> storeNames() {
        std::vector<std::string> out;
        for (const auto& i : ComicBooksManager::shareBooksManager()->booksArraySnapshot())
            out.push_back(i->comicName().value_or("?"));
        return out;
    }
    std::vector<std::string> gridNames() {
        std::vector<std::string> out;
        auto& grid = *m_screen->collectionView();
        for (int i = 0; i < grid.numberOfItems(0); ++i) {
            // Each item is scrolled into view before its cell is asked for, so items past the
            // first screen are read too; a missing cell or tile reads as a question mark.
            grid.scrollToItem({0, i}, CollectionView::ScrollPosition::Top);
            auto cell = grid.cellForItem({0, i});
            auto tile = cell
                            ? std::dynamic_pointer_cast<ComicItemView>(cell->contentView().subviews().front())
                            : nullptr;
            out.push_back(tile ? tile->comicNameLabel()->text() : "?");
        }
        // The scroll is put back to the top so later checks start from there.
        grid.setContentOffset({0, 0});
        return out;
    }
    std::shared_ptr<ComicItemView> tileAt(int row) {
        // Unlike gridNames this does not scroll, so it suits only rows already on screen.
        auto cell = m_screen->collectionView()->cellForItem({0, row});
        return cell ? std::dynamic_pointer_cast<ComicItemView>(cell->contentView().subviews().front())
                    : nullptr;
    }
    // A long press picks up the first tile, which enters edit mode.
    void enterEditMode() {
        auto frame = m_screen->collectionView()->frameForItem({0, 0});
        ASSERT_TRUE(frame);
        // The drag ends with no dragTo, so the order is unchanged; picking up the tile is what
        // switches edit mode on.
        ASSERT_TRUE(m_screen->layout()->beginDrag(*m_screen->collectionView(), frame->center()));
        m_screen->layout()->endDrag(*m_screen->collectionView());
    }
    // As the posters send it: the finished new-chapter check with an empty text as the object, every
    // other poster with none.
    static void post(bool finishedCheck) {
        // An empty-string object is what the screen treats as a finished check, which stops the
        // spinner and re-sorts; with no object the screen only reloads.
        if (finishedCheck)
            platform::NotificationCenter::defaultCenter().postWithObject(
                ComicShelfViewController::kUpdatedLatestNotification, platform::Value(std::string()));
        else
            platform::NotificationCenter::defaultCenter().post(
                ComicShelfViewController::kUpdatedLatestNotification);
    }

    // The manual clock lets tests step exactly through the six-second pull limit and the
    // fifth-of-a-second switch delay.
    platform::ScopedManualClock m_clock;
    std::shared_ptr<NavigationController> m_navigation;
    std::shared_ptr<ComicShelfViewController> m_screen;
    // How many times a pull has started a refresh.
    int m_refreshes = 0;
};

TEST_F(ShelfScreenTest, LoadingSortsByReadTimeWithUpdatedComicsFirstAndCustomOrderIsLeftAlone) {
    const std::vector<ComicSpec> specs{
        {"never"}, {"old", 10}, {"updated", std::nullopt, true}, {"recent", 50}};
    open(specs);
    // Read-time order with the updated comic first: updated, recent at 50, old at 10, then never,
    // which has no date.
    EXPECT_EQ(storeNames(), (std::vector<std::string>{"updated", "recent", "old", "never"}));
    EXPECT_EQ(gridNames(), storeNames());

    m_screen.reset();
    // Sort type 2 is the custom order: the file's order stays, and the updated comic remains
    // third.
    platform::Preferences::standard().setInteger(ShelfSortSettingVC::kSortTypeKey, 2);
    open(specs);
    EXPECT_EQ(storeNames(), (std::vector<std::string>{"never", "old", "updated", "recent"}))
        << "custom: not even the sticky placing";
}

TEST_F(ShelfScreenTest, TilesColourTheirLatestLabelAndTapsOpenTheDetailWithOrWithoutContinuing) {
    open({{"fresh", std::nullopt, true}, {"plain"}});
    // Set after open and then reloaded, so the grid is rebuilt with the flag in place.
    ComicBooksManager::shareBooksManager()->comicBookAtIndex(1)->setIsOnGoing(true);
    m_screen->collectionView()->reloadData();
    ASSERT_TRUE(tileAt(0) && tileAt(1));
    // The tile with new chapters gets one latest-label colour and a tip view; the plain tile gets
    // another colour and no tip.
    EXPECT_EQ(tileAt(0)->latestVolLabel()->backgroundColor(),
              Color::rgb(242.0 / 255, 71.0 / 255, 63.0 / 255));
    EXPECT_TRUE(tileAt(0)->tipView());
    EXPECT_EQ(tileAt(1)->latestVolLabel()->backgroundColor(),
              Color::rgb(23.0 / 255, 137.0 / 255, 155.0 / 255));
    EXPECT_FALSE(tileAt(1)->tipView());

    // Selecting the cell opens the detail with continued reading; the cover button's tap below
    // opens it without.
    m_screen->collectionView()->userSelectItem({0, 1});
    auto* detail = pushedDetail(m_navigation.get());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->comicName(), "plain");
    EXPECT_TRUE(continuedReading(*detail));
    // Popped without animation so the cover tap pushes a fresh detail.
    m_navigation->popViewController(false);
    tileAt(0)->coverButton()->sendActions(ControlEvent::TouchUpInside);
    detail = pushedDetail(m_navigation.get());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->comicName(), "fresh");
    EXPECT_FALSE(continuedReading(*detail));
}

// The display draws a button's picture at its own pixel size unless the button's content fills it: a
// 240 x 320 cover would stand zoomed and cut in a 110 x 144 button.
TEST_F(ShelfScreenTest, TileCoversAreDrawnOverTheWholeCoverButton) {
    open({{"a"}});
    ASSERT_TRUE(tileAt(0));
    const auto& button = *tileAt(0)->coverButton();
    // The frame must equal comicFrame1, and the drawn JSON must show fill alignment on both axes.
    EXPECT_EQ(button.frame(), ComicItemView::comicFrame1());
    const auto drawn = button.toJson();
    EXPECT_EQ(drawn.value("contentHorizontalAlignment", ""), "fill");
    EXPECT_EQ(drawn.value("contentVerticalAlignment", ""), "fill");
}

TEST_F(ShelfScreenTest, FloatingHeaderFollowsTheGridUntilItsHeightThenHides) {
    open({{"a"}});
    auto& grid = *m_screen->collectionView();
    const double height = m_screen->headerSize().height;
    // One point short of the header's height the header stays shown and moves up by the offset; at
    // the full height it hides, and at zero it returns to y 0.
    grid.setContentOffset({0, height - 1});
    EXPECT_FALSE(m_screen->headerView()->isHidden());
    EXPECT_EQ(m_screen->headerView()->frame().origin.y, -(height - 1));
    grid.setContentOffset({0, height});
    EXPECT_TRUE(m_screen->headerView()->isHidden());
    grid.setContentOffset({0, 0});
    EXPECT_FALSE(m_screen->headerView()->isHidden());
    EXPECT_EQ(m_screen->headerView()->frame().origin.y, 0);
}

TEST_F(ShelfScreenTest, PullStopsAtSixSecondsOrWhenACheckFinishesOnAnotherThread) {
    // b starts without new chapters; it is flagged later to show the finished check's re-sort.
    open({{"a"}, {"b", std::nullopt, false}});
    auto& refresh = *m_screen->refreshControl();
    refresh.pull();
    EXPECT_EQ(m_refreshes, 1);
    EXPECT_TRUE(refresh.isRefreshing());
    post(false);
    EXPECT_TRUE(refresh.isRefreshing()) << "a plain posting only reloads";
    // 5.9 seconds keeps the spinner going; the next 0.1 reaches six seconds and stops it. Each
    // step is drained so a timer that has come due runs.
    m_clock.advanceBy(5.9);
    platform::RunLoop::main().drain();
    EXPECT_TRUE(refresh.isRefreshing());
    m_clock.advanceBy(0.1);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(refresh.isRefreshing());

    // A finished check from the check's own thread: re-placed on the main thread, spinner stopped.
    refresh.pull();
    ComicBooksManager::shareBooksManager()->comicBookAtIndex(1)->setHasNew(true);
    // The thread is joined before the check, so what remains is work waiting on the main queue;
    // the drain is what runs it.
    std::thread([] { post(true); }).join();
    EXPECT_TRUE(refresh.isRefreshing());
    platform::RunLoop::main().drain();
    EXPECT_FALSE(refresh.isRefreshing());
    // Flagged with new chapters, b moves ahead of a.
    EXPECT_EQ(storeNames(), (std::vector<std::string>{"b", "a"}));

    // The timer outliving the screen does nothing.
    refresh.pull();
    std::weak_ptr<ComicShelfViewController> weak = m_screen;
    // Everything that holds the screen is released, so the weak pointer expires while the pull's
    // timer is still pending.
    Application::shared().reset();
    window.reset();
    m_navigation.reset();
    m_screen.reset();
    EXPECT_TRUE(weak.expired());
    // Passing six seconds makes the pending timer fire after its screen is gone; the test ends
    // with no further check.
    m_clock.advanceBy(6);
    platform::RunLoop::main().drain();
}

TEST_F(ShelfScreenTest, EmptyLabelFollowsTheStoreAndTheHintShowsOnceWithAFavourite) {
    // With no favourites no file is written, so the store is empty and the label is shown once the
    // screen has appeared.
    open({});
    m_screen->viewDidAppear(false);
    ASSERT_TRUE(m_screen->emptyInfoLabel());
    EXPECT_TRUE(m_screen->emptyInfoLabel()->superview());
    EXPECT_FALSE(m_screen->hint()) << "no hint without favourites";

    auto manager = ComicBooksManager::shareBooksManager();
    // A book is added through the manager and a plain posting sent, then the screen's will-appear,
    // layout and did-appear run in that order.
    manager->addBook(comic({"first"}));
    post(false);
    m_screen->viewWillAppear(false);
    Application::shared().layoutIfNeeded();
    m_screen->viewDidAppear(false);
    EXPECT_FALSE(m_screen->emptyInfoLabel()->superview());
    ASSERT_TRUE(m_screen->hint());
    // Showing the hint sets the guide key, and the hint has one spotlight.
    EXPECT_TRUE(platform::Preferences::standard().boolForKey(ComicShelfViewController::kGuideMycomicKey));
    EXPECT_EQ(m_screen->hint()->spotlights().size(), 1u);
    m_screen->hint()->close();
    EXPECT_FALSE(m_screen->hint());
    // Clearing the stored key does not bring the hint back, so the screen keeps its own record
    // besides the preference.
    platform::Preferences::standard().setBool(ComicShelfViewController::kGuideMycomicKey, false);
    m_screen->viewDidAppear(false);
    EXPECT_FALSE(m_screen->hint()) << "once per screen";

    // Emptying the store puts the label back at the next appearance.
    manager->deleteAllBooks();
    m_screen->viewDidAppear(false);
    EXPECT_TRUE(m_screen->emptyInfoLabel()->superview());
}

TEST_F(ShelfScreenTest, SearchShowsRankedMatchesAndFollowsRemovalsElsewhere) {
    // Custom order keeps the file's order, so once the search is cleared the grid shows xab, ab,
    // zz as written.
    platform::Preferences::standard().setInteger(ShelfSortSettingVC::kSortTypeKey, 2);
    open({{"xab"}, {"Abc"}, {"ab"}, {"zz"}});
    m_screen->searchBar()->userEnterText("ab");
    // Ranked as ShelfOrder's search ranks, and zz is left out.
    EXPECT_EQ(gridNames(), (std::vector<std::string>{"ab", "Abc", "xab"}));
    auto manager = ComicBooksManager::shareBooksManager();
    // The deletion goes through the manager, outside the screen, and the plain posting is what
    // makes the search results drop Abc.
    manager->deleteBookByIndex(manager->indexOfComicBook(std::string("Abc"), std::string("InkHarbor")));
    post(false);
    EXPECT_EQ(gridNames(), (std::vector<std::string>{"ab", "xab"}));
    m_screen->searchBar()->userEnterText("");
    EXPECT_EQ(gridNames(), (std::vector<std::string>{"xab", "ab", "zz"}));
}

TEST_F(ShelfScreenTest, DeletionUnderAReplacingCheckRemovesOnlyTheNamedComic) {
    // The same steps run with and without a search; each pass clears what it leaves behind, so the
    // second starts from a fresh store.
    for (bool searching : {false, true}) {
        SCOPED_TRACE(searching ? "with a search" : "without a search");
        platform::Preferences::standard().setInteger(ShelfSortSettingVC::kSortTypeKey, 2);
        // The changed flag is cleared first, so the final check shows it was this deletion that
        // set it.
        platform::Preferences::standard().setBool(ComicShelfViewController::kFavoritesChangedKey, false);
        open({{"a1"}, {"a2"}, {"a3"}});
        if (searching) m_screen->searchBar()->userEnterText("a");
        enterEditMode();
        ASSERT_TRUE(m_screen->isEditMode());
        // In custom order index 1 is a2; in edit mode the click asks with an alert tagged 1
        // instead of opening the detail.
        m_screen->itemClickedByIndex(1, true); // "a2"
        auto alert = Presenter::shared().topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), 1);
        EXPECT_FALSE(pushedDetail(m_navigation.get())) << "no detail in edit mode";
        // A finished check moves "a3" to the front while the alert is open.
        platform::Preferences::standard().setInteger(ShelfSortSettingVC::kSortTypeKey, 0);
        ComicBooksManager::shareBooksManager()->comicBookAtIndex(2)->setHasNew(true);
        post(true);
        ASSERT_EQ(storeNames(), (std::vector<std::string>{"a3", "a1", "a2"}));
        // Button 1 confirms. The alert was raised for index 1, which now holds a1, yet a2 is what
        // goes: the comic is removed by name, not by its index.
        alert->pressButton(1);
        EXPECT_EQ(storeNames(), (std::vector<std::string>{"a3", "a1"}));
        EXPECT_EQ(gridNames(), (std::vector<std::string>{"a3", "a1"}));
        if (searching) {
            // The search for a matches both comics that remain.
            EXPECT_EQ(m_screen->searchResult().size(), 2u);
        }
        EXPECT_TRUE(
            platform::Preferences::standard().boolForKey(ComicShelfViewController::kFavoritesChangedKey));
        m_screen.reset();
        window.reset();
        m_navigation.reset();
        std::filesystem::remove(platform::Sandbox::documents() / ComicBooksManager::kFileName);
        ComicBooksManager::resetSharedForTesting();
    }
}

TEST_F(ShelfScreenTest, DeletedComicsLoseTheirPagesUnlessTheyHaveDownloads) {
    // kept is listed in the download store; gone has no downloads.
    writeStore(ComicDownloadedManager::kFileName, {{"kept"}});
    ComicDownloadedManager::resetSharedForTesting();
    platform::Preferences::standard().setInteger(ShelfSortSettingVC::kSortTypeKey, 2);
    open({{"gone"}, {"kept"}});
    const auto gone = ComicFileManager::getMangaDirByWebsite(std::string("InkHarbor"), std::string("gone"));
    const auto kept = ComicFileManager::getMangaDirByWebsite(std::string("InkHarbor"), std::string("kept"));
    // Both page folder paths must resolve before anything is deleted.
    ASSERT_TRUE(gone && kept);
    enterEditMode();
    // Index 0 twice: once gone is deleted, kept moves to index 0.
    for (int i = 0; i < 2; ++i) {
        m_screen->itemClickedByIndex(0, true);
        Presenter::shared().topAlert()->pressButton(1);
    }
    EXPECT_TRUE(storeNames().empty());
    // The page removal runs off the main thread, so the main loop is run until gone's folder has
    // disappeared.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return !std::filesystem::exists(*gone); }));
    // The removals run in order on the global queue; give the second one the same chance.
    EXPECT_EQ(ShelfPageFolder::removeIfUnused(std::string("kept"), std::string("InkHarbor")),
              ShelfPageFolder::Outcome::KeptForDownloads);
    // kept's folder survives because it has downloads.
    EXPECT_TRUE(std::filesystem::exists(*kept));
    // A name that would climb out of the website folder is made safe, never followed.
    ShelfPageFolder::removeIfUnused(std::string(".."), std::string("InkHarbor"));
    ShelfPageFolder::removeIfUnused(std::string("x"), std::string(".."));
    // After both climbing names, kept's folder and the base directory are still there.
    EXPECT_TRUE(std::filesystem::exists(*kept));
    EXPECT_TRUE(std::filesystem::exists(ComicFileManager::getBaseDirectory()));
}

// The popover's rows have the shelf's own colour: without a shadowed, rounded card they run into the
// tiles under them.
TEST_F(ShelfScreenTest, TheSortPopoverStandsApartFromTheTilesUnderIt) {
    open({{"a"}});
    // The sort button presents the popover, which pop() returns while it is shown.
    m_screen->sortSettingBtnClicked();
    auto pop = m_screen->pop();
    ASSERT_TRUE(pop && pop->presentingViewController());
    // Presented bare: only an ad service's screen keeps the tab bar in an ad's orientation.
    EXPECT_FALSE(pop->navigationController());
    const auto& card = *pop->view();
    // The card needs a visible shadow and a positive corner radius as well as clipping.
    EXPECT_GT(card.shadow().opacity, 0);
    EXPECT_GT(card.cornerRadius(), 0);
    EXPECT_TRUE(card.clipsToBounds()) << "the rows keep inside the rounded corners";
}

// In dark the popover's rows take the elevated system background the platform gives what it presents
// over a screen, a step lighter than the shelf around it; light keeps the shelf's own colour.
TEST_F(ShelfScreenTest, InDarkTheSortPopoversRowsAreLighterThanTheShelfAroundIt) {
    const Rgba pink{1, 248.0 / 255, 250.0 / 255, 1};
    const Rgba elevated{28.0 / 255, 28.0 / 255, 30.0 / 255, 1};
    // Three device classes, each in light and in dark: six openings, each one dismissing its
    // popover and draining before the next.
    for (const auto device : {DeviceClass::Pad97, DeviceClass::Pad129, DeviceClass::Phone47}) {
        for (const bool dark : {false, true}) {
            Device::current().setDeviceClass(device);
            SCOPED_TRACE(testsupport::deviceLabel() + (dark ? " dark" : " light"));
            // Dark mode is set before open, so the shelf and popover are both built in that
            // appearance.
            Application::shared().setDarkMode(dark);
            open({{"a"}});
            m_screen->sortSettingBtnClicked();
            auto pop = m_screen->pop();
            ASSERT_TRUE(pop);
            Application::shared().layoutIfNeeded();
            auto cell = pop->tableView()->cellForRow({0, 0});
            ASSERT_TRUE(cell);
            // Both rects are converted to window coordinates, the space groundAt samples the
            // window in.
            const Rect row = cell->convertRectTo(cell->bounds(), nullptr);
            const Rect card = pop->view()->convertRectTo(pop->view()->bounds(), nullptr);
            // Sampled 8 points inside the row's left edge, at the row's middle height.
            const Rgba inside = testsupport::groundAt(*window, {row.minX() + 8, row.midY()});
            EXPECT_EQ(inside, dark ? elevated : pink);
            if (dark) {
                // 8 points left of the card at the same height samples the shelf beside it; each
                // channel inside must exceed it by at least 0.08.
                const Rgba beside = testsupport::groundAt(*window, {card.minX() - 8, row.midY()});
                EXPECT_GE(std::min({inside.r - beside.r, inside.g - beside.g, inside.b - beside.b}), 0.08);
            }
            pop->dismissViewController(false);
            platform::RunLoop::main().drain();
        }
    }
    // Back to light so later tests do not inherit dark.
    Application::shared().setDarkMode(false);
}

TEST_F(ShelfScreenTest, PopoverRowsSortAndTheSwitchReportsAFifthOfASecondLater) {
    // C, with new chapters, leads; a, read at 20, comes before b, read at 10.
    open({{"b", 10}, {"a", 20}, {"C", std::nullopt, true}});
    EXPECT_EQ(storeNames(), (std::vector<std::string>{"C", "a", "b"}));
    m_screen->sortSettingBtnClicked();
    auto pop = m_screen->pop();
    ASSERT_TRUE(pop);
    EXPECT_EQ(pop->tableView()->numberOfRows(0), 4);
    pop->tableView()->userSelectRow({0, 2}); // A–Z
    // Selecting row 2 stores sort type 1.
    EXPECT_EQ(platform::Preferences::standard().integerForKey(ShelfSortSettingVC::kSortTypeKey), 1);
    EXPECT_EQ(storeNames(), (std::vector<std::string>{"C", "a", "b"})) << "sticky still first";
    EXPECT_FALSE(m_screen->pop()) << "a row choice closes the popover";
    pop.reset();

    m_screen->sortSettingBtnClicked();
    pop = m_screen->pop();
    ASSERT_TRUE(pop);
    // The switch is turned off and its value-changed action sent, as a person's flip would do.
    pop->stickySwitch()->setOn(false);
    pop->stickySwitch()->sendActions(ControlEvent::ValueChanged);
    EXPECT_TRUE(m_screen->stickyUpdates());
    // At 0.19 seconds the screen still reports sticky; the change lands at 0.2.
    m_clock.advanceBy(0.19);
    platform::RunLoop::main().drain();
    EXPECT_TRUE(m_screen->stickyUpdates());
    m_clock.advanceBy(0.01);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(m_screen->stickyUpdates());
    EXPECT_EQ(storeNames(), (std::vector<std::string>{"C", "a", "b"})) << "A–Z by bytes: capitals first";
    EXPECT_TRUE(platform::Preferences::standard().boolForKey(ShelfSortSettingVC::kNotStickyKey));
    EXPECT_TRUE(m_screen->pop()) << "the switch leaves the popover open";

    // Row 3 is custom: nothing moves and the popover closes.
    pop->tableView()->userSelectRow({0, 3}); // custom: nothing moves
    EXPECT_EQ(storeNames(), (std::vector<std::string>{"C", "a", "b"}));
    EXPECT_FALSE(m_screen->pop());
}

TEST_F(ShelfScreenTest, DragsReorderTheStoreOutsideASearchOnly) {
    // Custom order, so the first drag's result is exactly the stored order.
    platform::Preferences::standard().setInteger(ShelfSortSettingVC::kSortTypeKey, 2);
    open({{"a"}, {"b"}, {"c"}});
    auto& grid = *m_screen->collectionView();
    auto& layout = *m_screen->layout();
    ASSERT_TRUE(layout.beginDrag(grid, grid.frameForItem({0, 0})->center()));
    EXPECT_TRUE(m_screen->isEditMode());
    // Entering edit mode puts the edit item first among the left bar items; leaving it brings back
    // the continue-reading item.
    EXPECT_EQ(m_screen->navigationItem().leftBarButtonItems().front(), m_screen->editBarItem());
    // Dropping a on c's cell moves it to the end: b, c, a.
    EXPECT_TRUE(layout.dragTo(grid, grid.frameForItem({0, 2})->center()));
    layout.endDrag(grid);
    EXPECT_EQ(storeNames(), (std::vector<std::string>{"b", "c", "a"}));

    // A search for b leaves a filtered grid; a drag there begins but leaves the store unchanged.
    m_screen->searchBar()->userEnterText("a");
    m_screen->searchBar()->userEnterText("");
    m_screen->searchBar()->userEnterText("b");
    ASSERT_TRUE(layout.beginDrag(grid, grid.frameForItem({0, 0})->center()));
    layout.endDrag(grid);
    EXPECT_EQ(storeNames(), (std::vector<std::string>{"b", "c", "a"}));

    // The person's input: a press held on a tile, then moved onto another before lifting.
    m_screen->searchBar()->userEnterText("");
    // Both centres are converted to window coordinates for the application's long-press handling.
    const Point from = grid.convertPointTo(grid.frameForItem({0, 0})->center(), nullptr);
    const Point to = grid.convertPointTo(grid.frameForItem({0, 1})->center(), nullptr);
    if (m_screen->hint()) m_screen->hint()->close(); // the first-visit guide covers the grid
    ASSERT_TRUE(Application::shared().handleLongPress(from));
    // The press lands on b's tile and the move carries it by the gap between the two centres onto
    // c's position: from b, c, a to c, b, a.
    ASSERT_TRUE(Application::shared().handleLongPressMove(from, {to.x - from.x, to.y - from.y}));
    EXPECT_EQ(storeNames(), (std::vector<std::string>{"c", "b", "a"}));
    // Once the press lifts, the layout holds no dragged item.
    EXPECT_FALSE(layout.draggedItem());

    // Pressing the edit item leaves edit mode.
    m_screen->editBarItem()->press();
    EXPECT_FALSE(m_screen->isEditMode());
    EXPECT_EQ(m_screen->navigationItem().leftBarButtonItems().front(), m_screen->continueReadBarItem());
}

TEST_F(ShelfScreenTest, ACompletedShareSilencesThePromptForThisVersionAndLogsTheService) {
    // System 10.3 and 120 launches meet the share-prompt rule, so opening the shelf raises the
    // share alert.
    Device::current().setSystemVersion("10.3");
    // Analytics is started so the share's event gets recorded.
    platform::Analytics::shared().start(std::string("test-key"), "test");
    for (int i = 0; i < 120; ++i)
        platform::RatingPrompt::shared().appLaunched();
    open({{"a"}});
    auto alert = Presenter::shared().topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), ComicShelfViewController::kShareAlertTag);
    // Button 1 accepts and brings up the share bubbles.
    alert->pressButton(1);
    ASSERT_TRUE(m_screen->shareBubbles());
    EXPECT_EQ(m_screen->shareBubbles()->radius(), 128);

    // Unavailable services do nothing.
    EXPECT_TRUE(m_screen->shareBubbles()->tapBubble(ShareBubbles::BubbleType::Twitter));
    EXPECT_TRUE(platform::SocialComposer::shared().compositions().empty());

    platform::SocialComposer::shared().setAvailable(platform::SocialComposer::kServiceTypeSinaWeibo, true);
    // The bubbles are shown again for the second tap.
    m_screen->showShareButtons();
    m_screen->shareBubbles()->tapBubble(ShareBubbles::BubbleType::SinaWeibo);
    ASSERT_EQ(platform::SocialComposer::shared().compositions().size(), 1u);
    // Finishing with Done and draining closes the composer, stores the current app version as
    // shared and logs the service's name as the last event.
    platform::SocialComposer::shared().finish(platform::SocialComposer::Result::Done);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(platform::SocialComposer::shared().isShowing());
    EXPECT_EQ(platform::Preferences::standard().stringForKey(ComicShelfViewController::kSharedAppVersionKey),
              ComicShelfViewController::currentAppVersion());
    auto events = platform::Analytics::shared().events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "sinaweibo");
}

// A cloud restore (or a removal elsewhere) while the shelf is on screen: the empty label follows the
// store at once, never claiming "no favourites" over restored tiles.
TEST_F(ShelfScreenTest, TheEmptyLabelFollowsAStoreChangedWhileTheShelfIsShown) {
    open({});
    m_screen->viewDidAppear(false);
    ASSERT_TRUE(m_screen->emptyInfoLabel());
    ASSERT_TRUE(m_screen->emptyInfoLabel()->superview());
    auto manager = ComicBooksManager::shareBooksManager();
    // The store's array is replaced directly while the shelf is shown, and only the plain posting
    // tells the screen about it.
    manager->setComicBooksArray({comic({"restored"})});
    post(false);
    // Drained so any work the posting queued on the main loop runs before the label is checked.
    platform::RunLoop::main().drain();
    EXPECT_FALSE(m_screen->emptyInfoLabel()->superview());
    EXPECT_EQ(gridNames(), std::vector<std::string>{"restored"});
    manager->deleteAllBooks();
    post(false);
    platform::RunLoop::main().drain();
    EXPECT_TRUE(m_screen->emptyInfoLabel()->superview());
}

} // namespace
