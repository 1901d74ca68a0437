/*
 * Exercises PageViewController in its two transition styles with a small numbered data source. In
 * the curl style, time is driven by a manual clock: a turn started by userTurn or by the pan and
 * tap recognisers shows in the view's JSON tree as a transition until kCurlDuration passes. Only
 * then does the shown page change and the delegate hear finished and completed. The scroll style
 * changes page at once. After a drag that turns or falls back, in either navigation orientation,
 * its paging scroll view's offset must line the shown page up with the view's bounds.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PageViewController.h"
#include "platform/ui/View.h"

using namespace platform::ui;

namespace {

// Pages 0..n-1, tagged with their number.
class Numbers final : public PageViewControllerDataSource, public PageViewControllerDelegate {
public:
    // Serves as both data source and delegate. A page is known only by its view's tag, so the
    // neighbours are worked out from the tag of the page shown.
    explicit Numbers(int n) : n(n) {}
    // Builds a new controller on every call. The tag is the only thing that ties it to a page
    // number.
    static std::shared_ptr<ViewController> page(int i) {
        auto c = std::make_shared<ViewController>();
        c->view()->setTag(i);
        return c;
    }
    std::shared_ptr<ViewController> viewControllerBefore(PageViewController&,
                                                         ViewController& shown) override {
        const int t = shown.view()->tag();
        // Returns null at tag 0, which tells the controller there is nothing before the first
        // page.
        return t > 0 ? page(t - 1) : nullptr;
    }
    std::shared_ptr<ViewController> viewControllerAfter(PageViewController&, ViewController& shown) override {
        const int t = shown.view()->tag();
        // With n = 3, tag 2 gives null, because 2 + 1 < 3 is false.
        return t + 1 < n ? page(t + 1) : nullptr;
    }
    void didFinishAnimating(PageViewController&, bool finished,
                            const std::vector<std::shared_ptr<ViewController>>&, bool completed) override {
        // Logs each finish in order as a (finished, completed) pair, so the tests can check both
        // the count and the last outcome.
        finishes.emplace_back(finished, completed);
    }
    std::optional<PageViewSpineLocation> spineLocationFor(PageViewController&, Orientation o) override {
        // Asks for a middle spine in landscape and a leading spine otherwise; the rotation check
        // at the end relies on this.
        return isLandscape(o) ? PageViewSpineLocation::Mid : PageViewSpineLocation::Min;
    }
    int n;
    std::vector<std::pair<bool, bool>> finishes;
};

// Gives -1 when no page is shown, so an empty controller never matches a real page number.
int shownTag(const PageViewController& p) {
    return p.viewControllers().empty() ? -1 : p.viewControllers().front()->view()->tag();
}

TEST(PageViewControllerTest, ACurlTurnRunsOnTheClockAndIsPartOfTheTree) {
    // Time moves only when the test calls advanceBy, so the transition can be inspected while it
    // is still running.
    platform::ScopedManualClock clock;
    auto numbers = std::make_shared<Numbers>(3);
    auto pages = std::make_shared<PageViewController>(PageViewTransitionStyle::PageCurl,
                                                      PageViewNavigationOrientation::Horizontal);
    pages->setDataSource(numbers);
    pages->setDelegate(numbers);
    pages->view()->setFrame({0, 0, 300, 400});
    // Setting the page without animation starts no transition and calls no delegate method, which
    // is why finishes later holds just one entry.
    pages->setViewControllers({Numbers::page(0)}, PageViewNavigationDirection::Forward, false);
    EXPECT_EQ(pages->view()->toJson()["pageView"]["style"], "pageCurl");
    EXPECT_EQ(pages->view()->toJson()["pageView"]["spine"], "min");

    EXPECT_FALSE(pages->userTurn(false)); // nothing before the first page
    ASSERT_TRUE(pages->userTurn(true));
    auto tree = pages->view()->toJson()["pageView"];
    ASSERT_TRUE(tree.contains("transition"));
    EXPECT_EQ(tree["transition"]["direction"], "forward");
    EXPECT_EQ(tree["transition"]["incoming"].size(), 1u);
    // The page is still 0 mid-curl; the shown controller changes only once the clock reaches
    // kCurlDuration.
    EXPECT_EQ(shownTag(*pages), 0);
    clock.advanceBy(PageViewController::kCurlDuration);
    EXPECT_EQ(shownTag(*pages), 1);
    EXPECT_FALSE(pages->view()->toJson()["pageView"].contains("transition"));
    // Finished and completed are both true for a turn that went through.
    EXPECT_EQ(numbers->finishes, (std::vector<std::pair<bool, bool>>{{true, true}}));

    // Let go before halfway: the page falls back.
    ASSERT_TRUE(pages->userTurn(false, false));
    // After the full curl time the page is still 1, and the delegate is told finished true,
    // completed false.
    clock.advanceBy(PageViewController::kCurlDuration);
    EXPECT_EQ(shownTag(*pages), 1);
    EXPECT_EQ(numbers->finishes.back(), (std::pair<bool, bool>{true, false}));

    // A drag from the outer edge past halfway turns; a tap on the outer fifth turns too.
    pages->ownGestureRecognizers()[0]->deliver(GestureState::Began, {280, 200});
    // Recogniser 0 is used as the pan. It begins at x 280 on the 300-wide view and moves 180 left,
    // past half the width.
    pages->ownGestureRecognizers()[0]->deliver(GestureState::Changed, {100, 200}, {-180, 0});
    pages->ownGestureRecognizers()[0]->deliver(GestureState::Ended, {100, 200}, {-180, 0});
    clock.advanceBy(PageViewController::kCurlDuration);
    EXPECT_EQ(shownTag(*pages), 2);
    // Recogniser 1 is used as the tap. The point x 20 lies in the left fifth (under 60 of 300), so
    // the book turns back from page 2 to page 1.
    pages->ownGestureRecognizers()[1]->deliver(GestureState::Ended, {20, 200});
    clock.advanceBy(PageViewController::kCurlDuration);
    EXPECT_EQ(shownTag(*pages), 1);

    // On rotation the controller asks the delegate again, and landscape maps to Mid.
    pages->interfaceRotated(Orientation::LandscapeLeft);
    EXPECT_EQ(pages->spineLocation(), PageViewSpineLocation::Mid);
}

TEST(PageViewControllerTest, TheScrollStyleSlidesAtOnceAndRestsOnItsPage) {
    auto numbers = std::make_shared<Numbers>(3);
    auto pages = std::make_shared<PageViewController>(PageViewTransitionStyle::Scroll,
                                                      PageViewNavigationOrientation::Horizontal);
    pages->setDataSource(numbers);
    pages->setDelegate(numbers);
    pages->view()->setFrame({0, 0, 300, 400});
    // There is no clock in this test. Even with animation on, the scroll style lands at once, and
    // the offset of 300 is one page width, so page 1 sits one page in.
    pages->setViewControllers({Numbers::page(1)}, PageViewNavigationDirection::Forward, true);
    ASSERT_TRUE(pages->pagingScrollView());
    EXPECT_EQ(pages->pagingScrollView()->superview(), pages->view().get());
    EXPECT_EQ(pages->pagingScrollView()->contentOffset(), (Point{300, 0}));
    EXPECT_EQ(pages->view()->toJson()["pageView"]["style"], "scroll");
    // The forward turn takes effect at once and leaves no transition running.
    ASSERT_TRUE(pages->userTurn(true));
    EXPECT_EQ(shownTag(*pages), 2);
    EXPECT_FALSE(pages->isTransitionInFlight());
}

// A drag along the pages, long enough to turn or not, leaves the scroll style resting on the page it
// shows, whichever way its pages lie: the page's frame less the offset is the view's bounds.
TEST(PageViewControllerTest, TheScrollStyleRestsOnItsPageAfterADragEitherWay) {
    // Each case has a drag translation. Drags of 200 or 300 points are meant to turn, drags of 50
    // points to fall back, and the downward 300 drag has no earlier page to go to.
    struct Case {
        const char* name;
        PageViewNavigationOrientation orientation;
        Point drag;
    } cases[] = {
        {"sideways, turns", PageViewNavigationOrientation::Horizontal, {-200, 0}},
        {"sideways, falls back", PageViewNavigationOrientation::Horizontal, {-50, 0}},
        {"downwards, turns", PageViewNavigationOrientation::Vertical, {0, -300}},
        {"downwards, falls back", PageViewNavigationOrientation::Vertical, {0, -50}},
        {"downwards, nothing before", PageViewNavigationOrientation::Vertical, {0, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two pages, starting at 0: a drag towards the next page can reach page 1, and one towards
        // the previous page has nothing to show.
        auto numbers = std::make_shared<Numbers>(2);
        auto pages = std::make_shared<PageViewController>(PageViewTransitionStyle::Scroll, c.orientation);
        pages->setDataSource(numbers);
        pages->setDelegate(numbers);
        pages->view()->setFrame({0, 0, 300, 400});
        pages->setViewControllers({Numbers::page(0)}, PageViewNavigationDirection::Forward, false);
        auto& pan = *pages->ownGestureRecognizers()[0];
        pan.deliver(GestureState::Began, {150, 200}, {0, 0});
        // Changed and Ended both carry the full translation, and the end point is the start moved
        // by it.
        pan.deliver(GestureState::Changed, {150 + c.drag.x, 200 + c.drag.y}, c.drag);
        pan.deliver(GestureState::Ended, {150 + c.drag.x, 200 + c.drag.y}, c.drag);
        // Exactly one page must remain shown, whether the drag turned or fell back.
        ASSERT_EQ(pages->viewControllers().size(), 1u);
        const auto scroll = pages->pagingScrollView();
        // The page's frame less the content offset is where it appears in the view; anything other
        // than the 300 by 400 bounds means the scroll view came to rest between pages.
        const Rect shown = pages->viewControllers()[0]->view()->frame().offsetBy(-scroll->contentOffset().x,
                                                                                 -scroll->contentOffset().y);
        EXPECT_EQ(shown, (Rect{0, 0, 300, 400})) << "the page shows at (" << shown.x() << ", " << shown.y()
                                                 << ", " << shown.width() << " x " << shown.height() << ")";
    }
}

} // namespace
