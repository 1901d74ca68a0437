/*
 * Tests of how navigation, tab, presentation and storyboard containers order the lifecycle calls
 * of the controllers they hold, checked against a journal of strings such as "A.didLoad".
 * Controllers made through the fixture's make, and the ListScreen from makeList, write into one
 * shared journal, and take hands back what was written and empties it. Each test therefore builds
 * controllers, shows a root, and calls take after every step, so that each expectation sees only
 * the calls of that step; a bare take() drops the calls of the setup. ListScreen also keeps the
 * frames and bar insets it saw on appearing, so a test can compare them with the ones it ends up
 * with.
 */
#include "UiTestSupport.h"

#include "platform/foundation/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace uitest {
namespace {

using Journal = std::vector<std::string>;

// Declared ahead so the fixture can declare makeList; the class and makeList's body come after the
// tests that do not need it.
class ListScreen;

// Fixture that gives every controller the same journal and keeps the windows of show alive for the
// whole case.
class LifecycleTest : public UiTest {
public:
    // Held by shared_ptr so that each controller made here and the fixture append to the same
    // vector, which lives as long as any of them does.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<RecordingController> make(const std::string& name) {
        return std::make_shared<RecordingController>(name, journal);
    }
    // Copies, then clears, so the next take starts from an empty journal; without the clear, calls
    // of earlier steps would fail later comparisons.
    Journal take() {
        Journal j = *journal;
        journal->clear();
        return j;
    }
    // Defined after ListScreen, because make_shared needs the complete type.
    std::shared_ptr<ListScreen> makeList();
    // Shows the root in a key window kept until the case ends.
    void show(std::shared_ptr<ViewController> root) { m_windows.push_back(showRoot(std::move(root))); }
    // The cases of the layout test clear this between runs, so that one case's windows are gone
    // before the next builds its own.
    std::vector<std::shared_ptr<Window>> m_windows;
};

// The pushed controller loads first, then the two sides' will and did calls interleave:
// A.willDisappear, B.willAppear, A.didDisappear, B.didAppear.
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

    // A pop returns the controller it removed; with only the root left, a second pop returns
    // nullptr and records nothing.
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
    // The popped controllers come back bottom to top; only the top one, C, and the root hear the
    // transition, while B, never on screen, hears nothing.
    auto popped = nav->popToRootViewController(false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{b, c}));
    EXPECT_EQ(take(), (Journal{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));

    auto d = make("D");
    // The stack was just the root, so {a, d} keeps A and puts D on top: D loads and appears while
    // A disappears, as for a push.
    nav->setViewControllers({a, d}, false);
    EXPECT_EQ(take(),
              (Journal{"D.didLoad", "A.willDisappear", "D.willAppear", "A.didDisappear", "D.didAppear"}));
    nav->pushViewController(d, false);
    EXPECT_TRUE(take().empty()) << "pushing a controller already in the stack is refused";
}

