#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace platform::detail {

// The threads behind the global queues, serial queues and operation queues. It grows when every worker
// is busy (tasks here block on network and on each other, so a fixed pool could deadlock) and lets
// workers go after a while idle.
class WorkerPool final {
public:
    static constexpr int kLevels = 4; // indexed by QueuePriority, highest first
    static constexpr int kMaxThreads = 64;

    static WorkerPool& shared();
    // Workers that run at a lower scheduling priority (a higher nice value) than the process, for work
    // that must not compete with the screen (page requests).
    static WorkerPool& lowPriority();
    static constexpr int kLowPriorityNiceIncrement = 10;
    // Dropped once the pool is shut down.
    void submit(int level, std::function<void()> job);

    // Ends the pool for the rest of the process: jobs not started are dropped (and later ones too), and
    // the call waits until every worker has finished the job it runs and gone, or `deadline` has passed.
    // Programs call it before exit handlers tear down what the jobs use (OpenSSL's tables, say). True
    // when no worker is left.
    bool shutdown(std::chrono::milliseconds deadline);

    // Waits until no job is queued and every worker waits for work, or `deadline` has passed; true when
    // the pool is quiet. Tests call it between cases, so that work one case started (a page decoded for a
    // reader already closed) is not running while the next puts the process's state back.
    bool waitUntilQuiet(std::chrono::milliseconds deadline);

private:
    explicit WorkerPool(int niceIncrement = 0) : m_niceIncrement(niceIncrement) {}
    void workerLoop();

    const int m_niceIncrement;

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::deque<std::function<void()>> m_jobs[kLevels];
    size_t m_queued = 0;
    int m_threads = 0;
    int m_idle = 0;
    bool m_stopping = false;
    std::condition_variable m_gone;  // a worker left
    std::condition_variable m_quiet; // every worker waits for work and none is queued
};

} // namespace platform::detail
