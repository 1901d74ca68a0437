#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/MailMessage.h"
#include "platform/ui/ViewController.h"

namespace platform {

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposer;

class MailComposeDelegate {
public:
    virtual ~MailComposeDelegate() = default;
    // The user finished with the composer; the delegate dismisses it.
    virtual void mailComposeControllerDidFinish(MailComposer& controller, MailComposeResult result,
                                                const std::optional<std::string>& error) = 0;
};

// Stand-in for the mail composer: a screen that holds a mail. "Send" writes it as an .eml file to the
// outbox folder (<home>/Outbox), from where any mail program can send it. Whether mail can be sent at
// all is a setting (on by default) so both branches of the callers run in tests. Main thread only.
class MailComposer : public ui::ViewController {
public:
    static constexpr const char* kOutboxFolder = "Outbox";
    // The sender address written to the From header.
    static constexpr const char* kFromSetting = "INKSHELF_MAIL_FROM";
    static constexpr const char* kDefaultFrom = "inkshelf@localhost";

    static bool canSendMail();
    static void setCanSendMail(bool can);
    static std::filesystem::path outboxFolder();

    void setSubject(std::string subject) { m_message.subject = std::move(subject); }
    void setToRecipients(std::vector<std::string> to) { m_message.to = std::move(to); }
    void setCcRecipients(std::vector<std::string> cc) { m_message.cc = std::move(cc); }
    void setBccRecipients(std::vector<std::string> bcc) { m_message.bcc = std::move(bcc); }
    void setMessageBody(std::string body, bool isHtml);
    void addAttachmentData(std::string data, std::string mimeType, std::string fileName);
    const MailMessage& message() const { return m_message; }

    void setMailComposeDelegate(std::weak_ptr<MailComposeDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    std::shared_ptr<MailComposeDelegate> mailComposeDelegate() const { return m_delegate.lock(); }

    unsigned supportedInterfaceOrientations() const override;
    // The composer draws its own bar in the appearance's colours (light in light, dark in dark), so where
    // it reaches the status bar (full screen) it takes the default text, dark or white with the
    // appearance, whatever the application's style is.
    std::optional<ui::StatusBarContent> preferredStatusBarStyle() const override {
        return ui::StatusBarContent::Default;
    }
    // The composer's screen: Cancel and Send, the recipients, the subject, the attachments' names and
    // the body, a text area the person writes in (MailComposerView.cpp).
    void loadView() override;
    void setSupportedOrientations(std::optional<unsigned> mask) { m_orientations = mask; }

    // The user's buttons. send() writes the outbox file and reports Sent (or Failed with the reason);
    // cancel() reports Cancelled. Returns the file written.
    std::optional<std::filesystem::path> send();
    void cancel();
    std::optional<MailComposeResult> result() const { return m_result; }

    // canSendMail back to on.
    static void resetForTesting();

private:
    void finish(MailComposeResult result, const std::optional<std::string>& error);

    MailMessage m_message;
    std::weak_ptr<MailComposeDelegate> m_delegate;
    std::optional<unsigned> m_orientations;
    std::optional<MailComposeResult> m_result;
};

} // namespace platform
