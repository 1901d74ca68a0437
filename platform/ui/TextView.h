#pragma once

#include <functional>
#include <string>

#include "platform/ui/AttributedText.h"
#include "platform/ui/ScrollView.h"

namespace platform::ui {

// Multi-line text, editable or not.
class TextView : public ScrollView {
public:
    TextView() = default;
    explicit TextView(Rect frame) : ScrollView(frame) {}

    const std::string& text() const { return m_text; }
    void setText(std::string text) {
        m_text = std::move(text);
        setNeedsDisplay();
    }
    const Font& font() const { return m_font; }
    void setFont(Font f) {
        m_font = std::move(f);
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
    bool isEditable() const { return m_editable; }
    void setEditable(bool e) {
        m_editable = e;
        setNeedsDisplay();
    }
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool s) {
        m_selectable = s;
        setNeedsDisplay();
    }
    // How the text is cut where it runs past the view's height (its text container's mode): wrapped at
    // words unless set, so the last line that fits just ends.
    LineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(LineBreakMode m) {
        m_lineBreak = m;
        setNeedsDisplay();
    }
    static constexpr EdgeInsets kDefaultTextInset{8, 0, 8, 0};
    EdgeInsets textContainerInset() const { return m_textInset; }
    void setTextContainerInset(EdgeInsets e) {
        m_textInset = e;
        setNeedsDisplay();
    }

    // The height the text needs at the given width, insets included.
    Size sizeThatFits(Size size) const override;

    // The user's edit of an editable view; runs onTextChanged.
    bool userEnterText(const std::string& text);
    std::function<void(TextView&)> onTextChanged;

protected:
    void encode(nlohmann::json& j) const override;

private:
    std::string m_text;
    Font m_font = Font::system(12);
    Color m_textColor = Color::system(SystemColor::Label);
    TextAlignment m_alignment = TextAlignment::Natural;
    bool m_editable = true;
    bool m_selectable = true;
    LineBreakMode m_lineBreak = LineBreakMode::WordWrap;
    EdgeInsets m_textInset = kDefaultTextInset;
};

} // namespace platform::ui
