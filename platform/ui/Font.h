#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/Geometry.h"

namespace platform::ui {

enum class FontWeight { Light, Regular, Medium, Semibold, Bold };

struct Font {
    std::string name; // empty = the system font
    double size = 17;
    FontWeight weight = FontWeight::Regular;

    static Font system(double size) { return {"", size, FontWeight::Regular}; }
    static Font boldSystem(double size) { return {"", size, FontWeight::Bold}; }
    static Font systemWithWeight(double size, FontWeight weight) { return {"", size, weight}; }
    static Font named(std::string name, double size) { return {std::move(name), size, FontWeight::Regular}; }

    bool isBold() const { return weight == FontWeight::Semibold || weight == FontWeight::Bold; }
    friend bool operator==(const Font&, const Font&) = default;
};

void to_json(nlohmann::json& j, const Font& f);

// Deterministic text metrics, so layouts that depend on text size come out the same on every machine:
// a narrow glyph is half the font size wide (0.55 in bold), a wide (CJK, full-width, emoji) glyph a
// full font size; a line is 1.2 × the font size high.
class TextMeasurer final {
public:
    static double glyphWidth(char32_t c, const Font& font);
    static double width(std::string_view utf8, const Font& font);
    static double lineHeight(const Font& font);
    // The size of the text wrapped at maxWidth (<= 0: no wrapping), breaking at spaces where it can and
    // inside a word where it must; at most maxLines lines (0: no limit). Width is the widest line.
    static Size measure(std::string_view utf8, const Font& font, double maxWidth = 0, int maxLines = 0);
    static int lineCount(std::string_view utf8, const Font& font, double maxWidth, int maxLines = 0);
    // The texts of those lines: views into `utf8`, without the spaces where a line breaks.
    static std::vector<std::string_view> lines(std::string_view utf8, const Font& font, double maxWidth);
};

bool isWideCodepoint(char32_t c);

} // namespace platform::ui
