/*
 * Starts a refresh on a user's pull and writes the refreshing state and title to JSON.
 */
#include "platform/ui/RefreshControl.h"

namespace platform::ui {

void RefreshControl::pull() {
    if (m_refreshing || !isEnabled()) return;
    // Set before the actions run, so a handler sees isRefreshing and a nested pull is ignored.
    m_refreshing = true;
    sendActions(ControlEvent::ValueChanged);
}

void RefreshControl::encode(nlohmann::json& j) const {
    Control::encode(j);
    j["refreshing"] = m_refreshing;
    if (!m_title.empty()) j["title"] = m_title;
}

} // namespace platform::ui
