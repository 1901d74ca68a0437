#include <thread>

#include "Classes/Library/ComicHistoryCell.h"
#include "Classes/Library/MyComicHistoryViewController.h"
#include "LibraryFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/HintOverlay.h"
#include "platform/ui/Label.h"

namespace librarytest {
namespace {

class HistoryScreenTest : public LibraryTest {
protected:
    // The history file holds the comics (ages in days; nothing = never read), then the screen opens.
    std::shared_ptr<MyComicHistoryViewController> open(const std::vector<std::optional<double>>& ages) {
        Items items;
        for (size_t i = 0; i < ages.size(); ++i)
            // Appended: GCC 12 at -O3 takes "c" + text for an overlapping copy (-Wrestrict).
            items.push_back(comic(std::string("c").append(std::to_string(i)), ages[i], now()));
        if (!items.empty()) {
            auto path = platform::Sandbox::documents() / ComicHistroyManager::kFileName;
            EXPECT_TRUE(platform::writeFileAtomically(path, ComicBooksManager::archiveData(items)));
        }
        ComicHistroyManager::resetSharedForTesting();
        MyComicHistoryViewController::registerScenes();
        auto screen = std::dynamic_pointer_cast<MyComicHistoryViewController>(
            Storyboard::main()->instantiateViewController(MyComicHistoryViewController::kSceneIdentifier));
        m_navigation = show(screen);
        return screen;
    }
    std::optional<std::string> deleteTitle(MyComicHistoryViewController& s) {
        return s.navigationItem().rightBarButtonItem()->title();
    }
    static std::optional<Items> historyFile() {
        ComicHistroyManager::shareHisManager()->flush();
        auto bytes = platform::readFile(platform::Sandbox::documents() / ComicHistroyManager::kFileName);
        if (!bytes) return std::nullopt;
        return ComicHistroyManager::shareHisManager()->loadBooksArrayFromData(*bytes);
    }
    ComicDetail* pushedDetail() { return AppFixture::pushedDetail(m_navigation.get()); }

    std::shared_ptr<NavigationController> m_navigation;
};

TEST_F(HistoryScreenTest, DeleteButtonCountsTheSelectionAndReadsDeleteAllForNoneOrEvery) {
    auto screen = open({1, 2, 3});
    screen->edit(true);
    EXPECT_EQ(deleteTitle(*screen), "Delete");
    auto& table = *screen->tableView();
    struct Tap {
        int row;
        const char* title;
    };
    // Selecting, then deselecting, one row at a time.
    for (auto [row, title] : {Tap{0, "Delete (1)"}, Tap{1, "Delete (2)"}, Tap{2, "Delete all"},
                              Tap{2, "Delete (2)"}, Tap{0, "Delete (1)"}, Tap{1, "Delete all"}}) {
        ASSERT_TRUE(table.userSelectRow({0, row}));
        EXPECT_EQ(deleteTitle(*screen), title) << "after a tap on row " << row;
    }
}

TEST_F(HistoryScreenTest, APartialSelectionIsDeletedAtOnceAndSavedAndEditingGoesOn) {
    auto screen = open({1, 2, 3});
    screen->edit(true);
    screen->tableView()->userSelectRow({0, 1});
    screen->deleteClicked();
    EXPECT_FALSE(Presenter::shared().topAlert()) << "no question for a partial selection";
    EXPECT_EQ(names(screen->comicsArrayInHistroy()), (std::vector<std::string>{"c0", "c2"}));
    EXPECT_EQ(screen->tableView()->numberOfRows(0), 2);
    auto file = historyFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(names(*file), (std::vector<std::string>{"c0", "c2"}));
    EXPECT_TRUE(screen->editing());
    EXPECT_TRUE(screen->tableView()->isEditing());
    EXPECT_EQ(deleteTitle(*screen), "Delete all");
}

TEST_F(HistoryScreenTest, NoneOrEveryRowSelectedAsksHowMuchToDelete) {
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "all selected" : "none selected");
        Presenter::shared().reset();
        auto screen = open({1, 2});
        screen->edit(true);
        if (all)
            for (int row : {0, 1})
                screen->tableView()->userSelectRow({0, row});
        screen->deleteClicked();
        auto alert = Presenter::shared().topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), "Delete reading history");
        EXPECT_EQ(alert->buttonTitles(),
                  (std::vector<std::string>{"Cancel", "Keep the last 3 days", "Keep the last 7 days",
                                            "Keep the last 30 days", "Delete all"}));
        EXPECT_EQ(screen->comicsArrayInHistroy().size(), 2u) << "nothing goes before an answer";
        alert->pressButton(0);
        EXPECT_EQ(screen->comicsArrayInHistroy().size(), 2u);
    }
}

