// How containers place what they hold: the bars drawn over a scroll view inset it, and alerts stay in
// front of controllers presented after them.
#include "UiTestSupport.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/LayoutView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"

namespace uitest {
namespace {

using ContainerLayoutTest = UiTest;

// A controller whose view's first subview is a scroll view.
std::shared_ptr<ScrollView> addScrollView(ViewController& vc, Rect frame) {
    auto scroll = std::make_shared<ScrollView>(frame);
    scroll->setContentSize({frame.width(), 2000});
    vc.view()->addSubview(scroll);
    return scroll;
}

TEST_F(ContainerLayoutTest, TheBarsDrawnOverAScrollViewInsetIt) {
    // A phone: status bar 20, navigation bar 44, tab bar 49 at the bottom of 667.
    struct Case {
        const char* name;
        bool inTabs;
        Rect frame;
        bool barHidden;
        bool adjusts;
        double top;
        double bottom;
    };
    const Case cases[] = {
        {"under the navigation bar", false, {0, 0, 375, 667}, false, true, 64, 0},
        {"and over the tab bar", true, {0, 0, 375, 667}, false, true, 64, 49},
        {"laid out below the bars", true, {0, 64, 375, 554}, false, true, 0, 0},
        {"partly under the bar", false, {0, 30, 375, 400}, false, true, 34, 0},
        {"with the bar hidden", false, {0, 0, 375, 603}, true, true, 0, 0},
        {"a controller that adjusts nothing", true, {0, 0, 375, 667}, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Application::shared().reset();
        auto vc = std::make_shared<ViewController>();
        vc->setAutomaticallyAdjustsScrollViewInsets(c.adjusts);
        auto scroll = addScrollView(*vc, c.frame);
        auto nav = std::make_shared<NavigationController>(vc);
        nav->setNavigationBarHidden(c.barHidden, false);
        std::shared_ptr<ViewController> root = nav;
        if (c.inTabs) {
            auto tabs = std::make_shared<TabBarController>();
            tabs->setViewControllers({nav});
            root = tabs;
        }
        auto window = showRoot(root);
        Application::shared().layoutIfNeeded();
        EXPECT_DOUBLE_EQ(scroll->adjustedContentInset().top, c.top);
        EXPECT_DOUBLE_EQ(scroll->adjustedContentInset().bottom, c.bottom);
        EXPECT_EQ(scroll->contentInset(), EdgeInsets{}) << "the controller's own inset is untouched";
        // It starts at its top, with the first content just below the bar, and scrolls to the last
        // content just above the tab bar.
        EXPECT_DOUBLE_EQ(scroll->contentOffset().y, -c.top);
        EXPECT_DOUBLE_EQ(scroll->maximumContentOffset().y, 2000 + c.bottom - c.frame.height());
    }
}

// A screen that places its scroll view in its own layout pass, which runs after its container's: a strip
// of tabs below the navigation bar.
class StripScreen final : public ViewController {
public:
    void loadView() override {
        setView(std::make_shared<LayoutView>(Screen::main().bounds(), [this](View& root) {
            if (strip) strip->setFrame({0, stripTop, root.bounds().width(), 33});
        }));
        strip = std::make_shared<ScrollView>(Rect{0, 0, 375, 33});
        strip->setContentSize({800, 33});
        view()->addSubview(strip);
    }
    std::shared_ptr<ScrollView> strip;
    double stripTop = 64;
};

TEST_F(ContainerLayoutTest, AScrollViewIsInsetForWhereItStandsWhenLaidOutAndWhenItMoves) {
    // A phone in a tab bar: the navigation bar ends at 64, the tab bar begins at 618.
    auto screen = std::make_shared<StripScreen>();
    auto nav = std::make_shared<NavigationController>(screen);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav});
    auto window = showRoot(tabs);
    auto& strip = *screen->strip;
    EXPECT_EQ(strip.frame().y(), 64);
    EXPECT_EQ(strip.barInset(), EdgeInsets{}) << "below the bar, not under it";
    EXPECT_EQ(strip.contentOffset(), (Point{0, 0}));

    struct Move {
        const char* name;
        std::function<void()> move;
        double top, bottom;
    };
    const Move moves[] = {
        {"partly under the navigation bar",
         [&] {
             strip.setFrame({0, 30, 375, 33});
         },
         34, 0},
        {"moved by its centre below the bar",
         [&] {
             strip.setCenter({187.5, 64 + 16.5});
         },
         0, 0},
        {"grown down under the tab bar",
         [&] {
             strip.setFrame({0, 64, 375, 600});
         },
         0, 46},
        {"placed again by its screen's layout",
         [&] {
             strip.setFrame({0, 0, 375, 33});
             screen->view()->setNeedsLayout();
             Application::shared().layoutIfNeeded();
         },
         0, 0},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        m.move();
        EXPECT_DOUBLE_EQ(strip.barInset().top, m.top);
        EXPECT_DOUBLE_EQ(strip.barInset().bottom, m.bottom);
        // Resting at its top, it stays there: its first content just below what covers it.
        EXPECT_DOUBLE_EQ(strip.contentOffset().y, -m.top);
    }

