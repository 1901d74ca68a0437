/*
 * Records whether crash reporting was started and with which identifier, every field under one
 * mutex. The first start with a non-empty identifier turns it on and fixes that identifier, and
 * resetForTesting clears all three fields.
 */
#include "platform/services/CrashReporting.h"

#include "platform/foundation/Log.h"

namespace platform {

CrashReporting& CrashReporting::shared() {
    static CrashReporting instance;
    return instance;
}

bool CrashReporting::start(const std::optional<std::string>& appIdentifier) {
    std::lock_guard lock(m_mutex);
    // Counted before any check, so refused starts and repeats after a success both count.
    ++m_startRequests;
    if (m_started) return true;
    if (!appIdentifier || appIdentifier->empty()) {
        log("crash reporting not started: no application identifier is set (%s)", kIdentifierSetting);
        return false;
    }
    m_started = true;
    m_identifier = appIdentifier;
    return true;
}

bool CrashReporting::isStarted() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}

std::optional<std::string> CrashReporting::appIdentifier() const {
    std::lock_guard lock(m_mutex);
    return m_identifier;
}

int CrashReporting::startRequests() const {
    std::lock_guard lock(m_mutex);
    return m_startRequests;
}

void CrashReporting::resetForTesting() {
    std::lock_guard lock(m_mutex);
    m_started = false;
    m_identifier.reset();
    m_startRequests = 0;
}

} // namespace platform
