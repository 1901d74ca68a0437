// The reader and the detail page opened from the tabs of the application's own root tab bar, with the
// scenes and segues the process registers: the reader is full screen whatever pushed it, lets the home
// indicator fade while it shows, and gives the tab bar and the status bar back when it goes; a detail page
// that keeps the tab bar keeps its toolbar above it.
#include <nlohmann/json.hpp>

#include "Classes/App/AppDelegate.h"
#include "Classes/Catalogue/RecommendCatsVC.h"
#include "Classes/Detail/ComicDetail.h"
#include "Classes/Library/ComicShelfViewController.h"
#include "Classes/Model/ComicBookItem.h"
#include "app/ApplicationProcess.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Toolbar.h"
#include "reader/ReaderFixture.h"
#include "support/PushedDetail.h"

using namespace readertest;
using platform::ui::Application;
using platform::ui::NavigationController;
using platform::ui::Rect;
using platform::ui::View;

namespace {

class ReaderDoors : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        ApplicationProcess::registerScenes();
        // A person who has seen the detail page's tour: its overlay would take every tap.
        prefs().setBool(ComicDetail::kGuideDetailKey, true);
        prefs().setBool(ComicDetail::kSliddingGuideKey, true);
        tabs = std::dynamic_pointer_cast<platform::ui::TabBarController>(
            platform::ui::Storyboard::main()->instantiateInitialViewController());
        ASSERT_TRUE(tabs);
        window->setRootViewController(tabs);
        layout();
    }
    void TearDown() override {
        if (window) window->setRootViewController(nav);
        tabs.reset();
        ReaderTest::TearDown();
    }

    static void layout() { Application::shared().layoutIfNeeded(); }
    static Rect inWindow(const View& v) { return v.convertRectTo(v.bounds(), nullptr); }

    // The tab whose root is a T, selected as a person's tap selects it; its navigation controller.
    template <class T> NavigationController* selectTab(T** root = nullptr) {
        const auto& list = tabs->viewControllers();
        for (size_t i = 0; i < list.size(); ++i) {
            auto* navigation = dynamic_cast<NavigationController*>(list[i].get());
            auto* found =
                navigation ? dynamic_cast<T*>(navigation->viewControllers().front().get()) : nullptr;
            if (!found) continue;
            EXPECT_TRUE(tabs->userSelectTab(static_cast<int>(i)));
            layout();
            if (root) *root = found;
            return navigation;
        }
        ADD_FAILURE() << "no tab shows that screen";
        return nullptr;
    }

    // The sample comic opened from a door: the detail page that door pushed.
    enum class Door { Topics, Favourites };
    ComicDetail* openDetail(Door door) {
        NavigationController* navigation = nullptr;
        if (door == Door::Topics) {
            RecommendCatsVC* topics = nullptr;
            navigation = selectTab<RecommendCatsVC>(&topics);
            if (!topics) return nullptr;
            topics->gotoDetailVC(nlohmann::json{{"cover", catalogue().coverLink(0, 0)},
                                                {"name", catalogue().comic(0, 0).name},
                                                {"mJLink", catalogue().detailLink(0, 0)},
                                                {"latest", "1"},
                                                {"site", siteName(0)}});
        } else {
            ComicShelfViewController* shelf = nullptr;
            navigation = selectTab<ComicShelfViewController>(&shelf);
            if (!shelf) return nullptr;
            auto item = std::make_shared<ComicBookItem>();
            item->setComicName(catalogue().comic(0, 0).name);
            item->setComicUrl(catalogue().detailLink(0, 0));
            item->setWebsite(siteName(0));
            shelf->goToDetail(false, item);
        }
        layout();
        tab = navigation;
        return testsupport::pushedDetail(navigation);
    }

    // The reader the detail page opens on its first chapter, through its own segue, once its slide into
    // full screen has run.
    ComicReaderViewController* openReader(ComicDetail& detail) {
        detail.goToVolume(0, 0);
        layout();
        auto* shown = dynamic_cast<ComicReaderViewController*>(tab->topViewController());
        if (!shown) return nullptr;
        clock->advanceBy(ComicReaderViewController::kSplashFullScreenDelay + 1);
        layout();
        return shown;
    }

    // What the display is told of the home indicator.
    static bool homeIndicatorAutoHidden() {
        return Application::shared().snapshot()["homeIndicator"]["autoHidden"].get<bool>();
    }

    std::shared_ptr<platform::ui::TabBarController> tabs;
    NavigationController* tab = nullptr;
};

