#include "platform/foundation/Utf8.h"

namespace platform {

char32_t nextCodePoint(std::string_view text, size_t& pos) {
    auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) return lead;
    int trailing = 0;
    char32_t code = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;  // overlong
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;  // overlong
        if (lead == 0xF4) high = 0x8F; // beyond U+10FFFF
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < trailing; ++i) {
        if (pos >= text.size()) return 0xFFFD;
        auto next = static_cast<unsigned char>(text[pos]);
        if (next < low || next > high) return 0xFFFD;
        code = (code << 6) | (next & 0x3F);
        low = 0x80;
        high = 0xBF;
        ++pos;
    }
    return code;
}

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();)
        out.push_back(nextCodePoint(text, pos));
    return out;
}

} // namespace platform
