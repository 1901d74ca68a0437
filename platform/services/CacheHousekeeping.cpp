/*
 * A process-wide holder of one replaceable housekeeping task plus a count of run() calls, all
 * behind one mutex.
 */
#include "platform/services/CacheHousekeeping.h"

namespace platform {

CacheHousekeeping& CacheHousekeeping::shared() {
    static CacheHousekeeping instance;
    return instance;
}

void CacheHousekeeping::setTask(std::function<void()> task) {
    std::lock_guard lock(m_mutex);
    m_task = std::move(task);
}

bool CacheHousekeeping::hasTask() const {
    std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_task);
}

void CacheHousekeeping::run() {
    std::function<void()> task;
    {
        std::lock_guard lock(m_mutex);
        ++m_runs;
        // The task is copied under the lock and called after release, so a task may call setTask
        // or hasTask without blocking; run() counts even when no task is set.
        task = m_task;
    }
    if (task) task();
}

int CacheHousekeeping::runCount() const {
    std::lock_guard lock(m_mutex);
    return m_runs;
}

void CacheHousekeeping::resetForTesting() {
    std::lock_guard lock(m_mutex);
    m_task = nullptr;
    m_runs = 0;
}

} // namespace platform
