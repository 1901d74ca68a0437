/*
 * Composes a mail and delivers it by writing it as an .eml file into the outbox under the sandbox
 * home. The body and attachments are set first; send then stamps the date, sender and message id,
 * writes the file, and reports the result through finish to the weakly held delegate, as cancel
 * does. The can-send flag and the sequence counter are shared by every composer in the process.
 */
#include "platform/services/MailComposer.h"

#include <atomic>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/ServiceSettings.h"

namespace platform {

namespace {

std::atomic<bool> g_canSendMail{true};
std::atomic<uint64_t> g_sequence{0};

} // namespace

bool MailComposer::canSendMail() {
    return g_canSendMail.load();
}

void MailComposer::setCanSendMail(bool can) {
    g_canSendMail = can;
}

std::filesystem::path MailComposer::outboxFolder() {
    return Sandbox::home() / kOutboxFolder;
}

void MailComposer::setMessageBody(std::string body, bool isHtml) {
    m_message.body = std::move(body);
    m_message.bodyIsHtml = isHtml;
}

void MailComposer::addAttachmentData(std::string data, std::string mimeType, std::string fileName) {
    m_message.attachments.push_back({std::move(data), std::move(mimeType), std::move(fileName)});
}

unsigned MailComposer::supportedInterfaceOrientations() const {
    return m_orientations.value_or(ViewController::supportedInterfaceOrientations());
}

std::optional<std::filesystem::path> MailComposer::send() {
    Date now = Clock::shared().date();
    // Each send in the process gets the next number, starting at 1, even across different
    // composers.
    uint64_t sequence = ++g_sequence;
    // The date first, so the outbox lists in sending order; the sequence keeps names of one second apart.
    std::string stem =
        std::to_string(static_cast<int64_t>(now.timeIntervalSince1970())) + "-" + std::to_string(sequence);
    m_message.date = now;
    m_message.from = ServiceSettings::value(kFromSetting).value_or(kDefaultFrom);
    m_message.messageId = stem + "@inkshelf.local";

    std::filesystem::path folder = outboxFolder();
    std::error_code ec;
    // An outbox that already exists is no error; only a failure to create it ends the send as
    // Failed.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        finish(MailComposeResult::Failed, "cannot create the outbox: " + ec.message());
        return std::nullopt;
    }
    std::filesystem::path file = folder / (stem + ".eml");
    // With stem 1000-7 and 1000-7.eml taken, the file becomes 1000-7-2.eml, then 1000-7-3.eml. If
    // the existence check itself fails, the loop stops and that name is written.
    for (int n = 2; std::filesystem::exists(file, ec); ++n)
        file = folder / (stem + "-" + std::to_string(n) + ".eml");
    IoResult written = writeFileAtomically(file, m_message.serialize());
    if (!written) {
        log("mail not written: %s", written.error.c_str());
        finish(MailComposeResult::Failed, written.error);
        return std::nullopt;
    }
    finish(MailComposeResult::Sent, std::nullopt);
    return file;
}

void MailComposer::cancel() {
    finish(MailComposeResult::Cancelled, std::nullopt);
}

void MailComposer::finish(MailComposeResult result, const std::optional<std::string>& error) {
    // The delegate usually dismisses the composer, which may drop the last reference to it.
    auto keepAlive = weak_from_this().lock();
    m_result = result;
    if (auto delegate = m_delegate.lock()) delegate->mailComposeControllerDidFinish(*this, result, error);
}

void MailComposer::resetForTesting() {
    // Only the flag returns to its default; the sequence keeps counting.
    g_canSendMail = true;
}

} // namespace platform
