#include <gtest/gtest.h>

#include "platform/foundation/Date.h"
#include "platform/foundation/Log.h"

using platform::Date;

TEST(Date, ConvertsBetweenUnixAndReferenceEpochs) {
    struct Case {
        double unix;
        double reference;
        const char* iso;
    } cases[] = {
        {978307200.0, 0.0, "2001-01-01 00:00:00"},
        {0.0, -978307200.0, "1970-01-01 00:00:00"},
        {1797206400.0, 818899200.0, "2026-12-14 00:00:00"},
    };
    for (const auto& c : cases) {
        Date d = Date::fromUnix(c.unix);
        EXPECT_DOUBLE_EQ(d.timeIntervalSinceReferenceDate(), c.reference);
        EXPECT_DOUBLE_EQ(d.timeIntervalSince1970(), c.unix);
        EXPECT_EQ(d.isoString(), c.iso);
    }
}

TEST(Log, ObjectPlaceholderTakesTextAndArgumentsAreNotReadAsFormats) {
    platform::Log::Capture capture;
    platform::log("Insert Rows NSException %@: %@", "name", "%s%n%@");
    platform::log("100%% of %d", 3);
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Insert Rows NSException name: %s%n%@");
    EXPECT_EQ(lines[1], "100% of 3");
}
