/*
 * Declares a spinner view whose style fixes its size. Its animating state and its color are
 * encoded along with the view, and it hides when stopped while hidesWhenStopped is set.
 */
#pragma once

#include <optional>

#include "platform/ui/View.h"

namespace platform::ui {

// A spinner; hidden while stopped unless told otherwise.
class ActivityIndicator : public View {
public:
    enum class Style { Medium, Large, White, WhiteLarge, Gray };

    // Starts hidden and not animating.
    explicit ActivityIndicator(Style style = Style::Medium);

    Style style() const { return m_style; }
    bool isAnimating() const { return m_animating; }
    void startAnimating();
    void stopAnimating();
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    // Takes effect immediately when the spinner is stopped.
    void setHidesWhenStopped(bool h);
    const std::optional<Color>& color() const { return m_color; }
    void setColor(std::optional<Color> c) {
        m_color = std::move(c);
        setNeedsDisplay();
    }

protected:
    void encode(nlohmann::json& j) const override;

private:
    Style m_style;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
    // When unset, no color key is encoded.
    std::optional<Color> m_color;
};

} // namespace platform::ui
