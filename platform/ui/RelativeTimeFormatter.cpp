#include "platform/ui/RelativeTimeFormatter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"

namespace platform::ui {

namespace {

constexpr double kMinute = 60;
constexpr double kHour = 60 * kMinute;
constexpr double kDay = 24 * kHour;
constexpr double kWeek = 7 * kDay;
constexpr double kMonth = 30 * kDay;
constexpr double kYear = 365 * kDay;
// Smallest unit last: the first unit that fits at least once is the one told.
constexpr double kUnits[6] = {kMinute, kHour, kDay, kWeek, kMonth, kYear};

} // namespace

std::string RelativeTimeFormatter::stringForDate(platform::Date date) {
    return stringForDate(date, platform::Clock::shared().date());
}

std::string RelativeTimeFormatter::stringForDate(platform::Date date, platform::Date now) {
    const double elapsed = now.timeIntervalSince(date);
    // NaN and the future both read as now.
    if (!(elapsed >= kMinute)) return platform::localizedString(kJustNowKey);
    for (int unit = 5; unit >= 0; --unit) {
        if (elapsed < kUnits[unit]) continue;
        // Capped, so a corrupt date far in the past cannot overflow the count.
        const auto count = static_cast<int64_t>(std::min(std::floor(elapsed / kUnits[unit]), 1e9));
        if (count == 1) return platform::localizedString(kUnitKeys[unit][0]);
        return platform::localizedFormat(kUnitKeys[unit][1], count);
    }
    return platform::localizedString(kJustNowKey);
}

} // namespace platform::ui
