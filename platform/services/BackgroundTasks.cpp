/*
 * Plays the system's background tasks. begin hands out increasing ids and keeps each task's name
 * and expiration handler in a map until end removes it. expireAll runs the handlers and then
 * force-ends and logs any task they left active.
 */
#include "platform/services/BackgroundTasks.h"

#include "platform/foundation/Log.h"

namespace platform {

BackgroundTasks& BackgroundTasks::shared() {
    static BackgroundTasks instance;
    return instance;
}

BackgroundTaskId BackgroundTasks::begin(std::function<void()> expirationHandler, std::string name) {
    std::lock_guard lock(m_mutex);
    BackgroundTaskId id = m_nextId++;
    ++m_begun;
    m_active.emplace(id, Task{std::move(name), std::move(expirationHandler)});
    return id;
}

bool BackgroundTasks::end(BackgroundTaskId id) {
    std::lock_guard lock(m_mutex);
    return m_active.erase(id) > 0;
}

void BackgroundTasks::expireAll() {
    std::vector<std::pair<BackgroundTaskId, std::function<void()>>> expiring;
    {
        std::lock_guard lock(m_mutex);
        // A snapshot of the active tasks, so handlers can run without the lock and call end(),
        // which takes it.
        for (auto& [id, task] : m_active)
            expiring.emplace_back(id, task.expirationHandler);
    }
    // Tasks begun by a handler are not in the snapshot; they stay active after expireAll.
    for (auto& [id, handler] : expiring)
        if (handler) handler();
    for (auto& [id, handler] : expiring) {
        // end() is true only for a task still active, that is, one its handler did not end. Tasks
        // 1 and 2 where only 1's handler calls end: only 2 is logged.
        if (end(id)) log(kNotEndedLogFormat, std::to_string(id).c_str());
    }
}

// The map keeps ids in order, so the list is ascending.
std::vector<BackgroundTaskId> BackgroundTasks::activeTasks() const {
    std::lock_guard lock(m_mutex);
    std::vector<BackgroundTaskId> ids;
    for (auto& [id, task] : m_active)
        ids.push_back(id);
    return ids;
}

bool BackgroundTasks::isActive(BackgroundTaskId id) const {
    std::lock_guard lock(m_mutex);
    return m_active.count(id) > 0;
}

uint64_t BackgroundTasks::begunCount() const {
    std::lock_guard lock(m_mutex);
    return m_begun;
}

void BackgroundTasks::resetForTesting() {
    std::lock_guard lock(m_mutex);
    m_active.clear();
    m_begun = 0;
    // Ids keep counting, so an id from before the reset never names a new task.
}

} // namespace platform
