#include "UiTestSupport.h"

#include <string>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollView.h"

namespace uitest {
namespace {

// Notes the drag calls a scroll view makes, in order, with the offset and drag velocity at each.
class DragJournal final : public ScrollViewDelegate {
public:
    void scrollViewWillBeginDragging(ScrollView& sv) override {
        note("willBeginDragging", sv);
        velocityAtBegin = sv.dragVelocity();
        offsetAtBegin = sv.contentOffset();
    }
    void scrollViewDidEndDragging(ScrollView& sv, bool decelerate) override {
        note(decelerate ? "didEndDragging decelerate" : "didEndDragging", sv);
    }
    void scrollViewDidEndDecelerating(ScrollView& sv) override { note("didEndDecelerating", sv); }
    void note(const std::string& call, ScrollView&) { calls.push_back(call); }
    std::vector<std::string> calls;
    Point velocityAtBegin, offsetAtBegin;
};

// A vertical strip 300 × 400 holding pages of 300 × 500, each a zoomable scroll view whose content fits
// it (as a strip's page at its fitted zoom).
class DragTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        window = showRoot(root);
        strip = std::make_shared<ScrollView>(Rect{0, 0, 300, 400});
        strip->setContentSize({300, 1500});
        journal = std::make_shared<DragJournal>();
        strip->setDelegate(journal);
        for (int i = 0; i < 3; ++i) {
            auto page = std::make_shared<ScrollView>(Rect{0, 500.0 * i, 300, 500});
            page->setContentSize({300, 500});
            page->setDelegate(pageJournal);
            strip->addSubview(page);
            pages.push_back(page);
        }
        root->view()->addSubview(strip);
        Application::shared().layoutIfNeeded();
    }
    std::shared_ptr<ViewController> root;
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> strip;
    std::vector<std::shared_ptr<ScrollView>> pages;
    std::shared_ptr<DragJournal> journal;
    std::shared_ptr<DragJournal> pageJournal = std::make_shared<DragJournal>();
};

TEST_F(DragTest, ADragOverAPageThatFitsScrollsTheStripAndEndsItsDeceleration) {
    ASSERT_TRUE(Application::shared().handlePan({150, 300}, {0, -250}));
    EXPECT_EQ(strip->contentOffset(), (Point{0, 250}));
    EXPECT_EQ(journal->calls, (std::vector<std::string>{"willBeginDragging", "didEndDragging decelerate",
                                                        "didEndDecelerating"}));
    EXPECT_LT(journal->velocityAtBegin.y, 0); // the finger moved up
    EXPECT_TRUE(pageJournal->calls.empty());

    // Past the end: clamped, yet the drag is still heard where it began, moving up.
    journal->calls.clear();
    ASSERT_TRUE(Application::shared().handlePan({150, 300}, {0, -5000}));
    EXPECT_EQ(strip->contentOffset(), (Point{0, 1100}));
    ASSERT_TRUE(Application::shared().handlePan({150, 300}, {0, -100}));
    EXPECT_EQ(journal->offsetAtBegin, (Point{0, 1100}));
    EXPECT_LT(journal->velocityAtBegin.y, 0);
    ASSERT_TRUE(Application::shared().handlePan({150, 300}, {0, 5000}));
    ASSERT_TRUE(Application::shared().handlePan({150, 300}, {0, 100}));
    EXPECT_EQ(journal->offsetAtBegin, (Point{0, 0}));
    EXPECT_GT(journal->velocityAtBegin.y, 0);
}

