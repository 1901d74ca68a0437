#pragma once

#include <functional>
#include <mutex>

namespace platform {

// The entry point of the launch cache housekeeping. The library code that knows which caches to tidy
// installs the task; the launch only says when to run it. Safe from any thread; run() runs the task on
// the calling thread.
class CacheHousekeeping final {
public:
    static CacheHousekeeping& shared();

    void setTask(std::function<void()> task);
    bool hasTask() const;
    // Runs the installed task (nothing when none is installed) and counts the run.
    void run();
    int runCount() const;

    void resetForTesting();

private:
    CacheHousekeeping() = default;
    mutable std::mutex m_mutex;
    std::function<void()> m_task;
    int m_runs = 0;
};

} // namespace platform
