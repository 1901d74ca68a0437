// The view tree's change counter: what a front end waits on before it serialises the tree again.
#include "UiTestSupport.h"

#include <functional>
#include <future>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/Toast.h"

namespace uitest {
namespace {

class ChangeCounterTest : public UiTest {
protected:
    // Runs a layout pass after adding one view of each drawn kind, so layout left pending from
    // set-up cannot move the counter during a test's first change.
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        window = showRoot(root);
        label = std::make_shared<Label>(Rect{0, 0, 100, 20});
        button = std::make_shared<Button>(Rect{0, 30, 100, 20});
        image = std::make_shared<ImageView>(Rect{0, 60, 50, 50});
        scroll = std::make_shared<ScrollView>(Rect{0, 120, 100, 100});
        // The content is 400 high in a 100 high view, so the offset of 40 used below lies within
        // the scrollable range.
        scroll->setContentSize({100, 400});
        progress = std::make_shared<ProgressView>(Rect{0, 230, 100, 4});
        for (const auto& v : std::vector<std::shared_ptr<View>>{label, button, image, scroll, progress})
            root->view()->addSubview(v);
        Application::shared().layoutIfNeeded();
    }

    std::shared_ptr<ViewController> root;
    std::shared_ptr<Window> window;
    std::shared_ptr<Label> label;
    std::shared_ptr<Button> button;
    std::shared_ptr<ImageView> image;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<ProgressView> progress;
};

// Each change a front end would draw moves the counter; a front end that skipped it would show the old
// screen until it looked again.
TEST_F(ChangeCounterTest, EveryDrawnChangeMovesTheCounter) {
    // The changes run in order on one tree, so later ones see earlier ones: the progress view is
    // changed before it is removed, and the label brought to the front is the one already moved
    // and hidden.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"frame",
         [&] {
             label->setFrame({5, 0, 100, 20});
         }},
        {"hidden", [&] { label->setHidden(true); }},
        {"alpha", [&] { button->setAlpha(0.5); }},
        {"background", [&] { image->setBackgroundColor(Color::black()); }},
        {"label text", [&] { label->setText("changed"); }},
        {"label colour", [&] { label->setTextColor(Color::black()); }},
        {"button title", [&] { button->setTitle(std::string("Go")); }},
        {"button selected", [&] { button->setSelected(true); }},
        {"image", [&] { image->setImage(Image::named("defaultCover")); }},
        {"highlighted image", [&] { image->setHighlighted(true); }},
        {"scroll offset",
         [&] {
             scroll->setContentOffset({0, 40});
         }},
        {"progress", [&] { progress->setProgress(0.5); }},
        {"subview added",
         [&] {
             root->view()->addSubview(std::make_shared<View>(Rect{0, 0, 1, 1}));
         }},
        {"subview removed", [&] { progress->removeFromSuperview(); }},
        {"order", [&] { root->view()->bringSubviewToFront(label.get()); }},
        {"toast", [&] { Toast::show(*root->view(), "saved", 1); }},
        {"layout pass",
         [&] {
             label->setNeedsLayout();
             Application::shared().layoutIfNeeded();
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        // Only an increase is checked, not by how much, so a change may move the counter by more
        // than one.
        const uint64_t before = Application::shared().changeCount();
        change();
        EXPECT_GT(Application::shared().changeCount(), before);
    }
}

TEST_F(ChangeCounterTest, ReadingTheTreeMovesNothing) {
    const uint64_t before = Application::shared().changeCount();
    (void)Application::shared().snapshot();
    (void)window->toJson();
    EXPECT_EQ(Application::shared().changeCount(), before);
    // With the current count as the seen value and a limit of 0 the wait returns at once, handing
    // back that same count.
    EXPECT_EQ(Application::shared().waitForChange(before, 0), before) << "no change, no wait";
}

// A front end's thread sleeps until the main thread changes a view, or until it is woken to stop.
TEST_F(ChangeCounterTest, AWaiterWakesOnAChangeOrWhenWoken) {
    auto& app = Application::shared();
    const uint64_t seen = app.changeCount();
    // The change may land before or after the waiter sleeps; either way it must return a count
    // beyond the one it saw.
    auto waiter = std::async(std::launch::async, [&] { return app.waitForChange(seen, 120); });
    label->setText("now");
    EXPECT_GT(waiter.get(), seen);

    const uint64_t now = app.changeCount();
    std::promise<void> started;
    auto stopped = std::async(std::launch::async, [&] {
        // This only shows the thread has started, not that it is asleep inside waitForChange,
        // hence the repeated waking below.
        started.set_value();
        return app.waitForChange(now, 120);
    });
    started.get_future().wait();
    // The waiter may not be asleep yet: wake until it has returned.
    while (stopped.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        app.wakeChangeWaiters();
    // No view changed after the count was read, so a woken waiter hands back the count it was
    // given.
    EXPECT_EQ(stopped.get(), now);
}

} // namespace
} // namespace uitest
