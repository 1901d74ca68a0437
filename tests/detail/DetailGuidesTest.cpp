// The detail screen's one-time guides: the swipe-back hint and the five-step tour.
#include "tests/detail/DetailFixture.h"

#include "Classes/App/Common.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/HintOverlay.h"

namespace detailtest {
namespace {

// Checks the detail screen's two one-time guides: the swipe-back hint shown when the screen opens,
// and the five-step tour started by viewDidAppear. Each guide is gated by its own preference, so a
// test sets the other guide's preference to true to see one guide alone. Time moves only through
// the fixture's clock followed by settle(). Both guides are expected as subviews of the navigation
// controller's view, and tour spotlights are compared against item frames converted through window
// coordinates.
class DetailGuidesTest : public DetailTest {
protected:
    // Reads a preference flag; the tests use it to confirm that a guide records itself as shown.
    static bool flag(const char* key) { return prefs().boolForKey(key); }
    // A true value makes the screen treat the swipe-back hint as already shown, as the reopen at
    // the end of the first case confirms, so only the tour appears.
    void skipGestureHint() { prefs().setBool(ComicDetail::kSliddingGuideKey, true); }
    // A true value makes the screen skip the tour, leaving the swipe-back hint as the only guide.
    void skipTour() { prefs().setBool(ComicDetail::kGuideDetailKey, true); }

    // The single spotlight expected for an item: centre of its frame, radius min(width, 100).
    static Rect expectedSpotlight(HintOverlay& overlay, Rect inWindow) {
        // A nullptr source means the rect is in window coordinates. It is converted into the
        // overlay's own space before its centre is taken, so the spotlight is compared in the
        // overlay's coordinates.
        const Rect frame = overlay.convertRectFrom(inWindow, nullptr);
        // The first two fields hold the centre, not an origin. For example, a frame 140 wide gives
        // a spotlight width of 100, and one 80 wide keeps 80.
        return {frame.midX(), frame.midY(), std::min(frame.width(), 100.0), frame.height()};
    }
    // Gives a view's frame in window coordinates, so views with different superviews can be
    // compared.
    static Rect windowFrame(const View& v) { return v.convertRectTo(v.bounds(), nullptr); }
};

TEST_F(DetailGuidesTest, GestureHintShowsOnceForTwoSecondsAndSetsItsPreferenceAtOnce) {
    skipTour();
    auto detail = open(comicWith(2));
    auto hint = detail->gestureHint();
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->superview(), m_nav->view().get()) << "over the navigation controller's view";
    EXPECT_EQ(hint->frame().size, (Size{74, 52}));
    // Centres are compared in window space, because the hint and the navigation view sit in
    // different coordinate systems.
    EXPECT_EQ(windowFrame(*hint).center(), windowFrame(*m_nav->view()).center());
    // The flag is already set while the hint is still on screen, before its two seconds run out.
    EXPECT_TRUE(flag(ComicDetail::kSliddingGuideKey));

    // The two advances straddle the two-second lifetime: the hint is still present at 1.9 s and
    // gone at 2.1 s.
    clock.advanceBy(1.9);
    settle();
    EXPECT_TRUE(hint->superview());
    clock.advanceBy(0.2);
    settle();
    EXPECT_FALSE(hint->superview()) << "gone after two seconds";

    // Popping and reopening shows that the stored flag, not the screen instance, keeps the hint
    // from coming back.
    m_nav->popViewController(false);
    auto again = open(comicWith(2));
    EXPECT_FALSE(again->gestureHint()) << "once per installation";
}

TEST_F(DetailGuidesTest, GestureHintIsLargerOnATablet) {
    skipTour();
    Device::current().setDeviceClass(DeviceClass::Pad11);
    auto detail = open(comicWith(2));
    ASSERT_TRUE(detail->gestureHint());
    // Pad11 gives 44 × 1.6 + 30 = 100.4 wide and 32 × 1.6 + 20 = 71.2 high. EXPECT_NEAR allows for
    // rounding in the floating-point products.
    EXPECT_NEAR(detail->gestureHint()->frame().size.width, 44 * 1.6 + 30, 1e-9);
    EXPECT_NEAR(detail->gestureHint()->frame().size.height, 32 * 1.6 + 20, 1e-9);
}

TEST_F(DetailGuidesTest, TourWalksTheFiveItemsInOrderWithTheirSpotlights) {
    skipGestureHint();
    auto detail = open(comicWith(2));
    // The tour starts from viewDidAppear, not from open, so it is called by hand here.
    detail->viewDidAppear(false);
    auto hint = detail->hint();
    ASSERT_TRUE(hint);
    EXPECT_TRUE(flag(ComicDetail::kGuideDetailKey)) << "set as the tour starts";
    EXPECT_EQ(hint->superview(), m_nav->view().get());

    struct Step {
        const char* message;
        Rect item;
    };
    // The vector's order is the tour's order. Bar items are measured with Common::uiBarButtonRect,
    // and plain buttons by their window frame.
    const std::vector<Step> steps = {
        {"guide_detail", Common::uiBarButtonRect(*detail->mutiSelectBtn())},
        {"guide_related_manga", Common::uiBarButtonRect(*detail->relatedMoreBarItem())},
        {"guide_fav", windowFrame(*detail->favoriteButton())},
        {"guide_lastread", windowFrame(*detail->continueReadBtn())},
        {"guide_bookmark", Common::uiBarButtonRect(*detail->bookMarkBtn())},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].message);
        ASSERT_TRUE(hint->isShowing());
        EXPECT_EQ(hint->currentIndex(), static_cast<int>(i));
        EXPECT_EQ(hint->currentMessage(), platform::localizedString(steps[i].message));
        // A positive width shows the item was laid out, so the spotlight comparison below is not
        // made against an empty rect.
        EXPECT_GT(steps[i].item.width(), 0) << "the item is on screen";
        ASSERT_EQ(hint->spotlights().size(), 1u);
        EXPECT_EQ(hint->spotlights()[0], expectedSpotlight(*hint, steps[i].item));
        // hintViewCount counts the steps shown so far, so at index i it is i + 1.
        EXPECT_EQ(detail->hintViewCount(), static_cast<int>(i) + 1);
        // The fifth next() closes the overlay, and the screen then lets go of it.
        hint->next();
    }
    EXPECT_FALSE(hint->isShowing());
    EXPECT_FALSE(detail->hint()) << "the tour ends after the bookmark item";

    // The second appearance sees the flag that was set when the tour started, so no tour is built.
    detail->viewDidAppear(false);
    EXPECT_FALSE(detail->hint()) << "once per installation";
}

