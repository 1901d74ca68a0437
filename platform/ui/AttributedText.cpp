#include "platform/ui/AttributedText.h"

namespace platform::ui {

std::string plainText(const AttributedText& runs) {
    std::string s;
    for (auto& r : runs)
        s += r.text;
    return s;
}

void to_json(nlohmann::json& j, const TextRun& run) {
    j = {{"text", run.text}};
    if (run.font) j["font"] = *run.font;
    if (run.color) j["color"] = *run.color;
    if (!run.glyph.empty()) j["glyph"] = run.glyph;
}

const char* alignmentName(TextAlignment a) {
    switch (a) {
    case TextAlignment::Left:
        return "left";
    case TextAlignment::Center:
        return "center";
    case TextAlignment::Right:
        return "right";
    case TextAlignment::Justified:
        return "justified";
    case TextAlignment::Natural:
        return "natural";
    }
    return "left";
}

const char* lineBreakModeName(LineBreakMode m) {
    switch (m) {
    case LineBreakMode::WordWrap:
        return "wordWrap";
    case LineBreakMode::CharWrap:
        return "charWrap";
    case LineBreakMode::Clip:
        return "clip";
    case LineBreakMode::TruncateHead:
        return "truncateHead";
    case LineBreakMode::TruncateTail:
        return "truncateTail";
    case LineBreakMode::TruncateMiddle:
        return "truncateMiddle";
    }
    return "truncateTail";
}

} // namespace platform::ui
