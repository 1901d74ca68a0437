#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace platform {

// One event the application reported.
struct AnalyticsEvent {
    std::string name;
    std::map<std::string, std::string> parameters;
    Date date;
};

// Stand-in for the usage-analytics service: records the start (key, channel, options) and every event.
// Events logged before the start or without a key are recorded as dropped, as the service would not
// send them. The key is a setting (kKeySetting) and is never logged. Safe from any thread.
class Analytics final {
public:
    static constexpr const char* kKeySetting = "INKSHELF_ANALYTICS_KEY";

    static Analytics& shared();

    // Starts the service; without a key (nothing or empty) it stays off. False when it did not start.
    bool start(const std::optional<std::string>& appKey, const std::string& channel);
    // The service's own crash reporting (the application uses a separate service).
    void setCrashReportingEnabled(bool enabled);
    void logEvent(const std::string& name, std::map<std::string, std::string> parameters = {});

    bool isStarted() const;
    std::optional<std::string> appKey() const;
    std::string channel() const;
    bool crashReportingEnabled() const;
    std::vector<AnalyticsEvent> events() const;
    size_t droppedEvents() const;

    void resetForTesting();

private:
    Analytics() = default;
    mutable std::mutex m_mutex;
    bool m_started = false;
    std::optional<std::string> m_key;
    std::string m_channel;
    bool m_crashReporting = true;
    std::vector<AnalyticsEvent> m_events;
    size_t m_dropped = 0;
};

} // namespace platform
