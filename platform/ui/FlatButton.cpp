#include "platform/ui/FlatButton.h"

#include <algorithm>

#include "platform/ui/IconFont.h"

namespace platform::ui {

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
    // The glyph stands before the title as the button's image, drawn at the title's size and colour.
    setImage(m_glyph ? IconFont::image(*m_glyph, titleFont().size, currentTitleColor()) : std::nullopt);
    setTitle(text);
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
    if (m_glyph) setImage(IconFont::image(*m_glyph, titleFont().size, currentTitleColor()));
}

} // namespace platform::ui
