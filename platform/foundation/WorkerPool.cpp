#include "platform/foundation/WorkerPool.h"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace platform::detail {

namespace {
constexpr auto kIdleRetirement = std::chrono::seconds(30);
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool* pool = new WorkerPool; // never destroyed: detached workers wait on it at exit
    return *pool;
}

WorkerPool& WorkerPool::lowPriority() {
    static WorkerPool* pool = new WorkerPool(kLowPriorityNiceIncrement); // as shared(): never destroyed
    return *pool;
}

void WorkerPool::submit(int level, std::function<void()> job) {
    if (level < 0) level = 0;
    if (level >= kLevels) level = kLevels - 1;
    std::unique_lock lock(m_mutex);
    if (m_stopping) {
        lock.unlock();
        return; // the job's captures die here, outside the lock
    }
    m_jobs[level].push_back(std::move(job));
    ++m_queued;
    if (m_queued > static_cast<size_t>(m_idle) && m_threads < kMaxThreads) {
        ++m_threads;
        try {
            std::thread([this] { workerLoop(); }).detach();
            return;
        } catch (const std::system_error&) {
            --m_threads; // out of threads: the existing workers will get to it
        }
    }
    lock.unlock();
    m_work.notify_one();
}

void WorkerPool::workerLoop() {
    if (m_niceIncrement != 0) {
        // Per thread on Linux; raising the nice value needs no privilege. A failure leaves it as it is.
        const id_t self = static_cast<id_t>(::gettid());
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, self);
        if (errno == 0) (void)::setpriority(PRIO_PROCESS, self, nice + m_niceIncrement);
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::function<void()> job;
        for (auto& jobs : m_jobs) {
            if (jobs.empty()) continue;
            job = std::move(jobs.front());
            jobs.pop_front();
            --m_queued;
            break;
        }
        if (job) {
            lock.unlock();
            job();
            job = nullptr; // its captures die outside the lock
            lock.lock();
            continue;
        }
        ++m_idle;
        if (m_idle == m_threads && m_queued == 0) m_quiet.notify_all();
        bool woken = m_work.wait_for(lock, kIdleRetirement, [this] { return m_queued > 0 || m_stopping; });
        --m_idle;
        if (!woken || m_stopping) {
            --m_threads;
            m_gone.notify_all();
            return;
        }
    }
}

bool WorkerPool::shutdown(std::chrono::milliseconds deadline) {
    std::deque<std::function<void()>> dropped[kLevels];
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    for (int level = 0; level < kLevels; ++level)
        dropped[level].swap(m_jobs[level]);
    m_queued = 0;
    m_work.notify_all();
    // The dropped jobs' captures die outside the lock.
    lock.unlock();
    for (auto& jobs : dropped)
        jobs.clear();
    lock.lock();
    return m_gone.wait_for(lock, deadline, [this] { return m_threads == 0; });
}

bool WorkerPool::waitUntilQuiet(std::chrono::milliseconds deadline) {
    std::unique_lock lock(m_mutex);
    return m_quiet.wait_for(lock, deadline, [this] { return m_queued == 0 && m_idle == m_threads; });
}

} // namespace platform::detail
