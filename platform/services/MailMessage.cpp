/*
 * Turns a MailMessage into the text of an Internet message with CRLF line ends. serialize() writes
 * the headers through header(), which leaves out any header whose value comes out empty. Free-text
 * values pass through headerText() and address lists through addressList(), and both strip line
 * breaks with oneLine() first. With no attachments, the body's own MIME headers and base64 text
 * follow the top-level headers directly; otherwise the body and each attachment become parts of a
 * multipart/mixed message separated by kBoundary. base64() serves the body, the attachments and
 * the encoded header words alike.
 */
#include "platform/services/MailMessage.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace platform {

namespace {

constexpr const char* kCrlf = "\r\n";
constexpr const char* kBoundary = "=_inkshelf_mixed_0";

// Dropping CR, LF and NUL, rather than replacing them, keeps a value on its header's single line;
// "a\r\nb" becomes "ab".
std::string oneLine(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value)
        if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
    return out;
}

// Printable ASCII only: a control byte, DEL or any byte of a multi-byte UTF-8 character (all at
// least 0x80) sends the text to encodedWords().
bool isPlainAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

// RFC 2047 encoded words of at most 45 bytes of text each (75 characters a word), cut between characters.
std::string encodedWords(std::string_view text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        // Take up to 45 bytes, then step back while the byte at the cut is a UTF-8 continuation
        // byte (10xxxxxx), so the cut lands on the start of a character; with 44 ASCII bytes
        // followed by a two-byte character, end backs up from 45 to 44.
        size_t end = std::min(text.size(), pos + 45);
        while (end < text.size() && end > pos && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        // If every byte in the window was a continuation byte, backing up reaches pos; the full 45
        // bytes are taken instead so the loop still advances.
        if (end == pos) end = std::min(text.size(), pos + 45);
        // Later words go on folded continuation lines (CRLF and a space).
        if (!out.empty()) out += "\r\n ";
        // 45 bytes give 60 base64 characters, plus the 12 of the =?UTF-8?B? and ?= wrapper: 72,
        // inside the 75-character limit; lineLength 0 keeps the word on one line.
        out += "=?UTF-8?B?" + MailMessage::base64(text.substr(pos, end - pos), 0) + "?=";
        pos = end;
    }
    return out;
}

std::string headerText(std::string_view value) {
    std::string line = oneLine(value);
    // Plain ASCII of up to 900 characters goes out as is; longer text is encoded too, which splits
    // it across folded lines.
    if (isPlainAscii(line) && line.size() <= 900) return line;
    return encodedWords(line);
}

std::string addressList(const std::vector<std::string>& addresses) {
    std::string out;
    for (const auto& a : addresses) {
        std::string clean = oneLine(a);
        if (clean.empty()) continue;
        // Addresses that are empty after line breaks are removed are skipped, so an all-empty list
        // yields "" and header() leaves the header out; the rest go one per folded line.
        if (!out.empty()) out += ",\r\n ";
        out += clean;
    }
    return out;
}

bool isToken(std::string_view s) {
    // An empty side fails, so "/plain" and "text/" are not valid types.
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '-' || c == '+' || c == '.' || c == '_')) return false;
    return true;
}

std::string mimeTypeOf(std::string_view type) {
    auto slash = type.find('/');
    // Anything but two tokens around the first slash, such as "text/plain; x=y", "a/b/c" or
    // "image", falls back to application/octet-stream, which keeps extra parameters out of the
    // Content-Type line.
    if (slash == std::string_view::npos || !isToken(type.substr(0, slash)) ||
        !isToken(type.substr(slash + 1)))
        return "application/octet-stream";
    return std::string(type);
}

// name="x" when the name is plain ASCII; otherwise the RFC 2231 form name*=UTF-8''%xx.
std::string fileNameParameter(const char* parameter, std::string_view fileName) {
    std::string name = oneLine(fileName);
    // A name that is empty once line breaks are removed becomes "attachment".
    if (name.empty()) name = "attachment";
    // A quote or backslash would end or escape the quoted string, so names containing one are
    // percent-encoded even when they are ASCII.
    bool plain =
        isPlainAscii(name) && name.find('"') == std::string::npos && name.find('\\') == std::string::npos;
    if (plain) return std::string(parameter) + "=\"" + name + "\"";
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    // Every byte except letters, digits and . - _ becomes %XY in uppercase hex; a space becomes
    // %20.
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded.push_back('%');
            encoded.push_back(digits[c >> 4]);
            encoded.push_back(digits[c & 0xf]);
        }
    }
    return std::string(parameter) + "*=UTF-8''" + encoded;
}

