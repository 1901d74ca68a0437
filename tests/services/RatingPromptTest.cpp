/*
 * Checks when the rating prompt decides to ask. It needs enough uses and enough days since first
 * use, and it respects a decline, a rating or a reminder period. Counters live in the standard
 * preferences, so they survive a reset of the prompt's memory. A new app version restarts counting
 * only when configured to. A final test drives the shown alert and checks that a decline reaches
 * the handler once.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ServicesFixture.h"
#include "platform/foundation/Preferences.h"
#include "platform/services/RatingPrompt.h"
#include "platform/ui/AlertController.h"

using platform::RatingPrompt;
using platform::RatingPromptAnswer;

namespace {

constexpr double kDay = RatingPrompt::kSecondsPerDay;

// Settings shared by the tests: 3 days and 6 uses before asking, and a 6-day reminder period.
platform::RatingPromptConfiguration launchConfiguration() {
    platform::RatingPromptConfiguration config;
    config.appIdentifier = "com.example.reader";
    config.daysUntilPrompt = 3;
    config.usesUntilPrompt = 6;
    config.remindPeriodDays = 6;
    config.message = "Please rate";
    return config;
}

// One history of use: uses spread over the first day, then time passes; an optional answer at a moment.
struct TimingCase {
    const char* what;
    int uses;
    double secondsAfterFirstUse;
    std::optional<RatingPromptAnswer> answer; // given at `answerAt`
    double answerAt;
    bool expected;
};

// Forgets every counter, as a fresh installation would.
void clearCounters() {
    auto& prefs = platform::Preferences::standard();
    for (const char* key :
         {RatingPrompt::kFirstUseDateKey, RatingPrompt::kUseCountKey, RatingPrompt::kSignificantEventCountKey,
          RatingPrompt::kRatedKey, RatingPrompt::kDeclinedKey, RatingPrompt::kReminderDateKey,
          RatingPrompt::kVersionKey})
        prefs.removeObjectForKey(key);
}

} // namespace

class RatingPromptTest : public ServicesTest {};

TEST_F(RatingPromptTest, TimingTable) {
    // Both thresholds include their boundary: 6 uses at exactly 3 days prompts, but one second
    // earlier does not. An answer given at day 4 to remind later blocks the prompt until day 4 + 6
    // = 10 exactly.
    const TimingCase cases[] = {
        {"too few uses", 5, 10 * kDay, std::nullopt, 0, false},
        {"uses reached, a second short of 3 days", 6, 3 * kDay - 1, std::nullopt, 0, false},
        {"uses and exactly 3 days", 6, 3 * kDay, std::nullopt, 0, true},
        {"many uses, long after", 40, 30 * kDay, std::nullopt, 0, true},
        {"declined", 6, 30 * kDay, RatingPromptAnswer::Decline, 4 * kDay, false},
        {"rated", 6, 30 * kDay, RatingPromptAnswer::Rate, 4 * kDay, false},
        {"reminder not yet over", 6, 4 * kDay + 6 * kDay - 1, RatingPromptAnswer::RemindLater, 4 * kDay,
         false},
        {"reminder over after 6 days", 6, 4 * kDay + 6 * kDay, RatingPromptAnswer::RemindLater, 4 * kDay,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own manual clock, so the first use happens at the same clock origin
        // and the advanceTo times below are measured from it.
        platform::ScopedManualClock caseClock;
        clearCounters();
        auto& prompt = RatingPrompt::shared();
        prompt.resetForTesting();
        prompt.configure(launchConfiguration());
        for (int i = 0; i < c.uses; ++i)
            prompt.appLaunched();
        EXPECT_EQ(prompt.useCount(), c.uses);
        if (c.answer) {
            // The answer is recorded at its own moment, before the clock moves on to the time
            // being checked.
            caseClock.advanceTo(c.answerAt);
            prompt.answer(*c.answer);
        }
        caseClock.advanceTo(c.secondsAfterFirstUse);
        EXPECT_EQ(prompt.shouldPrompt(), c.expected);
    }
}

TEST_F(RatingPromptTest, CountersSurviveARestartAndNothingPromptsUnconfigured) {
    auto& prompt = RatingPrompt::shared();
    // Before configure the prompt never asks, even if counters exist.
    EXPECT_FALSE(prompt.shouldPrompt());
    prompt.configure(launchConfiguration());
    for (int i = 0; i < 6; ++i)
        prompt.appLaunched();
    clock.advanceTo(3 * kDay);

    // A new process: memory is gone, the preferences file stays.
    prompt.resetForTesting();
    platform::Preferences::resetStandard();
    EXPECT_FALSE(prompt.shouldPrompt());
    prompt.configure(launchConfiguration());
    // The 6 uses were read back from preferences after the in-memory state was reset.
    EXPECT_EQ(prompt.useCount(), 6);
    EXPECT_TRUE(prompt.shouldPrompt());
}

TEST_F(RatingPromptTest, NewVersionRestartsCountingOnlyWhenAskedTo) {
    for (bool again : {false, true}) {
        SCOPED_TRACE(again ? "prompt again for a new version" : "keep counting");
        clearCounters();
        auto& prompt = RatingPrompt::shared();
        prompt.resetForTesting();
        auto config = launchConfiguration();
        config.appVersion = "1.0";
        config.promptAgainForEachNewVersion = again;
        prompt.configure(config);
        for (int i = 0; i < 6; ++i)
            prompt.appLaunched();
        // With the default setting, a decline would block prompting; this shows whether counting
        // starts over for version 1.1.
        prompt.answer(RatingPromptAnswer::Decline);
        config.appVersion = "1.1";
        prompt.configure(config);
        prompt.appLaunched();
        // When asked to prompt again, configuring a new version restarts counting, so the one
        // launch after it gives 1. Otherwise the old 6 uses carry on to 7.
        EXPECT_EQ(prompt.useCount(), again ? 1 : 7);
    }
}

TEST_F(RatingPromptTest, PromptAlertDeclineReachesTheHandlerOnce) {
    auto& prompt = RatingPrompt::shared();
    prompt.configure(launchConfiguration());
    int declined = 0;
    prompt.setDeclineHandler([&declined] { ++declined; });
    for (int i = 0; i < 6; ++i)
        prompt.appLaunched();
    // Six uses alone are not enough: at this point the 3 days have not passed.
    EXPECT_FALSE(prompt.showPromptIfNeeded());
    clock.advanceTo(3 * kDay);
    ASSERT_TRUE(prompt.showPromptIfNeeded());
    EXPECT_FALSE(prompt.showPromptIfNeeded()) << "a second prompt over the open one";

    auto alert = platform::ui::Presenter::shared().topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Please rate");
    EXPECT_EQ(alert->buttonTitles(),
              (std::vector<std::string>{RatingPrompt::kDeclineButton, RatingPrompt::kRateButton,
                                        RatingPrompt::kRemindButton}));
    // Button 0 is the decline button, by the order checked above.
    ASSERT_TRUE(alert->pressButton(0));
    EXPECT_EQ(declined, 1);
    EXPECT_FALSE(prompt.shouldPrompt());
    // The refused second call did not count as a shown prompt.
    EXPECT_EQ(prompt.promptsShown(), 1);
}
