#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"

namespace platform {

struct MailAttachment {
    std::string data;
    std::string mimeType;
    std::string fileName;
};

// One outgoing mail, written as an Internet message (RFC 5322 with MIME): UTF-8 text and attachments
// are carried base64-encoded, non-ASCII subjects and file names are encoded as the standards say, and
// line breaks in header values are dropped so no value can add a header of its own.
class MailMessage final {
public:
    std::string from;
    std::vector<std::string> to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string body;
    bool bodyIsHtml = false;
    std::vector<MailAttachment> attachments;
    Date date;
    std::string messageId; // without the angle brackets

    // The whole message with CRLF line ends.
    std::string serialize() const;

    // Base64 with lines of at most `lineLength` characters, each ended by CRLF (0: one line, no CRLF).
    static std::string base64(std::string_view bytes, size_t lineLength = 76);
    // "Mon, 01 Jan 2024 00:00:00 +0000".
    static std::string formatDate(Date date);
};

} // namespace platform
