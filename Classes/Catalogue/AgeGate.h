#pragma once

#include <functional>
#include <memory>

class AppEntrance;
namespace platform::ui {
class AlertController;
class ViewController;
} // namespace platform::ui

// The age confirmation asked before the user switches websites, sees search results or stays on a
// comic's page. Once the fixed code is typed the age counts as confirmed for good, on every screen.
// The code is a confirmation step the application itself tells, not a secret. Main thread only.
class AgeGate final {
public:
    AgeGate() = delete;

    struct Options {
        // Wait behind an alert already showing instead of showing on top.
        bool queueBehindOthers = false;
        // Runs after "NO" closed the gate.
        std::function<void()> onNo{};
    };

    // Whether the gate would show: the configuration has "isAgeOn" "YES" and the age is not confirmed.
    static bool isNeeded(const AppEntrance* configuration);
    // Shows the gate when needed; true when it was shown (the caller drops what the user asked for).
    static bool showIfNeeded(const AppEntrance* configuration, platform::ui::ViewController* presenter,
                             Options options);
    // The note that asks for the code, over the gate.
    static std::shared_ptr<platform::ui::AlertController> showAgeNote();

    static constexpr const char* kAgeAlertShownKey = "ageAlertShown";
    static constexpr const char* kConfirmationCode = "17";
    static constexpr const char* kTitleKey = "Are you 17 and above?";
    static constexpr const char* kMessageKey =
        "Caution to under-aged viewers: This app contain themes or scenes that may not be suitable for very "
        "young readers thus is blocked for their protection.";
    // The note's key holds the code, so every language's text can show it.
    static constexpr const char* kNoteKey = "age_note_type_17";
    static constexpr const char* kNoKey = "NO";
    static constexpr const char* kYesKey = "YES";
    static constexpr const char* kOkKey = "OK";
    static constexpr int kNoButtonIndex = 0;
    static constexpr int kYesButtonIndex = 1;
};
