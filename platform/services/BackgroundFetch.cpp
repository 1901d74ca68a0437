/*
 * Plays the system's background fetch. performFetch numbers a fetch, marks it pending and passes
 * the application's handler a completion that calls complete(). complete() moves a pending fetch's
 * result into results(); a completion for a fetch that is no longer pending is counted as repeated
 * and logged. All state sits behind one mutex.
 */
#include "platform/services/BackgroundFetch.h"

#include <algorithm>

#include "platform/foundation/Log.h"

namespace platform {

const char* backgroundFetchResultName(BackgroundFetchResult result) {
    switch (result) {
    case BackgroundFetchResult::NewData:
        return "new data";
    case BackgroundFetchResult::NoData:
        return "no data";
    case BackgroundFetchResult::Failed:
        return "failed";
    }
    // Reached only for a value outside the three enumerators.
    return "unknown";
}

BackgroundFetch& BackgroundFetch::shared() {
    static BackgroundFetch instance;
    return instance;
}

void BackgroundFetch::setMinimumBackgroundFetchInterval(double seconds) {
    std::lock_guard lock(m_mutex);
    m_minimumInterval = seconds;
}

double BackgroundFetch::minimumBackgroundFetchInterval() const {
    std::lock_guard lock(m_mutex);
    return m_minimumInterval;
}

void BackgroundFetch::setFetchHandler(FetchHandler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

std::optional<uint64_t> BackgroundFetch::performFetch() {
    FetchHandler handler;
    uint64_t fetch = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_handler) return std::nullopt;
        // The handler is copied so it can run unlocked; a handler that completes at once or
        // registers a new handler would otherwise try to take the non-recursive mutex a second
        // time.
        handler = m_handler;
        // Numbers start at 1: the first fetch is 1, the next 2.
        fetch = m_nextFetch++;
        m_pending.push_back(fetch);
    }
    // Called outside the lock: the application may complete at once.
    handler([this, fetch](BackgroundFetchResult result) { complete(fetch, result); });
    return fetch;
}

void BackgroundFetch::complete(uint64_t fetch, BackgroundFetchResult result) {
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find(m_pending.begin(), m_pending.end(), fetch);
        // A fetch not in the pending list has already completed. Calling fetch 1's completion
        // twice records one result and leaves m_repeated at 1.
        if (it == m_pending.end()) {
            ++m_repeated;
            log("background fetch %d completion called again", static_cast<int>(fetch));
            return;
        }
        m_pending.erase(it);
        m_results.push_back(result);
    }
    // Logged after the lock is released.
    log(kCompletedLogFormat, static_cast<int>(fetch), backgroundFetchResultName(result));
}

std::vector<BackgroundFetchResult> BackgroundFetch::results() const {
    std::lock_guard lock(m_mutex);
    return m_results;
}

size_t BackgroundFetch::pendingCount() const {
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

size_t BackgroundFetch::repeatedCompletions() const {
    std::lock_guard lock(m_mutex);
    return m_repeated;
}

void BackgroundFetch::reset() {
    std::lock_guard lock(m_mutex);
    m_minimumInterval = kMinimumIntervalNever;
    m_handler = nullptr;
    // Unlike background task ids, fetch numbers start again at 1 after a reset.
    m_nextFetch = 1;
    m_pending.clear();
    m_results.clear();
    m_repeated = 0;
}

} // namespace platform
