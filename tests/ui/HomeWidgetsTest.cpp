// The page menu, the hint overlay, the swipe cell and the drag-reordered table.
#include <gtest/gtest.h>

#include "platform/ui/HintOverlay.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageMenuController.h"
#include "platform/ui/ReorderTableView.h"
#include "platform/ui/SwipeTableViewCell.h"
#include "ui/UiTestSupport.h"

namespace uitest {
namespace {

// Records which message indices the overlay asks spotlights for and how often it reports closing.
// It returns one spotlight rectangle for message 0 and none for any later message.
class RecordingHintDelegate : public HintOverlayDelegate {
public:
    std::vector<Rect> hintOverlaySpotlights(HintOverlay&, int index) override {
        asked.push_back(index);
        return index == 0 ? std::vector<Rect>{{50, 60, 20, 10}} : std::vector<Rect>{};
    }
    void hintOverlayDidClose(HintOverlay&) override { ++closed; }
    std::vector<int> asked;
    int closed = 0;
};

TEST_F(UiTest, AHintOverlayStepsThroughItsMessagesAndClosesOnce) {
    auto root = std::make_shared<ViewController>();
    auto window = showRoot(root);
    auto delegate = std::make_shared<RecordingHintDelegate>();
    auto hint = HintOverlay::show(*root->view(), {"first", "second"}, delegate);
    // The overlay is sized to cover the whole root view it was shown on.
    EXPECT_EQ(hint->frame(), root->view()->bounds());
    EXPECT_EQ(hint->currentMessage(), "first");
    EXPECT_EQ(hint->spotlights(), (std::vector<Rect>{{50, 60, 20, 10}}));
    Application::shared().layoutIfNeeded();
    // A tap anywhere, the spotlight included, moves on.
    ASSERT_TRUE(Application::shared().handleTap({50, 60}, 1));
    EXPECT_EQ(hint->currentMessage(), "second");
    EXPECT_TRUE(hint->spotlights().empty());
    // The delegate is asked once per message as each message appears.
    EXPECT_EQ(delegate->asked, (std::vector<int>{0, 1}));
    EXPECT_EQ(delegate->closed, 0);
    // A tap on the last message closes the overlay.
    ASSERT_TRUE(Application::shared().handleTap({200, 400}, 1));
    EXPECT_FALSE(hint->isShowing());
    // Closing again and stepping after close do not reach the delegate: it stays at one close and
    // two questions.
    hint->close();
    hint->next();
    EXPECT_EQ(delegate->closed, 1);
    EXPECT_EQ(delegate->asked.size(), 2u);
}

// count can be changed between reloads to change how many pages the menu has. made counts each
// page the menu asks for.
class ThreePages : public PageMenuController {
public:
    int pageCount() override { return count; }
    // Appended: GCC 12 at -O3 takes "P" + text for an overlapping copy (-Wrestrict).
    std::string pageTitle(int i) override { return std::string("P").append(std::to_string(i)); }
    std::shared_ptr<ViewController> makePage(int) override {
        ++made;
        return std::make_shared<ViewController>();
    }
    void didSelectPage(int i) override { selections.push_back(i); }
    int count = 3;
    int made = 0;
    std::vector<int> selections;
};

TEST_F(UiTest, APageMenuMakesPagesWhenShownAndAnewAfterAReload) {
    auto menu = std::make_shared<ThreePages>();
    auto window = showRoot(std::make_shared<NavigationController>(menu));
    EXPECT_EQ(menu->numberOfPages(), 3);
    // Only the shown page has been made, not all three.
    EXPECT_EQ(menu->made, 1);
    auto first = menu->currentPage();
    EXPECT_EQ(first->appearState(), ViewController::AppearState::Appeared);
    EXPECT_EQ(menu->titleButtons()[0]->titleColor(), menu->style().selectedColor);

    // The strip sits below the navigation bar.
    EXPECT_GE(menu->menuView()->frame().y(), 44);
    // Tapping the third title selects page 2, and the page shown before it is told it disappeared.
    menu->titleButtons()[2]->sendTap();
    EXPECT_EQ(menu->selectedIndex(), 2);
    EXPECT_EQ(first->appearState(), ViewController::AppearState::Disappeared);
    menu->selectPage(0);
    EXPECT_EQ(menu->currentPage(), first) << "kept until the next reload";
    // Index 7 is past the three pages, so it is ignored: the selection stays at 0 and
    // didSelectPage is not called, which leaves selections at {2, 0}.
    menu->selectPage(7);
    EXPECT_EQ(menu->selectedIndex(), 0);
    EXPECT_EQ(menu->selections, (std::vector<int>{2, 0}));

    // A reload drops the kept pages, so the current page is a newly made one.
    menu->reload();
    EXPECT_NE(menu->currentPage(), first);
    menu->count = 0;
    // With zero pages after a reload there is no current page to return.
    menu->reload();
    EXPECT_EQ(menu->numberOfPages(), 0);
    EXPECT_FALSE(menu->currentPage());
}

// Serves as both the table's one-row data source and the cell's swipe delegate. cellForRow hands
// back the same cell each time, so the test holds the very cell the table shows.
class SwipeRecorder : public SwipeTableViewCellDelegate, public TableViewDataSource {
public:
    void swipeStarted(SwipeTableViewCell&, SwipeDirection d) override { swipes.push_back(d); }
    void rightActionDone(SwipeTableViewCell&, int index) override { done.push_back(index); }
    int numberOfRows(TableView&, int) override { return 1; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override { return cell; }
    std::shared_ptr<SwipeTableViewCell> cell = std::make_shared<SwipeTableViewCell>();
    std::vector<SwipeDirection> swipes;
    std::vector<int> done;
};

TEST_F(UiTest, ASwipeCellRevealsItsActionsAndReportsOneAfterSlidingClosed) {
    auto recorder = std::make_shared<SwipeRecorder>();
    auto root = std::make_shared<ViewController>();
    auto window = showRoot(root);
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 400});
    table->setDataSource(recorder);
    root->view()->addSubview(table);
    auto& cell = *recorder->cell;
    cell.setSwipeDelegate(recorder);
    // One action 60 points wide, which sets how far the content slides open.
    cell.setRightActions({{"Archive", Color::red(), 60}});
    Application::shared().layoutIfNeeded();

