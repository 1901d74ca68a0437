// The scrolling label: still while its text fits; otherwise across its overflow in its duration, on
// the clock, with a pause at each end.
#include <gtest/gtest.h>

#include "platform/ui/Font.h"
#include "platform/ui/MarqueeLabel.h"

namespace {

using namespace platform::ui;

TEST(MarqueeLabel, ScrollsAcrossItsOverflowInItsDuration) {
    MarqueeLabel label({0, 0, 100, 20});
    label.setFont(Font::system(10));
    label.setText("short");
    label.advance(2);
    EXPECT_EQ(label.overflow(), 0);
    EXPECT_EQ(label.scrollOffset(), 0);

    label.setText(std::string(40, 'w')); // 40 narrow glyphs of 5 points: 200 wide, 100 over
    label.setScrollDuration(4);
    ASSERT_DOUBLE_EQ(label.overflow(), 100);
    struct Step {
        double dt, offset;
    };
    // Pause 1 s, 4 s across, pause 1 s at the end, then back to the start.
    for (const Step& s : std::vector<Step>{{0.5, 0}, {0.5, 0}, {2, 50}, {2, 100}, {0.5, 100}, {0.6, 0}}) {
        label.advance(s.dt);
        EXPECT_NEAR(label.scrollOffset(), s.offset, 1e-9);
    }
    EXPECT_EQ(label.fadeLength(), 0);
}

} // namespace