TEST_F(ReaderDoors, TheReaderIsFullScreenFromEveryDoorAndGivesTheBarsBackWhenItGoes) {
    struct Case {
        const char* name;
        Door door;
        bool tabBarUnderDetail;
    } cases[] = {{"Topics", Door::Topics, true}, {"Favourites", Door::Favourites, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ComicDetail* detail = openDetail(c.door);
        ASSERT_TRUE(detail);
        EXPECT_EQ(tabs->tabBar().isHidden(), !c.tabBarUnderDetail);
        EXPECT_FALSE(homeIndicatorAutoHidden());

        ComicReaderViewController* shown = openReader(*detail);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(tabs->tabBar().isHidden()) << "the tab bar over the reader";
        EXPECT_EQ(inWindow(*shown->view()), window->bounds());
        EXPECT_TRUE(Application::shared().isStatusBarHidden());
        // The reader's status line lies where the home indicator is drawn: the indicator fades over it.
        EXPECT_TRUE(homeIndicatorAutoHidden());
        // A tap where the tab bar was reaches the reader, not a tab.
        const Rect bar = inWindow(tabs->tabBar());
        View* hit = window->hitTest({bar.midX(), bar.midY()});
        ASSERT_TRUE(hit);
        EXPECT_TRUE(hit->isDescendantOf(shown->view().get()));

        // Leaving through another tab gives that tab its status bar; coming back is full screen again.
        const int readerTab = tabs->selectedIndex();
        tabs->setSelectedIndex(readerTab == 0 ? 1 : 0);
        layout();
        EXPECT_FALSE(Application::shared().isStatusBarHidden());
        EXPECT_FALSE(homeIndicatorAutoHidden());
        EXPECT_FALSE(tabs->tabBar().isHidden());
        tabs->setSelectedIndex(readerTab);
        layout();
        EXPECT_TRUE(Application::shared().isStatusBarHidden());
        EXPECT_TRUE(homeIndicatorAutoHidden());
        EXPECT_TRUE(tabs->tabBar().isHidden());

        // Back to the detail page: the bars it had.
        shown->backViewClicked();
        layout();
        EXPECT_EQ(tab->topViewController(), detail);
        EXPECT_FALSE(Application::shared().isStatusBarHidden());
        EXPECT_FALSE(homeIndicatorAutoHidden());
        EXPECT_EQ(tabs->tabBar().isHidden(), !c.tabBarUnderDetail);
        tab->popToRootViewController(false);
        layout();
        EXPECT_FALSE(tabs->tabBar().isHidden());
    }
}

TEST_F(ReaderDoors, FromTopicsTheDetailToolbarLiesAboveTheTabBarAndTakesItsTaps) {
    ComicDetail* detail = openDetail(Door::Topics);
    ASSERT_TRUE(detail);
    auto toolbar = detail->toolBar();
    ASSERT_TRUE(toolbar);
    // Checked as it first shows and again after a reader came and went (the tab bar hid and came back).
    for (const char* when : {"first shown", "after the reader"}) {
        SCOPED_TRACE(when);
        ASSERT_FALSE(tabs->tabBar().isHidden());
        const Rect bar = inWindow(tabs->tabBar());
        const Rect tools = inWindow(*toolbar);
        EXPECT_LE(tools.maxY(), bar.minY() + 0.5);
        EXPECT_NEAR(tools.maxY(), bar.minY(), 0.5) << "the toolbar sits on the tab bar";
        View* hit = window->hitTest({tools.midX(), tools.midY()});
        ASSERT_TRUE(hit);
        EXPECT_TRUE(hit->isDescendantOf(toolbar.get()))
            << "a tap on the toolbar lands on " << hit->typeName();
        auto grid = detail->gridView();
        ASSERT_TRUE(grid);
        EXPECT_LE(inWindow(*grid).maxY(), tools.minY() + 0.5) << "the chapter grid ends above the toolbar";

        ComicReaderViewController* shown = openReader(*detail);
        ASSERT_TRUE(shown);
        shown->backViewClicked();
        layout();
        ASSERT_EQ(tab->topViewController(), detail);
    }
}

} // namespace
