#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"

namespace platform {
namespace ui {
class AlertController;
}

struct RatingPromptConfiguration {
    std::string appIdentifier;
    // The version the counters belong to; empty: versions are not told apart.
    std::string appVersion;
    bool onlyPromptIfLatestVersion = false;
    // YES: a new version starts counting afresh, even after a rating or a refusal.
    bool promptAgainForEachNewVersion = false;
    double daysUntilPrompt = 3;
    int usesUntilPrompt = 6;
    // Nothing: significant events do not gate the prompt.
    std::optional<int> significantEventsUntilPrompt;
    double remindPeriodDays = 6;
    // The product's store identifier; read from kStoreIdSetting by the application.
    std::optional<std::string> appStoreId;
    std::string message;
    // YES shows the prompt whatever the counters say (for trying the texts out).
    bool previewMode = false;
};

enum class RatingPromptAnswer { Decline, Rate, RemindLater };

// Stand-in for the rating prompt: counts uses and significant events, keeps the first-use date, the
// answers and the reminder date in the preferences (so they survive launches, as the service's do),
// and decides by the shared clock whether to ask. The prompt is an alert a test or front end answers.
// Counters are safe from any thread; showing the prompt is main-thread work.
class RatingPrompt final {
public:
    static constexpr const char* kStoreIdSetting = "INKSHELF_STORE_ID";
    static constexpr double kSecondsPerDay = 86400;

    // Preference keys of the counters.
    static constexpr const char* kFirstUseDateKey = "RatingPromptFirstUseDate";
    static constexpr const char* kUseCountKey = "RatingPromptUseCount";
    static constexpr const char* kSignificantEventCountKey = "RatingPromptSignificantEventCount";
    static constexpr const char* kRatedKey = "RatingPromptRatedCurrentVersion";
    static constexpr const char* kDeclinedKey = "RatingPromptDeclinedToRate";
    static constexpr const char* kReminderDateKey = "RatingPromptReminderRequestDate";
    static constexpr const char* kVersionKey = "RatingPromptTrackingVersion";

    // Button titles of the prompt, in button order.
    static constexpr const char* kDeclineButton = "No, Thanks";
    static constexpr const char* kRateButton = "Rate It Now";
    static constexpr const char* kRemindButton = "Remind Me Later";

    static RatingPrompt& shared();

    void configure(RatingPromptConfiguration configuration);
    RatingPromptConfiguration configuration() const;
    bool isConfigured() const;

    // Called when the user declines to rate (the application's delegate call-back).
    void setDeclineHandler(std::function<void()> handler);

    // A launch or a return to the foreground counts as one use; the first one sets the first-use date.
    void appLaunched();
    void appEnteredForeground();
    void userDidSignificantEvent();

    int64_t useCount() const;
    int64_t significantEventCount() const;
    std::optional<Date> firstUseDate() const;

    // Whether the rules allow asking now: configured; not rated or declined; the days since the first
    // use, the uses and (when set) the significant events reached; a reminder's period elapsed.
    bool shouldPrompt() const;
    // Shows the prompt when shouldPrompt() (main thread). True when it was shown.
    bool showPromptIfNeeded();
    int promptsShown() const;
    // The user's answer to the prompt on screen (or without one, as a front end may ask directly).
    void answer(RatingPromptAnswer answer);

    // Drops the configuration, the handler and the counts of prompts; the counters in the preferences
    // belong to the test's home.
    void resetForTesting();

private:
    RatingPrompt() = default;
    void countUse();

    mutable std::mutex m_mutex;
    std::optional<RatingPromptConfiguration> m_config;
    std::function<void()> m_declineHandler;
    int m_promptsShown = 0;
    std::weak_ptr<ui::AlertController> m_alert;
};

} // namespace platform
