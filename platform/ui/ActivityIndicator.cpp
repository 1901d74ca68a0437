/*
 * Sizes the spinner by its style and starts it hidden and untouchable. Its visibility then follows
 * the animating flag and the hides-when-stopped setting.
 */
#include "platform/ui/ActivityIndicator.h"

namespace platform::ui {

ActivityIndicator::ActivityIndicator(Style style) : m_style(style) {
    bool large = style == Style::Large || style == Style::WhiteLarge;
    // Large and WhiteLarge get a 37 by 37 frame; every other style gets 20 by 20.
    setFrame({0, 0, large ? 37.0 : 20.0, large ? 37.0 : 20.0});
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicator::startAnimating() {
    m_animating = true;
    setHidden(false);
}

void ActivityIndicator::stopAnimating() {
    m_animating = false;
    if (m_hidesWhenStopped) setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool h) {
    setNeedsDisplay();
    m_hidesWhenStopped = h;
    // On a stopped spinner the new setting applies at once, so passing false shows the stopped
    // spinner.
    if (!m_animating) setHidden(h);
}

void ActivityIndicator::encode(nlohmann::json& j) const {
    View::encode(j);
    j["animating"] = m_animating;
    if (m_color) j["color"] = *m_color;
}

} // namespace platform::ui
