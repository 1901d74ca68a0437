/*
 * Declares an on/off control that stores its state and an optional on-tint color, overriding tap
 * handling and encoding.
 */
#pragma once

#include "platform/ui/Control.h"

namespace platform::ui {

// An on/off switch; a tap flips it and fires value-changed.
class Switch : public Control {
public:
    Switch() = default;
    explicit Switch(Rect frame) : Control(frame) {}

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    const std::optional<Color>& onTintColor() const { return m_onTint; }
    void setOnTintColor(std::optional<Color> c) { m_onTint = std::move(c); }

protected:
    void tapped(Point) override;
    void encode(nlohmann::json& j) const override;

private:
    bool m_on = false;
    // When unset, encode writes no onTintColor key.
    std::optional<Color> m_onTint;
};

} // namespace platform::ui
