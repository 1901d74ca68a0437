#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace platform {

enum class QueuePriority { High, Default, Low, Background };

// A queue of tasks: the main queue (run by the main loop), the global concurrent queues (worker threads,
// by priority) and serial queues (one task at a time, in order, on the worker threads).
class DispatchQueue final : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Kind { Main, Concurrent, Serial };

    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global(QueuePriority priority = QueuePriority::Default);
    // A new queue on every call: a queue shared by several users is kept by them.
    static std::shared_ptr<DispatchQueue> serial(const std::string& label);

    const std::string& label() const { return m_label; }
    Kind kind() const { return m_kind; }

    void async(std::function<void()> task);
    // Runs the task on the queue and waits for it; rethrows what it threw. On the main thread the main
    // queue runs it inline, and so does a serial queue called from its own task (rather than deadlock).
    void sync(std::function<void()> task);
    // Through the main loop's timers, so a manual clock decides when it is due.
    void asyncAfter(double delaySeconds, std::function<void()> task);

    // Blocks until everything queued so far has run (or was cancelled). Not from inside the queue's own
    // task. On the main thread the main queue is pumped instead.
    void waitAll();
    // Drops the tasks that have not started (never the ones a sync() waits for); returns how many.
    size_t cancelPending();
    // A suspended queue starts nothing; running tasks finish. For tests that need to hold work back.
    void setSuspended(bool suspended);
    bool isSuspended() const;

private:
    struct Item {
        uint64_t sequence;
        std::function<void()> task;
        bool cancellable;
    };

    DispatchQueue(Kind kind, std::string label, QueuePriority priority);
    void enqueue(std::function<void()> task, bool cancellable);
    // How many runners to start for the pending work; called with the lock held. The main queue's are
    // posted to the main loop here, under the lock, and not counted in the answer.
    size_t runnersNeededLocked();
    void startRunners(size_t count);
    void runOne();
    void runSerial();
    void runItem(Item& item, std::unique_lock<std::mutex>& lock);
    bool doneUpToLocked(uint64_t sequence) const;

    const Kind m_kind;
    const std::string m_label;
    const QueuePriority m_priority;

    mutable std::mutex m_mutex;
    std::condition_variable m_progress;
    std::deque<Item> m_pending;
    std::multiset<uint64_t> m_running;
    uint64_t m_lastSequence = 0;
    size_t m_runners = 0;    // runOne jobs handed out (main and concurrent)
    bool m_draining = false; // a serial runner is active
    bool m_suspended = false;
};

// Ends every worker thread behind the global, serial and operation queues, for a program that is done:
// tasks not started are dropped, network transfers in progress are cut short (see workersStopping), and
// the call waits for the tasks still running until `deadline`. Called before the exit handlers run, so
// no task is still using what they tear down. True when every worker has gone.
bool stopWorkers(std::chrono::milliseconds deadline);
// Whether stopWorkers has been called: long work (a transfer) ends early once it is.
bool workersStopping();

void dispatchMain(std::function<void()> task);
void dispatchGlobal(std::function<void()> task);
void dispatchGlobal(QueuePriority priority, std::function<void()> task);

} // namespace platform
