#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "UiTestSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"

using namespace platform::ui;

namespace {
bool holds(const View& parent, const View* child) {
    const auto& subs = parent.subviews();
    return std::any_of(subs.begin(), subs.end(), [&](const auto& s) { return s.get() == child; });
}
} // namespace

// A screen may put its own buttons on a toolbar beside (or instead of) items; laying the items out
// again must not take them away.
TEST(Toolbar, LayingOutItemsKeepsSubviewsAddedByTheScreen) {
    Toolbar bar(Rect{0, 0, 320, 44});
    auto own = std::make_shared<Button>();
    bar.addSubview(own);
    bar.setItems({BarButtonItem::withTitle("One", BarButtonStyle::Plain, "one:", {})});
    bar.layoutSubviews();
    bar.layoutSubviews();
    EXPECT_TRUE(holds(bar, own.get()));
    EXPECT_EQ(bar.subviews().size(), 2u) << "the item's view once, and the screen's button";

    bar.setItems({});
    bar.layoutSubviews();
    EXPECT_TRUE(holds(bar, own.get()));
    EXPECT_EQ(bar.subviews().size(), 1u);
}

// An item changed after its bar was built: the button the bar draws for it shows the change at the next
// layout pass, on a toolbar and on a navigation bar alike, and stays the same button.
class BarItemRedrawTest : public uitest::UiTest {};

TEST_F(BarItemRedrawTest, TheDrawnButtonFollowsTheItem) {
    const Image grid = Image::named("grid", {30, 30});
    const Image list = Image::named("list", {22, 22});
    const Color red = Color::rgb255(255, 0, 0);
    struct Case {
        const char* name;
        std::function<std::shared_ptr<BarButtonItem>()> make;
        std::function<void(BarButtonItem&)> change;
        std::function<void(const Button&)> check;
    };
    const std::vector<Case> cases = {
        {"image", [&] { return BarButtonItem::withImage(grid, BarButtonStyle::Plain, "look:", {}); },
         [&](BarButtonItem& i) { i.setImage(list); },
         [&](const Button& b) { EXPECT_EQ(b.currentImage(), list); }},
        {"title", [] { return BarButtonItem::withTitle("Delete", BarButtonStyle::Plain, "delete:", {}); },
         [](BarButtonItem& i) { i.setTitle("Delete all chapters"); },
         [](const Button& b) {
             EXPECT_EQ(b.currentTitle(), "Delete all chapters");
             EXPECT_GE(b.frame().size.width, b.sizeThatFits({}).width) << "the longer title fits its button";
         }},
        {"enabled", [&] { return BarButtonItem::withImage(grid, BarButtonStyle::Plain, "look:", {}); },
         [](BarButtonItem& i) { i.setEnabled(false); }, [](const Button& b) { EXPECT_FALSE(b.isEnabled()); }},
        {"tint", [&] { return BarButtonItem::withImage(grid, BarButtonStyle::Plain, "look:", {}); },
         [&](BarButtonItem& i) { i.setTintColor(red); },
         [&](const Button& b) { EXPECT_EQ(b.tintColor(), red); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A toolbar on the screen's view.
        auto screen = std::make_shared<ViewController>();
        auto toolbar = std::make_shared<Toolbar>(Rect{0, 400, 320, 44});
        screen->view()->addSubview(toolbar);
        auto toolItem = c.make();
        toolbar->setItems({BarButtonItem::flexibleSpace(), toolItem});
        // And the screen's navigation bar.
        auto navItem = c.make();
        screen->navigationItem().setRightBarButtonItem(navItem);
        auto window = showRoot(std::make_shared<NavigationController>(screen));

        for (const auto& item : {toolItem, navItem}) {
            auto before = std::dynamic_pointer_cast<Button>(item->view());
            ASSERT_TRUE(before && before->superview()) << "the bar has drawn the item";
            c.change(*item);
            Application::shared().layoutIfNeeded();
            auto after = std::dynamic_pointer_cast<Button>(item->view());
            ASSERT_EQ(after, before);
            EXPECT_TRUE(after->superview());
            c.check(*after);
        }
    }
}
