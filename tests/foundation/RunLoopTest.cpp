/*
 * Checks the main RunLoop: the order of timers and posted tasks, how a zero delay behaves,
 * repeating and cancelled timers, timers kept across a clock switch, the manual clock's date, the
 * limits on runUntil and drainFor, stop from another thread, and main-thread checks. A
 * ScopedManualClock becomes Clock::shared() for its scope, and advancing it runs the work that
 * falls due on the way. When the scope ends, the shared clock is a SystemClock again. Every test
 * uses the one RunLoop::main(), so tests cancel their leftover timers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

using platform::Clock;
using platform::RunLoop;
using platform::ScopedManualClock;

namespace {

// Tags an event with the current clock time, so "B" at time 1.0 becomes "B@1".
std::string at(const std::string& event) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "@%g", Clock::shared().now());
    return event + buffer;
}

} // namespace

TEST(RunLoop, TimersFireByDeadlineThenSchedulingOrderWithPostedTasksInBetween) {
    ScopedManualClock clock;
    RunLoop& loop = RunLoop::main();
    std::vector<std::string> events;
    // Returns a callback that records the given name with the time it ran.
    auto record = [&](const char* name) { return [&events, name] { events.push_back(at(name)); }; };

    loop.schedule(2.0, record("A"));
    loop.schedule(1.0, [&] {
        events.push_back(at("B"));
        loop.post(record("posted-by-B"));
        loop.schedule(0, record("zero-delay-from-B"));
    });
    loop.schedule(1.0, record("C"));
    loop.schedule(2.0, record("D"));
    loop.schedule(3.0, record("late"));
    loop.post(record("posted-first"));

    clock.advanceTo(2.0);

    // The posted task runs at 0, before any timer. B and C are both due at 1 and run in the order
    // they were scheduled. B's posted task runs between them. B's zero-delay timer is also due at
    // 1, but it runs after C, which was scheduled earlier. "late" is due at 3 and has not run yet.
    std::vector<std::string> expected = {
        "posted-first@0", "B@1", "posted-by-B@1", "C@1", "zero-delay-from-B@1", "A@2", "D@2"};
    EXPECT_EQ(events, expected);
    // The clock stops at the time it was asked to reach, not at the last deadline it passed.
    EXPECT_EQ(clock->now(), 2.0);

    clock.advanceBy(1.0);
    EXPECT_EQ(events.back(), "late@3");
    EXPECT_EQ(loop.scheduledTimerCount(), 0u);
}

TEST(RunLoop, ZeroDelayAndPostedTasksNeverRunInline) {
    // The same order must hold under the system clock and under a manual one.
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual clock" : "system clock");
        std::optional<ScopedManualClock> clock;
        if (manual) clock.emplace();
        RunLoop& loop = RunLoop::main();

        std::vector<std::string> events;
        loop.schedule(0, [&] { events.push_back("timer"); });
        loop.post([&] {
            loop.post([&] { events.push_back("nested post"); });
            events.push_back("post");
        });
        // Neither schedule() nor post() runs its callback during the call.
        EXPECT_TRUE(events.empty());

        loop.drain();
        // The post runs before the timer, though the timer was scheduled first. The nested post,
        // queued while draining, runs after the timer that was already due.
        std::vector<std::string> expected = {"post", "timer", "nested post"};
        EXPECT_EQ(events, expected);
    }
}

TEST(RunLoop, RepeatingTimerTicksUntilCancelledFromItsOwnCallback) {
    ScopedManualClock clock;
    RunLoop& loop = RunLoop::main();
    std::vector<double> ticks;
    // Captured by reference, so the callback sees the id assigned when scheduleRepeating()
    // returns.
    RunLoop::TimerId id = 0;
    id = loop.scheduleRepeating(0.5, [&] {
        ticks.push_back(Clock::shared().now());
        // Cancels itself on its third tick, at 1.5.
        if (ticks.size() == 3) loop.cancel(id);
    });
    auto cancelled = loop.schedule(0.75, [&] { ticks.push_back(-1); });
    loop.cancel(cancelled);
    loop.cancel(987654321); // unknown ids are ignored

    clock.advanceTo(1.2);
    // At 1.2 only the ticks at 0.5 and 1.0 have come, and the cancelled 0.75 timer never pushed
    // −1.
    EXPECT_EQ(ticks, (std::vector<double>{0.5, 1.0}));
    clock.advanceTo(5.0);
    EXPECT_EQ(ticks, (std::vector<double>{0.5, 1.0, 1.5}));
    EXPECT_EQ(loop.scheduledTimerCount(), 0u);
}

TEST(RunLoop, SwitchingClocksKeepsTheTimeTimersHaveLeft) {
    RunLoop& loop = RunLoop::main();
    bool longTimerFired = false;
    // Scheduled under the system clock, 1000 s ahead.
    auto longTimer = loop.schedule(1000, [&] { longTimerFired = true; });
    RunLoop::TimerId leftOver;
    {
        // The new clock starts at 50, but the timer still has its full 1000 s left: it has not
        // fired after 999.9 s and has fired after 1000.1 s.
        ScopedManualClock clock(50);
        clock.advanceBy(999.9);
        EXPECT_FALSE(longTimerFired);
        clock.advanceBy(0.2);
        EXPECT_TRUE(longTimerFired);

        // Scheduled under the manual clock, this timer is still counted after the clock switches
        // back.
        leftOver = loop.schedule(5, [] {});
    }
    EXPECT_NE(dynamic_cast<platform::SystemClock*>(&Clock::shared()), nullptr);
    EXPECT_EQ(loop.scheduledTimerCount(), 1u);
    loop.cancel(leftOver);
    loop.cancel(longTimer);
}

TEST(RunLoop, ManualDateMovesWithTheClock) {
    ScopedManualClock clock;
    EXPECT_EQ(Clock::shared().date(), platform::ManualClock::kDefaultDate);
    platform::Date start = platform::Date::fromUnix(1700000000);
    // The date moves with the clock: 5 s later on the clock is 5 s later on the date.
    clock->setDate(start);
    clock.advanceBy(5);
    EXPECT_EQ(Clock::shared().date(), start.addingTimeInterval(5));
}

TEST(RunLoop, RunUntilSeesWorkFromOtherThreadsAndGivesUp) {
    RunLoop& loop = RunLoop::main();
    // With a zero timeout and a predicate that is never true, runUntil() returns false.
    EXPECT_FALSE(loop.runUntil([] { return false; }, 0));

    std::atomic<bool> flag{false};
    bool posted = false;
    std::thread worker([&] {
        flag = true;
        loop.post([&] { posted = true; });
    });
    // With the default timeout, runUntil() returns true once the flag is set and the worker's
    // posted task has run.
    EXPECT_TRUE(loop.runUntil([&] { return flag.load() && posted; }));
    worker.join();
}

// drain() would never return here; drainFor gives up, and runs dry once the work stops coming.
TEST(RunLoop, DrainForGivesUpOnWorkThatKeepsComingAndRunsDryOtherwise) {
    RunLoop& loop = RunLoop::main();
    // An empty loop runs dry at once, even with no time given.
    EXPECT_TRUE(loop.drainFor(0));

    bool again = true;
    int runs = 0;
    // Each run posts itself again while again is true, so the queue never empties. drainFor(0.05)
    // gives up and returns false after several runs. Once again is false, the next run ends the
    // chain and drainFor(60) returns true.
    std::function<void()> repost = [&] {
        ++runs;
        if (again) loop.post(repost);
    };
    loop.post(repost);
    EXPECT_FALSE(loop.drainFor(0.05));
    EXPECT_GT(runs, 1);
    again = false;
    EXPECT_TRUE(loop.drainFor(60));
}

TEST(RunLoop, StopFromAnotherThreadEndsRun) {
    RunLoop& loop = RunLoop::main();
    std::vector<std::string> events;
    std::thread stopper;
    // The stopper thread posts a task before calling stop(), and that task still runs before run()
    // returns.
    loop.post([&] {
        events.push_back("first");
        stopper = std::thread([&] {
            loop.post([&] { events.push_back("before stop"); });
            loop.stop();
        });
    });
    loop.run();
    stopper.join();
    EXPECT_EQ(events, (std::vector<std::string>{"first", "before stop"}));
    // run() returned on this thread, which is still the registered main thread.
    EXPECT_TRUE(platform::isMainThread());
}

TEST(RunLoop, OnlyTheRegisteredThreadIsMain) {
    EXPECT_TRUE(platform::isMainThread());
    bool workerIsMain = true;
    // A newly made thread is never the registered main thread.
    std::thread([&] { workerIsMain = platform::isMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
}
