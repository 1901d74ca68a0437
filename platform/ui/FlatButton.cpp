#include "platform/ui/FlatButton.h"

#include <algorithm>

#include "platform/foundation/Utf8.h"
#include "platform/ui/IconFont.h"

namespace platform::ui {

namespace {

std::string utf8Of(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

FlatButton::FlatButton(Rect frame) : Button(frame, ButtonType::Custom) {
    setTitleFont(Font::system(kDefaultTitleSize));
    restyle();
}

Color FlatButton::darken(const Color& colour, double amount) {
    const Rgba c = colour.resolved();
    auto down = [amount](double v) { return std::max(0.0, v - amount); };
    return Color::rgb(down(c.r), down(c.g), down(c.b), c.a);
}

bool FlatButton::isLight(const Color& colour) {
    const Rgba c = colour.resolved();
    return (c.r + c.g + c.b) / 3 >= 0.75;
}

void FlatButton::setButtonColor(Color colour) {
    m_buttonColor = std::move(colour);
    restyle();
}

void FlatButton::setFixedTitleColor(std::optional<Color> colour) {
    m_fixedTitle = std::move(colour);
    restyle();
}

void FlatButton::setGlyph(std::optional<std::string> glyphName) {
    m_glyph = std::move(glyphName);
    setPlainTitle(m_plainTitle);
}

void FlatButton::setPlainTitle(const std::string& text) {
    m_plainTitle = text;
    std::string title = text;
    if (m_glyph)
        if (auto code = IconFont::codepoint(*m_glyph)) title = utf8Of(*code) + " " + text;
    setTitle(title);
}

void FlatButton::setHighlighted(bool highlighted) {
    Button::setHighlighted(highlighted);
    restyle();
}

void FlatButton::restyle() {
    const bool pressed = isHighlighted();
    setBackgroundColor(pressed ? darken(m_buttonColor, kPressedFillDarken) : m_buttonColor);
    setBorderWidth(1);
    setBorderColor(darken(m_buttonColor, pressed ? kPressedOutlineDarken : kOutlineDarken));
    setCornerRadius(kCornerRadius);
    setTitleColor(m_fixedTitle ? *m_fixedTitle : (isLight(m_buttonColor) ? Color::black() : Color::white(1)));
}

} // namespace platform::ui