    // A turn lays everything out again: still below the bar.
    Application::shared().rotate(Orientation::LandscapeLeft);
    Application::shared().layoutIfNeeded();
    EXPECT_EQ(strip.barInset().top, 0);
    EXPECT_EQ(strip.contentOffset().y, 0);
}

TEST_F(ContainerLayoutTest, AScrolledViewKeepsItsPlaceWhenTheBarsChange) {
    auto vc = std::make_shared<ViewController>();
    auto scroll = addScrollView(*vc, {0, 0, 375, 667});
    auto nav = std::make_shared<NavigationController>(vc);
    showRoot(nav);
    scroll->userScroll({0, 300}, false);
    nav->setNavigationBarHidden(true, false);
    Application::shared().layoutIfNeeded();
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 300);

    // One resting at its top follows the top.
    scroll->userScroll({0, -1000}, false);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 0);
    nav->setNavigationBarHidden(false, false);
    Application::shared().layoutIfNeeded();
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, -64);
}

// A title view (the search screen's field) is centred between the bar's items, and fitted between them
// where it is wider than the room they leave on a narrow screen; it takes its own width back when the bar
// widens again. Items: one of 30 points on the left, two of 30 on the right, 8 points apart and from the
// edges, so a 320-point bar leaves x 46 to 236 for the title.
TEST_F(ContainerLayoutTest, ATitleViewFitsBetweenTheBarsItems) {
    auto bar = std::make_shared<NavigationBar>();
    auto item = std::make_shared<NavigationItem>();
    auto button = [] {
        auto b = BarButtonItem::withTitle("x", BarButtonStyle::Plain, "tap:", [](BarButtonItem&) {});
        b->setWidth(30);
        return b;
    };
    item->setLeftBarButtonItem(button());
    item->setRightBarButtonItems({button(), button()});
    auto field = std::make_shared<View>(Rect{0, 0, 200, 44});
    item->setTitleView(field);
    bar->setItems({item});
    struct Case {
        double barWidth;
        Rect expected;
    };
    const Case cases[] = {
        {375, {87.5, 0, 200, 44}}, // room enough: centred at its own width
        {320, {46, 0, 190, 44}},   // narrowed to the room between the items
        {375, {87.5, 0, 200, 44}}, // its own width again
        {200, {46, 0, 70, 44}},    // narrower still
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.barWidth);
        bar->setFrame({0, 20, c.barWidth, 44});
        bar->setNeedsLayout();
        bar->layoutIfNeeded();
        EXPECT_EQ(field->frame(), c.expected);
    }
}

TEST_F(ContainerLayoutTest, AnAlertStaysInFrontOfAControllerPresentedAfterIt) {
    auto root = std::make_shared<ViewController>();
    auto window = showRoot(root);
    auto alert = AlertController::make(std::string("Choose"), std::nullopt);
    bool pressed = false;
    alert->addAction("Got it", AlertActionStyle::Cancel, [&](AlertController&) { pressed = true; });

    // Shown while the presented controller loads its view, as a screen's introduction is.
    auto presented = std::make_shared<ViewController>();
    presented->view()->setBackgroundColor(Color::white(1));
    Presenter::shared().show(alert, presented.get());
    root->presentViewController(presented, false);
    Application::shared().layoutIfNeeded();

    ASSERT_FALSE(window->subviews().empty());
    EXPECT_EQ(window->subviews().back(), alert->view()) << "the alert is drawn last";
    // A tap in the middle of the screen lands on the alert's box, not on the presented view.
    const Rect box = alert->view()->subviews().front()->frame();
    EXPECT_TRUE(Application::shared().handleTap({box.x() + box.width() / 2, box.y() + box.height() - 10}));
    EXPECT_TRUE(pressed);
    EXPECT_EQ(window->subviews().back(), presented->view());
}

TEST_F(ContainerLayoutTest, SheetsAndAlertsStayCentredThroughARotation) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    auto root = std::make_shared<ViewController>();
    auto window = showRoot(root);
    auto content = std::make_shared<ViewController>();
    auto sheet = std::make_shared<NavigationController>(content);
    sheet->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    root->presentViewController(sheet, false);
    auto alert = AlertController::make(std::string("Rotate"), std::nullopt);
    alert->addAction("OK", AlertActionStyle::Cancel);
    Presenter::shared().show(alert, sheet.get());
    Application::shared().layoutIfNeeded();

    auto centreOf = [](const View& v) {
        const Rect r = v.convertRectTo(v.bounds(), nullptr);
        return Point{r.x() + r.width() / 2, r.y() + r.height() / 2};
    };
    auto box = alert->view()->subviews().back();
    struct Case {
        Orientation orientation;
        Point middle;
    };
    for (const Case& c :
         {Case{Orientation::LandscapeLeft, {512, 384}}, Case{Orientation::Portrait, {384, 512}}}) {
        ASSERT_TRUE(Application::shared().rotate(c.orientation));
        Application::shared().layoutIfNeeded();
        EXPECT_EQ(sheet->view()->frame().size, (Size{540, 620}));
        EXPECT_EQ(centreOf(*sheet->view()), c.middle) << "the sheet";
        EXPECT_EQ(centreOf(*box), c.middle) << "the alert's box";
        // The status bar does not reach the sheet: its navigation bar is at its top.
        EXPECT_DOUBLE_EQ(sheet->navigationBar().frame().y(), 0);
    }
}

} // namespace
} // namespace uitest
