// The launch sets the bars' appearance after the root controller is on the window and before the window
// shows: every bar, the first tab's and those loaded later, takes it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Classes/App/RotationNavigationController.h"
#include "Classes/App/RotationTabBarController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/Window.h"

namespace {

using namespace platform::ui;

// Every test starts from default singletons and a default appearance already applied to navigation
// bars. Three navigation tabs sit in a tab bar set as the root of a window that is not yet shown.
class AppearanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::shared().reset();
        Presenter::shared().reset();
        Device::current().reset();
        // Assigning the default and applying it removes any appearance left by an earlier test.
        ApplicationAppearance::shared() = ApplicationAppearance();
        ApplicationAppearance::shared().applyToNavigationBars();
        for (int i = 0; i < 3; ++i) {
            auto root = std::make_shared<ViewController>();
            root->tabBarItem().title = "Tab " + std::to_string(i);
            tabs.push_back(std::make_shared<RotationNavigationController>(root));
        }
        tabBar = std::make_shared<RotationTabBarController>();
        tabBar->setViewControllers({tabs.begin(), tabs.end()});
        // Index 1 is selected, so tabs[1] is the tab shown first and tabs[0] loads only when
        // chosen later.
        tabBar->setSelectedIndex(1);
        window = std::make_shared<Window>(Screen::main().bounds());
        window->setRootViewController(tabBar);
    }
    void TearDown() override {
        // The default appearance is restored after the test, in the same two steps as SetUp.
        ApplicationAppearance::shared() = ApplicationAppearance();
        ApplicationAppearance::shared().applyToNavigationBars();
        Presenter::shared().reset();
        Application::shared().reset();
        Device::current().reset();
    }

    // What the launch sets, between putting the root on the window and showing it.
    static void setLaunchAppearance() {
        // The navigation bars get the brand tint with white items and titles, and the tab bar and
        // its selected title get the brand colour. Nothing is applied until applyToNavigationBars.
        auto& appearance = ApplicationAppearance::shared();
        appearance.navigationBarTint = RotationNavigationController::brandBarTintColor();
        appearance.navigationItemTint = Color::system(SystemColor::White);
        appearance.navigationTitleColor = Color::system(SystemColor::White);
        appearance.tabSelectedTitleColor = ApplicationAppearance::brandColor();
        appearance.tabBarTint = ApplicationAppearance::brandColor();
        appearance.applyToNavigationBars();
    }

    // An unset colour counts as clear, and every colour is resolved with false before the Rgba
    // values are compared.
    static Rgba light(const std::optional<Color>& c) { return (c ? *c : Color::clear()).resolved(false); }

    // A navigation controller passes when its bar has the brand background and white title and
    // item colours.
    static void expectBrandBar(NavigationController& navigation, const char* which) {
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
    // The root's view stays unloaded until the window shows, so the appearance set next reaches
    // even the first tab.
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

    // A tab loaded later, after the appearance was set, must get the same bar.
    tabBar->userSelectTab(0);
    expectBrandBar(*tabs[0], "a tab shown later");
}

// Screens present their own plain containers (a search, a sheet on a tablet); their bars look like the
// application's, white title and items on the brand colour, and a container loaded before the launch
// keeps the platform's plain bar.
TEST_F(AppearanceTest, PlainContainersMadeAfterTheLaunchTakeTheBrandBar) {
    // A container loaded before the launch appearance keeps an unset title colour.
    auto early = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    early->view();
    EXPECT_FALSE(early->navigationBar().titleColor());

    setLaunchAppearance();
    window->makeKeyAndVisible();
    // Presented after the launch, a plain navigation controller gets the brand bar.
    auto search = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    tabBar->presentViewController(search, false);
    ASSERT_TRUE(search->isViewLoaded());
    expectBrandBar(*search, "a presented plain container");

    // What the bar draws: the title label and a bar button in white.
    NavigationItem& item = search->topViewController()->navigationItem();
    item.setTitle("Search");
    item.setRightBarButtonItem(BarButtonItem::withTitle("Cancel", BarButtonStyle::Plain, "cancel", nullptr));
    // Refreshing the bars and laying out the bar creates the label and button views that are
    // searched below.
    search->refreshBars();
    search->navigationBar().layoutSubviews();
    const Rgba white = Color::system(SystemColor::White).resolved(false);
    int drawn = 0;
    // Walks the whole subview tree of the bar. Both views must be found, so drawn counts each
    // match.
    std::function<void(const View&)> walk = [&](const View& v) {
        if (auto* label = dynamic_cast<const Label*>(&v); label && label->text() == "Search") {
            EXPECT_EQ(light(label->textColor()), white);
            ++drawn;
        }
        if (auto* button = dynamic_cast<const Button*>(&v); button && button->title() == "Cancel") {
            EXPECT_EQ(light(button->tintColor()), white);
            ++drawn;
        }
        for (const auto& s : v.subviews())
            walk(*s);
    };
    walk(search->navigationBar());
    EXPECT_EQ(drawn, 2) << "the title and the item are drawn";
}

TEST_F(AppearanceTest, ARootSetOnAShownWindowLoadsAtOnce) {
    window->makeKeyAndVisible();
    auto next = std::make_shared<RotationNavigationController>(std::make_shared<ViewController>());
    // On a window already shown, a new root loads at once, and the old root's view loses its
    // superview.
    window->setRootViewController(next);
    ASSERT_TRUE(next->isViewLoaded());
    EXPECT_EQ(next->view()->superview(), window.get());
    EXPECT_FALSE(tabBar->view()->superview()) << "the old root's view left the window";
}

TEST_F(AppearanceTest, AWindowMadeKeyDirectlyShowsItsRoot) {
    // Making the window key without makeKeyAndVisible still loads the root and brings it to
    // Appeared.
    Application::shared().setKeyWindow(window);
    ASSERT_TRUE(tabBar->isViewLoaded());
    EXPECT_EQ(tabBar->view()->superview(), window.get());
    EXPECT_EQ(tabBar->appearState(), ViewController::AppearState::Appeared);
}

} // namespace