TEST_F(DragTest, TheInnermostViewThatCanMoveAlongTheDragTakesIt) {
    struct Case {
        const char* name;
        Size pageContent;
        Point translation;
        Point pageOffset, stripOffset;
    } cases[] = {
        // A zoomed page moves itself, up and down.
        {"zoomed page, vertical", {600, 1000}, {0, -100}, {0, 100}, {0, 0}},
        // Sideways: the strip cannot move that way, the zoomed page can.
        {"zoomed page, sideways", {600, 1000}, {-80, 10}, {80, 0}, {0, 0}},
        // A page that fits only sideways-wider: a vertical drag goes on to the strip.
        {"wide page, vertical", {600, 500}, {0, -100}, {0, 0}, {0, 100}},
        // Nothing can move sideways: the innermost scroll view hears the drag, as before.
        {"fitting page, sideways", {300, 500}, {-80, 0}, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        strip->setContentOffset({0, 0});
        pages[0]->setContentSize(c.pageContent);
        pages[0]->setContentOffset({0, 0});
        pageJournal->calls.clear();
        journal->calls.clear();
        ASSERT_TRUE(Application::shared().handlePan({150, 200}, c.translation)) << c.name;
        EXPECT_EQ(pages[0]->contentOffset(), c.pageOffset) << c.name;
        EXPECT_EQ(strip->contentOffset(), c.stripOffset) << c.name;
        const bool pageHeard = !pageJournal->calls.empty(), stripHeard = !journal->calls.empty();
        EXPECT_NE(pageHeard, stripHeard) << c.name;
    }
}

TEST_F(DragTest, APanRecogniserAroundAPageThatFitsTakesTheDrag) {
    int pans = 0;
    Point translation;
    strip->setScrollEnabled(false);
    root->view()->addGestureRecognizer(GestureRecognizer::pan("turn", [&](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended) {
            ++pans;
            translation = g.translationInView(nullptr);
        }
    }));
    ASSERT_TRUE(Application::shared().handlePan({150, 200}, {-120, 0}));
    EXPECT_EQ(pans, 1);
    EXPECT_EQ(translation, (Point{-120, 0}));
    EXPECT_TRUE(pageJournal->calls.empty());
}

