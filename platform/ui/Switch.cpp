/*
 * Stores the on state, flips it on a tap and sends value-changed, and encodes the state and
 * optional tint.
 */
#include "platform/ui/Switch.h"

namespace platform::ui {

void Switch::setOn(bool on, bool) {
    setNeedsDisplay();
    m_on = on;
}

void Switch::tapped(Point) {
    m_on = !m_on;
    sendActions(ControlEvent::ValueChanged);
}

void Switch::encode(nlohmann::json& j) const {
    Control::encode(j);
    j["on"] = m_on;
    if (m_onTint) j["onTintColor"] = *m_onTint;
}

} // namespace platform::ui
