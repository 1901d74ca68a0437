#include "UiTestSupport.h"

#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"

namespace uitest {
namespace {

using Journal = std::vector<std::string>;

class LifecycleTest : public UiTest {
protected:
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<RecordingController> make(const std::string& name) {
        return std::make_shared<RecordingController>(name, journal);
    }
    Journal take() {
        Journal j = *journal;
        journal->clear();
        return j;
    }
};

TEST_F(LifecycleTest, PushAndPopCallBothSidesInThePlatformsOrder) {
    auto a = make("A");
    auto nav = std::make_shared<NavigationController>(a);
    showRoot(nav);
    EXPECT_EQ(take(), (Journal{"A.didLoad", "A.willAppear", "A.didAppear"}));

    auto b = make("B");
    nav->pushViewController(b, true);
    EXPECT_EQ(take(),
              (Journal{"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(b->navigationController(), nav.get());
    EXPECT_TRUE(b->view()->window());
    EXPECT_FALSE(a->view()->window()) << "the covered controller's view leaves the window";

    EXPECT_EQ(nav->popViewController(true), b);
    EXPECT_EQ(take(), (Journal{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(nav->popViewController(true), nullptr) << "the root is never popped";
}

TEST_F(LifecycleTest, PopToRootSkipsTheMiddleAndSetViewControllersReplacesTheTop) {
    auto a = make("A"), b = make("B"), c = make("C");
    auto nav = std::make_shared<NavigationController>(a);
    showRoot(nav);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    take();
    auto popped = nav->popToRootViewController(false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{b, c}));
    EXPECT_EQ(take(), (Journal{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));

    auto d = make("D");
    nav->setViewControllers({a, d}, false);
    EXPECT_EQ(take(),
              (Journal{"D.didLoad", "A.willDisappear", "D.willAppear", "A.didDisappear", "D.didAppear"}));
    nav->pushViewController(d, false);
    EXPECT_TRUE(take().empty()) << "pushing a controller already in the stack is refused";
}

TEST_F(LifecycleTest, OffScreenStackChangesWaitForTheContainerToAppear) {
    auto a = make("A"), b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    nav->pushViewController(b, false);
    EXPECT_TRUE(take().empty());
    showRoot(nav);
    EXPECT_EQ(take(), (Journal{"B.didLoad", "B.willAppear", "B.didAppear"}));
}

TEST_F(LifecycleTest, FullScreenPresentationCoversThePresenterAndDismissalRestoresIt) {
    auto a = make("A"), p = make("P");
    auto nav = std::make_shared<NavigationController>(a);
    auto window = showRoot(nav);
    take();
    bool presented = false;
    a->presentViewController(p, true, [&] { presented = true; });
    EXPECT_TRUE(presented);
    EXPECT_EQ(take(),
              (Journal{"P.didLoad", "A.willDisappear", "P.willAppear", "P.didAppear", "A.didDisappear"}));
    EXPECT_EQ(nav->presentedViewController(), p.get()) << "the root of the hierarchy presents";
    EXPECT_EQ(p->presentingViewController(), nav.get());
    EXPECT_FALSE(nav->view()->window());

    // A second presentation on a presenting controller is refused.
    auto q = make("Q");
    nav->presentViewController(q, true);
    EXPECT_EQ(p->presentedViewController(), nullptr);
    EXPECT_TRUE(take().empty());

    bool dismissed = false;
    p->dismissViewController(true, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(take(), (Journal{"P.willDisappear", "A.willAppear", "P.didDisappear", "A.didAppear"}));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(nav->view()->superview(), window.get());
    EXPECT_FALSE(p->view()->window());
}

TEST_F(LifecycleTest, AFormSheetOnATabletLeavesThePresenterOnScreen) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    auto a = make("A"), s = make("S");
    showRoot(a);
    take();
    s->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    a->presentViewController(s, true);
    EXPECT_EQ(take(), (Journal{"S.didLoad", "S.willAppear", "S.didAppear"}));
    EXPECT_EQ(s->view()->frame(), (Rect{114, 202, 540, 620}));
    EXPECT_TRUE(a->view()->window());

    // The same sheet on a phone is shown full screen and covers its presenter.
    s->dismissViewController(false);
    EXPECT_EQ(take(), (Journal{"S.willDisappear", "S.didDisappear"}));
    Device::current().setDeviceClass(DeviceClass::Phone47);
    EXPECT_EQ(s->effectivePresentationStyle(), ModalPresentationStyle::FullScreen);
}

TEST_F(LifecycleTest, TabSwitchRunsTheLifecycleOnBothTabs) {
    auto a = make("A"), b = make("B");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({a, b});
    showRoot(tabs);
    EXPECT_EQ(take(), (Journal{"A.didLoad", "A.willAppear", "A.didAppear"}));
    tabs->setSelectedIndex(1);
    EXPECT_EQ(take(),
              (Journal{"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(tabs->selectedViewController(), b.get());
}

TEST_F(LifecycleTest, RotationFollowsTheDecidingControllerAndReturnsAfterALandscapeOnlyPresentation) {
    auto a = make("A");
    a->m_orientations = OrientationMask::Portrait;
    showRoot(a);
    take();
    EXPECT_FALSE(Application::shared().rotate(Orientation::LandscapeLeft)) << "a portrait-only screen stays";
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::Portrait);

    auto ad = make("Ad");
    ad->m_orientations = OrientationMask::Landscape;
    a->presentViewController(ad, false);
    // The device still lies in landscape: the landscape-only screen takes that orientation.
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::LandscapeLeft);
    EXPECT_EQ(Screen::main().bounds(), (Rect{0, 0, 667, 375}));
    take();
    ad->dismissViewController(false);
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::Portrait);
    auto j = take();
    EXPECT_NE(std::find(j.begin(), j.end(), "A.transition 375x667"), j.end());
}

class SourceList final : public ViewController {
public:
    void prepareForSegue(StoryboardSegue& segue, const std::any& sender) override {
        prepared = segue.identifier + " " + std::to_string(std::any_cast<int>(sender));
        segue.destination->setTitle(std::string("from source list"));
    }
    std::string prepared;
};

TEST_F(LifecycleTest, StoryboardScenesAndSeguesPerDevice) {
    Storyboard::registerScene("Main_iPhone", "sourceVC", [] { return std::make_shared<SourceList>(); });
    Storyboard::registerScene("Main_iPhone", "searchvc", [this] { return make("Search"); });
    Storyboard::registerSegue("Main_iPhone", "sourceVC", "showSearch", "searchvc", SegueKind::Show);
    Storyboard::registerScene("Main_iPad", "sourceVC2", [] { return std::make_shared<SourceList>(); });

    EXPECT_FALSE(Storyboard::main()->hasScene("sourceVC2")) << "a phone reads the phone storyboard";
    auto source =
        std::dynamic_pointer_cast<SourceList>(Storyboard::main()->instantiateViewController("sourceVC"));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->storyboardIdentifier(), "sourceVC");
    auto nav = std::make_shared<NavigationController>(source);
    showRoot(nav);

    source->performSegue("showSearch", 7);
    EXPECT_EQ(source->prepared, "showSearch 7");
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController()->title(), "from source list");

    platform::Log::Capture log;
    source->performSegue("nowhere");
    EXPECT_TRUE(log.contains("has no segue with identifier 'nowhere'"));
    EXPECT_FALSE(Storyboard::main()->instantiateViewController("nowhere"));
    Device::current().setDeviceClass(DeviceClass::Pad129);
    EXPECT_TRUE(Storyboard::main()->hasScene("sourceVC2"));
}

} // namespace
} // namespace uitest
