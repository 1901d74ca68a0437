/*
 * Checks that the relative-time formatter names the largest whole unit between a date and a fixed
 * now, on both sides of each unit's edge, and that a date far outside any count, or not a number,
 * still gives readable text.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/ui/RelativeTimeFormatter.h"

namespace {

using platform::Date;
using platform::ui::RelativeTimeFormatter;

TEST(RelativeTimeFormatterTest, TellsTheLargestWholeUnitAtEachBoundary) {
    // Every case is measured back from this one fixed moment, so the results do not depend on the
    // clock.
    const Date now(800000000);
    struct Case {
        double secondsAgo;
        const char* text;
    };
    // The cases come in pairs around each edge. 59 s is still "just now" and 60 s is "1 minute
    // ago". 29 days gives 4 whole weeks, and 364 days gives 12 months. A negative interval, which
    // is a date after now, also reads "just now".
    const Case cases[] = {
        {-30, "just now"},
        {0, "just now"},
        {59, "just now"},
        {60, "1 minute ago"},
        {119, "1 minute ago"},
        {120, "2 minutes ago"},
        {3599, "59 minutes ago"},
        {3600, "1 hour ago"},
        {86399, "23 hours ago"},
        {86400, "yesterday"},
        {2 * 86400, "2 days ago"},
        {7 * 86400 - 1, "6 days ago"},
        {7 * 86400, "1 week ago"},
        {29 * 86400, "4 weeks ago"},
        {30 * 86400, "1 month ago"},
        {364 * 86400, "12 months ago"},
        {365 * 86400, "1 year ago"},
        {3 * 365 * 86400, "3 years ago"},
    };
    // Negating secondsAgo puts the date in the past. The streamed count names the case that
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(RelativeTimeFormatter::stringForDate(now.addingTimeInterval(-c.secondsAgo), now), c.text)
            << c.secondsAgo << " s ago";
}

TEST(RelativeTimeFormatterTest, ADateBeyondAnyCountOrNotANumberStaysReadable) {
    const Date now(800000000);
    // 1e300 seconds back is expected to give a fixed figure of 1000000000 years rather than some
    // enormous count, and a NaN date falls back to "just now".
    EXPECT_EQ(RelativeTimeFormatter::stringForDate(Date(-1e300), now), "1000000000 years ago");
    EXPECT_EQ(RelativeTimeFormatter::stringForDate(Date(std::numeric_limits<double>::quiet_NaN()), now),
              "just now");
}

} // namespace
