/*
 * Checks FreedMemoryAfterWork, which holds a give-back callback. begin() hands out a
 * shared_ptr<void> token for each piece of work, and the piece stays in flight until the last copy
 * of its token is dropped. giveBackNowAndAfterWork() runs the callback at once and once more when
 * the in-flight count next falls to zero. The tests show that work ending unasked calls nothing. A
 * token that outlives the object still calls back, on the thread that drops it. Many tokens
 * dropped together cause one extra call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/foundation/ProcessMemory.h"

using platform::FreedMemoryAfterWork;

namespace {

// Counts the give-backs and the thread each ran on.
struct CountedGiveBack {
    // Kept in shared_ptrs so the callback's captured copies and the test read the same counter and
    // thread id.
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::thread::id> lastThread = std::make_shared<std::thread::id>();
    // Declared after count and lastThread, so those are already built when the lambda copies them;
    // in the other order it would capture empty pointers.
    FreedMemoryAfterWork work{[count = count, lastThread = lastThread] {
        ++*count;
        *lastThread = std::this_thread::get_id();
    }};
};

} // namespace

TEST(FreedMemoryAfterWork, GivesBackNowAndOnceMoreWhenTheLastWorkInFlightEnds) {
    struct Case {
        const char* name;
        int workBefore;  // pieces of work begun before the memory is asked back
        int endedBefore; // of those, ended before asking
        int expectedNow; // give-backs right after asking
    };
    // Asking always gives back once at once, whatever the work; only the later call depends on
    // whether work is still in flight.
    const Case cases[] = {
        {"no work at all", 0, 0, 1},  {"every piece ended before", 2, 2, 1}, {"one piece in flight", 1, 0, 1},
        {"three in flight", 3, 0, 1}, {"two of three ended", 3, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountedGiveBack g;
        std::vector<std::shared_ptr<void>> tokens;
        for (int i = 0; i < c.workBefore; ++i)
            tokens.push_back(g.work.begin());
        for (int i = 0; i < c.endedBefore; ++i)
            tokens[static_cast<size_t>(i)].reset();
        EXPECT_EQ(*g.count, 0) << "work that ends unasked gives nothing back";

        g.work.giveBackNowAndAfterWork();
        EXPECT_EQ(*g.count, c.expectedNow);
        // inFlight() counts tokens still alive: for example "two of three ended" leaves 3 − 2 = 1.
        const int inFlight = c.workBefore - c.endedBefore;
        EXPECT_EQ(g.work.inFlight(), static_cast<size_t>(inFlight));
        // All but the last piece end: nothing more yet.
        for (int i = c.endedBefore; i + 1 < c.workBefore; ++i)
            tokens[static_cast<size_t>(i)].reset();
        EXPECT_EQ(*g.count, c.expectedNow);
        // Dropping the remaining tokens ends the last in-flight piece. "Two of three ended" goes
        // from 1 to 2 here, while "every piece ended before" stays at 1.
        tokens.clear();
        EXPECT_EQ(*g.count, c.expectedNow + (inFlight > 0 ? 1 : 0));
        // Later work that ends gives nothing back until asked again.
        g.work.begin().reset();
        EXPECT_EQ(*g.count, c.expectedNow + (inFlight > 0 ? 1 : 0));
    }
}

TEST(FreedMemoryAfterWork, CopiesOfAPieceOfWorkEndItOnceTheLastGoes) {
    CountedGiveBack g;
    auto token = g.work.begin();
    // The copy shares ownership of the same piece, so resetting the first token does not end it.
    auto copy = token;
    g.work.giveBackNowAndAfterWork();
    token.reset();
    EXPECT_EQ(*g.count, 1);
    EXPECT_EQ(g.work.inFlight(), 1u);
    copy.reset();
    EXPECT_EQ(*g.count, 2);
    EXPECT_EQ(g.work.inFlight(), 0u);
}

TEST(FreedMemoryAfterWork, WorkThatEndsOnAWorkerAfterItsCounterWentGivesBackThere) {
    auto count = std::make_shared<std::atomic<int>>(0);
    auto lastThread = std::make_shared<std::thread::id>();
    auto work = std::make_unique<FreedMemoryAfterWork>([count, lastThread] {
        ++*count;
        *lastThread = std::this_thread::get_id();
    });
    auto token = work->begin();
    work->giveBackNowAndAfterWork();
    work.reset(); // the counter is gone; its work is not
    EXPECT_EQ(*count, 1);
    std::thread::id worker;
    // The token is moved into the worker so that its last reset, and so the callback, happens on
    // that thread; lastThread then matches worker.
    std::thread t([&worker, token = std::move(token)]() mutable {
        worker = std::this_thread::get_id();
        token.reset();
    });
    t.join();
    EXPECT_EQ(*count, 2);
    EXPECT_EQ(*lastThread, worker);
}

TEST(FreedMemoryAfterWork, ManyWorkersEndingAtOnceGiveBackOnce) {
    CountedGiveBack g;
    constexpr int kWorkers = 8;
    std::vector<std::shared_ptr<void>> tokens;
    for (int i = 0; i < kWorkers; ++i)
        tokens.push_back(g.work.begin());
    g.work.giveBackNowAndAfterWork();
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (auto& token : tokens)
        workers.emplace_back([&go, token = std::move(token)]() mutable {
            // Each worker waits here so that all eight resets happen at about the same moment.
            while (!go.load())
                std::this_thread::yield();
            token.reset();
        });
    // Only moved-from tokens remain in the vector, so clearing it ends nothing.
    tokens.clear();
    go = true;
    for (auto& w : workers)
        w.join();
    // Two calls in all: one when asked and one when all eight ended, not one per token.
    EXPECT_EQ(*g.count, 2);
    EXPECT_EQ(g.work.inFlight(), 0u);
}
