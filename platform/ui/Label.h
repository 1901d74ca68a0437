#pragma once

#include <string>

#include "platform/ui/AttributedText.h"
#include "platform/ui/View.h"

namespace platform::ui {

// Static text. Takes no touches by default, as on the platform, so taps fall through to what is below.
class Label : public View {
public:
    Label();
    explicit Label(Rect frame);

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    // Runs with their own fonts or colours; setting them replaces the plain text with their concatenation.
    const AttributedText& attributedText() const { return m_runs; }
    void setAttributedText(AttributedText runs);
    const Font& font() const { return m_font; }
    void setFont(Font font) {
        m_font = std::move(font);
        setNeedsDisplay();
    }
    const Color& textColor() const { return m_textColor; }
    void setTextColor(Color c) {
        m_textColor = std::move(c);
        setNeedsDisplay();
    }
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment a) {
        m_alignment = a;
        setNeedsDisplay();
    }
    // 0 = as many lines as the text needs.
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int n) {
        m_lines = n;
        setNeedsDisplay();
    }
    LineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(LineBreakMode m) {
        m_lineBreak = m;
        setNeedsDisplay();
    }
    bool adjustsFontSizeToFitWidth() const { return m_adjusts; }
    void setAdjustsFontSizeToFitWidth(bool a) {
        m_adjusts = a;
        setNeedsDisplay();
    }

    // The text's size within the given width (0: unlimited), with this label's line limit.
    Size sizeThatFits(Size size) const override;
    // How many lines the text takes at the current width (within the line limit).
    int displayedLineCount() const;

protected:
    void encode(nlohmann::json& j) const override;

private:
    std::string m_text;
    AttributedText m_runs;
    Font m_font = Font::system(17);
    Color m_textColor = Color::system(SystemColor::Label);
    TextAlignment m_alignment = TextAlignment::Natural;
    int m_lines = 1;
    LineBreakMode m_lineBreak = LineBreakMode::TruncateTail;
    bool m_adjusts = false;
};

} // namespace platform::ui
