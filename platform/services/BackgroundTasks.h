#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

using BackgroundTaskId = uint64_t;
constexpr BackgroundTaskId kInvalidBackgroundTask = 0;

// Stand-in for the system's background tasks: extra running time asked for when the application goes
// to the background. A test plays the system running out of time with expireAll(). Safe from any
// thread; expiration handlers run on the thread that calls expireAll(), outside the stand-in's lock.
class BackgroundTasks final {
public:
    static constexpr const char* kNotEndedLogFormat =
        "background task %@ was not ended by its expiration handler";

    static BackgroundTasks& shared();

    // A new task (ids start at 1 and are never reused); the handler runs when its time is up.
    BackgroundTaskId begin(std::function<void()> expirationHandler, std::string name = {});
    // False for an unknown or already ended task.
    bool end(BackgroundTaskId id);
    // Runs the handler of every active task. A task its handler left running is ended here and logged,
    // as the system would end (and punish) it.
    void expireAll();

    std::vector<BackgroundTaskId> activeTasks() const;
    bool isActive(BackgroundTaskId id) const;
    // Tasks begun since the last reset.
    uint64_t begunCount() const;

    void resetForTesting();

private:
    BackgroundTasks() = default;
    struct Task {
        std::string name;
        std::function<void()> expirationHandler;
    };
    mutable std::mutex m_mutex;
    std::map<BackgroundTaskId, Task> m_active;
    BackgroundTaskId m_nextId = 1;
    uint64_t m_begun = 0;
};

} // namespace platform
