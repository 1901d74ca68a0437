#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/ui/AttributedText.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

namespace platform::ui {

enum class ButtonType { Custom, System };

// A button with a title, title colour, image and background image per state. A state without its own
// value shows the normal state's, as on the platform.
class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    explicit Button(Rect frame, ButtonType type = ButtonType::Custom);

    ButtonType buttonType() const { return m_type; }

    void setTitle(std::optional<std::string> title, ControlState state = ControlState::Normal);
    std::optional<std::string> title(ControlState state = ControlState::Normal) const;
    void setAttributedTitle(std::optional<AttributedText> title, ControlState state = ControlState::Normal);
    std::optional<AttributedText> attributedTitle(ControlState state = ControlState::Normal) const;
    void setTitleColor(std::optional<Color> colour, ControlState state = ControlState::Normal);
    std::optional<Color> titleColor(ControlState state = ControlState::Normal) const;
    void setImage(std::optional<Image> image, ControlState state = ControlState::Normal);
    std::optional<Image> image(ControlState state = ControlState::Normal) const;
    void setBackgroundImage(std::optional<Image> image, ControlState state = ControlState::Normal);
    std::optional<Image> backgroundImage(ControlState state = ControlState::Normal) const;

    // What the button shows now, for its current state.
    std::optional<std::string> currentTitle() const;
    std::optional<AttributedText> currentAttributedTitle() const;
    Color currentTitleColor() const;
    std::optional<Image> currentImage() const;
    std::optional<Image> currentBackgroundImage() const;

    const Font& titleFont() const { return m_font; }
    void setTitleFont(Font font) {
        m_font = std::move(font);
        setNeedsDisplay();
    }
    TextAlignment titleAlignment() const { return m_titleAlignment; }
    void setTitleAlignment(TextAlignment a) {
        m_titleAlignment = a;
        setNeedsDisplay();
    }
    // How a title wider than its room is cut: in the middle unless set, as on the platform.
    LineBreakMode titleLineBreakMode() const { return m_titleLineBreak; }
    void setTitleLineBreakMode(LineBreakMode m) {
        m_titleLineBreak = m;
        setNeedsDisplay();
    }
    EdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(EdgeInsets e) {
        m_contentInsets = e;
        setNeedsDisplay();
    }
    EdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(EdgeInsets e) {
        m_imageInsets = e;
        setNeedsDisplay();
    }
    EdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(EdgeInsets e) {
        m_titleInsets = e;
        setNeedsDisplay();
    }

    Size sizeThatFits(Size size) const override;
    // Where the current image is drawn, in the button's own coordinates (empty without an image): in the
    // room the content insets and then the image insets leave, placed there by the content alignment and
    // shrunk to that room where it is smaller. A centred image shares the middle with the title beside it.
    Rect imageRect() const;

protected:
    void encode(nlohmann::json& j) const override;

private:
    template <class T> static std::optional<T> lookup(const std::map<unsigned, T>& table, ControlState state);

    ButtonType m_type;
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, AttributedText> m_attributedTitles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, Image> m_images;
    std::map<unsigned, Image> m_backgroundImages;
    Font m_font = Font::system(15);
    TextAlignment m_titleAlignment = TextAlignment::Center;
    LineBreakMode m_titleLineBreak = LineBreakMode::TruncateMiddle;
    EdgeInsets m_contentInsets;
    EdgeInsets m_imageInsets;
    EdgeInsets m_titleInsets;
};

} // namespace platform::ui