// A controller out of the window when the appearance changed (dismissed and kept, popped and kept) hears
// the change as it comes back, before it appears; one in the window, shown or in a container, hears it as
// it happens and not again; one that comes back to the appearance it was drawn in hears nothing.
TEST_F(LifecycleTest, AControllerAwayWhenTheAppearanceChangedHearsItAsItComesBack) {
    // One way B's appearance can change while it is away, and what B should hear when it returns.
    struct Case {
        const char* name;
        std::vector<bool> whileAway; // the appearances set while B is out of the window, in order
        Journal heard;               // B's calls as it comes back
    };
    const std::vector<Case> cases = {
        {"switched dark while away", {true}, {"B.appearance", "B.willAppear", "B.didAppear"}},
        {"switched dark and back", {true, false}, {"B.willAppear", "B.didAppear"}},
        {"nothing changed", {}, {"B.willAppear", "B.didAppear"}},
    };
    auto& app = Application::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs once with present and dismiss and once with push and pop, with fresh
        // controllers and a fresh navigation controller every time.
        for (const bool pushed : {false, true}) {
            SCOPED_TRACE(pushed ? "popped and pushed again" : "dismissed and presented again");
            // Light mode is set again before each run, so the dark mode a case leaves behind
            // cannot leak into the next.
            app.setDarkMode(false);
            auto a = make("A"), b = make("B");
            auto nav = std::make_shared<NavigationController>(a);
            show(nav);
            auto come = [&] {
                // The conditional picks between the two ways of bringing B back; the navigation
                // controller is both B's presenter and its container.
                pushed ? nav->pushViewController(b, false) : nav->presentViewController(b, false);
            };
            auto go = [&] {
                // popViewController returns the popped controller and dismissViewController
                // returns nothing, so the cast gives both arms of the conditional the same type.
                pushed ? (void)nav->popViewController(false) : nav->dismissViewController(false);
            };
            come();
            go();
            // The journal of the first appearance and departure is dropped, so only what happens
            // while B is away is checked.
            take();
            for (const bool dark : c.whileAway)
                app.setDarkMode(dark);
            auto heard = take();
            // A appears and disappears around B, so its calls are removed; the cases speak only of
            // B.
            std::erase_if(heard, [](const std::string& call) { return call.starts_with("A."); });
            EXPECT_TRUE(heard.empty()) << "B hears nothing while away";
            come();
            heard = take();
            std::erase_if(heard, [](const std::string& call) { return call.starts_with("A."); });
            EXPECT_EQ(heard, c.heard);
            // B is sent away again so the run ends as it began, with only the root on screen.
            go();
        }
    }
    // A tab not shown is in the window's containers: it hears the change then, and not again when chosen.
    app.setDarkMode(false);
    // A tab bar with two tabs; selecting 1 and then 0 loads B and shows it once, then leaves it as
    // the tab not shown.
    auto a = make("A"), b = make("B");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({a, b});
    show(tabs);
    tabs->setSelectedIndex(1);
    tabs->setSelectedIndex(0);
    take();
    app.setDarkMode(true);
    // Both tabs hear the change at once, B even though it is not on screen.
    EXPECT_EQ(take(), (Journal{"A.appearance", "B.appearance"}));
    tabs->setSelectedIndex(1);
    // B, now selected, goes through the tab switch without hearing the appearance a second time.
    EXPECT_EQ(take(), (Journal{"A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    // Light mode is restored so later tests start from it.
    app.setDarkMode(false);
}

// Changes to a stack not yet in a window are journaled only once the navigation controller is
// shown.
TEST_F(LifecycleTest, OffScreenStackChangesWaitForTheContainerToAppear) {
    auto a = make("A"), b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    nav->pushViewController(b, false);
    EXPECT_TRUE(take().empty());
    showRoot(nav);
    // Only the top controller loads and appears; A, covered from the start, records no call.
    EXPECT_EQ(take(), (Journal{"B.didLoad", "B.willAppear", "B.didAppear"}));
}

// Presentation and dismissal over a navigation controller, with completions and the presenter's
// view leaving and rejoining the window.
TEST_F(LifecycleTest, FullScreenPresentationCoversThePresenterAndDismissalRestoresIt) {
    auto a = make("A"), p = make("P");
    auto nav = std::make_shared<NavigationController>(a);
    auto window = showRoot(nav);
    take();
    bool presented = false;
    a->presentViewController(p, true, [&] { presented = true; });
    // The completion has already run by the time presentViewController returns.
    EXPECT_TRUE(presented);
    EXPECT_EQ(take(),
              (Journal{"P.didLoad", "A.willDisappear", "P.willAppear", "P.didAppear", "A.didDisappear"}));
    EXPECT_EQ(nav->presentedViewController(), p.get()) << "the root of the hierarchy presents";
    EXPECT_EQ(p->presentingViewController(), nav.get());
    EXPECT_FALSE(nav->view()->window());

    // A second presentation on a presenting controller is refused.
    auto q = make("Q");
    // nav is already presenting P, so presenting Q is refused: nothing is journaled and nothing is
    // presented over P.
    nav->presentViewController(q, true);
    EXPECT_EQ(p->presentedViewController(), nullptr);
    EXPECT_TRUE(take().empty());

    bool dismissed = false;
    // P dismisses itself; the completion runs before dismissViewController returns, and nav's view
    // goes back directly under the window.
    p->dismissViewController(true, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(take(), (Journal{"P.willDisappear", "A.willAppear", "P.didDisappear", "A.didAppear"}));
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(nav->view()->superview(), window.get());
    EXPECT_FALSE(p->view()->window());
}

// On Pad97 a form sheet keeps its presenter in the window, so A records no disappearance.
TEST_F(LifecycleTest, AFormSheetOnATabletLeavesThePresenterOnScreen) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    auto a = make("A"), s = make("S");
    showRoot(a);
    take();
    s->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    a->presentViewController(s, true);
    EXPECT_EQ(take(), (Journal{"S.didLoad", "S.willAppear", "S.didAppear"}));
    // The sheet's frame is 540 by 620, with margins of 114 on the left and right and 202 on the
    // top and bottom.
    EXPECT_EQ(s->view()->frame(), (Rect{114, 202, 540, 620}));
    EXPECT_TRUE(a->view()->window());

    // The same sheet on a phone is shown full screen and covers its presenter.
    s->dismissViewController(false);
    // A never disappeared, so the dismissal journals only S's side.
    EXPECT_EQ(take(), (Journal{"S.willDisappear", "S.didDisappear"}));
    Device::current().setDeviceClass(DeviceClass::Phone47);
    // The style in effect follows the current device class: the same FormSheet request gives
    // FullScreen on Phone47, without presenting again.
    EXPECT_EQ(s->effectivePresentationStyle(), ModalPresentationStyle::FullScreen);
}

// A tab's controller loads only when it is first selected.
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

// A list screen, as the application's are: a long table over the whole view, framed again at every layout,
// that writes down when it is laid out and what it stands in when it hears it appeared.
class ListScreen final : public ViewController, public TableViewDataSource {
public:
    // What the screen saw at one moment: its view's bounds in window coordinates, its table's
    // frame, and the table's bar insets.
    struct Seen {
        Rect frameInWindow;
        Rect tableFrame;
        EdgeInsets barInset;
    };

    ListScreen(std::string name, std::shared_ptr<Journal> journal)
        : m_name(std::move(name)), m_journal(std::move(journal)) {}

    // The table starts at the view's bounds and is added under the view; 40 rows make it longer
    // than any screen.
    void loadView() override {
        ViewController::loadView();
        m_table = std::make_shared<TableView>(view()->bounds());
        m_table->setDataSource(sharedAs<TableViewDataSource>());
        view()->addSubview(m_table);
    }
    void viewWillAppear(bool) override { note("willAppear"); }
    // Reframing here makes the table follow each change of the view's size, such as a rotation,
    // and the note lets a test see when a layout ran.
    void viewDidLayoutSubviews() override {
        m_table->setFrame(view()->bounds());
        note("didLayout");
    }
    // The state is recorded just after the note, so it shows what the screen stood in when it
    // heard it appeared.
    void viewDidAppear(bool) override {
        note("didAppear");
        m_seen = now();
    }
    int numberOfRows(TableView&, int) override { return 40; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override {
        return std::make_shared<TableViewCell>();
    }

    // The view must be loaded, since its pointer is used unchecked; the tests call this only after
    // the screen has appeared.
    Seen now() const {
        auto v = viewIfLoaded();
        return {v->convertRectTo(v->bounds(), nullptr), m_table->frame(), m_table->barInset()};
    }
    const std::optional<Seen>& seenOnAppearing() const { return m_seen; }

private:
    // Entries take the form "L.didLayout", the same form as the other controllers' entries.
    void note(const std::string& call) { m_journal->push_back(m_name + "." + call); }
    std::string m_name;
    std::shared_ptr<Journal> m_journal;
    std::shared_ptr<TableView> m_table;
    std::optional<Seen> m_seen;
};

// Named L: the layout test looks for entries beginning with "L.".
std::shared_ptr<ListScreen> LifecycleTest::makeList() {
    return std::make_shared<ListScreen>("L", journal);
}

// Every way a screen comes on screen lays it out between viewWillAppear and viewDidAppear, so that what it
// sees when it has appeared (its place in the window, its table's frame, the insets of the bars over it)
// is what it keeps once every layout has run. The ways back change the bars or the screen's size while
// the screen is covered.
TEST_F(LifecycleTest, AScreenIsLaidOutWithItsBarsBeforeItHearsItAppeared) {
    using Appear = std::function<std::shared_ptr<ListScreen>(LifecycleTest&)>;
    // Presented in a navigation controller of its own over a plain screen.
    const auto presented = [](ModalPresentationStyle style) -> Appear {
        // A fresh plain screen A presents the list inside its own navigation controller; a popover
        // also needs a preferred size, a source view and a source rect.
        return [style](LifecycleTest& t) {
            auto a = t.make("A");
            t.show(a);
            auto list = t.makeList();
            auto nav = std::make_shared<NavigationController>(list);
            nav->setModalPresentationStyle(style);
            if (style == ModalPresentationStyle::Popover) {
                nav->setPreferredContentSize({320, 400});
                nav->popoverPresentation().sourceView = a->view();
                nav->popoverPresentation().sourceRect = {600, 100, 40, 40};
            }
            a->presentViewController(nav, true);
            return list;
        };
    };
    // One way the list comes on screen, the device class it runs on, and the steps that bring it
    // there.
    struct Case {
        const char* name;
        DeviceClass device;
        Appear appear;
    } cases[] = {
        {"push", DeviceClass::Phone47,
         [](LifecycleTest& t) {
             // The list is pushed, with animation, onto a stack already on screen.
             auto nav = std::make_shared<NavigationController>(t.make("A"));
             t.show(nav);
             auto list = t.makeList();
             nav->pushViewController(list, true);
             return list;
         }},
        {"full-screen presentation", DeviceClass::Phone58, presented(ModalPresentationStyle::FullScreen)},
        {"form sheet", DeviceClass::Pad97, presented(ModalPresentationStyle::FormSheet)},
        {"popover", DeviceClass::Pad129, presented(ModalPresentationStyle::Popover)},
        {"tab selected", DeviceClass::Phone47,
         [](LifecycleTest& t) {
             // The list sits in the second tab's navigation controller and appears only when that
             // tab is selected after the tab bar is shown.
             auto tabs = std::make_shared<TabBarController>();
             auto list = t.makeList();
             tabs->setViewControllers({std::make_shared<NavigationController>(t.make("A")),
                                       std::make_shared<NavigationController>(list)});
             t.show(tabs);
             tabs->setSelectedIndex(1);
             return list;
         }},
        {"pop back, the bar hidden meanwhile", DeviceClass::Phone47,
         [](LifecycleTest& t) {
             // The bar is hidden while B covers the list, after the push has been laid out, so the
             // list comes back under a bar it has not yet been laid out with.
             auto list = t.makeList();
             auto nav = std::make_shared<NavigationController>(list);
             t.show(nav);
             nav->pushViewController(t.make("B"), true);
             Application::shared().layoutIfNeeded();
             nav->setNavigationBarHidden(true);
             nav->popViewController(true);
             return list;
         }},
        {"dismissal back, turned meanwhile", DeviceClass::Phone47,
         [](LifecycleTest& t) {
             // The screen turns to landscape while P covers the list, so the list returns at a
             // size different from the one it had.
             auto list = t.makeList();
             auto nav = std::make_shared<NavigationController>(list);
             t.show(nav);
             auto p = t.make("P");
             nav->presentViewController(p, true);
             EXPECT_TRUE(Application::shared().rotate(Orientation::LandscapeLeft));
             p->dismissViewController(true);
             return list;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The application is reset and the device class set for each case, and the journal
        // cleared, so earlier cases cannot change this one's calls.
        Application::shared().reset();
        Device::current().setDeviceClass(c.device);
        journal->clear();
        auto list = c.appear(*this);
        const Journal calls = take();
        // The list's last viewWillAppear, and a layout of it before its viewDidAppear.
        const auto last = [&](const char* call) {
            // A reverse find's base points one past the match, so this yields the match's index
            // plus one, and 0 when the call is absent. With {L.willAppear, L.didLayout,
            // L.didAppear}, willAppear is 1 and didAppear is 3, and the search over [1, 3) finds
            // L.didLayout.
            return static_cast<size_t>(std::find(calls.rbegin(), calls.rend(), call).base() - calls.begin());
        };
        const size_t willAppear = last("L.willAppear"), didAppear = last("L.didAppear");
        ASSERT_GT(willAppear, 0u);
        ASSERT_GT(didAppear, willAppear) << "appeared after it was about to";
        EXPECT_NE(std::find(calls.begin() + willAppear, calls.begin() + didAppear, "L.didLayout"),
                  calls.begin() + didAppear)
            << "no layout between viewWillAppear and viewDidAppear";

        const auto seen = list->seenOnAppearing();
        ASSERT_TRUE(seen);
        // Every pending layout and run loop task runs before the settled state is read; any of
        // them moving the screen would show as a difference from what was seen on appearing.
        Application::shared().layoutIfNeeded();
        platform::RunLoop::main().drain();
        const auto settled = list->now();
        EXPECT_EQ(seen->frameInWindow, settled.frameInWindow);
        EXPECT_EQ(seen->tableFrame, settled.tableFrame);
        EXPECT_EQ(seen->barInset, settled.barInset);
        // The table is framed to the view's bounds at each layout, so its size must match the
        // view's size in the window.
        EXPECT_EQ(seen->tableFrame.size, seen->frameInWindow.size) << "the table covers the screen";
        // Dropping the windows takes this case's screens off before the next case resets the
        // application.
        m_windows.clear();
    }
    // The device class is put back for the tests that follow.
    Device::current().reset();
}

// Rotation is decided by the controller that governs the screen, and the orientation comes back
// when a landscape-only presentation ends.
TEST_F(LifecycleTest, RotationFollowsTheDecidingControllerAndReturnsAfterALandscapeOnlyPresentation) {
    auto a = make("A");
    a->m_orientations = OrientationMask::Portrait;
    showRoot(a);
    take();
    // The rotation request is refused, yet the landscape orientation asked for is what the
    // presented landscape-only screen takes below.
    EXPECT_FALSE(Application::shared().rotate(Orientation::LandscapeLeft)) << "a portrait-only screen stays";
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::Portrait);

    auto ad = make("Ad");
    ad->m_orientations = OrientationMask::Landscape;
    a->presentViewController(ad, false);
    // The device still lies in landscape: the landscape-only screen takes that orientation.
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::LandscapeLeft);
    // In landscape the screen's width and height are swapped: 667 by 375.
    EXPECT_EQ(Screen::main().bounds(), (Rect{0, 0, 667, 375}));
    take();
    ad->dismissViewController(false);
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::Portrait);
    auto j = take();
    // On return A hears a transition to the portrait size, 375 by 667.
    EXPECT_NE(std::find(j.begin(), j.end(), "A.transition 375x667"), j.end());
}

// Source scene that records the segue identifier and the int sender it was prepared with, and
// titles the destination.
class SourceList final : public ViewController {
public:
    void prepareForSegue(StoryboardSegue& segue, const std::any& sender) override {
        // std::any_cast<int> throws std::bad_any_cast if the sender holds anything but an int.
        prepared = segue.identifier + " " + std::to_string(std::any_cast<int>(sender));
        segue.destination->setTitle(std::string("from source list"));
    }
    std::string prepared;
};

// Scenes are registered per storyboard name, and Storyboard::main reads the phone or tablet
// storyboard according to the current device class.
TEST_F(LifecycleTest, StoryboardScenesAndSeguesPerDevice) {
    Storyboard::registerScene("Main_iPhone", "sourceVC", [] { return std::make_shared<SourceList>(); });
    // Captures this so that the search scene is a recording controller that writes into this
    // test's journal.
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

    // prepareForSegue runs before the Show segue pushes the destination, so the pushed controller
    // already carries the title it set.
    source->performSegue("showSearch", 7);
    EXPECT_EQ(source->prepared, "showSearch 7");
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController()->title(), "from source list");

    // Captures the log for the rest of the test, so the missing segue's message can be checked.
    platform::Log::Capture log;
    source->performSegue("nowhere");
    EXPECT_TRUE(log.contains("has no segue with identifier 'nowhere'"));
    EXPECT_FALSE(Storyboard::main()->instantiateViewController("nowhere"));
    // Switching the device class switches the storyboard that main reads, with no new
    // registration.
    Device::current().setDeviceClass(DeviceClass::Pad129);
    EXPECT_TRUE(Storyboard::main()->hasScene("sourceVC2"));
}

} // namespace
} // namespace uitest
