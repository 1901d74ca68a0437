#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace platform {

// Stand-in for the crash-reporting service: records that it was started and with which application
// identifier. The identifier is a setting (kIdentifierSetting), never part of the code, and is never
// logged. Safe from any thread.
class CrashReporting final {
public:
    static constexpr const char* kIdentifierSetting = "INKSHELF_CRASH_REPORTING_ID";

    static CrashReporting& shared();

    // Starts the service with the identifier; without one (nothing or empty) it stays off. False when
    // it did not start. A second start changes nothing.
    bool start(const std::optional<std::string>& appIdentifier);
    bool isStarted() const;
    std::optional<std::string> appIdentifier() const;
    int startRequests() const;

    void resetForTesting();

private:
    CrashReporting() = default;
    mutable std::mutex m_mutex;
    bool m_started = false;
    std::optional<std::string> m_identifier;
    int m_startRequests = 0;
};

} // namespace platform
