#pragma once

#include <string>
#include <string_view>

namespace platform {

// The code point starting at text[pos], moving pos past it. A sequence that is not well-formed UTF-8
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut short) gives U+FFFD for its
// longest valid-looking start, and reading resumes at the byte that broke it. pos must be inside text.
char32_t nextCodePoint(std::string_view text, size_t& pos);

// Every code point of the text, ill-formed sequences read as above.
std::u32string decodeUtf8(std::string_view text);

} // namespace platform
