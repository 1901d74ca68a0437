#include "platform/ui/Font.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/Utf8.h"

namespace platform::ui {

void to_json(nlohmann::json& j, const Font& f) {
    static const char* weights[] = {"light", "regular", "medium", "semibold", "bold"};
    j = {{"name", f.name.empty() ? "system" : f.name},
         {"size", f.size},
         {"weight", weights[static_cast<int>(f.weight)]}};
}

bool isWideCodepoint(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

double TextMeasurer::glyphWidth(char32_t c, const Font& font) {
    if (c == '\n') return 0;
    if (isWideCodepoint(c)) return font.size;
    return font.size * (font.isBold() ? 0.55 : 0.5);
}

double TextMeasurer::width(std::string_view utf8, const Font& font) {
    double w = 0;
    for (char32_t c : platform::decodeUtf8(utf8))
        w += glyphWidth(c, font);
    return w;
}

double TextMeasurer::lineHeight(const Font& font) {
    return font.size * 1.2;
}

namespace {

struct WrappedLine {
    double width = 0;
    // The line's text in the wrapped string, without the spaces at its break.
    size_t begin = 0;
    size_t end = 0;
};

std::vector<WrappedLine> wrap(std::string_view utf8, const Font& font, double maxWidth) {
    std::vector<WrappedLine> lines;
    double line = 0;   // width of the current line
    double word = 0;   // width of the word being read (not yet on the line)
    double spaces = 0; // width of spaces between the line and the word
    bool lineHasContent = false;
    size_t at = 0; // where the character being read starts
    size_t lineBegin = 0, lineEnd = 0, wordBegin = 0, wordEnd = 0;
    auto endLine = [&] {
        // A line with nothing on it sits where it ends.
        if (lineHasContent)
            lines.push_back({line, lineBegin, lineEnd});
        else
            lines.push_back({line, at, at});
        line = 0;
        lineHasContent = false;
    };
    auto placeWord = [&] {
        if (word == 0) return;
        if (maxWidth > 0 && lineHasContent && line + spaces + word > maxWidth) {
            endLine();
            spaces = 0;
        }
        if (!lineHasContent) lineBegin = wordBegin;
        lineEnd = wordEnd;
        line += spaces + word;
        lineHasContent = true;
        spaces = 0;
        word = 0;
    };
    for (size_t pos = 0; pos < utf8.size();) {
        at = pos;
        const char32_t c = platform::nextCodePoint(utf8, pos);
        double g = TextMeasurer::glyphWidth(c, font);
        if (c == '\n') {
            placeWord();
            endLine();
            spaces = 0;
            continue;
        }
        if (c == ' ') {
            placeWord();
            if (lineHasContent) spaces += g;
            continue;
        }
        if (isWideCodepoint(c)) {
            // Ideographs break anywhere: each is a word of its own.
            placeWord();
            word = g;
            wordBegin = at;
            wordEnd = pos;
            placeWord();
            continue;
        }
        if (maxWidth > 0 && word + g > maxWidth && word > 0) {
            // A word longer than the line is cut where it overflows.
            placeWord();
            endLine();
        }
        if (word == 0) wordBegin = at;
        word += g;
        wordEnd = pos;
    }
    placeWord();
    at = utf8.size();
    if (lineHasContent || lines.empty()) endLine();
    return lines;
}

} // namespace

Size TextMeasurer::measure(std::string_view utf8, const Font& font, double maxWidth, int maxLines) {
    if (utf8.empty()) return {0, 0};
    std::vector<WrappedLine> lines = wrap(utf8, font, maxWidth);
    if (maxLines > 0 && static_cast<int>(lines.size()) > maxLines) lines.resize(maxLines);
    double w = std::max_element(lines.begin(), lines.end(), [](auto& a, auto& b) {
                   return a.width < b.width;
               })->width;
    if (maxWidth > 0) w = std::min(w, maxWidth);
    return {w, lines.size() * lineHeight(font)};
}

int TextMeasurer::lineCount(std::string_view utf8, const Font& font, double maxWidth, int maxLines) {
    if (utf8.empty()) return 0;
    int n = static_cast<int>(wrap(utf8, font, maxWidth).size());
    return maxLines > 0 ? std::min(n, maxLines) : n;
}

std::vector<std::string_view> TextMeasurer::lines(std::string_view utf8, const Font& font, double maxWidth) {
    std::vector<std::string_view> out;
    if (utf8.empty()) return out;
    for (const auto& line : wrap(utf8, font, maxWidth))
        out.push_back(utf8.substr(line.begin, line.end - line.begin));
    return out;
}

} // namespace platform::ui