TEST_F(HistoryScreenTest, PruningKeepsTheLeadingRecentRowsAndStopsAtTheFirstOlderOrUndatedOne) {
    struct Case {
        int button;
        std::vector<std::optional<double>> ages;
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        // The scan stops at the 4-day-old row although the last one is newer.
        {1, {1, 4, 0.5}, {"c0"}},
        {2, {1, 4, 0.5}, {"c0", "c1", "c2"}},
        {1, {std::nullopt, 0.1}, {}},
        {3, {29, std::nullopt, 1}, {"c0"}},
        {3, {31}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("button " + std::to_string(c.button) + ", " + std::to_string(c.ages.size()) + " rows");
        Presenter::shared().reset();
        auto screen = open(c.ages);
        screen->edit(true);
        screen->deleteClicked();
        auto alert = Presenter::shared().topAlert();
        ASSERT_TRUE(alert);
        alert->pressButton(c.button);
        EXPECT_EQ(names(screen->comicsArrayInHistroy()), c.kept);
        EXPECT_EQ(screen->tableView()->numberOfRows(0), static_cast<int>(c.kept.size()));
        const auto label = screen->emptyInfoLabel();
        EXPECT_EQ(label && label->superview(), c.kept.empty()) << "the empty list's label, at once";
        auto file = historyFile();
        ASSERT_TRUE(file);
        EXPECT_EQ(names(*file), c.kept);
    }
}

TEST_F(HistoryScreenTest, PruningThatDropsNothingLeavesTheFileUntouched) {
    auto screen = open({1, 2});
    const auto path = platform::Sandbox::documents() / ComicHistroyManager::kFileName;
    const auto before = platform::readFile(path);
    std::filesystem::last_write_time(path,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    const auto stamp = std::filesystem::last_write_time(path);
    screen->deleteClicked();
    Presenter::shared().topAlert()->pressButton(1);
    ComicHistroyManager::shareHisManager()->flush();
    EXPECT_EQ(std::filesystem::last_write_time(path), stamp);
    EXPECT_EQ(platform::readFile(path), before);
}

TEST_F(HistoryScreenTest, DeleteAllWithNothingSelectedRemovesTheFileAndEmptiesTheList) {
    auto screen = open({1, 2});
    screen->edit(true);
    screen->deleteClicked();
    Presenter::shared().topAlert()->pressButton(MyComicHistoryViewController::kDeleteAllButtonIndex);
    ComicHistroyManager::shareHisManager()->flush();
    EXPECT_FALSE(std::filesystem::exists(platform::Sandbox::documents() / ComicHistroyManager::kFileName));
    EXPECT_TRUE(screen->comicsArrayInHistroy().empty());
    EXPECT_EQ(ComicHistroyManager::shareHisManager()->countOfBooks(), 0);
    EXPECT_EQ(screen->tableView()->numberOfRows(0), 0);
    EXPECT_TRUE(screen->editing());
    ASSERT_TRUE(screen->emptyInfoLabel()) << "the emptied list says so at once";
    EXPECT_EQ(screen->emptyInfoLabel()->text(), "No reading history yet");
    EXPECT_TRUE(screen->emptyInfoLabel()->superview());
}

TEST_F(HistoryScreenTest, RowsOpenTheDetailContinuingOnlyFromTheRowOrTheChapterLabel) {
    auto screen = open({1, 2});
    struct Case {
        const char* how;
        bool continues;
    };
    for (auto [how, continues] : {Case{"row", true}, Case{"cover", false}, Case{"chapter", true}}) {
        SCOPED_TRACE(how);
        auto cell = std::dynamic_pointer_cast<ComicHistoryCell>(screen->tableView()->cellForRow({0, 1}));
        ASSERT_TRUE(cell);
        if (std::string(how) == "row")
            screen->tableView()->userSelectRow({0, 1});
        else if (std::string(how) == "cover")
            cell->coverImageContainer()->sendTap();
        else
            cell->lastestReadTap()->deliver(GestureState::Ended, {});
        auto* detail = pushedDetail();
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->comicName(), "c1");
        EXPECT_EQ(detail->comicDetailUrl(), "http://127.0.0.1/detail/c1.json.gz");
        EXPECT_EQ(detail->comicWebsite(), "InkHarbor");
        EXPECT_EQ(detail->latestUpdateVolumeName(), "Chapter 9");
        EXPECT_FALSE(detail->isFromComicShelf()) << "used up by the first appearance";
        EXPECT_EQ(continuedReading(*detail), continues);
        EXPECT_EQ(detail->comicItem(), screen->comicsArrayInHistroy()[1]);
        EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
        EXPECT_EQ(screen->navigationItem().backBarButtonItem()->title(), "History");
        m_navigation->popViewController(false);
    }
}

TEST_F(HistoryScreenTest, AnIndexOutsideTheListOpensNothing) {
    auto screen = open({1});
    for (int64_t index : {int64_t{1}, int64_t{-1}, int64_t{99}}) {
        screen->gotoDetail(true, index);
        screen->gotoComicDetail(index);
    }
    EXPECT_EQ(m_navigation->viewControllers().size(), 1u);
    // Without a detail scene a row opens nothing either.
    Storyboard::clearRegistry();
    screen->gotoDetail(true, 0);
    EXPECT_EQ(m_navigation->viewControllers().size(), 1u);
}

TEST_F(HistoryScreenTest, RowsShowNameWebsiteChapterAndHowLongAgo) {
    auto screen = open({0, 3, std::nullopt});
    auto cell = [&](int row) {
        return std::dynamic_pointer_cast<ComicHistoryCell>(screen->tableView()->cellForRow({0, row}));
    };
    ASSERT_TRUE(cell(0));
    EXPECT_EQ(cell(0)->comicName()->text(), "c0");
    EXPECT_EQ(cell(0)->sourceLabel()->text(), "InkHarbor");
    EXPECT_EQ(cell(0)->lastestReadVolName()->text(), "Read to Chapter 3");
    EXPECT_EQ(cell(0)->readingDate()->text(), "just now");
    EXPECT_EQ(cell(1)->readingDate()->text(), "3 days ago");
    EXPECT_EQ(cell(2)->readingDate()->text(), "") << "never read: no date";
    EXPECT_EQ(cell(1)->tag(), 1);
}

TEST_F(HistoryScreenTest, LongPressTogglesEditModeAndItsBars) {
    auto screen = open({1});
    GestureRecognizer* longPress = nullptr;
    for (const auto& g : screen->tableView()->gestureRecognizers())
        if (g->kind() == GestureRecognizer::Kind::LongPress) longPress = g.get();
    ASSERT_TRUE(longPress);
    longPress->deliver(GestureState::Changed, {});
    EXPECT_FALSE(screen->editing()) << "only the beginning of a press counts";
    longPress->deliver(GestureState::Began, {});
    EXPECT_TRUE(screen->editing());
    EXPECT_EQ(screen->edit()->title(), "Done");
    EXPECT_EQ(screen->title(), "");
    EXPECT_EQ(deleteTitle(*screen), "Delete");
    longPress->deliver(GestureState::Began, {});
    EXPECT_FALSE(screen->editing());
    EXPECT_EQ(screen->edit()->title(), "Edit");
    EXPECT_EQ(screen->title(), "History");
    EXPECT_EQ(screen->navigationItem().rightBarButtonItem(), screen->searchItem());
}

TEST_F(HistoryScreenTest, ARestoreNoticePostedOnAnotherThreadReloadsOnTheMainThread) {
    auto screen = open({1});
    ComicHistroyManager::shareHisManager()->setComicBooksArray(
        {comic("r0", 1, now()), comic("r1", 2, now()), comic("r2", 3, now())});
    std::thread poster([] {
        platform::NotificationCenter::defaultCenter().post(
            MyComicHistoryViewController::kUpdateHisVcNotification);
    });
    poster.join();
    EXPECT_EQ(screen->comicsArrayInHistroy().size(), 1u) << "nothing changes off the main thread";
    platform::RunLoop::main().drain();
    EXPECT_EQ(names(screen->comicsArrayInHistroy()), (std::vector<std::string>{"r0", "r1", "r2"}));
    EXPECT_EQ(screen->tableView()->numberOfRows(0), 3);
}

TEST_F(HistoryScreenTest, EmptyHistoryShowsTheLabelAndRowsRemoveIt) {
    auto screen = open({});
    ASSERT_TRUE(screen->emptyInfoLabel());
    EXPECT_TRUE(screen->emptyInfoLabel()->superview());
    const auto area = screen->view()->bounds();
    EXPECT_DOUBLE_EQ(screen->emptyInfoLabel()->center().x, area.width() / 2);
    EXPECT_DOUBLE_EQ(screen->emptyInfoLabel()->center().y, area.height() / 3);
    ComicHistroyManager::shareHisManager()->setComicBooksArray({comic("x", 1, now())});
    screen->reloadView();
    EXPECT_FALSE(screen->emptyInfoLabel()->superview());
}

TEST_F(HistoryScreenTest, ReadingDatesAreTodayThisYearWithoutTheYearOrAsWritten) {
    auto screen = open({});
    const std::string today = screen->currentDate();
    ASSERT_EQ(screen->thisYear(), today.substr(0, 4));
    struct Case {
        std::string date, shown;
    };
    for (const auto& [date, shown] : std::vector<Case>{{today, "Today"},
                                                       {screen->thisYear() + "-3-15", "3-15"},
                                                       {"2011-12-1", "2011-12-1"},
                                                       {"", ""}}) {
        EXPECT_EQ(screen->readHistroyDate(date), shown) << date;
    }
}

// A tablet turned while the hint shows: the hint covers the turned screen, its ring on row 0's cover.
TEST_F(HistoryScreenTest, TheGuideFollowsATurnedTablet) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    ComicBooksManager::shareBooksManager()->setComicBooksArray({comic("fav", 1, now())});
    auto screen = open({1});
    auto hint = screen->hint();
    ASSERT_TRUE(hint);
    ASSERT_TRUE(Application::shared().rotate(platform::ui::Orientation::LandscapeLeft));
    Application::shared().layoutIfNeeded();
    EXPECT_EQ(hint->frame(), m_navigation->view()->bounds());
    EXPECT_EQ(hint->frame().width(), 1024);
    auto cell = std::dynamic_pointer_cast<ComicHistoryCell>(screen->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    const Rect cover =
        cell->coverImageContainer()->convertRectTo(cell->coverImageContainer()->bounds(), nullptr);
    ASSERT_EQ(hint->spotlights().size(), 1u);
    EXPECT_EQ(hint->spotlights()[0].origin, (Point{cover.midX(), cover.midY()}));
    Application::shared().rotate(platform::ui::Orientation::Portrait);
    Device::current().reset();
}

TEST_F(HistoryScreenTest, GuidesNeedFavouritesAndEachScreenInstanceShowsOne) {
    auto screen = open({1});
    EXPECT_FALSE(screen->hint()) << "no favourites, however long the history";
    EXPECT_FALSE(platform::Preferences::standard().boolForKey("guideHis"));
    ComicBooksManager::shareBooksManager()->setComicBooksArray({comic("fav", 1, now())});
    screen->viewDidAppear(false);
    auto first = screen->hint();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->superview(), m_navigation->view().get()) << "over the navigation controller's view";
    EXPECT_EQ(first->currentMessage(), platform::localizedString("guide_his"));
    EXPECT_TRUE(platform::Preferences::standard().boolForKey("guideHis"));
    // The spotlight sits on row 0's cover: centre and width of the cover in window coordinates.
    auto cell = std::dynamic_pointer_cast<ComicHistoryCell>(screen->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    const Rect cover =
        cell->coverImageContainer()->convertRectTo(cell->coverImageContainer()->bounds(), nullptr);
    ASSERT_EQ(first->spotlights().size(), 1u);
    EXPECT_EQ(first->spotlights()[0], (Rect{cover.midX(), cover.midY(), cover.width(), cover.height()}));
    // A tap closes it; the instance shows no second hint.
    ASSERT_TRUE(Application::shared().handleTap({10, 300}));
    EXPECT_FALSE(first->isShowing());
    EXPECT_FALSE(screen->hint());
    screen->viewDidAppear(false);
    EXPECT_FALSE(screen->hint()) << "one hint per screen instance";
    EXPECT_FALSE(platform::Preferences::standard().boolForKey("guideHisEdit"));
    // A new instance shows the second one, then none is left.
    auto next = open({1});
    ASSERT_TRUE(next->hint());
    EXPECT_EQ(next->hint()->currentMessage(), platform::localizedString("long_press_edit"));
    EXPECT_TRUE(platform::Preferences::standard().boolForKey("guideHisEdit"));
    auto last = open({1});
    EXPECT_FALSE(last->hint());
}

TEST_F(HistoryScreenTest, RotatesFreelyOnATabletAndOnlyBackToPortraitOnAPhone) {
    auto screen = open({});
    Application::shared().setStatusBarOrientation(Orientation::Portrait);
    EXPECT_FALSE(screen->shouldAutorotate());
    Application::shared().setStatusBarOrientation(Orientation::LandscapeLeft);
    EXPECT_TRUE(screen->shouldAutorotate());
    Device::current().setDeviceClass(DeviceClass::Pad97);
    Application::shared().setStatusBarOrientation(Orientation::Portrait);
    EXPECT_TRUE(screen->shouldAutorotate());
}

} // namespace
} // namespace librarytest
