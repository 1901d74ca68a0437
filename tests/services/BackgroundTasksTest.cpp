/*
 * Checks the shared background-task registry, which hands out an id from begin and drops a task on
 * end. Its expireAll calls each running task's handler, then ends and logs any task the handler
 * left running. SetUp and TearDown reset the shared instance so each test starts empty.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/Log.h"
#include "platform/services/BackgroundTasks.h"

using platform::BackgroundTaskId;
using platform::BackgroundTasks;

class BackgroundTasksTest : public ::testing::Test {
protected:
    void SetUp() override { tasks.resetForTesting(); }
    void TearDown() override { tasks.resetForTesting(); }
    BackgroundTasks& tasks = BackgroundTasks::shared();
};

TEST_F(BackgroundTasksTest, BeginEndAndExpire) {
    std::vector<BackgroundTaskId> expired;
    // Declared before begin so the handler, captured by reference, reads the id that begin
    // assigns.
    BackgroundTaskId polite = 0;
    polite = tasks.begin([&] {
        expired.push_back(polite);
        tasks.end(polite);
    });
    BackgroundTaskId finished = tasks.begin([&] { expired.push_back(finished); });
    BackgroundTaskId careless = tasks.begin([&] { expired.push_back(careless); });
    EXPECT_NE(polite, platform::kInvalidBackgroundTask);
    EXPECT_NE(polite, finished);
    EXPECT_EQ(tasks.activeTasks(), (std::vector<BackgroundTaskId>{polite, finished, careless}));

    // Ended before expireAll, so its handler must never appear in expired.
    EXPECT_TRUE(tasks.end(finished));
    EXPECT_FALSE(tasks.end(finished)) << "ended twice";
    EXPECT_FALSE(tasks.end(9999));

    platform::Log::Capture log;
    tasks.expireAll();
    // Only running tasks hear that time is up; one its handler left running is ended for it.
    EXPECT_EQ(expired, (std::vector<BackgroundTaskId>{polite, careless}));
    EXPECT_TRUE(tasks.activeTasks().empty());
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(std::to_string(careless)), std::string::npos);
    // Counts every begin, including tasks already ended.
    EXPECT_EQ(tasks.begunCount(), 3u);

    tasks.resetForTesting();
    EXPECT_GT(tasks.begin({}), careless) << "an id is never reused";
}
