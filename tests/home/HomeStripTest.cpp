// Home's tag strip as a person meets it in the application's own tab bar, on a phone and a tablet: its
// titles drawn inside the strip, and a tap where the second one is drawn choosing it, at launch, after a
// turn and back, and when Home is chosen again from the tab bar. Taps go through the application's input.
#include "Classes/Catalogue/CustomPageViewController.h"
#include "home/HomeFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/TabBar.h"

namespace hometest {
namespace {

Rect inWindow(const View& v) {
    return v.convertRectTo(v.bounds(), nullptr);
}

// The first view above `v` that clips it and leaves part of it out of sight; null when it shows whole.
const View* clippingAway(const View& v) {
    const Rect r = inWindow(v);
    for (const View* a = v.superview(); a; a = a->superview()) {
        if (!a->clipsToBounds()) continue;
        const Rect c = inWindow(*a);
        if (r.x() < c.x() || r.y() < c.y() || r.maxX() > c.maxX() || r.maxY() > c.maxY()) return a;
    }
    return nullptr;
}

class HomeStripTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        platform::Preferences::standard().setBool(CustomPageViewController::kGuideSourcesKey, true);
    }

    // The application's own root, in a key window, as the process launches it.
    void launch() {
        m_tabs = std::dynamic_pointer_cast<TabBarController>(
            Storyboard::main()->instantiateInitialViewController());
        ASSERT_TRUE(m_tabs);
        m_window = std::make_shared<Window>(Screen::main().bounds());
        m_window->setRootViewController(m_tabs);
        m_window->makeKeyAndVisible();
        Application::shared().layoutIfNeeded();
    }

    int homeTab() const {
        const auto& list = m_tabs->viewControllers();
        for (size_t i = 0; i < list.size(); ++i)
            if (auto* nav = dynamic_cast<NavigationController*>(list[i].get());
                nav && dynamic_cast<CustomPageViewController*>(nav->viewControllers().front().get()))
                return static_cast<int>(i);
        return -1;
    }
    CustomPageViewController* home() const {
        auto* nav = dynamic_cast<NavigationController*>(m_tabs->viewControllers()[size_t(homeTab())].get());
        return dynamic_cast<CustomPageViewController*>(nav->viewControllers().front().get());
    }

    // A person's tap where the view is drawn.
    static bool tapOn(const View& v) {
        const Rect r = inWindow(v);
        const bool taken = Application::shared().handleTap({r.midX(), r.midY()});
        Application::shared().layoutIfNeeded();
        return taken;
    }
    void chooseTab(int index) {
        std::vector<const Button*> buttons;
        for (const auto& s : m_tabs->tabBar().subviews())
            if (auto* b = dynamic_cast<const Button*>(s.get())) buttons.push_back(b);
        ASSERT_LT(size_t(index), buttons.size());
        ASSERT_TRUE(tapOn(*buttons[size_t(index)]));
        ASSERT_EQ(m_tabs->selectedIndex(), index);
    }
    // Home's tag list answered and its tabs built.
    void tabsBuilt() {
        ASSERT_TRUE(pump([&] {
            settle();
            clock.advanceBy(0.5);
            Application::shared().layoutIfNeeded();
            return home()->numberOfPages() >= 2;
        }));
    }

    // The strip's titles are drawn inside it, and a tap on the second title's drawing chooses it.
    void stripWorks(const char* when) {
        SCOPED_TRACE(when);
        auto* page = home();
        const auto& strip = page->menuView();
        const auto& titles = page->titleButtons();
        ASSERT_GE(titles.size(), 2u);
        EXPECT_EQ(strip->barInset(), EdgeInsets{}) << "the navigation bar lies above the strip, not over it";
        EXPECT_EQ(strip->contentOffset().y, 0);
        for (size_t i = 0; i < 2; ++i) {
            const View* clip = clippingAway(*titles[i]);
            EXPECT_EQ(clip, nullptr) << titles[i]->title().value_or("") << " at " << inWindow(*titles[i]).y()
                                     << " is cut away by the " << (clip ? clip->typeName() : "") << " at "
                                     << (clip ? inWindow(*clip).y() : 0.0);
        }
        // A tap back on the first title, then one on the second.
        ASSERT_TRUE(tapOn(*titles[0]));
        EXPECT_EQ(page->selectedIndex(), 0);
        ASSERT_TRUE(tapOn(*titles[1]));
        EXPECT_EQ(page->selectedIndex(), 1) << "a tap on the second title chose it";
    }

    std::shared_ptr<TabBarController> m_tabs;
};

TEST_F(HomeStripTest, TheTitlesShowInsideTheStripAndATapChoosesOneAtLaunchAfterATurnAndAfterComingBack) {
    for (DeviceClass device : {DeviceClass::Phone47, DeviceClass::Pad97}) {
        SCOPED_TRACE(device == DeviceClass::Pad97 ? "tablet" : "phone");
        Device::current().setDeviceClass(device);
        Screen::main().setInterfaceOrientation(Orientation::Portrait);
        launch();
        const int homeIndex = homeTab();
        ASSERT_GE(homeIndex, 0);
        chooseTab(homeIndex);
        tabsBuilt();
        stripWorks("Home chosen at launch");

        Application::shared().rotate(Orientation::LandscapeLeft);
        Application::shared().layoutIfNeeded();
        stripWorks("turned");
        Application::shared().rotate(Orientation::Portrait);
        Application::shared().layoutIfNeeded();
        stripWorks("turned back");

        chooseTab(homeIndex == 0 ? 1 : 0);
        chooseTab(homeIndex);
        stripWorks("Home chosen again");

        m_window.reset();
        m_tabs.reset();
        settle();
    }
}

} // namespace
} // namespace hometest
