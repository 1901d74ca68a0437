#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform {

// A point in time as the property-list format keeps it: seconds since 2001-01-01 00:00:00 UTC.
class Date final {
public:
    // Seconds between the Unix epoch and 2001-01-01 UTC.
    static constexpr double kReferenceToUnix = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReference) : m_seconds(secondsSinceReference) {}

    static Date fromUnix(double unixSeconds) { return Date(unixSeconds - kReferenceToUnix); }
    static Date fromSystemClock(std::chrono::system_clock::time_point t);
    // The wall-clock now; code that needs an injectable "now" asks platform::Clock instead.
    static Date systemNow();

    constexpr double timeIntervalSinceReferenceDate() const { return m_seconds; }
    constexpr double timeIntervalSince1970() const { return m_seconds + kReferenceToUnix; }
    constexpr double timeIntervalSince(Date other) const { return m_seconds - other.m_seconds; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(m_seconds + seconds); }

    // "yyyy-MM-dd HH:mm:ss" in UTC, for logs and tests.
    std::string isoString() const;

    constexpr auto operator<=>(const Date&) const = default;

private:
    double m_seconds = 0;
};

} // namespace platform
