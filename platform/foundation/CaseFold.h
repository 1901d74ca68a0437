#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Letter case ignored one code point at a time: every code point maps to exactly one (Unicode's
// simple case folding, so "É" matches "é" and lengths never change). ASCII takes a table-free path.
// Positions and lengths below count code points, never bytes; ill-formed UTF-8 reads as U+FFFD.
char32_t foldCase(char32_t c);

// The folded code points of the text.
std::u32string foldedCodePoints(std::string_view utf8);
// Into `out`, reusing its storage (hot loops over many rows).
void foldCodePointsInto(std::string_view utf8, std::u32string& out);

// Code points in the text.
size_t codePointCount(std::string_view utf8);

// Where `foldedNeedle` (already folded) first starts in the text, ignoring case; nothing when it does
// not occur. An empty needle occurs at 0.
std::optional<size_t> findIgnoringCase(std::string_view utf8, std::u32string_view foldedNeedle);
// Whether the text begins with `foldedNeedle`, ignoring case; reads only as far as the needle.
bool beginsWithIgnoringCase(std::string_view utf8, std::u32string_view foldedNeedle);

// A code-point range in a text.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    bool operator==(const TextRange&) const = default;
};
// The first occurrence of `needle` in `text`, ignoring case, as a code-point range.
std::optional<TextRange> rangeOfIgnoringCase(std::string_view text, std::string_view needle);

// The byte offset of code point `index` in the text (its size when past the end).
size_t byteOffsetOfCodePoint(std::string_view utf8, size_t index);

} // namespace platform
