#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace platform::ui {

// A run of text with its own font or colour (absent: the control's). A glyph run carries an icon-font
// glyph name and its code point as text.
struct TextRun {
    std::string text;
    std::optional<Font> font;
    std::optional<Color> color;
    std::string glyph; // icon-font glyph name when this run is a glyph
};

using AttributedText = std::vector<TextRun>;

std::string plainText(const AttributedText& runs);
void to_json(nlohmann::json& j, const TextRun& run);

enum class TextAlignment { Left, Center, Right, Justified, Natural };
const char* alignmentName(TextAlignment a);

// How text that does not fit its width is broken or cut: wrapped at words or characters (a one-line text
// shows its first line), clipped at the edge, or shortened with an ellipsis at its head, tail or middle
// (in a text of several lines, its last line).
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };
const char* lineBreakModeName(LineBreakMode m);

} // namespace platform::ui
