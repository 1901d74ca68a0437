/*
 * Builds Dates from the system clock and formats them. isoString truncates to a whole second and
 * prints UTC.
 */
#include "platform/foundation/Date.h"

#include <cmath>
#include <ctime>

namespace platform {

Date Date::fromSystemClock(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    return fromUnix(duration_cast<duration<double>>(t.time_since_epoch()).count());
}

Date Date::systemNow() {
    return fromSystemClock(std::chrono::system_clock::now());
}

std::string Date::isoString() const {
    // floor moves to the earlier second, also before 1970: -0.5 s becomes -1.
    std::time_t t = static_cast<std::time_t>(std::floor(timeIntervalSince1970()));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

} // namespace platform