TEST_F(DragTest, ADragDownAtTheTopPastTheThresholdPullsTheRefreshControl) {
    auto refresh = std::make_shared<RefreshControl>();
    int pulls = 0;
    refresh->addAction(ControlEvent::ValueChanged, "refresh", [&](Control&) { ++pulls; });
    strip->setRefreshControl(refresh);
    struct Case {
        const char* name;
        double stripOffset;
        Point translation;
        bool pulls;
    } cases[] = {
        {"at the top, past the threshold", 0, {0, RefreshControl::kPullThreshold + 40}, true},
        {"at the top, exactly the threshold", 0, {0, RefreshControl::kPullThreshold}, true},
        {"at the top, short of the threshold", 0, {0, RefreshControl::kPullThreshold - 1}, false},
        {"at the top, dragging up", 0, {0, -200}, false},
        {"at the top, sideways", 0, {200, 70}, false},
        {"scrolled down", 300, {0, 200}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refresh->endRefreshing();
        pulls = 0;
        strip->setContentOffset({0, c.stripOffset});
        Application::shared().handlePan({150, 200}, c.translation);
        EXPECT_EQ(refresh->isRefreshing(), c.pulls);
        EXPECT_EQ(pulls, c.pulls ? 1 : 0);
    }
    // While refreshing another pull starts nothing new.
    strip->setContentOffset({0, 0});
    Application::shared().handlePan({150, 200}, {0, 200});
    Application::shared().handlePan({150, 200}, {0, 200});
    EXPECT_EQ(pulls, 1);
}

// A pinch (the display sends ctrl + wheel and two fingers as one) zooms the innermost zoomable view under
// it, within its limits, and tells it the zoom ended; a view that does not zoom passes it on or refuses it.
class ZoomJournal final : public ScrollViewDelegate {
public:
    View* viewForZooming(ScrollView&) override { return content.get(); }
    void scrollViewDidEndZooming(ScrollView&, View*, double scale) override { ends.push_back(scale); }
    std::shared_ptr<View> content = std::make_shared<View>(Rect{0, 0, 300, 500});
    std::vector<double> ends;
};

TEST_F(DragTest, APinchZoomsTheZoomableViewUnderItWithinItsLimits) {
    auto zoom = std::make_shared<ZoomJournal>();
    pages[0]->addSubview(zoom->content);
    pages[0]->setDelegate(zoom);
    pages[0]->setMinimumZoomScale(0.5);
    pages[0]->setMaximumZoomScale(2);
    struct Case {
        double factor, zoom;
    } cases[] = {{1.5, 1.5}, {1.2, 1.8}, {10, 2}, {0.1, 0.5}, {2, 1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Application::shared().handlePinch({150, 200}, c.factor)) << c.factor;
        EXPECT_DOUBLE_EQ(pages[0]->zoomScale(), c.zoom) << c.factor;
    }
    EXPECT_EQ(zoom->ends.size(), std::size(cases));
    EXPECT_FALSE(Application::shared().handlePinch({150, 200}, 0));
    // Over a page that does not zoom (nor does the strip), nothing zooms.
    pages[0]->setDelegate(pageJournal);
    EXPECT_FALSE(Application::shared().handlePinch({150, 200}, 1.5));
    EXPECT_EQ(strip->zoomScale(), 1);
}

// Every zoom (a set scale, animated or not, a zoom to a rectangle, a pinch through the window's input)
// brings the offset back within the reachable ones, as the platform's scroll view keeps it: zoomed back, a
// page rests at its place (content smaller than the view: at the minimum offset), and a zoom to a rectangle
// shows it only as far as the content reaches. A set scale zooms about the middle of what is shown.
TEST_F(DragTest, EveryZoomKeepsTheOffsetWithinTheContent) {
    enum class Zoom { Set, SetAnim, Pinch, ToRect, ToRectAnim };
    struct Case {
        const char* name;
        double zoom;     // before
        Point offset;    // before
        double insetTop; // the content inset above
        Zoom how;
        double scale; // the scale set, or the pinch's factor
        Rect rect;    // the rectangle zoomed to
        double zoomAfter;
        Point offsetAfter;
    } cases[] = {
        {"set scale back from the far corner", 2, {300, 500}, 0, Zoom::Set, 1, {}, 1, {0, 0}},
        {"set scale back, animated", 2, {300, 500}, 0, Zoom::SetAnim, 1, {}, 1, {0, 0}},
        {"set scale in, about the middle", 1, {0, 0}, 0, Zoom::Set, 2, {}, 2, {150, 250}},
        {"set scale part way back, at the far edge", 2, {300, 500}, 0, Zoom::Set, 1.5, {}, 1.5, {150, 250}},
        {"below the fit, under an inset: at the minimum", 2, {0, 300}, 64, Zoom::Set, 0.5, {}, 0.5, {0, -64}},
        {"a pinch back below the fit", 2, {300, 500}, 0, Zoom::Pinch, 0.25, {}, 0.5, {0, 0}},
        {"a pinch in", 1, {0, 0}, 0, Zoom::Pinch, 2, {}, 2, {150, 250}},
        {"a rectangle at the corner", 1, {0, 0}, 0, Zoom::ToRectAnim, 0, {250, 450, 100, 100}, 2, {300, 500}},
        {"a rectangle past the top-left", 1, {0, 0}, 0, Zoom::ToRect, 0, {-50, -50, 150, 250}, 2, {0, 0}},
        {"a rectangle inside", 1, {0, 0}, 0, Zoom::ToRect, 0, {75, 125, 150, 250}, 2, {150, 250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A page of 300 x 500 over the strip, its content fitted at zoom 1, zooming from half to twice.
        auto zoom = std::make_shared<ZoomJournal>();
        auto page = std::make_shared<ScrollView>(Rect{0, 0, 300, 500});
        page->addSubview(zoom->content);
        page->setContentSize({300, 500});
        page->setDelegate(zoom);
        page->setMinimumZoomScale(0.5);
        page->setMaximumZoomScale(2);
        root->view()->addSubview(page);
        page->setZoomScale(c.zoom);
        page->setContentInset({c.insetTop, 0, 0, 0});
        page->setContentOffset(c.offset);
        switch (c.how) {
        case Zoom::Set:
        case Zoom::SetAnim:
            page->setZoomScale(c.scale, c.how == Zoom::SetAnim);
            break;
        case Zoom::Pinch:
            ASSERT_TRUE(Application::shared().handlePinch({150, 200}, c.scale));
            break;
        case Zoom::ToRect:
        case Zoom::ToRectAnim:
            page->zoomToRect(c.rect, c.how == Zoom::ToRectAnim);
            break;
        }
        EXPECT_DOUBLE_EQ(page->zoomScale(), c.zoomAfter);
        EXPECT_DOUBLE_EQ(page->contentOffset().x, c.offsetAfter.x);
        EXPECT_DOUBLE_EQ(page->contentOffset().y, c.offsetAfter.y);
        page->removeFromSuperview();
    }
}

} // namespace
} // namespace uitest