    cell.setSlidingEnabled(false);
    // With sliding turned off, a swipe is refused and the cell stays closed.
    EXPECT_FALSE(cell.userSwipe(SwipeDirection::Left));
    EXPECT_FALSE(cell.isOpen());
    cell.setSlidingEnabled(true);
    // The swipe is sent at the cell's centre converted to window coordinates, since handleSwipe
    // takes window points.
    const Point middle = cell.convertPointTo(cell.bounds().center(), nullptr);
    ASSERT_TRUE(Application::shared().handleSwipe(middle, SwipeDirection::Left));
    ASSERT_TRUE(cell.isOpen());
    // Opening moves the content left by the action's width: 0 − 60 = −60.
    EXPECT_EQ(cell.contentView().frame().x(), -60);
    EXPECT_FALSE(cell.actionButtons()[0]->isHidden());
    // The action button is pinned to the cell's right edge, in the space the content uncovered.
    EXPECT_EQ(cell.actionButtons()[0]->frame().maxX(), cell.bounds().width());

    cell.actionButtons()[0]->sendTap();
    EXPECT_TRUE(recorder->done.empty()) << "told only once the row slid closed";
    // The action is reported only after the test clock passes the slide duration, once the row has
    // closed.
    m_clock.clock().advanceBy(SwipeTableViewCell::kSlideDuration);
    EXPECT_EQ(recorder->done, std::vector<int>{0});
    EXPECT_EQ(recorder->swipes, std::vector<SwipeDirection>{SwipeDirection::Left});
    EXPECT_FALSE(cell.isOpen());
    EXPECT_TRUE(cell.actionButtons()[0]->isHidden());
}

// Two sections of three rows. Only section 0 may be lifted. targetForMove keeps a drop inside its
// own section and sends any other drop back to where the row came from.
class ReorderRecorder : public ReorderTableViewDelegate, public TableViewDataSource {
public:
    int numberOfSections(TableView&) override { return 2; }
    int numberOfRows(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override {
        return std::make_shared<TableViewCell>();
    }
    bool canMoveRow(ReorderTableView&, IndexPath ip) override { return ip.section == 0; }
    IndexPath targetForMove(ReorderTableView&, IndexPath from, IndexPath proposed) override {
        return proposed.section == from.section ? proposed : from;
    }
    void moveRow(ReorderTableView&, IndexPath from, IndexPath to) override { moves.push_back({from, to}); }
    void dragEnded(ReorderTableView&) override { ++ended; }
    std::vector<std::pair<IndexPath, IndexPath>> moves;
    int ended = 0;
};

TEST_F(UiTest, ALongPressLiftsARowAndTheNextDragOrTapDropsIt) {
    auto recorder = std::make_shared<ReorderRecorder>();
    auto root = std::make_shared<ViewController>();
    auto window = showRoot(root);
    auto table = std::make_shared<ReorderTableView>(Rect{0, 100, 320, 400});
    table->setDataSource(recorder);
    table->setReorderDelegate(recorder);
    root->view()->addSubview(table);
    Application::shared().layoutIfNeeded();
    auto pointOf = [&](IndexPath ip) {
        return table->convertPointTo(table->rectForRow(ip).center(), nullptr);
    };

    ASSERT_TRUE(Application::shared().handleLongPress(pointOf({0, 0})));
    ASSERT_TRUE(table->isDragging());
    // A lifted row draws the floating shadow.
    EXPECT_EQ(table->cellForRow({0, 0})->shadow().opacity, ReorderTableView::kFloatingShadowOpacity);
    const Point from = pointOf({0, 0}), to = pointOf({0, 2});
    // Panning from the centre of row 0 to the centre of row 2 drops the row there. The drag ends,
    // with one moveRow to row 2 and one dragEnded.
    ASSERT_TRUE(Application::shared().handlePan(from, {to.x - from.x, to.y - from.y}));
    EXPECT_FALSE(table->isDragging());
    ASSERT_EQ(recorder->moves.size(), 1u);
    EXPECT_EQ(recorder->moves[0].second.row, 2);
    EXPECT_EQ(recorder->ended, 1);

    // A drop in the other section is redirected home: no move, the drag still ends.
    ASSERT_TRUE(table->beginDrag({0, 1}));
    // Traced: the proposed {1, 0} is in another section, so targetForMove returns the origin {0,
    // 1}.
    table->endDrag(IndexPath{1, 0});
    EXPECT_EQ(recorder->moves.size(), 1u);
    EXPECT_EQ(recorder->ended, 2);
    // Rows the delegate keeps still cannot be lifted, and a pan then only scrolls.
    EXPECT_FALSE(table->beginDrag({1, 0}));
    // A refused lift does not count as a drag, so dragEnded is not called again.
    EXPECT_EQ(recorder->ended, 2);
}

} // namespace
} // namespace uitest
