/*
 * Exercises DispatchQueue: serial order and one-at-a-time running across producers, inline sync on
 * a queue's own thread, suspension with cancelPending, and the main queue's interplay with
 * RunLoop::main. It also checks that sync rethrows, that global queues at each priority run tasks
 * concurrently off the main thread, and that asyncAfter waits for a ScopedManualClock. Main-queue
 * tasks run only when this thread drains or runs RunLoop::main, so tests that wait on them do it
 * through the run loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "support/ThreadTestHelpers.h"

using platform::DispatchQueue;
using platform::QueuePriority;
using platform::RunLoop;
using platform::ScopedManualClock;

// ConcurrencyMeter's high water counts the most tasks inside enter/leave at once, so 1 means no
// two ever overlapped. Order is checked within each producer, since the four producers interleave
// freely.
TEST(DispatchQueue, SerialQueueRunsOneTaskAtATimeInOrderFromSeveralProducers) {
    auto queue = DispatchQueue::serial("com.updatecordata.queue");
    testsupport::ConcurrencyMeter meter;
    std::mutex mutex;
    std::map<int, std::vector<int>> seen; // producer -> items in the order they ran
    constexpr int kProducers = 4, kItems = 200;

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kItems; ++i) {
                queue->async([&, p, i] {
                    meter.enter();
                    // Yielding inside the task widens the window in which an overlapping task
                    // would be seen.
                    std::this_thread::yield();
                    {
                        std::lock_guard lock(mutex);
                        seen[p].push_back(i);
                    }
                    meter.leave();
                });
            }
        });
    }
    for (auto& t : producers)
        t.join();
    // Waits only after the joins, so all 800 tasks are already queued.
    queue->waitAll();

    EXPECT_EQ(meter.highWater(), 1);
    ASSERT_EQ(seen.size(), size_t{kProducers});
    for (auto& [producer, items] : seen) {
        ASSERT_EQ(items.size(), size_t{kItems}) << "producer " << producer;
        for (int i = 0; i < kItems; ++i)
            ASSERT_EQ(items[i], i) << "producer " << producer;
    }
}

// A sync call from a task on the same serial queue runs inline: "inner" lands between "outer" and
// "after" instead of the call waiting on its own queue.
TEST(DispatchQueue, SerialQueueCallingItselfSynchronouslyRunsInline) {
    auto queue = DispatchQueue::serial("self");
    std::vector<std::string> order;
    queue->async([&] {
        order.push_back("outer");
        queue->sync([&] { order.push_back("inner"); });
        order.push_back("after");
    });
    queue->waitAll();
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "inner", "after"}));
}

// Runs for a serial queue and for the main queue; draining the main loop shows that a suspended
// main queue also holds its tasks. cancelPending returns how many it dropped, and only "c", queued
// after it, runs on resume.
TEST(DispatchQueue, SuspendedQueueHoldsTasksAndCancelPendingDropsThem) {
    for (auto queue : {DispatchQueue::serial("held"), DispatchQueue::main()}) {
        SCOPED_TRACE(queue->label());
        std::vector<std::string> ran;
        std::mutex mutex;
        auto task = [&](std::string name) {
            return [&, name] {
                std::lock_guard lock(mutex);
                ran.push_back(name);
            };
        };
        queue->setSuspended(true);
        queue->async(task("a"));
        queue->async(task("b"));
        RunLoop::main().drain();
        EXPECT_EQ(queue->cancelPending(), 2u);
        queue->async(task("c"));
        queue->setSuspended(false);
        queue->waitAll();
        EXPECT_EQ(ran, (std::vector<std::string>{"c"}));
    }
}

// The worker blocks in sync until this thread runs the main loop; runUntil is expected to return
// true once done is set.
TEST(DispatchQueue, MainQueueSyncFromAWorkerRunsOnTheMainThread) {
    std::atomic<bool> done{false};
    bool ranOnMain = false;
    std::thread worker([&] {
        DispatchQueue::main()->sync([&] { ranOnMain = platform::isMainThread(); });
        done = true;
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }));
    worker.join();
    // ranOnMain is written on the main thread and read here after join.
    EXPECT_TRUE(ranOnMain);

    bool inline_ = false;
    DispatchQueue::main()->sync([&] { inline_ = true; });
    EXPECT_TRUE(inline_) << "sync on the main queue from the main thread runs at once";
}

// A task the main thread puts on the main queue runs in the next drain of the main loop, even while another
// thread is putting a task there at the same moment (its runner must not be counted before it is posted).
TEST(DispatchQueue, MainQueueTaskFromTheMainThreadRunsInTheNextDrainWhileAWorkerPosts) {
    std::atomic<int> round{0};
    std::atomic<int> workerPosted{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        for (int seen = 0;;) {
            // Spins until the main thread starts a new round or asks it to stop.
            while (round.load() == seen && !stop)
                std::this_thread::yield();
            if (stop) return;
            seen = round.load();
            DispatchQueue::main()->async([] {});
            workerPosted = seen;
        }
    });
    int missed = 0;
    // Stops at the first round whose own task was not run by the drain.
    for (int r = 1; r <= 20000 && missed == 0; ++r) {
        bool ran = false;
        round = r; // the worker posts now, as this thread does
        DispatchQueue::main()->async([&ran] { ran = true; });
        RunLoop::main().drain();
        if (!ran) ++missed;
        // Both tasks done before the next round: a missed one runs later and must not outlive its flag.
        RunLoop::main().runUntil([&] { return ran && workerPosted.load() == r; }, 60);
        RunLoop::main().drain();
    }
    stop = true;
    worker.join();
    RunLoop::main().drain();
    EXPECT_EQ(missed, 0);
}

// The exception thrown on the queue's thread is expected to reach the caller of sync.
TEST(DispatchQueue, SyncRethrowsWhatTheTaskThrew) {
    EXPECT_THROW(DispatchQueue::global()->sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_THROW(DispatchQueue::serial("throws")->sync([] { throw std::runtime_error("boom"); }),
                 std::runtime_error);
}

// Three tasks spin until all three have arrived, so runUntil succeeds only if the queue runs them
// on three threads at once. release then lets any spinning task end before waitAll.
TEST(DispatchQueue, GlobalQueuesRunTasksConcurrentlyOffTheMainThread) {
    for (auto priority :
         {QueuePriority::High, QueuePriority::Default, QueuePriority::Low, QueuePriority::Background}) {
        SCOPED_TRACE(static_cast<int>(priority));
        constexpr int kTasks = 3;
        std::atomic<int> arrived{0};
        std::atomic<bool> release{false};
        std::atomic<int> onMain{0};
        // Each task waits for the others: only concurrent workers all get here.
        for (int i = 0; i < kTasks; ++i) {
            platform::dispatchGlobal(priority, [&] {
                if (platform::isMainThread()) ++onMain;
                ++arrived;
                while (!release && arrived < kTasks)
                    std::this_thread::yield();
            });
        }
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return arrived == kTasks; }));
        release = true;
        DispatchQueue::global(priority)->waitAll();
        EXPECT_EQ(onMain, 0);
    }
}

// The main-queue task is due at 0.5 and the serial one at 1.0. At 0.99 only the first is expected
// to have run, with no explicit drain of the main loop here; at exactly 1.0 the second runs, off
// the main thread.
TEST(DispatchQueue, AsyncAfterWaitsForTheManualClock) {
    ScopedManualClock clock;
    auto queue = DispatchQueue::serial("delayed");
    std::atomic<bool> serialRan{false};
    std::atomic<bool> serialOnMain{true};
    bool mainRan = false;
    queue->asyncAfter(1.0, [&] {
        serialOnMain = platform::isMainThread();
        serialRan = true;
    });
    DispatchQueue::main()->asyncAfter(0.5, [&] { mainRan = platform::isMainThread(); });

    clock.advanceTo(0.99);
    queue->waitAll();
    EXPECT_TRUE(mainRan);
    EXPECT_FALSE(serialRan);

    clock.advanceTo(1.0);
    queue->waitAll();
    EXPECT_TRUE(serialRan);
    EXPECT_FALSE(serialOnMain);
}
