// What is presented over a screen that still shows around it (a tablet's form or page sheet, a popover)
// draws the system backgrounds in dark at their elevated values, so it stands apart from the dimmed screen
// under it; full-screen content, and everything in light, keeps the base values. The level is taken as
// the views draw, so a change of appearance while shown follows.
#include "UiTestSupport.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "support/GroundAt.h"

namespace uitest {
namespace {

using ElevatedLevelTest = UiTest;

Rgba rgb255(double r, double g, double b) {
    return {r / 255, g / 255, b / 255, 1};
}

TEST_F(ElevatedLevelTest, TheSystemBackgroundsHaveALighterDarkValueAtTheElevatedLevel) {
    struct Case {
        SystemColor name;
        Rgba base, elevated;
    };
    const Case cases[] = {
        {SystemColor::SystemBackground, rgb255(0, 0, 0), rgb255(28, 28, 30)},
        {SystemColor::SecondarySystemBackground, rgb255(28, 28, 30), rgb255(44, 44, 46)},
        {SystemColor::TertiarySystemBackground, rgb255(44, 44, 46), rgb255(58, 58, 60)},
        {SystemColor::SystemGroupedBackground, rgb255(0, 0, 0), rgb255(28, 28, 30)},
        {SystemColor::SecondarySystemGroupedBackground, rgb255(28, 28, 30), rgb255(44, 44, 46)},
        {SystemColor::Label, rgb255(255, 255, 255), rgb255(255, 255, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(systemColorName(c.name));
        const Color colour = Color::system(c.name);
        EXPECT_EQ(colour.resolved(true, false), c.base);
        EXPECT_EQ(colour.resolved(true, true), c.elevated);
        EXPECT_EQ(colour.resolved(false, true), colour.resolved(false, false)) << "light has one value";
        // A screen's own light colour with the system background for dark takes the level too.
        const Color adapted = Color::adaptive(Color::rgb255(255, 248, 250), colour);
        EXPECT_EQ(adapted.resolved(true, true), c.elevated);
        EXPECT_EQ(adapted.resolved(false, true), rgb255(255, 248, 250));
    }
    EXPECT_EQ(Color::rgb255(0, 0, 0).resolved(true, true), rgb255(0, 0, 0)) << "a fixed colour is fixed";
}

// The presented controller's whole tree draws at the level its presentation gives, in the snapshot the
// display draws and in what lies at a point of the window.
TEST_F(ElevatedLevelTest, SheetsAndPopoversOnATabletDrawElevatedFullScreenContentDoesNot) {
    struct Case {
        const char* name;
        DeviceClass device;
        ModalPresentationStyle presentation;
        bool keepsPopoverOnPhone;
        bool elevated;
    };
    const Case cases[] = {
        {"a tablet's form sheet", DeviceClass::Pad97, ModalPresentationStyle::FormSheet, false, true},
        {"a tablet's page sheet", DeviceClass::Pad129, ModalPresentationStyle::PageSheet, false, true},
        {"a tablet's popover", DeviceClass::Pad11, ModalPresentationStyle::Popover, false, true},
        {"a tablet's full screen", DeviceClass::Pad105, ModalPresentationStyle::FullScreen, false, false},
        {"a phone's form sheet, full screen", DeviceClass::Phone47, ModalPresentationStyle::FormSheet, false,
         false},
        {"a popover a phone keeps", DeviceClass::Phone58, ModalPresentationStyle::Popover, true, true},
        {"over full screen", DeviceClass::Pad97, ModalPresentationStyle::OverFullScreen, false, false},
    };
    const Rgba black = rgb255(0, 0, 0);
    const Rgba elevated = rgb255(28, 28, 30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Application::shared().reset();
        Device::current().setDeviceClass(c.device);
        Application::shared().setDarkMode(true);
        auto screen = std::make_shared<ViewController>();
        screen->view()->setBackgroundColor(Color::system(SystemColor::SystemBackground));
        auto window = showRoot(screen);
        auto sheet = std::make_shared<ViewController>();
        sheet->setModalPresentationStyle(c.presentation);
        sheet->popoverPresentation().sourceView = screen->view();
        sheet->popoverPresentation().sourceRect = {10, 100, 40, 40};
        sheet->popoverPresentation().keepsPopoverOnPhone = c.keepsPopoverOnPhone;
        sheet->setPreferredContentSize({300, 300});
        sheet->view()->setBackgroundColor(Color::system(SystemColor::SystemBackground));
        auto row = std::make_shared<Label>(Rect{0, 0, 300, 44});
        row->setBackgroundColor(Color::adaptive(Color::rgb255(255, 248, 250),
                                                Color::system(SystemColor::SecondarySystemBackground)));
        sheet->view()->addSubview(row);
        screen->presentViewController(sheet, false);
        Application::shared().layoutIfNeeded();

        const Rect frame = sheet->view()->convertRectTo(sheet->view()->bounds(), nullptr);
        const Point inside{frame.minX() + 10, frame.maxY() - 10};
        const Point inRow{frame.minX() + 10, frame.minY() + 10};
        EXPECT_EQ(sheet->view()->isAtElevatedLevel(), c.elevated);
        EXPECT_EQ(row->isAtElevatedLevel(), c.elevated);
        EXPECT_EQ(testsupport::groundAt(*window, inside), c.elevated ? elevated : black);
        EXPECT_EQ(testsupport::groundAt(*window, inRow),
                  c.elevated ? rgb255(44, 44, 46) : rgb255(28, 28, 30));
        const auto drawn = Application::shared().snapshot();
        const std::string drawnSheet = (c.elevated ? Color::rgb255(28, 28, 30) : Color::black()).hex(false);
        bool found = false;
        std::function<void(const nlohmann::json&)> find = [&](const nlohmann::json& v) {
            if (v.value("id", uint64_t{0}) == sheet->view()->viewId()) {
                EXPECT_EQ(v.at("backgroundColor"), drawnSheet) << "what the display draws";
                found = true;
            }
            if (v.contains("subviews"))
                for (const auto& s : v.at("subviews"))
                    find(s);
        };
        find(drawn.at("window"));
        EXPECT_TRUE(found);
        EXPECT_EQ(testsupport::groundAt(*window, {frame.minX() - 4, frame.midY()}) == elevated, false)
            << "the screen beside it keeps the base level";

        // Back to light while shown: the screen's light values, whatever the level.
        Application::shared().setDarkMode(false);
        EXPECT_EQ(testsupport::groundAt(*window, inRow), rgb255(255, 248, 250));
        Application::shared().setDarkMode(true);
        EXPECT_EQ(testsupport::groundAt(*window, inside), c.elevated ? elevated : black) << "switched back";
        screen->dismissViewController(false);
        platform::RunLoop::main().drain();
    }
    Application::shared().setDarkMode(false);
}

} // namespace
} // namespace uitest
