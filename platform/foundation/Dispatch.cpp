/*
 * Implements dispatch queues on top of the worker pools and the main run loop. Each task gets the
 * next sequence number in m_pending. runnersNeededLocked decides how many runners to start: one
 * draining runner for a serial queue, one runOne per extra pending task for a concurrent queue
 * (submitted to the pool), and the same per task for the main queue, posted to the main loop.
 * runItem runs a task without the lock. It records the task's sequence in m_running and sets
 * t_currentQueue, which lets waitAll wait for every task up to a sequence and lets sync spot a
 * reentrant call on a serial queue.
 */
#include "platform/foundation/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/WorkerPool.h"

namespace platform {

namespace {

// The queue whose task the calling thread is running.
thread_local const DispatchQueue* t_currentQueue = nullptr;

// One day in seconds: the longest a main-thread waitAll keeps running the loop.
constexpr double kMainWaitLimit = 86400;

// Set by stopWorkers and never cleared. Transfers poll it through workersStopping.
std::atomic<bool> g_workersStopping{false};

// These heap shared_ptrs are never deleted, so the main and global queues outlive static
// destruction.
std::shared_ptr<DispatchQueue>* makeShared(DispatchQueue* queue) {
    return new std::shared_ptr<DispatchQueue>(queue);
}

} // namespace

DispatchQueue::DispatchQueue(Kind kind, std::string label, QueuePriority priority)
    : m_kind(kind), m_label(std::move(label)), m_priority(priority) {}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    // Never destroyed, like the main loop it feeds.
    static auto* queue = makeShared(new DispatchQueue(Kind::Main, "main", QueuePriority::High));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(QueuePriority priority) {
    static std::shared_ptr<DispatchQueue>* queues[] = {
        makeShared(new DispatchQueue(Kind::Concurrent, "global.high", QueuePriority::High)),
        makeShared(new DispatchQueue(Kind::Concurrent, "global.default", QueuePriority::Default)),
        makeShared(new DispatchQueue(Kind::Concurrent, "global.low", QueuePriority::Low)),
        makeShared(new DispatchQueue(Kind::Concurrent, "global.background", QueuePriority::Background)),
    };
    auto index = static_cast<size_t>(priority);
    // A priority outside the table falls back to index 1, the default queue.
    return *queues[index < std::size(queues) ? index : 1];
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(const std::string& label) {
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(Kind::Serial, label, QueuePriority::Default));
}

void DispatchQueue::async(std::function<void()> task) {
    if (task) enqueue(std::move(task), true);
}

void DispatchQueue::enqueue(std::function<void()> task, bool cancellable) {
    size_t runners;
    {
        std::lock_guard lock(m_mutex);
        // The first task gets sequence 1, and m_lastSequence is always the newest sequence handed
        // out.
        m_pending.push_back(Item{++m_lastSequence, std::move(task), cancellable});
        runners = runnersNeededLocked();
    }
    // Runners are submitted after the queue's lock is released.
    startRunners(runners);
}

size_t DispatchQueue::runnersNeededLocked() {
    if (m_suspended || m_pending.empty()) return 0;
    if (m_kind == Kind::Serial) {
        // m_draining allows only one runner at a time, so a serial queue's tasks run one after
        // another in order.
        if (m_draining) return 0;
        m_draining = true;
        return 1;
    }
    // One runOne per pending task; runners left over after a cancel pick up later tasks.
    if (m_pending.size() <= m_runners) return 0;
    // With 5 tasks pending and 2 runners counted, 3 more start and m_runners becomes 5.
    size_t needed = m_pending.size() - m_runners;
    m_runners += needed;
    if (m_kind == Kind::Main) {
        // Posted before the lock goes. A runner counted but not yet on the main loop would let a task the
        // main thread queues next go without a runner of its own: the counted one's task would be taken by
        // the main thread's runner, and the main thread's own task would wait past its drain of the loop.
        auto self = shared_from_this();
        for (size_t i = 0; i < needed; ++i)
            RunLoop::main().post([self] { self->runOne(); });
        return 0;
    }
    return needed;
}

void DispatchQueue::startRunners(size_t count) {
    if (count == 0) return;
    auto self = shared_from_this();
    int level = static_cast<int>(m_priority);
    for (size_t i = 0; i < count; ++i) {
        switch (m_kind) {
        case Kind::Main: // posted by runnersNeededLocked
            break;
        case Kind::Concurrent:
            detail::WorkerPool::shared().submit(level, [self] { self->runOne(); });
            break;
        case Kind::Serial:
            detail::WorkerPool::shared().submit(level, [self] { self->runSerial(); });
            break;
        }
    }
}

void DispatchQueue::runOne() {
    std::unique_lock lock(m_mutex);
    // The runner is uncounted even when it finds nothing to run, after a cancel or a suspend.
    --m_runners;
    if (m_suspended || m_pending.empty()) return;
    Item item = std::move(m_pending.front());
    m_pending.pop_front();
    runItem(item, lock);
}

void DispatchQueue::runSerial() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_suspended || m_pending.empty()) {
            // Cleared under the lock, so the next enqueue sees no drain and starts a new runner.
            m_draining = false;
            return;
        }
        Item item = std::move(m_pending.front());
        m_pending.pop_front();
        runItem(item, lock);
    }
}

