/*
 * Folds UTF-8 text to case-folded code points and searches it in that form. ASCII bytes fold
 * inline, and any other lead byte is decoded by nextCodePoint, which each loop here relies on to
 * move `pos` past the code point. Folding gives one code point per input code point, so an index
 * found in the folded text is also a code-point position in the original. byteOffsetOfCodePoint
 * turns such a position back into bytes.
 */
#include "platform/foundation/CaseFold.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "platform/foundation/Utf8.h"

namespace platform {

char32_t foldCase(char32_t c) {
    // Only A to Z move, by 'a' - 'A': 'Q' becomes 'q'. Every other code point below 0x80 folds to
    // itself.
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    // ICU's default simple folding maps one code point to one, which keeps lengths unchanged.
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

void foldCodePointsInto(std::string_view utf8, std::u32string& out) {
    out.clear();
    // A UTF-8 text never has more code points than bytes, so this reserve covers the whole loop.
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[pos]);
        if (byte < 0x80) {
            out.push_back(foldCase(byte));
            ++pos;
        } else {
            out.push_back(foldCase(nextCodePoint(utf8, pos)));
        }
    }
}

std::u32string foldedCodePoints(std::string_view utf8) {
    std::u32string out;
    foldCodePointsInto(utf8, out);
    return out;
}

size_t codePointCount(std::string_view utf8) {
    size_t count = 0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        if (static_cast<unsigned char>(utf8[pos]) < 0x80)
            ++pos;
        else
            nextCodePoint(utf8, pos);
        ++count;
    }
    return count;
}

std::optional<size_t> findIgnoringCase(std::string_view utf8, std::u32string_view foldedNeedle) {
    if (foldedNeedle.empty()) return 0;
    // Each thread reuses its own buffer, so searching many rows does not allocate once the buffer
    // has grown.
    thread_local std::u32string folded;
    foldCodePointsInto(utf8, folded);
    // The index is into the folded code points, which is the same as the code-point index in
    // `utf8`.
    const auto found = std::u32string_view(folded).find(foldedNeedle);
    if (found == std::u32string_view::npos) return std::nullopt;
    return found;
}

bool beginsWithIgnoringCase(std::string_view utf8, std::u32string_view foldedNeedle) {
    size_t pos = 0;
    for (char32_t wanted : foldedNeedle) {
        if (pos >= utf8.size()) return false;
        const auto byte = static_cast<unsigned char>(utf8[pos]);
        char32_t c;
        if (byte < 0x80) {
            c = foldCase(byte);
            ++pos;
        } else {
            c = foldCase(nextCodePoint(utf8, pos));
        }
        if (c != wanted) return false;
    }
    return true;
}

std::optional<TextRange> rangeOfIgnoringCase(std::string_view text, std::string_view needle) {
    const std::u32string foldedNeedle = foldedCodePoints(needle);
    auto at = findIgnoringCase(text, foldedNeedle);
    if (!at) return std::nullopt;
    // The needle's folded length is its code-point count, and it matches the same count in the
    // text.
    return TextRange{*at, foldedNeedle.size()};
}

size_t byteOffsetOfCodePoint(std::string_view utf8, size_t index) {
    size_t pos = 0;
    for (size_t i = 0; i < index && pos < utf8.size(); ++i) {
        if (static_cast<unsigned char>(utf8[pos]) < 0x80)
            ++pos;
        else
            nextCodePoint(utf8, pos);
    }
    // An index past the end stops the loop at the text's size: index 10 in "abc" gives 3.
    return std::min(pos, utf8.size());
}

} // namespace platform
