// Night mode's forced appearance is the appearance of everything in the window: switched from the reader's
// settings panel, the reader, its pages and the detail page under it take their colours for it whatever the
// desktop's, and it stays after the reader goes, until night mode is switched again.
#include "tests/detail/DetailFixture.h"

#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/pageSettingPopViewController.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace detailtest {
namespace {

class NightAppearanceTest : public DetailTest {
protected:
    // The comic's detail page, then its first chapter's button tapped and the reader's first page shown.
    void openReader() {
        detail = open(comicWith(2));
        ASSERT_TRUE(detail);
        auto button = detail->buttonAtPosition(0);
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->sendTap());
        ASSERT_TRUE(
            platform::RunLoop::main().runUntil([&] { return (reader = topReader()) != nullptr; }, 30));
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] {
                return reader->setUpCount() >= 1 && reader->pageViewController() &&
                       !reader->pageViewController()->viewControllers().empty();
            },
            60));
        settle();
    }
    // As a person does it: the bars shown, the settings button, the panel's night button; the panel closed.
    void tapNightButton() {
        auto& app = Application::shared();
        if (reader->navigationBarIsInvisible()) {
            app.handleTap(Screen::main().bounds().center());
            clock.advanceBy(1);
        }
        ASSERT_FALSE(reader->navigationBarIsInvisible());
        ASSERT_TRUE(app.tapView(reader->bookPageSettings()->viewId()));
        clock.advanceBy(1);
        auto panel = std::dynamic_pointer_cast<pageSettingPopViewController>(reader->sharePopOver());
        ASSERT_TRUE(panel);
        ASSERT_TRUE(app.tapView(panel->nightModeControlButton()->viewId()));
        reader->dismissSharePopOver();
        clock.advanceBy(1);
    }
    void leaveReader() {
        ASSERT_TRUE(reader->backBtn());
        ASSERT_TRUE(Application::shared().tapView(reader->backBtn()->viewId()));
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return m_nav->topViewController() == detail.get(); }, 30));
        reader.reset();
        settle();
        Application::shared().layoutIfNeeded();
    }
    static std::string drawn(const std::shared_ptr<View>& view) {
        return view && view->backgroundColor() ? view->backgroundColor()->hex() : "none";
    }
    std::string pageBackground() const {
        return drawn(reader->pageViewController()->viewControllers().front()->view());
    }
    // The desktop switched both ways: nothing drawn changes while the window forces its style.
    void desktopSwitchChangesNothing(bool desktopDark) {
        auto& app = Application::shared();
        const auto before = app.snapshot();
        const uint64_t changes = app.changeCount();
        for (bool dark : {!desktopDark, desktopDark}) {
            EXPECT_FALSE(app.setDarkMode(dark));
            EXPECT_EQ(app.changeCount(), changes);
            EXPECT_EQ(app.snapshot(), before);
        }
    }

    std::shared_ptr<ComicDetail> detail;
    std::shared_ptr<ComicReaderViewController> reader;
};

TEST_F(NightAppearanceTest, TheNightSwitchForcesItsAppearanceOnTheReaderAndTheDetailPageWhateverTheDesktop) {
    const Color system = Color::system(SystemColor::SystemBackground);
    struct Case {
        const char* name;
        bool desktopDark;
        bool nightBefore; // night mode as the reader opens; the tap turns it the other way
    } cases[] = {
        {"light desktop, night turned on", false, false},
        {"dark desktop, night turned off", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool night = !c.nightBefore;
        m_window->setOverrideUserInterfaceStyle(UserInterfaceStyle::Unspecified);
        Application::shared().setDarkMode(c.desktopDark);
        prefs().setBool("blackBgInReader", false);
        prefs().setBool("night_mode_enabled", c.nightBefore);
        ASSERT_NO_FATAL_FAILURE(openReader());
        // The detail page's own colour in the appearance night mode does not force, then in the one it does.
        const std::string detailBefore = drawn(detail->view());
        const std::string readerAfter = night ? system.hex(true) : Color::white(1).hex(false);
        ASSERT_NE(drawn(reader->view()), readerAfter);

        ASSERT_NO_FATAL_FAILURE(tapNightButton());
        EXPECT_EQ(prefs().boolForKey("night_mode_enabled"), night);
        EXPECT_EQ(m_window->overrideUserInterfaceStyle(),
                  night ? UserInterfaceStyle::Dark : UserInterfaceStyle::Light);
        EXPECT_EQ(Device::current().isDarkMode(), night);
        EXPECT_EQ(Application::shared().snapshot()["screen"]["dark"], night);
        EXPECT_EQ(drawn(reader->view()), readerAfter);
        EXPECT_EQ(pageBackground(), night ? system.hex(true) : Color::white(1).hex(false));
        ASSERT_NO_FATAL_FAILURE(desktopSwitchChangesNothing(c.desktopDark));

        // The forced style stays with the window after the reader goes.
        ASSERT_NO_FATAL_FAILURE(leaveReader());
        EXPECT_EQ(m_window->overrideUserInterfaceStyle(),
                  night ? UserInterfaceStyle::Dark : UserInterfaceStyle::Light);
        EXPECT_NE(drawn(detail->view()), detailBefore);
        EXPECT_EQ(drawn(detail->view()) == system.hex(true), night);
        ASSERT_NO_FATAL_FAILURE(desktopSwitchChangesNothing(c.desktopDark));
        m_nav->popViewController(false);
        detail.reset();
        settle();
    }
}

} // namespace
} // namespace detailtest
