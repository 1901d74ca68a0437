#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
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