void header(std::string& out, const char* name, const std::string& value) {
    // An empty value writes nothing, which is how optional headers such as Cc, Bcc or Subject drop
    // out.
    if (value.empty()) return;
    out += name;
    out += ": ";
    out += value;
    out += kCrlf;
}

// The body's Content-Type and transfer encoding, a blank line, then the body in base64 lines of 76
// characters.
std::string textPart(const MailMessage& m) {
    std::string part;
    part += std::string("Content-Type: ") + (m.bodyIsHtml ? "text/html" : "text/plain") + "; charset=UTF-8" +
            kCrlf;
    part += std::string("Content-Transfer-Encoding: base64") + kCrlf + kCrlf;
    part += MailMessage::base64(m.body);
    return part;
}

} // namespace

// Encodes each group of three bytes as four characters, pads a leftover one or two bytes with "=",
// and then cuts the flat text into lines.
std::string MailMessage::base64(std::string_view bytes, size_t lineLength) {
    static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string flat;
    flat.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // i + 2 < size means a full group of three remains; for 5 bytes the loop takes bytes 0 to 2
    // and stops at i = 3.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t n = (uint32_t(uint8_t(bytes[i])) << 16) | (uint32_t(uint8_t(bytes[i + 1])) << 8) |
                     uint8_t(bytes[i + 2]);
        flat += table[(n >> 18) & 63];
        flat += table[(n >> 12) & 63];
        flat += table[(n >> 6) & 63];
        flat += table[n & 63];
    }
    // One leftover byte yields two characters and "=="; two leftover bytes yield three characters
    // and "=".
    if (i < bytes.size()) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        flat += table[(n >> 18) & 63];
        flat += table[(n >> 12) & 63];
        flat += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
        flat += '=';
    }
    // lineLength 0 returns the text with no CRLF, which is what an encoded header word needs.
    if (lineLength == 0) return flat;
    std::string wrapped;
    wrapped.reserve(flat.size() + flat.size() / lineLength * 2 + 2);
    // Every line, including the last, ends with CRLF: 100 characters at 76 give a line of 76 and
    // one of 24, and empty input gives an empty string.
    for (size_t pos = 0; pos < flat.size(); pos += lineLength) {
        wrapped.append(flat, pos, lineLength);
        wrapped += kCrlf;
    }
    return wrapped;
}

std::string MailMessage::formatDate(Date date) {
    // Whole seconds since 1970, floored; the fields are taken in UTC to match the fixed +0000 zone
    // in the format.
    std::time_t t = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    return buffer;
}

std::string MailMessage::serialize() const {
    std::string out;
    // Headers come in the order Date, From, To, Cc, Bcc, Subject, Message-ID, MIME-Version, and
    // any empty one is left out.
    header(out, "Date", formatDate(date));
    header(out, "From", headerText(from));
    header(out, "To", addressList(to));
    header(out, "Cc", addressList(cc));
    // Kept in the outbox copy so whatever sends the file knows every recipient.
    header(out, "Bcc", addressList(bcc));
    header(out, "Subject", headerText(subject));
    // The angle brackets are added here, so messageId holds only what goes between them; an empty
    // one writes no Message-ID.
    if (!messageId.empty()) header(out, "Message-ID", "<" + oneLine(messageId) + ">");
    header(out, "MIME-Version", "1.0");
    if (attachments.empty()) {
        out += textPart(*this);
        return out;
    }
    // The blank line after the multipart Content-Type ends the top-level headers; the sentence
    // before the first boundary is read only by programs that don't understand MIME.
    out += std::string("Content-Type: multipart/mixed; boundary=\"") + kBoundary + "\"" + kCrlf + kCrlf;
    out += std::string("This is a multi-part message in MIME format.") + kCrlf;
    out += std::string("--") + kBoundary + kCrlf;
    out += textPart(*this);
    // Each attachment gets its own boundary line, a type with a name parameter, a disposition with
    // a filename parameter, and its data in base64.
    for (const auto& a : attachments) {
        out += std::string("--") + kBoundary + kCrlf;
        out +=
            "Content-Type: " + mimeTypeOf(a.mimeType) + "; " + fileNameParameter("name", a.fileName) + kCrlf;
        out += "Content-Disposition: attachment; " + fileNameParameter("filename", a.fileName) + kCrlf;
        out += std::string("Content-Transfer-Encoding: base64") + kCrlf + kCrlf;
        out += base64(a.data);
    }
    // The boundary followed by "--" closes the multipart body.
    out += std::string("--") + kBoundary + "--" + kCrlf;
    return out;
}

} // namespace platform
