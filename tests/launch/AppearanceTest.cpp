// The launch sets the bars' appearance after the root controller is on the window and before the window
// shows: every bar, the first tab's and those loaded later, takes it.
#include <gtest/gtest.h>

#include <memory>

#include "Classes/App/RotationNavigationController.h"
#include "Classes/App/RotationTabBarController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/Window.h"

namespace {

using namespace platform::ui;

class AppearanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::shared().reset();
        Presenter::shared().reset();
        Device::current().reset();
        ApplicationAppearance::shared() = ApplicationAppearance();
        for (int i = 0; i < 3; ++i) {
            auto root = std::make_shared<ViewController>();
            root->tabBarItem().title = "Tab " + std::to_string(i);
            tabs.push_back(std::make_shared<RotationNavigationController>(root));
        }
        tabBar = std::make_shared<RotationTabBarController>();
        tabBar->setViewControllers({tabs.begin(), tabs.end()});
        tabBar->setSelectedIndex(1);
        window = std::make_shared<Window>(Screen::main().bounds());
        window->setRootViewController(tabBar);
    }
    void TearDown() override {
        ApplicationAppearance::shared() = ApplicationAppearance();
        Presenter::shared().reset();
        Application::shared().reset();
        Device::current().reset();
    }

    // What the launch sets, between putting the root on the window and showing it.
    static void setLaunchAppearance() {
        auto& appearance = ApplicationAppearance::shared();
        appearance.navigationBarTint = RotationNavigationController::brandBarTintColor();
        appearance.navigationItemTint = Color::system(SystemColor::White);
        appearance.navigationTitleColor = Color::system(SystemColor::White);
        appearance.tabSelectedTitleColor = ApplicationAppearance::brandColor();
        appearance.tabBarTint = ApplicationAppearance::brandColor();
    }

    static Rgba light(const std::optional<Color>& c) { return (c ? *c : Color::clear()).resolved(false); }

    static void expectBrandBar(RotationNavigationController& navigation, const char* which) {
        SCOPED_TRACE(which);
        const Rgba brand = ApplicationAppearance::brandColor().resolved(false);
        const Rgba white = Color::system(SystemColor::White).resolved(false);
        NavigationBar& bar = navigation.navigationBar();
        EXPECT_EQ(light(bar.barTintColor()), brand);
        EXPECT_EQ(light(bar.titleColor()), white);
        EXPECT_EQ(light(bar.tintColor()), white);
    }

    std::vector<std::shared_ptr<RotationNavigationController>> tabs;
    std::shared_ptr<RotationTabBarController> tabBar;
    std::shared_ptr<Window> window;
};

TEST_F(AppearanceTest, TheRootLoadsWhenTheWindowShowsSoEveryBarTakesTheLaunchAppearance) {
    EXPECT_FALSE(tabBar->isViewLoaded()) << "the root waits for the window to show";
    setLaunchAppearance();
    window->makeKeyAndVisible();

    ASSERT_TRUE(tabBar->isViewLoaded());
    EXPECT_EQ(tabBar->view()->superview(), window.get());
    const Rgba brand = ApplicationAppearance::brandColor().resolved(false);
    EXPECT_EQ(light(tabBar->tabBar().tintColor()), brand);
    expectBrandBar(*tabs[1], "the tab shown first");

    // The selected tab's title is drawn in the brand colour, the others are not.
    tabBar->tabBar().layoutSubviews();
    int selected = 0;
    for (const auto& view : tabBar->tabBar().subviews()) {
        auto* button = dynamic_cast<Button*>(view.get());
        if (!button || !button->isSelected()) continue;
        ++selected;
        EXPECT_EQ(light(button->titleColor(ControlState::Selected)), brand);
    }
    EXPECT_EQ(selected, 1);

    tabBar->userSelectTab(0);
    expectBrandBar(*tabs[0], "a tab shown later");
}

TEST_F(AppearanceTest, ARootSetOnAShownWindowLoadsAtOnce) {
    window->makeKeyAndVisible();
    auto next = std::make_shared<RotationNavigationController>(std::make_shared<ViewController>());
    window->setRootViewController(next);
    ASSERT_TRUE(next->isViewLoaded());
    EXPECT_EQ(next->view()->superview(), window.get());
    EXPECT_FALSE(tabBar->view()->superview()) << "the old root's view left the window";
}

TEST_F(AppearanceTest, AWindowMadeKeyDirectlyShowsItsRoot) {
    Application::shared().setKeyWindow(window);
    ASSERT_TRUE(tabBar->isViewLoaded());
    EXPECT_EQ(tabBar->view()->superview(), window.get());
    EXPECT_EQ(tabBar->appearState(), ViewController::AppearState::Appeared);
}

} // namespace
