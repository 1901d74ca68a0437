/*
 * Measures, edits and serialises a multi-line text view: the text is measured inside its insets,
 * the user's edit fires onTextChanged, and encode adds the text attributes to the scroll view's
 * JSON.
 */
#include "platform/ui/TextView.h"

namespace platform::ui {

Size TextView::sizeThatFits(Size size) const {
    // A width of zero or less falls back to the frame's width, and insets wider than that width
    // leave the text measured at width 0.
    double width = size.width > 0 ? size.width : frame().size.width;
    double inner = width - m_textInset.left - m_textInset.right;
    Size text = TextMeasurer::measure(m_text, m_font, inner > 0 ? inner : 0);
    return {width, text.height + m_textInset.top + m_textInset.bottom};
}

bool TextView::userEnterText(const std::string& text) {
    if (!m_editable) return false;
    m_text = text;
    // Keeps the view alive while an onTextChanged handler may release it.
    auto keep = shared_from_this();
    if (onTextChanged) onTextChanged(*this);
    return true;
}

void TextView::encode(nlohmann::json& j) const {
    ScrollView::encode(j);
    j["text"] = m_text;
    j["font"] = m_font;
    j["textColor"] = m_textColor;
    j["alignment"] = alignmentName(m_alignment);
    j["editable"] = m_editable;
    // Written only when not the defaults, so most snapshots stay as they were.
    if (m_lineBreak != LineBreakMode::WordWrap) j["lineBreak"] = lineBreakModeName(m_lineBreak);
    if (m_textInset != kDefaultTextInset) j["textInsets"] = m_textInset;
}

} // namespace platform::ui
