#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace detail {
struct OperationQueueState;
}

// A unit of work for an OperationQueue. Long work looks at isCancelled() and stops early.
class Operation : public std::enable_shared_from_this<Operation> {
public:
    virtual ~Operation() = default;
    virtual void main() = 0;

    // A pending operation leaves its queue without running; a running one sees isCancelled().
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }
    bool isExecuting() const { return m_executing.load(); }
    bool isFinished() const { return m_finished.load(); }
    void waitUntilFinished();

    // Runs on a worker thread once the operation has finished (also when cancelled before it started),
    // after it has left its queue. Cleared after it runs, so it may capture the operation.
    std::function<void()> completionBlock;

private:
    friend struct detail::OperationQueueState;
    void markFinished();

    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_executing{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_mutex;
    std::condition_variable m_finishedChanged;
    std::weak_ptr<detail::OperationQueueState> m_queue;
    bool m_enqueued = false;
};

class BlockOperation final : public Operation {
public:
    explicit BlockOperation(std::function<void()> block) : m_block(std::move(block)) {}
    void main() override {
        if (m_block) m_block();
    }

private:
    std::function<void()> m_block;
};

// Runs operations on worker threads, at most maxConcurrentOperationCount at once, starting them in the
// order they were added.
class OperationQueue {
public:
    // No limit of its own.
    static constexpr int kDefaultMaxConcurrentOperationCount = -1;

    explicit OperationQueue(std::string name = {});
    // Cancels what is left and waits for running operations, so none outlives what it works on
    // (unless called from one of its own operations, which would wait for itself).
    virtual ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const std::string& name() const { return m_name; }

    // Takes effect at once: raising it starts waiting operations; lowering it lets running ones finish.
    // Below 1 means no limit.
    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;

    void addOperation(std::function<void()> block);
    // An operation already added to a queue is ignored.
    void addOperation(std::shared_ptr<Operation> operation);
    void addOperations(const std::vector<std::shared_ptr<Operation>>& operations,
                       bool waitUntilFinished = false);

    // Pending and running operations, in the order they were added.
    std::vector<std::shared_ptr<Operation>> operations() const;
    // Pending and running; an operation leaves before its completion block runs.
    size_t operationCount() const;

    void cancelAllOperations();
    // Cancels only the operations that have not started; returns how many.
    size_t cancelPending();
    // Until no operation is pending or running and every completion block has returned. A suspended queue
    // with pending operations never gets there.
    void waitUntilAllOperationsAreFinished();
    void waitAll() { waitUntilAllOperationsAreFinished(); }

    // A suspended queue starts nothing; running operations finish.
    void setSuspended(bool suspended);
    bool isSuspended() const;

    // The scheduling priority of the threads that run its operations, 0...1 (0.5 by default). Below 0.5
    // they run on workers of a lower scheduling priority; operations already running keep theirs.
    void setThreadPriority(double priority);
    double threadPriority() const;

private:
    std::string m_name;
    std::shared_ptr<detail::OperationQueueState> m_state;
};

} // namespace platform
