#pragma once

#include <optional>

#include "platform/ui/Button.h"

namespace platform::ui {

// A flat styled button: a rounded rectangle (radius 4) filled with its colour and outlined 1 point wide
// in that colour darkened by 0.06 (0.12 while pressed, when the fill darkens by 0.06 too). The title is
// black on a light fill (mean of red, green and blue at least 0.75) and white otherwise, unless set.
// An icon-font glyph may stand before the title, drawn at the title's size.
class FlatButton : public Button {
public:
    static constexpr double kCornerRadius = 4;
    static constexpr double kOutlineDarken = 0.06;
    static constexpr double kPressedOutlineDarken = 0.12;
    static constexpr double kPressedFillDarken = 0.06;
    static constexpr double kDefaultTitleSize = 17;

    explicit FlatButton(Rect frame = {});

    std::string typeName() const override { return "FlatButton"; }

    const Color& buttonColor() const { return m_buttonColor; }
    void setButtonColor(Color colour);
    // A title colour of the caller's; nothing: black or white by the fill.
    void setFixedTitleColor(std::optional<Color> colour);
    // The glyph before the title (an icon-font name), or none.
    const std::optional<std::string>& glyph() const { return m_glyph; }
    void setGlyph(std::optional<std::string> glyphName);
    // The title; the glyph (when set) stands before it as the image.
    void setPlainTitle(const std::string& text);
    const std::string& plainTitle() const { return m_plainTitle; }

    void setHighlighted(bool highlighted) override;

    static Color darken(const Color& colour, double amount);
    static bool isLight(const Color& colour);

private:
    void restyle();

    Color m_buttonColor = Color::rgb255(255, 255, 255);
    std::optional<Color> m_fixedTitle;
    std::optional<std::string> m_glyph;
    std::string m_plainTitle;
};

} // namespace platform::ui
