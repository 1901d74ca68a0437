#include "platform/services/Analytics.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

namespace platform {

Analytics& Analytics::shared() {
    static Analytics instance;
    return instance;
}

bool Analytics::start(const std::optional<std::string>& appKey, const std::string& channel) {
    std::lock_guard lock(m_mutex);
    // A second start keeps the first key and channel and still reports success.
    if (m_started) return true;
    if (!appKey || appKey->empty()) {
        // The log names only the setting, never a key value.
        log("analytics not started: no application key is set (%s)", kKeySetting);
        return false;
    }
    m_started = true;
    m_key = appKey;
    m_channel = channel;
    return true;
}

void Analytics::setCrashReportingEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_crashReporting = enabled;
}

void Analytics::logEvent(const std::string& name, std::map<std::string, std::string> parameters) {
    // The date is taken before locking, so the clock is never called while the mutex is held.
    Date now = Clock::shared().date();
    std::lock_guard lock(m_mutex);
    if (!m_started) {
        ++m_dropped;
        return;
    }
    m_events.push_back({name, std::move(parameters), now});
}

bool Analytics::isStarted() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}

std::optional<std::string> Analytics::appKey() const {
    std::lock_guard lock(m_mutex);
    return m_key;
}

std::string Analytics::channel() const {
    std::lock_guard lock(m_mutex);
    return m_channel;
}

bool Analytics::crashReportingEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_crashReporting;
}

std::vector<AnalyticsEvent> Analytics::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

size_t Analytics::droppedEvents() const {
    std::lock_guard lock(m_mutex);
    return m_dropped;
}

// Crash reporting goes back to its default, on.
void Analytics::resetForTesting() {
    std::lock_guard lock(m_mutex);
    m_started = false;
    m_key.reset();
    m_channel.clear();
    m_crashReporting = true;
    m_events.clear();
    m_dropped = 0;
}

} // namespace platform
