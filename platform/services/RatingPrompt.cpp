/*
 * Decides when to ask for a rating, using counters kept in the standard preferences, then shows
 * the prompt and records the answer. appLaunched() and appEnteredForeground() both go through
 * countUse(), which may reset the counts when the app version changes, stamps the first-use date
 * once and adds a use; userDidSignificantEvent() adds to a second count. shouldPrompt() checks
 * these against the configuration, and showPromptIfNeeded() presents an alert whose buttons feed
 * answer(), which stores rated, declined or a reminder date. The configuration, decline handler,
 * prompt count and open alert live only in memory, under m_mutex.
 */
#include "platform/services/RatingPrompt.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Preferences.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Presenter.h"

namespace platform {

namespace {

std::optional<Date> storedDate(const char* key) {
    auto value = Preferences::standard().objectForKey(key);
    // A missing key gives nullopt before asDate is consulted.
    if (!value) return std::nullopt;
    return value->asDate();
}

} // namespace

RatingPrompt& RatingPrompt::shared() {
    static RatingPrompt instance;
    return instance;
}

void RatingPrompt::configure(RatingPromptConfiguration configuration) {
    std::lock_guard lock(m_mutex);
    m_config = std::move(configuration);
}

RatingPromptConfiguration RatingPrompt::configuration() const {
    std::lock_guard lock(m_mutex);
    // Without configure() the defaults come back, but isConfigured() and shouldPrompt() still
    // treat the prompt as unconfigured.
    return m_config.value_or(RatingPromptConfiguration{});
}

bool RatingPrompt::isConfigured() const {
    std::lock_guard lock(m_mutex);
    return m_config.has_value();
}

void RatingPrompt::setDeclineHandler(std::function<void()> handler) {
    std::lock_guard lock(m_mutex);
    m_declineHandler = std::move(handler);
}

void RatingPrompt::appLaunched() {
    countUse();
}

void RatingPrompt::appEnteredForeground() {
    countUse();
}

void RatingPrompt::countUse() {
    // configuration() takes m_mutex itself, and std::mutex is not recursive, so it is read before
    // the lock below; that lock then serializes the counter updates with
    // userDidSignificantEvent().
    auto config = configuration();
    auto& prefs = Preferences::standard();
    Date now = Clock::shared().date();
    std::lock_guard lock(m_mutex);
    // An empty appVersion turns version tracking off.
    if (!config.appVersion.empty()) {
        auto tracked = prefs.stringForKey(kVersionKey);
        if (tracked != config.appVersion) {
            prefs.setString(kVersionKey, config.appVersion);
            // Without the new-version rule the counts of the old version carry on.
            if (tracked && config.promptAgainForEachNewVersion) {
                prefs.removeObjectForKey(kFirstUseDateKey);
                prefs.setInteger(kUseCountKey, 0);
                prefs.setInteger(kSignificantEventCountKey, 0);
                prefs.setBool(kRatedKey, false);
                prefs.setBool(kDeclinedKey, false);
                prefs.removeObjectForKey(kReminderDateKey);
            }
        }
    }
    // The date is set only on the first counted use, or the first after a reset, and the days rule
    // counts from it.
    if (!storedDate(kFirstUseDateKey)) prefs.setObject(kFirstUseDateKey, Value(now));
    // Every launch and every return to the foreground counts as one use.
    prefs.setInteger(kUseCountKey, prefs.integerForKey(kUseCountKey) + 1);
    prefs.synchronize();
}

void RatingPrompt::userDidSignificantEvent() {
    auto& prefs = Preferences::standard();
    std::lock_guard lock(m_mutex);
    prefs.setInteger(kSignificantEventCountKey, prefs.integerForKey(kSignificantEventCountKey) + 1);
    prefs.synchronize();
}

int64_t RatingPrompt::useCount() const {
    return Preferences::standard().integerForKey(kUseCountKey);
}

int64_t RatingPrompt::significantEventCount() const {
    return Preferences::standard().integerForKey(kSignificantEventCountKey);
}

std::optional<Date> RatingPrompt::firstUseDate() const {
    return storedDate(kFirstUseDateKey);
}

bool RatingPrompt::shouldPrompt() const {
    std::optional<RatingPromptConfiguration> config;
    {
        std::lock_guard lock(m_mutex);
        config = m_config;
    }
    // An unconfigured prompt never shows; previewMode always shows, ignoring even a stored rating
    // or decline.
    if (!config) return false;
    if (config->previewMode) return true;
    auto& prefs = Preferences::standard();
    if (prefs.boolForKey(kRatedKey) || prefs.boolForKey(kDeclinedKey)) return false;
    Date now = Clock::shared().date();
    auto first = firstUseDate();
    if (!first) return false;
    // With daysUntilPrompt 3, nothing shows until 3 × kSecondsPerDay seconds have passed since
    // first use; after 2.5 days this returns false.
    if (now.timeIntervalSince(*first) < config->daysUntilPrompt * kSecondsPerDay) return false;
    if (useCount() < config->usesUntilPrompt) return false;
    // The significant-event rule applies only when the configuration sets it.
    if (config->significantEventsUntilPrompt &&
        significantEventCount() < *config->significantEventsUntilPrompt)
        return false;
    // A RemindLater answer holds the prompt back for remindPeriodDays from the moment it was
    // given.
    if (auto reminder = storedDate(kReminderDateKey);
        reminder && now.timeIntervalSince(*reminder) < config->remindPeriodDays * kSecondsPerDay)
        return false;
    return true;
}

bool RatingPrompt::showPromptIfNeeded() {
    if (!shouldPrompt()) return false;
    {
        std::lock_guard lock(m_mutex);
        // An alert that is still showing blocks a second one; m_alert is weak, so an alert that
        // has been dismissed and released no longer counts.
        if (auto open = m_alert.lock(); open && open->isShowing()) return false;
    }
    auto config = configuration();
    auto alert = ui::AlertController::alertView(
        std::nullopt, config.message, kDeclineButton, {kRateButton, kRemindButton}, 0,
        [](ui::AlertController&, int index) {
            // Maps 0 to Decline, 1 to Rate and 2 to RemindLater, following kDeclineButton and then
            // {kRateButton, kRemindButton}; any other index is ignored.
            static constexpr RatingPromptAnswer answers[] = {
                RatingPromptAnswer::Decline, RatingPromptAnswer::Rate, RatingPromptAnswer::RemindLater};
            if (index >= 0 && index < 3) RatingPrompt::shared().answer(answers[index]);
        });
    {
        std::lock_guard lock(m_mutex);
        // Counted before showing, so promptsShown() reports every alert handed to the Presenter.
        ++m_promptsShown;
        m_alert = alert;
    }
    ui::Presenter::shared().show(alert);
    return true;
}

int RatingPrompt::promptsShown() const {
    std::lock_guard lock(m_mutex);
    return m_promptsShown;
}

void RatingPrompt::answer(RatingPromptAnswer answer) {
    auto& prefs = Preferences::standard();
    std::function<void()> declined;
    switch (answer) {
    case RatingPromptAnswer::Decline:
        prefs.setBool(kDeclinedKey, true);
        {
            std::lock_guard lock(m_mutex);
            // The handler is copied under the lock but called only after synchronize(), with no
            // lock held, so it can call back into RatingPrompt.
            declined = m_declineHandler;
        }
        break;
    case RatingPromptAnswer::Rate:
        // Opening the store page is the front end's business; the stand-in only remembers the rating.
        prefs.setBool(kRatedKey, true);
        break;
    case RatingPromptAnswer::RemindLater:
        // Storing now restarts the remind period.
        prefs.setObject(kReminderDateKey, Value(Clock::shared().date()));
        break;
    }
    prefs.synchronize();
    if (declined) declined();
}

// Only in-memory state is reset; the counters and flags in the preferences stay as they are.
void RatingPrompt::resetForTesting() {
    std::lock_guard lock(m_mutex);
    m_config.reset();
    m_declineHandler = nullptr;
    m_promptsShown = 0;
    m_alert.reset();
}

} // namespace platform
