#pragma once

#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/SearchBar.h"

// The shelf's search bar: the platform's bar plus the field's own text colour and background image,
// which the shelf sets for the light and dark appearances.
class ShelfSearchBar final : public platform::ui::SearchBar {
public:
    using platform::ui::SearchBar::SearchBar;

    const std::optional<platform::ui::Color>& textColor() const { return m_textColor; }
    void setTextColor(platform::ui::Color c) {
        m_textColor = c;
        setNeedsDisplay();
    }
    const std::optional<platform::ui::Image>& searchFieldBackgroundImage() const { return m_fieldBackground; }
    void setSearchFieldBackgroundImage(platform::ui::Image image) {
        m_fieldBackground = std::move(image);
        setNeedsDisplay();
    }

private:
    std::optional<platform::ui::Color> m_textColor;
    std::optional<platform::ui::Image> m_fieldBackground;
};
