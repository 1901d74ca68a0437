/*
 * Runs Operation objects on worker pools. The queue's state is shared with every task it submits,
 * so work can outlive the OperationQueue object. An operation moves from pending to running when
 * there is room and the queue is not suspended, then runs on a worker. It then leaves running and
 * is counted in completing until its completion block returns. Operations cancelled before
 * starting skip running and are finished through finishUnstarted.
 * waitUntilAllOperationsAreFinished waits until pending, running and completing are all empty. A
 * thread-local marker records which queue the thread is working for.
 */
#include "platform/foundation/OperationQueue.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/WorkerPool.h"

namespace platform {

namespace detail {

namespace {
// The queue whose operation (or completion block) the calling thread is running.
thread_local const OperationQueueState* t_currentState = nullptr;

// Restores the previous marker when the scope ends, even if the work throws.
struct CurrentState {
    const OperationQueueState* previous = t_currentState;
    explicit CurrentState(const OperationQueueState* state) { t_currentState = state; }
    ~CurrentState() { t_currentState = previous; }
};

// Every submission uses this one pool level; threadPriority chooses the pool instead.
constexpr int kPoolLevel = static_cast<int>(QueuePriority::Default);
} // namespace

struct OperationQueueState : std::enable_shared_from_this<OperationQueueState> {
    using OperationPtr = std::shared_ptr<Operation>;

    mutable std::mutex mutex;
    std::condition_variable idle;
    int maxConcurrent = OperationQueue::kDefaultMaxConcurrentOperationCount;
    bool suspended = false;
    std::deque<OperationPtr> pending;
    std::vector<OperationPtr> running;
    // Counted so waiting does not return while completion blocks are still due.
    size_t completing = 0; // left the queue, completion block not yet returned
    std::atomic<double> threadPriority{0.5};

    bool isCurrent() const { return t_currentState == this; }

    // Moves what may start now from pending to running; called with the lock held.
    void takeStartableLocked(std::vector<OperationPtr>& out) {
        // First in, first out. A limit below 1 means no limit, and with a limit of 2, one running
        // and three pending, exactly one moves.
        while (!suspended && !pending.empty() &&
               (maxConcurrent < 1 || running.size() < static_cast<size_t>(maxConcurrent))) {
            running.push_back(pending.front());
            out.push_back(std::move(pending.front()));
            pending.pop_front();
        }
    }

    void launch(std::vector<OperationPtr> operations) {
        // Read per batch, so a priority change affects only later launches. Each task holds the
        // state alive until it runs.
        WorkerPool& pool = threadPriority.load() < 0.5 ? WorkerPool::lowPriority() : WorkerPool::shared();
        for (auto& op : operations)
            pool.submit(kPoolLevel, [self = shared_from_this(), op = std::move(op)] { self->execute(op); });
    }

    void add(const OperationPtr& op) {
        {
            std::lock_guard lock(op->m_mutex);
            // An operation already added to a queue, or already finished, is ignored.
            if (op->m_enqueued || op->m_finished) return;
            op->m_enqueued = true;
            // Weak, so Operation::cancel can reach the queue without keeping it alive.
            op->m_queue = weak_from_this();
        }
        std::vector<OperationPtr> start;
        bool cancelledBeforeAdding = false;
        {
            std::lock_guard lock(mutex);
            if (op->isCancelled()) {
                // Never enters pending; it is counted and finished at once through
                // finishUnstarted.
                ++completing;
                cancelledBeforeAdding = true;
            } else {
                pending.push_back(op);
                takeStartableLocked(start);
            }
        }
        // Submission happens outside the queue lock.
        if (cancelledBeforeAdding)
            finishUnstarted({op});
        else
            launch(std::move(start));
    }

    void execute(const OperationPtr& op) {
        CurrentState current(this);
        // Cancelled between being picked and starting: it still never runs.
        if (!op->isCancelled()) {
            op->m_executing = true;
            op->main();
            op->m_executing = false;
        }
        std::vector<OperationPtr> start;
        {
            std::lock_guard lock(mutex);
            // Leaving running and joining completing in one locked step means a waiter never sees
            // all three empty in between.
            running.erase(std::find(running.begin(), running.end(), op));
            ++completing;
            takeStartableLocked(start);
        }
        // Successors start before this operation's completion block runs, so a slow block does not
        // hold up the queue.
        launch(std::move(start));
        // Marked finished first, so waitUntilFinished may return before the completion block has
        // run.
        op->markFinished();
        complete(op);
    }

    // For operations already out of the queue and counted in `completing`.
    void finishUnstarted(std::vector<OperationPtr> operations) {
        // Finished at once on the caller's thread; only their completion blocks are moved to the
        // shared pool.
        for (auto& op : operations)
            op->markFinished();
        // Completion blocks run on a worker, never inside the caller (which may hold its own locks).
        WorkerPool::shared().submit(kPoolLevel,
                                    [self = shared_from_this(), operations = std::move(operations)] {
                                        CurrentState current(self.get());
                                        for (auto& op : operations)
                                            self->complete(op);
                                    });
    }