TEST_F(DetailGuidesTest, AWideItemsSpotlightIsCappedAtOneHundred) {
    skipGestureHint();
    Device::current().setDeviceClass(DeviceClass::Pad11);
    auto detail = open(comicWith(2));
    detail->viewDidAppear(false);
    auto hint = detail->hint();
    ASSERT_TRUE(hint);
    // Two next() calls move the tour from the multi-select item to index 2, the favourite button.
    hint->next();
    hint->next();
    ASSERT_EQ(hint->currentIndex(), 2);
    const Rect favourite = windowFrame(*detail->favoriteButton());
    ASSERT_EQ(hint->spotlights().size(), 1u);
    // The favourite button on Pad11 checks the min(width, 100) cap that expectedSpotlight applies.
    EXPECT_EQ(hint->spotlights()[0].width(), std::min(favourite.width(), 100.0));
}

// The guides belong to the detail screen: going back mid-tour, or a screen pushed over the detail (the
// reader a shelf tile reads on into), takes them away, and the screen then showing gets the next tap.
TEST_F(DetailGuidesTest, TheGuidesGoWithTheScreenMidTour) {
    // A plain screen whose one button covers it.
    auto coveredByButton = [](ViewController& vc, int& taps) {
        // The button spans the whole view, so any tap that reaches this screen lands on it. taps
        // is captured by reference and refers to the counters declared below, which outlive every
        // button.
        auto button = std::make_shared<platform::ui::Button>(vc.view()->bounds());
        button->addAction(ControlEvent::TouchUpInside, "tapped", [&taps](Control&) { ++taps; });
        vc.view()->addSubview(button);
    };
    int belowTaps = 0, aboveTaps = 0;
    // The root screen's counter shows whether a tap after going back reaches the root.
    coveredByButton(*m_root, belowTaps);
    struct Case {
        const char* name;
        bool back;
    } cases[] = {{"back", true}, {"pushed over", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both flags are cleared in each case so that both guides appear on every open.
        prefs().setBool(ComicDetail::kSliddingGuideKey, false);
        prefs().setBool(ComicDetail::kGuideDetailKey, false);
        auto detail = open(comicWith(2));
        detail->viewDidAppear(false);
        auto tour = detail->hint();
        auto gestureHint = detail->gestureHint();
        ASSERT_TRUE(tour && gestureHint);
        // One step forward puts the tour mid-way before the screen leaves.
        tour->next();
        ASSERT_TRUE(tour->isShowing());
        ASSERT_TRUE(gestureHint->superview());

        // Keeps the counter of whichever screen should end on top, so the difference checked after
        // the tap is exactly one.
        const int before = c.back ? belowTaps : aboveTaps;
        if (c.back) {
            // The back gesture must be accepted and must return the stack to the root.
            ASSERT_TRUE(Application::shared().handleBackGesture(300));
            EXPECT_EQ(m_nav->topViewController(), m_root.get());
        } else {
            auto above = std::make_shared<ViewController>();
            m_nav->pushViewController(above, false);
            // Layout runs before the button is added, so the button gets the pushed view's
            // laid-out bounds.
            Application::shared().layoutIfNeeded();
            coveredByButton(*above, aboveTaps);
        }
        EXPECT_FALSE(tour->isShowing());
        EXPECT_FALSE(detail->hint());
        EXPECT_FALSE(gestureHint->superview()) << "the swipe-back hint goes too";
        // A tap at the navigation view's centre increases the top screen's counter by one, which
        // shows no leftover overlay took the tap.
        ASSERT_TRUE(Application::shared().handleTap(m_nav->view()->bounds().center()));
        EXPECT_EQ((c.back ? belowTaps : aboveTaps) - before, 1);
        // Returning to the root leaves the next case starting from the same stack.
        if (!c.back) m_nav->popToRootViewController(false);
    }
}

} // namespace
} // namespace detailtest
