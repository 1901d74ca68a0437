/*
 * Declares the single-line text field and its delegate. Each delegate method's default lets the
 * action go ahead, so a delegate overrides only what it needs. Setters store the value and request
 * a redraw. The delegate is held weakly.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/ui/AttributedText.h"
#include "platform/ui/Control.h"

namespace platform::ui {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // Asked before the user's edit replaces the whole text with `newText`.
    virtual bool textFieldShouldChange(TextField&, const std::string& /*newText*/) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// Stored only; changing it requests a redraw.
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

// One line of editable text. A user's typing is userEnterText (the whole new text); each accepted edit
// fires editing-changed.
class TextField : public Control {
public:
    TextField() = default;
    explicit TextField(Rect frame) : Control(frame) {}

    const std::string& text() const { return m_text; }
    // Unlike userEnterText, this neither asks the delegate nor sends events.
    void setText(std::string text) {
        m_text = std::move(text);
        setNeedsDisplay();
    }
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string p) {
        m_placeholder = std::move(p);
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
    TextBorderStyle borderStyle() const { return m_border; }
    void setBorderStyle(TextBorderStyle b) {
        m_border = b;
        setNeedsDisplay();
    }
    bool isSecureTextEntry() const { return m_secure; }
    // Affects how encode writes the text.
    void setSecureTextEntry(bool s) {
        m_secure = s;
        setNeedsDisplay();
    }

    // Null when no delegate is set or it has been destroyed.
    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    // Weak, so the caller must keep the delegate alive.
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { m_delegate = std::move(d); }

    bool isEditing() const { return m_editing; }
    bool becomeFirstResponder();
    bool resignFirstResponder();

    // The user typed: the field takes focus if needed, asks the delegate, replaces the text.
    bool userEnterText(const std::string& text);
    // The user pressed return: the delegate's answer.
    bool userPressReturn();

protected:
    // A tap focuses the field; whether focus was refused is not reported.
    void tapped(Point) override { becomeFirstResponder(); }
    void encode(nlohmann::json& j) const override;

private:
    std::string m_text;
    std::string m_placeholder;
    Font m_font = Font::system(17);
    Color m_textColor = Color::system(SystemColor::Label);
    TextAlignment m_alignment = TextAlignment::Natural;
    TextBorderStyle m_border = TextBorderStyle::None;
    bool m_secure = false;
    // True from a successful becomeFirstResponder until a successful resign.
    bool m_editing = false;
    std::weak_ptr<TextFieldDelegate> m_delegate;
};

} // namespace platform::ui
