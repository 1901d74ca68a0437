/*
 * Verifies that operations queued while a TagedOperationQueue is suspended read a canceled flag
 * set before they start.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Classes/App/TagedOperationQueue.h"

namespace {

TEST(TagedOperationQueue, WorkStartedAfterTheChapterIsAbandonedSeesTheFlag) {
    TagedOperationQueue queue("pages");
    EXPECT_FALSE(queue.canceled());
    queue.setMaxConcurrentOperationCount(2);
    // Suspending first keeps all four operations from starting until after setCanceled, so each
    // one must observe true.
    queue.setSuspended(true);
    // Atomic because up to two operations run at once and may increment it concurrently.
    std::atomic<int> sawCanceled{0};
    for (int i = 0; i < 4; ++i)
        queue.addOperation([&] {
            if (queue.canceled()) ++sawCanceled;
        });
    queue.setCanceled(true);
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(sawCanceled.load(), 4);
}

} // namespace
