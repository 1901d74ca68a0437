/*
 * Creates the single picker lazily under a mutex. Each composer it makes holds the picker weakly
 * as its delegate, so the finish callback returns here and dismisses the composer whatever the
 * result.
 */
#include "Classes/Library/SenderEmailPicker.h"

#include "Classes/Library/RotatableMFMailComposeViewController.h"

#include <mutex>

#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"

std::shared_ptr<SenderEmailPicker> SenderEmailPicker::senderEmailPickerInstance() {
    static std::mutex mutex;
    static std::shared_ptr<SenderEmailPicker> instance;
    std::lock_guard lock(mutex);
    // Built with new because the constructor is private and make_shared cannot reach it.
    if (!instance) instance = std::shared_ptr<SenderEmailPicker>(new SenderEmailPicker());
    return instance;
}

std::shared_ptr<platform::MailComposer> SenderEmailPicker::sendMailController() {
    // Without a mail account the alert is shown here and the caller gets nullptr, so callers must
    // check.
    if (!platform::MailComposer::canSendMail()) {
        auto alert = platform::ui::AlertController::alertView(
            platform::localizedString(kNoAccountTitleKey), std::string(kNoAccountMessage),
            platform::localizedString(kGotItKey), {}, 0, {});
        alert->show();
        return nullptr;
    }
    auto composer = std::make_shared<RotatableMFMailComposeViewController>();
    // weak_from_this works because the only instance is owned by a shared_ptr.
    composer->setMailComposeDelegate(weak_from_this());
    return composer;
}

void SenderEmailPicker::mailComposeController(platform::MailComposer& controller, platform::MailComposeResult,
                                              const std::optional<std::string>&) {
    // Dismisses only a composer that is still presented.
    if (controller.presentingViewController()) controller.dismissViewController(true);
}
