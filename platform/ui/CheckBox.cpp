/*
 * Toggles a check box on tap and sends value-changed, and writes its state to JSON with stroke and
 * fill colors chosen by the on state.
 */
#include "platform/ui/CheckBox.h"

namespace platform::ui {

void CheckBox::setOn(bool on, bool) {
    setNeedsDisplay();
    m_on = on;
}

void CheckBox::tapped(Point) {
    m_on = !m_on;
    sendActions(ControlEvent::ValueChanged);
}

void CheckBox::encode(nlohmann::json& j) const {
    Control::encode(j);
    j["on"] = m_on;
    j["boxType"] = m_box == BoxType::Circle ? "circle" : "square";
    j["lineWidth"] = m_lineWidth;
    // Off writes the off tint and a clear fill, whatever m_fill holds.
    j["strokeColor"] = m_on ? m_onTint : m_offTint;
    j["checkColor"] = m_check;
    j["fillColor"] = m_on ? m_fill : Color::clear();
    if (m_indexPath) j["indexPath"] = *m_indexPath;
}

} // namespace platform::ui
