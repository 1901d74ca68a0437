#pragma once

#include <string>

#include "platform/foundation/Date.h"

namespace platform::ui {

// "how long ago" in words: a date told relative to now on the shared clock, in the largest whole unit
// (seconds count as "just now", then minutes, hours, days, weeks, months of 30 days, years of 365 days),
// localised through the string table. A date in the future reads as "just now".
class RelativeTimeFormatter final {
public:
    // Relative to the shared clock's date.
    static std::string stringForDate(platform::Date date);
    static std::string stringForDate(platform::Date date, platform::Date now);

    // Keys of the string table: one for "just now", and per unit one for 1 and one (with %d) for more.
    static constexpr const char* kJustNowKey = "relativeTimeJustNow";
    static constexpr const char* kUnitKeys[6][2] = {
        {"relativeTimeMinute", "relativeTimeMinutes"}, {"relativeTimeHour", "relativeTimeHours"},
        {"relativeTimeDay", "relativeTimeDays"},       {"relativeTimeWeek", "relativeTimeWeeks"},
        {"relativeTimeMonth", "relativeTimeMonths"},   {"relativeTimeYear", "relativeTimeYears"},
    };
};

} // namespace platform::ui
