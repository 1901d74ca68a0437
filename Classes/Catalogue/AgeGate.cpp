/*
 * Shows the age alert only when the configuration asks for it and the confirmation flag is not yet
 * stored. The alert has one text field, a "NO" action that runs the caller's callback and a "YES"
 * action that stores the flag for good. Its close hook lets "NO" close at once, but on any other
 * button it keeps the alert up until the field holds exactly the code, marking the field red and
 * raising the note otherwise.
 */
#include "Classes/Catalogue/AgeGate.h"

#include "Classes/App/AppEntrance.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/TextField.h"

using namespace platform::ui;

bool AgeGate::isNeeded(const AppEntrance* configuration) {
    // The stored flag is checked first, so once it is set no configuration, not even a null one,
    // brings the gate back.
    if (platform::Preferences::standard().boolForKey(kAgeAlertShownKey)) return false;
    return configuration && configuration->isAgeOn();
}

bool AgeGate::showIfNeeded(const AppEntrance* configuration, ViewController* presenter, Options options) {
    if (!isNeeded(configuration)) return false;

    auto alert =
        AlertController::make(platform::localizedString(kTitleKey), platform::localizedString(kMessageKey));
    alert->addTextField([](TextField& field) {
        field.setPlaceholder("");
        field.setTextColor(Device::current().systemMajorVersion() >= 13
                               ? Color::system(SystemColor::SecondaryLabel)
                               : Color::darkGray());
    });
    alert->addAction(platform::localizedString(kNoKey), AlertActionStyle::Default,
                     [onNo = std::move(options.onNo)](AlertController&) {
                         if (onNo) onNo();
                     });
    alert->addAction(platform::localizedString(kYesKey), AlertActionStyle::Cancel, [](AlertController&) {
        auto& preferences = platform::Preferences::standard();
        preferences.setBool(kAgeAlertShownKey, true);
        preferences.synchronize();
    });
    // Only index kNoButtonIndex closes without the code; every other button is treated as the
    // confirming one.
    alert->shouldClose = [](AlertController& gate, int index) {
        if (index == kNoButtonIndex) return true;
        // front() relies on the single text field added above.
        auto& field = *gate.textFields().front();
        // Exactly the code: a padded or partial answer is not a confirmation.
        if (field.text() == kConfirmationCode) return true;
        field.setBorderColor(Color::red());
        field.setBorderWidth(1);
        showAgeNote();
        return false;
    };
    alert->setQueuesBehindOthers(options.queueBehindOthers);
    Presenter::shared().show(alert, presenter);
    return true;
}

std::shared_ptr<AlertController> AgeGate::showAgeNote() {
    auto note = AlertController::make(platform::localizedString(kNoteKey), std::nullopt);
    note->addAction(platform::localizedString(kOkKey), AlertActionStyle::Cancel);
    Presenter::shared().show(note);
    return note;
}
