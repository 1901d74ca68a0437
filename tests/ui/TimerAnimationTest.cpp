/*
 * Checks, against the fixture's manual clock, that View::animate applies its changes at once and
 * runs each completion only when that animation's time has fully passed. It also checks that a
 * scheduled timer is kept alive by the loop rather than the caller, and stops once its owner is
 * gone or it is invalidated.
 */
#include "UiTestSupport.h"

#include "platform/ui/Timer.h"
#include "platform/ui/View.h"

namespace uitest {
namespace {

class TimerAnimationTest : public UiTest {};

TEST_F(TimerAnimationTest, AnimationsApplyAtOnceAndCompleteAfterTheirDuration) {
    auto v = std::make_shared<View>(Rect{0, 0, 10, 10});
    std::vector<std::string> done;
    View::animate(
        0.5, [&] { v->setAlpha(0); }, [&](bool finished) { done.push_back(finished ? "fade" : "?"); });
    // This completion comes at 0.8 in total: the two times add up, as the advance to 0.5 and then
    // 0.3 more shows.
    View::animate(
        0.3, 0.5,
        [&] {
            v->setFrame({5, 5, 10, 10});
        },
        [&](bool) { done.push_back("move"); });
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_EQ(v->frame().origin, (Point{5, 5}));
    EXPECT_EQ(View::animationsInFlight(), 2u);
    // 0.49 is just short of the fade's 0.5 end; the next 0.01 reaches it exactly, so a completion
    // fires at its deadline, not after it.
    m_clock.advanceBy(0.49);
    EXPECT_TRUE(done.empty());
    m_clock.advanceBy(0.01);
    EXPECT_EQ(done, (std::vector<std::string>{"fade"}));
    m_clock.advanceBy(0.3);
    EXPECT_EQ(done, (std::vector<std::string>{"fade", "move"}));
    EXPECT_EQ(View::animationsInFlight(), 0u);
}

TEST_F(TimerAnimationTest, ARepeatingTimerStopsOnceItsOwnerIsGone) {
    auto owner = std::make_shared<int>(0);
    int ticks = 0;
    std::weak_ptr<Timer> weakTimer;
    {
        auto timer = Timer::scheduled(0.5, true, owner, [&] { ++ticks; });
        weakTimer = timer;
    }
    // The repeating timer fires at 0.5, 1.0 and 1.5; 1.6 stops short of the fourth tick at 2.0,
    // hence three ticks.
    m_clock.advanceBy(1.6);
    EXPECT_EQ(ticks, 3) << "the loop keeps the timer; the caller need not";
    EXPECT_EQ(owner.use_count(), 1) << "the timer never owns its owner";
    owner.reset();
    m_clock.advanceBy(0.5);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(weakTimer.expired()) << "the timer let itself go with its owner";
}

TEST_F(TimerAnimationTest, AnInvalidatedTimerNeverFires) {
    auto owner = std::make_shared<int>(0);
    int ticks = 0;
    auto once = Timer::scheduled(1.0, false, owner, [&] { ++ticks; });
    auto cancelled = Timer::scheduled(1.0, false, owner, [&] { ticks += 100; });
    cancelled->invalidate();
    m_clock.advanceBy(5);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(once->isValid());
}

} // namespace
} // namespace uitest
