#include "platform/ui/Label.h"

namespace platform::ui {

Label::Label() {
    setUserInteractionEnabled(false);
}
Label::Label(Rect frame) : View(frame) {
    setUserInteractionEnabled(false);
}

void Label::setText(std::string text) {
    setNeedsDisplay();
    m_text = std::move(text);
    m_runs.clear();
}

void Label::setAttributedText(AttributedText runs) {
    setNeedsDisplay();
    m_runs = std::move(runs);
    m_text = plainText(m_runs);
}

Size Label::sizeThatFits(Size size) const {
    return TextMeasurer::measure(m_text, m_font, size.width > 0 ? size.width : 0, m_lines);
}

int Label::displayedLineCount() const {
    return TextMeasurer::lineCount(m_text, m_font, frame().size.width, m_lines);
}

void Label::encode(nlohmann::json& j) const {
    View::encode(j);
    j["text"] = m_text;
    if (!m_runs.empty()) j["runs"] = m_runs;
    j["font"] = m_font;
    j["textColor"] = m_textColor;
    j["alignment"] = alignmentName(m_alignment);
    j["lines"] = m_lines;
    j["lineBreak"] = lineBreakModeName(m_lineBreak);
}

} // namespace platform::ui
