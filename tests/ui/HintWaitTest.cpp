// What waits for first-visit hints to go.
#include <memory>

#include "UiTestSupport.h"
#include "platform/ui/HintOverlay.h"

namespace {

using namespace uitest;

class HintWaitTest : public UiTest {};

// A message for the person that arrives while a first-visit hint shows waits for it.
TEST_F(HintWaitTest, WhatWaitsForHintsRunsOnceTheLastOneHasGone) {
    auto root = std::make_shared<ViewController>();
    auto window = showRoot(root);
    int ran = 0;
    HintOverlay::whenNoneShows([&] { ++ran; });
    EXPECT_EQ(ran, 1) << "no hint: at once";

    auto first = HintOverlay::show(*root->view(), {"one", "two"}, {});
    HintOverlay::whenNoneShows([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    first->next();
    EXPECT_EQ(ran, 1) << "its second message still shows";
    first->next();
    EXPECT_EQ(ran, 2);

    // A hint taken away with its screen, without closing, no longer holds anything back.
    auto second = HintOverlay::show(*root->view(), {"three"}, {});
    HintOverlay::whenNoneShows([&] { ++ran; });
    second->removeFromSuperview();
    EXPECT_EQ(ran, 2);
    m_clock.advanceBy(1);
    EXPECT_EQ(ran, 3);
}

} // namespace
