#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WorkerPool.h"
#include "support/ThreadTestHelpers.h"

using platform::BlockOperation;
using platform::Operation;
using platform::OperationQueue;
using platform::RunLoop;

namespace {

bool waitFor(const std::function<bool()>& pred) {
    return RunLoop::main().runUntil(pred, 30);
}

} // namespace

TEST(OperationQueue, NeverExceedsItsMaximumAsTheMaximumChanges) {
    OperationQueue queue("pages");
    queue.setMaxConcurrentOperationCount(2);
    testsupport::Gate gate;
    testsupport::ConcurrencyMeter meter;
    constexpr int kOperations = 10;
    std::atomic<int> started{0};
    std::vector<std::atomic<int>> insideAtEntry(kOperations);

    for (int i = 0; i < kOperations; ++i) {
        queue.addOperation([&, i] {
            insideAtEntry[i] = meter.enter();
            ++started;
            gate.wait();
            meter.leave();
        });
    }
    ASSERT_TRUE(waitFor([&] { return started == 2; }));
    EXPECT_EQ(queue.operationCount(), size_t{kOperations});

    queue.setMaxConcurrentOperationCount(4);
    ASSERT_TRUE(waitFor([&] { return started == 4; }));

    // Lowered while four run: the rest start only once those have gone, then one at a time.
    queue.setMaxConcurrentOperationCount(1);
    gate.open();
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_EQ(started, kOperations);
    EXPECT_EQ(meter.highWater(), 4);
    for (int i = 4; i < kOperations; ++i)
        EXPECT_EQ(insideAtEntry[i], 1) << "operation " << i;
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, CancelAllDropsPendingAndFlagsRunning) {
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    testsupport::Gate gate;
    std::atomic<bool> firstStarted{false}, firstSawCancel{false};
    std::atomic<int> othersRan{0}, completions{0};

    std::vector<std::shared_ptr<Operation>> ops;
    ops.push_back(std::make_shared<BlockOperation>([&] {
        firstStarted = true;
        gate.wait();
        firstSawCancel = ops[0]->isCancelled();
    }));
    for (int i = 0; i < 4; ++i)
        ops.push_back(std::make_shared<BlockOperation>([&] { ++othersRan; }));
    for (auto& op : ops)
        op->completionBlock = [&] { ++completions; };
    queue.addOperations(ops);

    ASSERT_TRUE(waitFor([&] { return firstStarted.load(); }));
    queue.cancelAllOperations();
    EXPECT_EQ(queue.operationCount(), 1u) << "only the running operation is left";
    gate.open();
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_TRUE(firstSawCancel);
    EXPECT_EQ(othersRan, 0);
    EXPECT_EQ(completions, 5) << "cancelled operations still finish";
    for (auto& op : ops) {
        EXPECT_TRUE(op->isCancelled());
        EXPECT_TRUE(op->isFinished());
        EXPECT_FALSE(op->isExecuting());
    }
}

TEST(OperationQueue, OperationLeavesTheQueueBeforeItsCompletionBlock) {
    struct Case {
        const char* name;
        bool cancelWhilePending;
    } cases[] = {{"runs", false}, {"cancelled while pending", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OperationQueue queue;
        std::atomic<bool> ran{false};
        std::atomic<size_t> countInCompletion{99};
        std::atomic<bool> finishedInCompletion{false};
        auto op = std::make_shared<BlockOperation>([&] { ran = true; });
        op->completionBlock = [&, raw = op.get()] {
            countInCompletion = queue.operationCount();
            finishedInCompletion = raw->isFinished();
        };
        if (c.cancelWhilePending) queue.setSuspended(true);
        queue.addOperation(op);
        if (c.cancelWhilePending) {
            op->cancel();
            EXPECT_EQ(queue.operationCount(), 0u);
        }
        queue.waitUntilAllOperationsAreFinished();
        queue.setSuspended(false);

        EXPECT_EQ(ran, !c.cancelWhilePending);
        EXPECT_EQ(countInCompletion, 0u);
        EXPECT_TRUE(finishedInCompletion);
    }
}

TEST(OperationQueue, SuspendHoldsOperationsAndCancelPendingDropsThem) {
    OperationQueue queue;
    std::atomic<int> ran{0};
    queue.setSuspended(true);
    for (int i = 0; i < 3; ++i)
        queue.addOperation([&] { ran += 1; });
    EXPECT_EQ(queue.operationCount(), 3u);
    EXPECT_EQ(queue.cancelPending(), 3u);

    queue.addOperation([&] { ran += 10; });
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran, 10);
}

TEST(OperationQueue, DestroyingTheQueueCancelsAndWaitsForRunningWork) {
    std::atomic<bool> started{false}, stoppedOnCancel{false}, secondRan{false};
    Operation* first = nullptr;
    {
        OperationQueue queue;
        queue.setMaxConcurrentOperationCount(1);
        auto op = std::make_shared<BlockOperation>([&] {
            started = true;
            auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!first->isCancelled() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            stoppedOnCancel = first->isCancelled();
        });
        first = op.get();
        queue.addOperation(op);
        queue.addOperation([&] { secondRan = true; });
        ASSERT_TRUE(waitFor([&] { return started.load(); }));
    }
    EXPECT_TRUE(stoppedOnCancel) << "the destructor returned only after the running operation stopped";
    EXPECT_FALSE(secondRan);
}

// A queue given a low thread priority runs its operations on threads the scheduler favours less.
TEST(OperationQueueTest, ALowThreadPriorityRunsOperationsAtALowerSchedulingPriority) {
    auto niceOfAnOperationOn = [](platform::OperationQueue& queue) {
        std::atomic<int> nice{-100};
        queue.addOperation([&] { nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); });
        queue.waitAll();
        return nice.load();
    };
    platform::OperationQueue ordinary("ordinary"), low("low");
    low.setThreadPriority(0.1);
    EXPECT_DOUBLE_EQ(low.threadPriority(), 0.1);
    EXPECT_DOUBLE_EQ(ordinary.threadPriority(), 0.5);
    const int base = niceOfAnOperationOn(ordinary);
    const int lowered = niceOfAnOperationOn(low);
    // At the top of the nice range the system cannot lower it further.
    if (base + platform::detail::WorkerPool::kLowPriorityNiceIncrement <= 19) {
        EXPECT_EQ(lowered, base + platform::detail::WorkerPool::kLowPriorityNiceIncrement);
    } else {
        EXPECT_GE(lowered, base);
    }
    EXPECT_EQ(niceOfAnOperationOn(ordinary), base) << "the ordinary workers keep their priority";
}

// The pool is quiet only once the work it was given has ended: a job still running (or one queued behind
// it) keeps it busy, and the wait returns as soon as the last one ends.
TEST(WorkerPoolTest, QuietOnlyOnceEveryJobHasEnded) {
    auto& pool = platform::detail::WorkerPool::shared();
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    std::atomic<int> ended{0};
    pool.submit(0, [&] {
        started = true;
        while (!release)
            std::this_thread::yield();
        ++ended;
    });
    pool.submit(3, [&] { ++ended; });
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
    EXPECT_FALSE(pool.waitUntilQuiet(std::chrono::milliseconds(0))) << "a job is still running";
    std::thread releaser([&] { release = true; });
    EXPECT_TRUE(pool.waitUntilQuiet(std::chrono::minutes(1)));
    EXPECT_EQ(ended.load(), 2) << "quiet before every job had ended";
    releaser.join();
}
