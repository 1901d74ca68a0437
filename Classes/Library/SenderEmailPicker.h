#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/services/MailComposer.h"

// Hands out mail composers for the feedback and report mails, or tells the user how to set up a mail
// account when none can send. One instance for the process; main thread only, except the accessor.
class SenderEmailPicker final : public platform::MailComposeDelegate,
                                public std::enable_shared_from_this<SenderEmailPicker> {
public:
    static constexpr const char* kNoAccountTitleKey = "noEmailAccountNote";
    static constexpr const char* kNoAccountMessage = "Here's how: 1.Go to iPhone's Settings > Passwords & "
                                                     "Accounts, then tap Add Account. 2.Tap your email "
                                                     "provider. 3.Enter your email address and password.";
    static constexpr const char* kGotItKey = "gotIt";

    static std::shared_ptr<SenderEmailPicker> senderEmailPickerInstance();

    bool isFeedBack() const { return m_isFeedBack; }
    void setIsFeedBack(bool feedBack) { m_isFeedBack = feedBack; }

    // A new, empty composer that rotates to every orientation, with the picker as its delegate; or, when
    // no mail can be sent, the how-to alert and nullptr. The caller fills it in and presents it.
    std::shared_ptr<platform::MailComposer> sendMailController();

    // Dismisses the composer (animated), whatever the result.
    void mailComposeController(platform::MailComposer& controller, platform::MailComposeResult result,
                               const std::optional<std::string>& error);
    void mailComposeControllerDidFinish(platform::MailComposer& controller,
                                        platform::MailComposeResult result,
                                        const std::optional<std::string>& error) override {
        mailComposeController(controller, result, error);
    }

private:
    SenderEmailPicker() = default;
    bool m_isFeedBack = false;
};