    void complete(const OperationPtr& op) {
        std::function<void()> block;
        {
            std::lock_guard lock(op->m_mutex);
            // Taken out and cleared under the operation's lock, so a block runs at most once.
            block = std::move(op->completionBlock);
            op->completionBlock = nullptr;
        }
        if (block) block();
        // Dropped before completing is lowered, so anything the block captured is released before
        // waiters wake.
        block = nullptr;
        std::lock_guard lock(mutex);
        --completing;
        idle.notify_all();
    }

    void operationCancelled(const OperationPtr& op) {
        {
            std::lock_guard lock(mutex);
            auto it = std::find(pending.begin(), pending.end(), op);
            // An operation already taken into running but not yet started is stopped by execute's
            // own check.
            if (it == pending.end()) return; // running: it sees isCancelled()
            pending.erase(it);
            ++completing;
        }
        finishUnstarted({op});
    }

    size_t cancel(bool includeRunning) {
        std::vector<OperationPtr> dropped;
        {
            std::lock_guard lock(mutex);
            // Running operations are only flagged; it is up to them to notice isCancelled().
            if (includeRunning)
                for (auto& op : running)
                    op->m_cancelled = true;
            for (auto& op : pending)
                op->m_cancelled = true;
            dropped.assign(pending.begin(), pending.end());
            pending.clear();
            completing += dropped.size();
        }
        size_t count = dropped.size();
        if (count) finishUnstarted(std::move(dropped));
        // Counts only dropped pending operations: with 2 running and 3 pending it returns 3.
        return count;
    }
};

} // namespace detail

void Operation::cancel() {
    // The flag is set first, so execute skips the operation even if it is picked before the queue
    // is reached.
    m_cancelled = true;
    std::shared_ptr<detail::OperationQueueState> queue;
    {
        std::lock_guard lock(m_mutex);
        queue = m_queue.lock();
    }
    auto self = weak_from_this().lock();
    // Only an operation owned by a shared_ptr and whose queue state still exists is pulled from
    // pending; otherwise only the flag is set.
    if (queue && self) queue->operationCancelled(self);
}

void Operation::markFinished() {
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_finishedChanged.notify_all();
}

void Operation::waitUntilFinished() {
    std::unique_lock lock(m_mutex);
    // Blocks until markFinished has run for this operation.
    m_finishedChanged.wait(lock, [this] { return m_finished.load(); });
}

OperationQueue::OperationQueue(std::string name)
    : m_name(std::move(name)), m_state(std::make_shared<detail::OperationQueueState>()) {}

OperationQueue::~OperationQueue() {
    // Called from this queue's own work, waiting would include the running caller, so cancelling
    // and waiting are skipped.
    if (m_state->isCurrent()) return; // the state lives on with the work that holds it
    cancelAllOperations();
    waitUntilAllOperationsAreFinished();
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    std::vector<std::shared_ptr<Operation>> start;
    {
        std::lock_guard lock(m_state->mutex);
        // A count below 1 becomes the default; a raised limit starts pending operations at once.
        m_state->maxConcurrent = count < 1 ? kDefaultMaxConcurrentOperationCount : count;
        m_state->takeStartableLocked(start);
    }
    m_state->launch(std::move(start));
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->maxConcurrent;
}

void OperationQueue::addOperation(std::function<void()> block) {
    addOperation(std::make_shared<BlockOperation>(std::move(block)));
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation) {
    if (operation) m_state->add(operation);
}

void OperationQueue::addOperations(const std::vector<std::shared_ptr<Operation>>& operations,
                                   bool waitUntilFinished) {
    for (auto& op : operations)
        addOperation(op);
    if (!waitUntilFinished) return;
    // Waits for each operation to be finished, which may come before its completion block; null
    // entries are skipped.
    for (auto& op : operations)
        if (op) op->waitUntilFinished();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    std::lock_guard lock(m_state->mutex);
    // Running operations come first, then pending ones in start order.
    std::vector<std::shared_ptr<Operation>> all(m_state->running.begin(), m_state->running.end());
    all.insert(all.end(), m_state->pending.begin(), m_state->pending.end());
    return all;
}

size_t OperationQueue::operationCount() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->running.size() + m_state->pending.size();
}

void OperationQueue::cancelAllOperations() {
    m_state->cancel(true);
}

size_t OperationQueue::cancelPending() {
    return m_state->cancel(false);
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(m_state->mutex);
    // Woken from complete, the only place that signals idle.
    m_state->idle.wait(lock, [this] {
        return m_state->pending.empty() && m_state->running.empty() && m_state->completing == 0;
    });
}

void OperationQueue::setSuspended(bool suspended) {
    std::vector<std::shared_ptr<Operation>> start;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->suspended = suspended;
        // Resuming launches whatever now has room; suspending leaves running operations alone.
        m_state->takeStartableLocked(start);
    }
    m_state->launch(std::move(start));
}

bool OperationQueue::isSuspended() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->suspended;
}

} // namespace platform

namespace platform {

void OperationQueue::setThreadPriority(double priority) {
    // NaN becomes 0.5 and other values are clamped: 1.7 gives 1.0, and -3 gives 0.0, which sends
    // later launches to the low-priority pool.
    m_state->threadPriority = std::isnan(priority) ? 0.5 : std::clamp(priority, 0.0, 1.0);
}

double OperationQueue::threadPriority() const {
    return m_state->threadPriority.load();
}

} // namespace platform
