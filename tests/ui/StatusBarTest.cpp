// The status bar and what lies under it: a top bar draws its background up under the status bar while
// its frame stays below it, the bars follow the status bar's height whenever it changes, the style comes
// from the screen shown or else from the application, and the clock shows the process's time.
#include "UiTestSupport.h"

#include <cstdlib>
#include <ctime>

#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"

namespace uitest {
namespace {

using StatusBarTest = UiTest;

// A controller whose view is a tall scroll view, as a list screen's is.
struct ScrollingScreen {
    std::shared_ptr<ViewController> controller = std::make_shared<ViewController>();
    std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 480});
    ScrollingScreen() {
        scroll->setContentSize({320, 3000});
        controller->setView(scroll);
    }
};

Rect inWindow(const View& v) {
    return v.convertRectTo(v.bounds(), nullptr);
}

TEST_F(StatusBarTest, ATopBarDrawsItsBackgroundUpUnderTheStatusBar) {
    struct Case {
        const char* name;
        DeviceClass device;
        Orientation orientation;
        bool inTabs;
        bool formSheet; // presented as a sheet in the middle of a tablet's screen
        double barY;    // in the window; the background reaches from the screen's top down to it
        double extension;
    };
    const Case cases[] = {
        {"phone", DeviceClass::Phone47, Orientation::Portrait, false, false, 20, 20},
        {"phone, in a tab", DeviceClass::Phone47, Orientation::Portrait, true, false, 20, 20},
        {"phone turned: no status bar", DeviceClass::Phone47, Orientation::LandscapeLeft, true, false, 0, 0},
        {"phone with a notch", DeviceClass::Phone58, Orientation::Portrait, true, false, 44, 44},
        {"tablet", DeviceClass::Pad97, Orientation::Portrait, true, false, 20, 20},
        {"tablet turned", DeviceClass::Pad97, Orientation::LandscapeLeft, false, false, 20, 20},
        {"11-inch tablet: its status bar is its safe area's top", DeviceClass::Pad11, Orientation::Portrait,
         true, false, 24, 24},
        {"11-inch tablet turned", DeviceClass::Pad11, Orientation::LandscapeLeft, false, false, 24, 24},
        {"tablet sheet: away from the status bar", DeviceClass::Pad97, Orientation::Portrait, false, true, -1,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Application::shared().reset();
        Device::current().setDeviceClass(c.device);
        Application::shared().rotate(c.orientation);
        ScrollingScreen screen;
        auto nav = std::make_shared<NavigationController>(screen.controller);
        std::shared_ptr<ViewController> root = nav;
        if (c.formSheet) {
            root = std::make_shared<ViewController>();
            nav->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        } else if (c.inTabs) {
            auto tabs = std::make_shared<TabBarController>();
            tabs->setViewControllers({nav});
            root = tabs;
        }
        auto window = showRoot(root);
        if (c.formSheet) root->presentViewController(nav, false);
        Application::shared().layoutIfNeeded();

        const NavigationBar& bar = nav->navigationBar();
        const Rect frame = inWindow(bar);
        if (c.barY >= 0) {
            EXPECT_DOUBLE_EQ(frame.y(), c.barY);
        }
        EXPECT_DOUBLE_EQ(bar.frame().height(), NavigationBar::kHeight) << "the frame keeps its height";
        EXPECT_DOUBLE_EQ(bar.backgroundExtensionAbove(), c.extension);
        // The background's top edge is the screen's top or the bar's own, never between them.
        EXPECT_TRUE(frame.y() - bar.backgroundExtensionAbove() == 0 || bar.backgroundExtensionAbove() == 0);
        // What the bar insets is measured from its frame, as before.
        EXPECT_DOUBLE_EQ(screen.scroll->adjustedContentInset().top, bar.frame().maxY());
        const auto encoded = bar.toJson();
        if (c.extension > 0) {
            EXPECT_EQ(encoded.value("backgroundAbove", 0.0), c.extension);
        } else {
            EXPECT_FALSE(encoded.contains("backgroundAbove"));
        }
    }
}

// The status bar hidden or shown after the screens were laid out (as the reader does over the settings
// it presents): every bar follows at the next layout pass, so there is never an empty strip above a bar
// where the list scrolls through, nor a bar under the status bar.
TEST_F(StatusBarTest, TheBarsFollowTheStatusBarWhenItIsHiddenAndShown) {
    ScrollingScreen under;
    auto root = std::make_shared<NavigationController>(under.controller);
    auto window = showRoot(root);
    ScrollingScreen presented;
    auto sheet = std::make_shared<NavigationController>(presented.controller);
    root->presentViewController(sheet, false);
    Application::shared().layoutIfNeeded();
    ASSERT_DOUBLE_EQ(inWindow(sheet->navigationBar()).y(), 20);
    ASSERT_DOUBLE_EQ(presented.scroll->contentOffset().y, -64);

    auto& app = Application::shared();
    const uint64_t before = app.changeCount();
    app.setStatusBarHidden(true);
    EXPECT_NE(app.changeCount(), before) << "a front end draws the hidden status bar";
    platform::RunLoop::main().drain(); // the layout pass the change asked for
    EXPECT_DOUBLE_EQ(inWindow(sheet->navigationBar()).y(), 0);
    EXPECT_DOUBLE_EQ(sheet->navigationBar().backgroundExtensionAbove(), 0);
    EXPECT_DOUBLE_EQ(presented.scroll->adjustedContentInset().top, 44);
    EXPECT_DOUBLE_EQ(presented.scroll->contentOffset().y, -44) << "the first row just below the bar";

    app.setStatusBarHidden(false);
    app.layoutIfNeeded();
    EXPECT_DOUBLE_EQ(inWindow(sheet->navigationBar()).y(), 20);
    EXPECT_DOUBLE_EQ(sheet->navigationBar().backgroundExtensionAbove(), 20);
    EXPECT_DOUBLE_EQ(presented.scroll->contentOffset().y, -64);

    // A screen that asks for the status bar to go, and says so.
    struct Hiding : ViewController {
        bool hide = false;
        bool prefersStatusBarHidden() const override { return hide; }
    };
    auto hiding = std::make_shared<Hiding>();
    sheet->pushViewController(hiding, false);
    app.layoutIfNeeded();
    ASSERT_DOUBLE_EQ(inWindow(sheet->navigationBar()).y(), 20);
    hiding->hide = true;
    hiding->setNeedsStatusBarAppearanceUpdate();
    app.layoutIfNeeded();
    EXPECT_TRUE(app.isStatusBarHidden());
    EXPECT_DOUBLE_EQ(inWindow(sheet->navigationBar()).y(), 0);
    EXPECT_DOUBLE_EQ(sheet->navigationBar().backgroundExtensionAbove(), 0);

    // Gone with the screen that hid it: the screen below, laid out while the status bar was hidden,
    // takes its place under it again.
    root->dismissViewController(false);
    app.layoutIfNeeded();
    EXPECT_FALSE(app.isStatusBarHidden());
    EXPECT_DOUBLE_EQ(inWindow(root->navigationBar()).y(), 20);
    EXPECT_DOUBLE_EQ(root->navigationBar().backgroundExtensionAbove(), 20);
    EXPECT_DOUBLE_EQ(under.scroll->contentOffset().y, -64);
}

// A screen presented full screen over one that hides the status bar (the reader, which hides it for the
// whole application) has its bar at the top of the safe area: below the sensor housing, or the 11-inch
// tablet's status bar room, which the hidden status bar leaves where they are; at the screen's top where
// the safe area starts there. However the screen is presented, and after a turn.
TEST_F(StatusBarTest, AScreenPresentedOverAHiddenStatusBarKeepsItsBarInTheSafeArea) {
    struct Case {
        const char* name;
        DeviceClass device;
        Orientation orientation;
        double barY;
    };
    const Case cases[] = {
        {"5.8-inch phone", DeviceClass::Phone58, Orientation::Portrait, 44},
        {"6.5-inch phone", DeviceClass::Phone65, Orientation::Portrait, 44},
        {"5.8-inch phone turned: the housing at the side", DeviceClass::Phone58, Orientation::LandscapeLeft,
         0},
        {"4.7-inch phone: nothing above the screen's top", DeviceClass::Phone47, Orientation::Portrait, 0},
        {"11-inch tablet", DeviceClass::Pad11, Orientation::Portrait, 24},
        {"9.7-inch tablet", DeviceClass::Pad97, Orientation::Portrait, 0},
    };
    struct Hiding : ViewController {
        bool prefersStatusBarHidden() const override { return true; }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Application::shared().reset();
        Device::current().setDeviceClass(c.device);
        auto& app = Application::shared();
        app.rotate(c.orientation);
        auto reader = std::make_shared<Hiding>();
        auto window = showRoot(reader);
        app.setStatusBarHidden(true);
        ScrollingScreen settings;
        auto sheet = std::make_shared<NavigationController>(settings.controller);
        sheet->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
        reader->presentViewController(sheet, false);
        app.layoutIfNeeded();
        ASSERT_TRUE(app.isStatusBarHidden());
        const NavigationBar& bar = sheet->navigationBar();
        EXPECT_DOUBLE_EQ(inWindow(bar).y(), c.barY);
        EXPECT_DOUBLE_EQ(bar.backgroundExtensionAbove(), c.barY) << "the background reaches the screen's top";
        EXPECT_DOUBLE_EQ(settings.scroll->adjustedContentInset().top, c.barY + NavigationBar::kHeight);

        // Turned away and back, the bar comes back to the same place.
        app.rotate(isLandscape(c.orientation) ? Orientation::Portrait : Orientation::LandscapeLeft);
        app.rotate(c.orientation);
        app.layoutIfNeeded();
        EXPECT_DOUBLE_EQ(inWindow(bar).y(), c.barY) << "after a turn";
    }
}

TEST_F(StatusBarTest, TheStyleIsTheScreensOwnElseTheApplications) {
    struct Styled : ViewController {
        std::optional<StatusBarContent> style;
        std::optional<StatusBarContent> preferredStatusBarStyle() const override { return style; }
    };
    struct Case {
        const char* name;
        StatusBarContent application;
        std::optional<StatusBarContent> screen;
        bool light;
    };
    const Case cases[] = {
        {"the platform's default", StatusBarContent::Default, std::nullopt, false},
        {"the application's light content", StatusBarContent::LightContent, std::nullopt, true},
        {"a light screen in a dark application", StatusBarContent::Default, StatusBarContent::LightContent,
         true},
        {"a dark screen in a light application", StatusBarContent::LightContent, StatusBarContent::Default,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Application::shared().reset();
        Application::shared().setStatusBarStyle(c.application);
        auto first = std::make_shared<ViewController>();
        auto nav = std::make_shared<NavigationController>(first);
        auto tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({nav});
        auto window = showRoot(tabs);
        const bool applicationLight = c.application == StatusBarContent::LightContent;
        EXPECT_EQ(Application::shared().isStatusBarLight(), applicationLight);

        // The screen on top of a navigation stack in a tab decides, and so does one presented over it.
        auto styled = std::make_shared<Styled>();
        styled->style = c.screen;
        nav->pushViewController(styled, false);
        EXPECT_EQ(Application::shared().isStatusBarLight(), c.light);
        EXPECT_EQ(Application::shared().snapshot()["statusBar"]["light"], c.light);
        nav->popViewController(false);
        EXPECT_EQ(Application::shared().isStatusBarLight(), applicationLight);
        auto presentedStyled = std::make_shared<Styled>();
        presentedStyled->style = c.screen;
        tabs->presentViewController(std::make_shared<NavigationController>(presentedStyled), false);
        EXPECT_EQ(Application::shared().isStatusBarLight(), c.light);
        tabs->dismissViewController(false);
        EXPECT_EQ(Application::shared().isStatusBarLight(), applicationLight);
    }
}

// Only a full-screen presentation takes the status bar over. A tablet's form sheet, page sheet or popover
// stands clear of it, so the screen it is presented over keeps deciding, through the navigation container
// that presents it; on a phone a sheet covers the screen and decides.
TEST_F(StatusBarTest, OnATabletOnlyAFullScreenPresentationDecidesTheStyle) {
    struct Styled : ViewController {
        std::optional<StatusBarContent> style;
        std::optional<StatusBarContent> preferredStatusBarStyle() const override { return style; }
    };
    struct Case {
        DeviceClass device;
        ModalPresentationStyle presentation;
        bool presentedDecides;
    };
    const Case cases[] = {
        {DeviceClass::Pad97, ModalPresentationStyle::FormSheet, false},
        {DeviceClass::Pad11, ModalPresentationStyle::FormSheet, false},
        {DeviceClass::Pad129, ModalPresentationStyle::PageSheet, false},
        {DeviceClass::Pad105, ModalPresentationStyle::Popover, false},
        {DeviceClass::Pad105, ModalPresentationStyle::FullScreen, true},
        {DeviceClass::Phone47, ModalPresentationStyle::FormSheet, true},
        {DeviceClass::Phone58, ModalPresentationStyle::Popover, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.device)) + " style " +
                     std::to_string(static_cast<int>(c.presentation)));
        Application::shared().reset();
        Device::current().setDeviceClass(c.device);
        Application::shared().setStatusBarStyle(StatusBarContent::Default);
        auto page = std::make_shared<Styled>();
        page->style = StatusBarContent::LightContent;
        auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        auto window = showRoot(nav);
        nav->pushViewController(page, false);
        ASSERT_TRUE(Application::shared().isStatusBarLight());
        auto sheet = std::make_shared<Styled>();
        sheet->style = StatusBarContent::Default;
        sheet->setModalPresentationStyle(c.presentation);
        page->presentViewController(sheet, false);
        ASSERT_EQ(nav->presentedViewController(), sheet.get());
        EXPECT_EQ(Application::shared().isStatusBarLight(), !c.presentedDecides);
        EXPECT_EQ(Application::shared().snapshot()["statusBar"]["light"], !c.presentedDecides);
        nav->dismissViewController(false);
        EXPECT_TRUE(Application::shared().isStatusBarLight());
    }
}

