// Subviews following their superview's size by their autoresizing masks.
#include <gtest/gtest.h>

#include "platform/ui/AutoresizingView.h"

namespace {

using namespace platform::ui;

// Each case resizes the 100 by 40 frame at (10, 20) for a superview grown by 200 across and 100
// down (the last two arguments). A flexible width takes all 200 (width 300), a flexible left
// margin moves x by 200, two flexible margins split it 100 each, and height with bottom margin
// split the 100 down, giving height 90.
TEST(AutoresizingView, FlexiblePartsShareTheChange) {
    struct Case {
        Autoresizing mask;
        Rect expected;
    };
    const Rect start{10, 20, 100, 40};
    for (const Case& c : std::vector<Case>{
             {Autoresizing::None, start},
             {Autoresizing::FlexibleWidth, {10, 20, 300, 40}},
             {Autoresizing::FlexibleLeftMargin, {210, 20, 100, 40}},
             {Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin, {110, 20, 100, 40}},
             {Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin, {10, 120, 300, 40}},
             {Autoresizing::FlexibleHeight | Autoresizing::FlexibleBottomMargin, {10, 20, 100, 90}}}) {
        EXPECT_EQ(AutoresizingView::resized(start, c.mask, 200, 100), c.expected)
            << static_cast<unsigned>(c.mask);
    }
}

TEST(AutoresizingView, ARotatedRootKeepsItsBarAtTheBottom) {
    auto root = std::make_shared<AutoresizingView>(Rect{0, 0, 768, 1024});
    auto bar = std::make_shared<View>(Rect{0, 980, 768, 44});
    auto fixed = std::make_shared<View>(Rect{16, 14, 100, 136});
    root->addSubview(bar);
    root->addSubview(fixed);
    // Rotating 768 by 1024 to 1024 by 768, the bar widens by 256 and its flexible top margin
    // absorbs the 256 lost in height, 980 - 256 = 724; the unmasked view keeps its frame, and
    // rotating back restores the bar exactly.
    root->setAutoresizingMask(*bar, Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    root->setFrame({0, 0, 1024, 768});
    EXPECT_EQ(bar->frame(), (Rect{0, 724, 1024, 44}));
    EXPECT_EQ(fixed->frame(), (Rect{16, 14, 100, 136}));
    root->setFrame({0, 0, 768, 1024});
    EXPECT_EQ(bar->frame(), (Rect{0, 980, 768, 44}));
}

} // namespace
