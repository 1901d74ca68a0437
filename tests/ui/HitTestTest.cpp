/*
 * Tests how taps and swipes find their target. They cover hit-testing on a small view tree under
 * hidden, alpha and interaction settings, and point conversion between a view and the window. They
 * also cover how Application::handleTap shares one tap among controls and tap recognisers,
 * including recognisers added or removed while the tap runs. Each test builds its own views under
 * a fresh root, so no state carries over between cases.
 */
#include "UiTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace uitest {
namespace {

class HitTestTest : public UiTest {};

// A 100 × 100 parent at (10, 10) holding a 50 × 50 child at (20, 20): a tap at (40, 40) in the window
// falls in the child.
TEST_F(HitTestTest, HiddenTransparentAndNonInteractiveViewsAreSkippedWithTheirSubtrees) {
    // Each case changes the parent or the child before the hit test; hitsChild and hitsParent give
    // the view the tap at (40, 40) is expected to land on.
    struct Case {
        const char* name;
        std::function<void(View& parent, View& child)> setup;
        bool hitsChild;
        bool hitsParent;
    };
    const Case cases[] = {
        {"plain", [](View&, View&) {}, true, true},
        {"child hidden", [](View&, View& c) { c.setHidden(true); }, false, true},
        {"child alpha below 0.01", [](View&, View& c) { c.setAlpha(0.009); }, false, true},
        {"child alpha at 0.01", [](View&, View& c) { c.setAlpha(0.01); }, true, true},
        {"child takes no touches", [](View&, View& c) { c.setUserInteractionEnabled(false); }, false, true},
        {"parent hidden", [](View& p, View&) { p.setHidden(true); }, false, false},
        {"parent takes no touches", [](View& p, View&) { p.setUserInteractionEnabled(false); }, false, false},
    };
    for (const auto& c : cases) {
        // The root sits at the origin, so its coordinates are the window's: the parent covers 10
        // to 110 and the child covers 30 to 80 on both axes.
        auto root = std::make_shared<View>(Rect{0, 0, 200, 200});
        auto parent = std::make_shared<View>(Rect{10, 10, 100, 100});
        auto child = std::make_shared<View>(Rect{20, 20, 50, 50});
        root->addSubview(parent);
        parent->addSubview(child);
        c.setup(*parent, *child);
        // Traced: (40, 40) in the root is (30, 30) in the parent and (10, 10) in the child, so it
        // is inside the child unless the setup skips it.
        View* hit = root->hitTest({40, 40});
        EXPECT_EQ(hit == child.get(), c.hitsChild) << c.name;
        // The parent is expected only when the child was skipped and the parent still takes
        // touches. When the parent is skipped, neither view may be returned, because its whole
        // subtree goes with it.
        EXPECT_EQ(hit == parent.get(), c.hitsParent && !c.hitsChild) << c.name;
        // The far edge is outside: (80, 80) is the child's corner point just past its extent.
        EXPECT_NE(root->hitTest({80, 80}), child.get()) << c.name;
    }
}

TEST_F(HitTestTest, LabelsLetTapsThroughToTheButtonBelowAndPointsConvertBetweenViews) {
    auto root = std::make_shared<ViewController>();
    auto window = showRoot(root);
    // The button covers x 20 to 120 and y 100 to 140 in the root view. The label covers the
    // button's top-left corner.
    auto button = std::make_shared<Button>(Rect{20, 100, 100, 40});
    int taps = 0;
    button->addAction(ControlEvent::TouchUpInside, "buttonClicked:", [&](Control&) { ++taps; });
    auto label = std::make_shared<Label>(Rect{0, 0, 100, 40});
    label->setText("over the button");
    button->addSubview(label);
    root->view()->addSubview(button);

    // The label sits at the button's origin, so its (5, 5) is (5 + 20, 5 + 100) = (25, 105) in the
    // window.
    EXPECT_EQ(label->convertPointTo({5, 5}, nullptr), (Point{25, 105}));
    EXPECT_EQ(button->convertPointFrom({25, 105}, nullptr), (Point{5, 5}));
    // (30, 110) lands on the label, yet the button's action runs, so the label does not keep the
    // tap.
    EXPECT_TRUE(Application::shared().handleTap({30, 110}));
    EXPECT_EQ(taps, 1);

    button->setEnabled(false);
    // With the button disabled nothing handles the tap: handleTap returns false and the count
    // stays at 1.
    EXPECT_FALSE(Application::shared().handleTap({30, 110}));
    EXPECT_EQ(taps, 1);
}

TEST_F(HitTestTest, TapRecognisersWinOverControlsBelowThemButNotAboveThem) {
    auto root = std::make_shared<ViewController>();
    showRoot(root);
    // The button sits in the panel at window x 10 to 90 and y 110 to 150. The panel's own
    // recognisers are on an ancestor of the button.
    auto panel = std::make_shared<View>(Rect{0, 100, 300, 200});
    auto button = std::make_shared<Button>(Rect{10, 10, 80, 40});
    root->view()->addSubview(panel);
    panel->addSubview(button);
    std::vector<std::string> got;
    button->addAction(ControlEvent::TouchUpInside, "press", [&](Control&) { got.push_back("button"); });
    panel->addGestureRecognizer(GestureRecognizer::tap("panelTapped:", [&](GestureRecognizer& g) {
        Point p = g.locationInView(g.view());
        // The location is in the panel's coordinates: window y 250 minus the panel's y of 100
        // gives the 150 expected below.
        got.push_back("panel " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }));
    auto doubleTap = GestureRecognizer::tap(
        "zoom:", [&](GestureRecognizer&) { got.push_back("double"); }, 2);
    panel->addGestureRecognizer(doubleTap);
    // Watches every tap on the window without taking it (a tap-behind recogniser).
    auto behind = GestureRecognizer::tap("tapBehind:", [&](GestureRecognizer&) { got.push_back("window"); });
    behind->setCancelsTouchesInView(false);
    root->view()->window()->addGestureRecognizer(behind);

    Application::shared().handleTap({20, 120});  // on the button
    Application::shared().handleTap({200, 250}); // on the panel
    Application::shared().handleTap({200, 250}, 2);
    // Only one "panel" entry appears. The tap on the button does not reach the panel's single-tap
    // recogniser, and the two-tap goes to the double-tap recogniser instead.
    EXPECT_EQ(got, (std::vector<std::string>{"button", "window", "panel 200,150", "window", "double"}));

    got.clear();
    // With a recogniser on the button itself, the expected list below holds "own" and no "button",
    // so the control's action does not run.
    button->addGestureRecognizer(
        GestureRecognizer::tap("own", [&](GestureRecognizer&) { got.push_back("own"); }));
    Application::shared().handleTap({20, 120});
    EXPECT_EQ(got, (std::vector<std::string>{"own", "window"}))
        << "a recogniser on the control itself takes the tap";
}

// A tap is heard by the recognisers present when it began: a tap-outside watcher that the tap itself
// adds (a sheet it opened) waits for the next tap, and one taken away meanwhile hears nothing more.
TEST_F(HitTestTest, ATapReachesOnlyTheRecognisersPresentWhenItBegan) {
    auto root = std::make_shared<ViewController>();
    auto window = showRoot(root);
    auto panel = std::make_shared<View>(Rect{0, 100, 300, 200});
    auto button = std::make_shared<Button>(Rect{10, 10, 80, 40});
    root->view()->addSubview(panel);
    panel->addSubview(button);
    std::vector<std::string> got;
    // The name is captured by value, so each recogniser keeps its own label after the call
    // returns; got is shared by reference.
    auto watcher = [&](const std::string& name) {
        auto g = GestureRecognizer::tap(name, [&got, name](GestureRecognizer&) { got.push_back(name); });
        g->setCancelsTouchesInView(false);
        return g;
    };
    auto outside = watcher("outside");
    auto panelWatcher = watcher("panel");
    // The first press attaches both watchers. A later press takes only the window's watcher away,
    // so the panel watcher stays.
    button->addAction(ControlEvent::TouchUpInside, "open", [&](Control&) {
        got.push_back("button");
        // A recogniser with no view has not been attached yet.
        if (!outside->view()) {
            window->addGestureRecognizer(outside);
            panel->addGestureRecognizer(panelWatcher);
        } else {
            window->removeGestureRecognizer(outside.get());
        }
    });

    Application::shared().handleTap({20, 120});
    EXPECT_EQ(got, (std::vector<std::string>{"button"})) << "the opening tap is not the watchers' to hear";
    got.clear();
    Application::shared().handleTap({200, 250});
    EXPECT_EQ(got, (std::vector<std::string>{"panel", "outside"})) << "the next tap is";
    got.clear();
    // The panel watcher was present when this tap began and hears it. The window watcher, removed
    // by the button's action during the same tap, does not.
    Application::shared().handleTap({20, 120});
    EXPECT_EQ(got, (std::vector<std::string>{"button", "panel"}))
        << "one removed during the tap hears nothing";
}

TEST_F(HitTestTest, SwipesFindTheRecogniserForTheirDirection) {
    auto root = std::make_shared<ViewController>();
    showRoot(root);
    int right = 0;
    root->view()->addGestureRecognizer(GestureRecognizer::swipe(
        SwipeDirection::Right, "handleSwipeFrom:", [&](GestureRecognizer&) { ++right; }));
    // Only a right swipe has a recogniser here, so a left swipe is not handled and handleSwipe
    // returns false.
    EXPECT_FALSE(Application::shared().handleSwipe({100, 100}, SwipeDirection::Left));
    EXPECT_TRUE(Application::shared().handleSwipe({100, 100}, SwipeDirection::Right));
    EXPECT_EQ(right, 1);
}

} // namespace
} // namespace uitest