// The clock's time in UTC for the length of a test.
class UtcZone {
public:
    UtcZone() {
        if (const char* tz = std::getenv("TZ")) m_previous = tz;
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
    }
    ~UtcZone() {
        if (m_previous)
            ::setenv("TZ", m_previous->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_previous;
};

TEST_F(StatusBarTest, TheClockShowsTheProcesssTime) {
    UtcZone utc;
    struct Case {
        const char* utc;
        double unix;
        const char* shown;
    } cases[] = {
        {"2024-03-05 09:41:59", 1709631719, "9:41"},  {"2024-03-05 00:05:00", 1709597100, "12:05"},
        {"2024-03-05 12:00:00", 1709640000, "12:00"}, {"2024-03-05 13:07:30", 1709644050, "1:07"},
        {"2024-03-05 23:59:59", 1709683199, "11:59"},
    };
    auto window = showRoot(std::make_shared<ViewController>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utc);
        m_clock->setDate(platform::Date::fromUnix(c.unix));
        EXPECT_EQ(Application::shared().statusBarTime(), c.shown);
        EXPECT_EQ(Application::shared().snapshot()["statusBar"]["time"], c.shown);
    }
    // The minute moves with the clock.
    m_clock->setDate(platform::Date::fromUnix(1709631719));
    m_clock.advanceBy(1);
    EXPECT_EQ(Application::shared().statusBarTime(), "9:42");
}

} // namespace
} // namespace uitest
