/*
 * Checks the mail composer's output, which send() writes as an .eml file in the outbox, and tells
 * its delegate about. The test reads that file back with small local helpers: a base64 decoder, a
 * CRLF line splitter and a header/body parser. They check the header values, line limits, MIME
 * parts and encodings, and that header values containing CRLF cannot add headers. A last test
 * covers the picker: it either hands out a composer or shows an alert when mail cannot be sent,
 * and it dismisses the composer after send or cancel.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Library/SenderEmailPicker.h"
#include "ServicesFixture.h"
#include "platform/foundation/Strings.h"
#include "platform/services/MailComposer.h"
#include "platform/services/MailMessage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

using platform::MailComposer;
using platform::MailComposeResult;
using platform::MailMessage;

namespace {

// Decodes by shifting each 6-bit value into a buffer and emitting a byte whenever 8 bits are
// ready. For example, "Zg==" gives Z=25, then g=32: the buffer becomes 1632 with 12 bits, one byte
// 1632>>4 = 102 ('f') is emitted, and the 4 leftover bits are dropped.
std::string decodeBase64(const std::string& text) {
    static const std::string table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        auto pos = table.find(c);
        // Skipping these means encoded text wrapped over several lines decodes as one stream.
        if (pos == std::string::npos) continue; // line breaks and padding
        buffer = (buffer << 6) | static_cast<uint32_t>(pos);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Only the low 8 bits above the remaining count are taken; the higher bits already
            // went out in earlier bytes.
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

// Splits on CRLF only, so a bare "\n" stays inside a line, which is what the bare-line-feed check
// relies on. A trailing CRLF adds no empty last line, and empty text gives no lines.
std::vector<std::string> splitCrlf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // When no CRLF was found, start becomes size + 2 and the loop ends.
        start = end + 2;
    }
    return lines;
}

// The headers of a message or part (folded lines joined) and what follows the blank line.
struct Parsed {
    std::map<std::string, std::string> headers;
    std::string body;
};

// Without a blank line, the whole text counts as headers and the body is empty. A repeated header
// name keeps only its last value.
Parsed parse(const std::string& text) {
    Parsed p;
    size_t split = text.find("\r\n\r\n");
    std::string head = text.substr(0, split);
    p.body = split == std::string::npos ? "" : text.substr(split + 4);
    std::string last;
    for (const auto& line : splitCrlf(head)) {
        // A continuation line starting with a space is appended, with the space kept, to the
        // header before it.
        if (!line.empty() && line[0] == ' ') {
            p.headers[last] += line;
            continue;
        }
        auto colon = line.find(": ");
        last = line.substr(0, colon);
        p.headers[last] = line.substr(colon + 2);
    }
    return p;
}

// Records every delegate callback in order, so a test can check that exactly one result arrived.
class Recorder final : public platform::MailComposeDelegate {
public:
    void mailComposeControllerDidFinish(MailComposer&, MailComposeResult result,
                                        const std::optional<std::string>& error) override {
        results.push_back(result);
        errors.push_back(error);
    }
    std::vector<MailComposeResult> results;
    std::vector<std::optional<std::string>> errors;
};

} // namespace

TEST(MailMessageTest, Base64MatchesTheStandardVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
    // A second argument of 0 makes the output compare as one unbroken string.
    for (auto [plain, encoded] : vectors)
        EXPECT_EQ(MailMessage::base64(plain, 0), encoded) << plain;
    // 100 bytes encode to 34 groups of 4, that is 136 characters, so the default call must break
    // them over at least two lines.
    std::string wrapped = MailMessage::base64(std::string(100, 'x'));
    for (const auto& line : splitCrlf(wrapped))
        EXPECT_LE(line.size(), 76u);
}

class MailComposerTest : public ServicesTest {};

TEST_F(MailComposerTest, SendWritesAValidEmlWithItsAttachment) {
    auto recorder = std::make_shared<Recorder>();
    auto composer = std::make_shared<MailComposer>();
    composer->setMailComposeDelegate(recorder);
    composer->setSubject(
        "Report: Überraschung \xe6\xbc\xab\xe7\x94\xbb and a rather long tail to make it fold");
    composer->setToRecipients({"feedback@example.org"});
    composer->setBccRecipients({"copy@example.org"});
    composer->setMessageBody("Line one\nZeile zwei \xc3\xa4", false);
    std::string image("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    composer->addAttachmentData(image, "image/png", "page 1.png");

    auto file = composer->send();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->parent_path(), MailComposer::outboxFolder());
    EXPECT_EQ(file->extension(), ".eml");
    ASSERT_EQ(recorder->results, std::vector<MailComposeResult>{MailComposeResult::Sent});

    auto text = platform::readFile(*file);
    ASSERT_TRUE(text);
    for (const auto& line : splitCrlf(*text)) {
        // 998 characters is the line limit of the internet message format, not counting the CRLF.
        EXPECT_LE(line.size(), 998u);
        EXPECT_EQ(line.find('\n'), std::string::npos) << "bare line feed";
    }
    Parsed message = parse(*text);
    EXPECT_EQ(message.headers["To"], "feedback@example.org");
    EXPECT_EQ(message.headers["Bcc"], "copy@example.org");
    EXPECT_EQ(message.headers["From"], MailComposer::kDefaultFrom);
    EXPECT_EQ(message.headers["MIME-Version"], "1.0");
    EXPECT_EQ(message.headers["Date"], "Mon, 01 Jan 2024 00:00:00 +0000");
    EXPECT_EQ(message.headers["Subject"].rfind("=?UTF-8?B?", 0), 0u);
    const std::string boundaryKey = "boundary=\"";
    auto& type = message.headers["Content-Type"];
    ASSERT_EQ(type.rfind("multipart/mixed;", 0), 0u);
    // Takes everything after boundary=" and then drops the closing quote. This relies on the
    // boundary being the last, quoted parameter.
    std::string boundary = type.substr(type.find(boundaryKey) + boundaryKey.size());
    boundary.pop_back();

    // Parts between "--boundary" lines, closed by "--boundary--".
    std::vector<Parsed> parts;
    std::string delimiter = "\r\n--" + boundary;
    // The first delimiter line is "--" + boundary + CRLF; the step below skips its boundary.size()
    // + 4 characters.
    size_t pos = message.body.find("--" + boundary + "\r\n");
    ASSERT_NE(pos, std::string::npos);
    pos += boundary.size() + 4;
    while (true) {
        size_t next = message.body.find(delimiter, pos);
        ASSERT_NE(next, std::string::npos);
        parts.push_back(parse(message.body.substr(pos, next - pos)));
        pos = next + delimiter.size();
        // A delimiter directly followed by "--" closes the multipart body. Otherwise the CRLF
        // after it is skipped and the next part begins.
        if (message.body.compare(pos, 2, "--") == 0) break;
        pos += 2;
    }
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].headers["Content-Type"], "text/plain; charset=UTF-8");
    EXPECT_EQ(decodeBase64(parts[0].body), "Line one\nZeile zwei \xc3\xa4");
    EXPECT_EQ(parts[1].headers["Content-Type"], "image/png; name=\"page 1.png\"");
    EXPECT_EQ(parts[1].headers["Content-Disposition"], "attachment; filename=\"page 1.png\"");
    EXPECT_EQ(parts[1].headers["Content-Transfer-Encoding"], "base64");
    EXPECT_EQ(decodeBase64(parts[1].body), image);
}

TEST_F(MailComposerTest, WhatThePersonTypesInTheBodyIsTheMailsText) {
    auto composer = std::make_shared<MailComposer>();
    composer->setSubject("Feedback");
    composer->setToRecipients({"feedback@example.org"});
    // The body field is found by its view tag. Text typed into it must become the mail text, not
    // only text set through setMessageBody.
    auto* body = dynamic_cast<platform::ui::TextView*>(composer->view()->viewWithTag(5));
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->isEditable());
    EXPECT_EQ(body->accessibilityIdentifier(), "mailBody");
    ASSERT_TRUE(body->userEnterText("The pages of chapter 3\nare out of order \xc3\xa4"));
    auto file = composer->send();
    ASSERT_TRUE(file);
    auto text = platform::readFile(*file);
    ASSERT_TRUE(text);
    Parsed message = parse(*text);
    // With no attachment, the message is a single text part, so its Content-Type and base64 body
    // sit at the top level.
    EXPECT_EQ(message.headers["Content-Type"], "text/plain; charset=UTF-8");
    EXPECT_EQ(decodeBase64(message.body), "The pages of chapter 3\nare out of order \xc3\xa4");
}

TEST_F(MailComposerTest, HeaderValuesCannotAddHeaders) {
    auto composer = std::make_shared<MailComposer>();
    // Each value carries a CRLF followed by something shaped like a new header, in the subject, a
    // recipient, the content type and the file name.
    composer->setSubject("Hello\r\nBcc: intruder@example.org");
    composer->setToRecipients({"a@example.org\r\nCc: other@example.org"});
    composer->addAttachmentData("x", "text/plain\r\nX-Evil: 1", "a\"b\r\n.txt");
    auto file = composer->send();
    ASSERT_TRUE(file);
    auto text = *platform::readFile(*file);
    for (const char* header : {"\r\nBcc:", "\r\nCc:", "\r\nX-Evil:"})
        EXPECT_EQ(text.find(header), std::string::npos) << header;
    // The content type with a CRLF falls back to application/octet-stream. The file name loses its
    // CRLF and is percent-encoded, with the quote as %22, in the name* form.
    EXPECT_NE(text.find("Content-Type: application/octet-stream; name*=UTF-8''a%22b.txt"), std::string::npos);
}

TEST_F(MailComposerTest, PickerHandsOutAComposerOrExplainsHowToAddAnAccount) {
    // The picker is a shared instance; both calls return the same object.
    auto picker = SenderEmailPicker::senderEmailPickerInstance();
    EXPECT_EQ(picker, SenderEmailPicker::senderEmailPickerInstance());

    MailComposer::setCanSendMail(false);
    EXPECT_EQ(picker->sendMailController(), nullptr);
    auto alert = platform::ui::Presenter::shared().topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), platform::localizedString("noEmailAccountNote"));
    EXPECT_EQ(alert->message(), SenderEmailPicker::kNoAccountMessage);
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{platform::localizedString("gotIt")});

    MailComposer::setCanSendMail(true);
    auto composer = picker->sendMailController();
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->supportedInterfaceOrientations(), platform::ui::OrientationMask::All);
    EXPECT_TRUE(composer->message().subject.empty());

    // Presented by the caller, dismissed by the picker whatever the result.
    auto window = std::make_shared<platform::ui::Window>();
    auto root = std::make_shared<platform::ui::ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // The picker must dismiss the presented composer both after a successful send and after a
    // cancel.
    for (bool sendIt : {true, false}) {
        auto c = picker->sendMailController();
        root->presentViewController(c, true);
        ASSERT_EQ(root->presentedViewController(), c.get());
        if (sendIt) {
            EXPECT_TRUE(c->send());
        } else {
            c->cancel();
        }
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}