// Called and returns with the lock held; runs the task without it.
void DispatchQueue::runItem(Item& item, std::unique_lock<std::mutex>& lock) {
    // The task counts as running before the lock drops, so waitAll never sees it as done between
    // the pop and the run.
    auto running = m_running.insert(item.sequence);
    lock.unlock();
    struct Restore {
        DispatchQueue* queue;
        std::unique_lock<std::mutex>& lock;
        std::multiset<uint64_t>::iterator running;
        const DispatchQueue* previous = t_currentQueue;
        // This also runs when the task throws: the lock is taken back, the sequence leaves
        // m_running, and waiters wake.
        ~Restore() {
            t_currentQueue = previous;
            lock.lock();
            queue->m_running.erase(running);
            queue->m_progress.notify_all();
        }
    } restore{this, lock, running};
    t_currentQueue = this;
    item.task();
    item.task = nullptr; // captures die before the queue counts the task as done
}

void DispatchQueue::sync(std::function<void()> task) {
    if (!task) return;
    // Queuing here would make the thread wait on a task that only it could run, so the task runs
    // inline instead.
    if ((m_kind == Kind::Main && isMainThread()) || (m_kind == Kind::Serial && t_currentQueue == this)) {
        task();
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;
    enqueue(
        [&] {
            try {
                task();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            done = true;
            finished.notify_one(); // under the lock: the waiter's stack owns `finished`
        },
        false);
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
    // An exception from the task is rethrown on the caller's thread.
    if (error) std::rethrow_exception(error);
}

void DispatchQueue::asyncAfter(double delaySeconds, std::function<void()> task) {
    if (!task) return;
    // The delay runs on the main loop's timers, and so on the shared clock. The queue is captured,
    // which keeps it alive until the task is queued.
    RunLoop::main().schedule(delaySeconds, [self = shared_from_this(), task = std::move(task)]() mutable {
        self->async(std::move(task));
    });
}

bool DispatchQueue::doneUpToLocked(uint64_t sequence) const {
    // For target 7: a pending front of 9 with {6} running is not done until task 6 finishes.
    bool pendingDone = m_pending.empty() || m_pending.front().sequence > sequence;
    bool runningDone = m_running.empty() || *m_running.begin() > sequence;
    return pendingDone && runningDone;
}

void DispatchQueue::waitAll() {
    std::unique_lock lock(m_mutex);
    // Only tasks queued before this call are waited for.
    uint64_t target = m_lastSequence;
    // The main thread must keep running its loop, or main-queue tasks could never run. A suspended
    // queue ends the wait, since its tasks will not run.
    if (m_kind == Kind::Main && isMainThread()) {
        lock.unlock();
        RunLoop::main().runUntil(
            [&] {
                std::lock_guard l(m_mutex);
                return m_suspended || doneUpToLocked(target);
            },
            kMainWaitLimit);
        return;
    }
    // m_progress is notified when any task finishes and after cancelPending.
    m_progress.wait(lock, [&] { return doneUpToLocked(target); });
}

size_t DispatchQueue::cancelPending() {
    std::vector<Item> dropped;
    {
        std::lock_guard lock(m_mutex);
        std::deque<Item> kept;
        for (auto& item : m_pending) {
            if (item.cancellable)
                dropped.push_back(std::move(item));
            else
                kept.push_back(std::move(item));
        }
        m_pending = std::move(kept);
    }
    // A waiter whose remaining tasks were dropped may now be done.
    m_progress.notify_all();
    return dropped.size(); // the dropped tasks' captures die here, outside the lock
}

void DispatchQueue::setSuspended(bool suspended) {
    size_t runners = 0;
    {
        std::lock_guard lock(m_mutex);
        m_suspended = suspended;
        // Resuming starts runners for the tasks that were queued while suspended.
        if (!suspended) runners = runnersNeededLocked();
    }
    startRunners(runners);
}

bool DispatchQueue::isSuspended() const {
    std::lock_guard lock(m_mutex);
    return m_suspended;
}

bool stopWorkers(std::chrono::milliseconds deadline) {
    g_workersStopping = true;
    // Both pools share one deadline: the second pool gets whatever time the first left.
    const auto by = std::chrono::steady_clock::now() + deadline;
    auto left = [&] {
        return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          by - std::chrono::steady_clock::now()));
    };
    const bool shared = detail::WorkerPool::shared().shutdown(left());
    const bool low = detail::WorkerPool::lowPriority().shutdown(left());
    return shared && low;
}

bool workersStopping() {
    return g_workersStopping;
}

void dispatchMain(std::function<void()> task) {
    DispatchQueue::main()->async(std::move(task));
}

void dispatchGlobal(std::function<void()> task) {
    DispatchQueue::global()->async(std::move(task));
}

void dispatchGlobal(QueuePriority priority, std::function<void()> task) {
    DispatchQueue::global(priority)->async(std::move(task));
}

} // namespace platform
