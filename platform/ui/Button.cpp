#include "platform/ui/Button.h"

#include <algorithm>

namespace platform::ui {

namespace {
template <class T> void put(std::map<unsigned, T>& table, ControlState state, std::optional<T> value) {
    if (value)
        table[static_cast<unsigned>(state)] = std::move(*value);
    else
        table.erase(static_cast<unsigned>(state));
}
} // namespace

Button::Button(ButtonType type) : m_type(type) {}
Button::Button(Rect frame, ButtonType type) : Control(frame), m_type(type) {}

template <class T> std::optional<T> Button::lookup(const std::map<unsigned, T>& table, ControlState state) {
    auto s = static_cast<unsigned>(state);
    if (auto it = table.find(s); it != table.end()) return it->second;
    // Selected and highlighted together fall back to selected before normal.
    if ((s & 5u) == 5u)
        if (auto it = table.find(4u); it != table.end()) return it->second;
    if (auto it = table.find(0u); it != table.end()) return it->second;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, ControlState state) {
    setNeedsDisplay();
    put(m_titles, state, std::move(title));
}
std::optional<std::string> Button::title(ControlState state) const {
    auto it = m_titles.find(static_cast<unsigned>(state));
    return it == m_titles.end() ? std::nullopt : std::optional<std::string>(it->second);
}
void Button::setAttributedTitle(std::optional<AttributedText> title, ControlState state) {
    setNeedsDisplay();
    put(m_attributedTitles, state, std::move(title));
}
std::optional<AttributedText> Button::attributedTitle(ControlState state) const {
    auto it = m_attributedTitles.find(static_cast<unsigned>(state));
    return it == m_attributedTitles.end() ? std::nullopt : std::optional<AttributedText>(it->second);
}
void Button::setTitleColor(std::optional<Color> colour, ControlState state) {
    setNeedsDisplay();
    put(m_titleColors, state, std::move(colour));
}
std::optional<Color> Button::titleColor(ControlState state) const {
    auto it = m_titleColors.find(static_cast<unsigned>(state));
    return it == m_titleColors.end() ? std::nullopt : std::optional<Color>(it->second);
}
void Button::setImage(std::optional<Image> image, ControlState state) {
    setNeedsDisplay();
    put(m_images, state, std::move(image));
}
std::optional<Image> Button::image(ControlState state) const {
    auto it = m_images.find(static_cast<unsigned>(state));
    return it == m_images.end() ? std::nullopt : std::optional<Image>(it->second);
}
void Button::setBackgroundImage(std::optional<Image> image, ControlState state) {
    setNeedsDisplay();
    put(m_backgroundImages, state, std::move(image));
}
std::optional<Image> Button::backgroundImage(ControlState state) const {
    auto it = m_backgroundImages.find(static_cast<unsigned>(state));
    return it == m_backgroundImages.end() ? std::nullopt : std::optional<Image>(it->second);
}

std::optional<std::string> Button::currentTitle() const {
    if (auto a = currentAttributedTitle()) return plainText(*a);
    return lookup(m_titles, state());
}
std::optional<AttributedText> Button::currentAttributedTitle() const {
    return lookup(m_attributedTitles, state());
}
Color Button::currentTitleColor() const {
    if (auto c = lookup(m_titleColors, state())) return *c;
    if (m_type == ButtonType::System) {
        if (!isEnabled()) return Color::system(SystemColor::SystemGray);
        return tintColor().value_or(Color::system(SystemColor::SystemBlue));
    }
    return Color::white(1);
}
std::optional<Image> Button::currentImage() const {
    return lookup(m_images, state());
}
std::optional<Image> Button::currentBackgroundImage() const {
    return lookup(m_backgroundImages, state());
}

Size Button::sizeThatFits(Size) const {
    double w = m_contentInsets.left + m_contentInsets.right, h = 0;
    if (auto img = currentImage()) {
        w += img->size.width;
        h = img->size.height;
    }
    if (auto t = currentTitle(); t && !t->empty()) {
        Size s = TextMeasurer::measure(*t, m_font);
        w += s.width;
        h = std::max(h, s.height);
    }
    return {w, h + m_contentInsets.top + m_contentInsets.bottom};
}

Rect Button::imageRect() const {
    auto img = currentImage();
    if (!img) return {};
    const Rect room = Rect{{0, 0}, frame().size}.inset(m_contentInsets).inset(m_imageInsets);
    const double roomW = std::max(0.0, room.width()), roomH = std::max(0.0, room.height());
    const bool fillX = contentHorizontalAlignment() == ContentHorizontalAlignment::Fill;
    const bool fillY = contentVerticalAlignment() == ContentVerticalAlignment::Fill;
    const double w = fillX ? roomW : std::min(img->size.width, roomW);
    const double h = fillY ? roomH : std::min(img->size.height, roomH);
    double titleW = 0;
    if (auto t = currentTitle(); t && !t->empty())
        titleW = std::min(TextMeasurer::measure(*t, m_font).width, std::max(0.0, roomW - w));
    double x = room.minX(), y = room.minY();
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Center:
        x = room.minX() + (roomW - w - titleW) / 2;
        break;
    case ContentHorizontalAlignment::Right:
        x = room.minX() + roomW - w - titleW;
        break;
    case ContentHorizontalAlignment::Left:
    case ContentHorizontalAlignment::Fill:
        break;
    }
    switch (contentVerticalAlignment()) {
    case ContentVerticalAlignment::Center:
        y = room.minY() + (roomH - h) / 2;
        break;
    case ContentVerticalAlignment::Bottom:
        y = room.minY() + roomH - h;
        break;
    case ContentVerticalAlignment::Top:
    case ContentVerticalAlignment::Fill:
        break;
    }
    return {x, y, w, h};
}

void Button::encode(nlohmann::json& j) const {
    Control::encode(j);
    auto t = currentTitle();
    j["title"] = t ? nlohmann::json(*t) : nlohmann::json(nullptr);
    if (auto a = currentAttributedTitle()) j["attributedTitle"] = *a;
    j["titleColor"] = currentTitleColor();
    j["font"] = m_font;
    j["lineBreak"] = lineBreakModeName(m_titleLineBreak);
    // Where the title stands: written only when not the centred default, so most snapshots stay as they were.
    if (m_titleAlignment != TextAlignment::Center) j["titleAlignment"] = alignmentName(m_titleAlignment);
    if (m_contentInsets != EdgeInsets{}) j["contentInsets"] = m_contentInsets;
    if (m_titleInsets != EdgeInsets{}) j["titleInsets"] = m_titleInsets;
    if (m_imageInsets != EdgeInsets{}) j["imageInsets"] = m_imageInsets;
    auto img = currentImage();
    j["image"] = img ? nlohmann::json(*img) : nlohmann::json(nullptr);
    if (auto bg = currentBackgroundImage()) j["backgroundImage"] = *bg;
}

} // namespace platform::ui
