/*
 * Percent-encodes and percent-decodes text. A single escape routine keeps each byte its predicate
 * accepts and writes every other byte as "%XX" in upper-case hex; the two public escapers differ
 * only in the predicate. A single unescape routine decodes "%XX" pairs and either keeps or refuses
 * a stray "%". The checked decoder also requires the decoded bytes to be valid UTF-8.
 */
#include "platform/foundation/Url.h"

#include <cstdint>

namespace platform {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool isReserved(unsigned char c) {
    return std::string_view(":/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes are taken as unsigned so high bytes index kHex correctly: a space gives "%20" and byte
// 0xE9 gives "%E9".
template <typename Keep> std::string escape(std::string_view text, Keep keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// Decodes; `strict` refuses a stray "%" instead of keeping it.
std::optional<std::string> unescape(std::string_view text, bool strict) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Two characters must follow the "%". A "%4" at the end, or "%4G", counts as a stray
            // percent.
            int hi = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
            int lo = hi >= 0 ? hexValue(text[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                // "%41" gives "A". Any byte can result, NUL included.
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
            if (strict) return std::nullopt;
        }
        out += text[i];
    }
    return out;
}

// Reads the lead byte for the sequence length, checks each continuation byte is 10xxxxxx, then
// checks the assembled value.
bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The sequence's last byte must lie inside the string, so a truncated sequence fails.
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are not UTF-8.
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // C0 80 assembles to 0, below 0x80, so it is an overlong form and is refused. ED A0 80
        // gives 0xD800, a surrogate.
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

std::string percentEscape(std::string_view text) {
    return escape(text, isUnreserved);
}

std::string percentEscapeUrl(std::string_view text) {
    return escape(text, [](unsigned char c) { return isUnreserved(c) || isReserved(c); });
}

std::string percentUnescape(std::string_view text) {
    // The non-strict path has no failing return, so the optional always holds a value.
    return *unescape(text, false);
}

std::optional<std::string> percentUnescapeChecked(std::string_view text) {
    auto out = unescape(text, true);
    // The UTF-8 check runs on the decoded bytes: "%FF" decodes but is refused.
    if (!out || !isValidUtf8(*out)) return std::nullopt;
    return out;
}

} // namespace platform
