/*
 * Implements a control's state bits, its list of named actions per event, tap handling and
 * serialisation. A tap passes through performTap's checks, then tapped(), whose default sends
 * touch-up-inside to the matching actions in the order they were added.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace platform::ui {

// Combines the flags as bits; for example, highlighted and disabled together give 1 | 2 = 3.
ControlState Control::state() const {
    unsigned s = 0;
    if (m_highlighted) s |= static_cast<unsigned>(ControlState::Highlighted);
    if (!m_enabled) s |= static_cast<unsigned>(ControlState::Disabled);
    if (m_selected) s |= static_cast<unsigned>(ControlState::Selected);
    return static_cast<ControlState>(s);
}

// Duplicates are not merged: adding the same name twice makes it run twice.
void Control::addAction(ControlEvent event, std::string name, Action action) {
    m_actions.push_back({event, std::move(name), std::move(action)});
}

void Control::removeActions(ControlEvent event) {
    std::erase_if(m_actions, [&](const Entry& e) { return e.event == event; });
}

bool Control::hasActions(ControlEvent event) const {
    return std::any_of(m_actions.begin(), m_actions.end(), [&](const Entry& e) { return e.event == event; });
}

void Control::sendActions(ControlEvent event) {
    // Holds an owner for the duration, so an action that releases the last outside reference
    // cannot destroy the control mid-loop. This requires the control to be owned by a shared_ptr.
    auto keep = shared_from_this();
    // An action may add or remove actions: run the ones present now.
    std::vector<Action> due;
    // Runs copies of the functions, so an action removed by an earlier action still runs this
    // time.
    for (auto& e : m_actions)
        if (e.event == event && e.action) due.push_back(e.action);
    for (auto& a : due)
        a(*this);
}

// Returns false when the tap is ignored, so the caller can tell whether the control reacted.
bool Control::performTap(Point p) {
    if (!m_enabled || isHidden() || !isUserInteractionEnabled()) return false;
    tapped(p);
    return true;
}

void Control::tapped(Point) {
    sendActions(ControlEvent::TouchUpInside);
}

void Control::encode(nlohmann::json& j) const {
    View::encode(j);
    j["enabled"] = m_enabled;
    j["selected"] = m_selected;
    if (m_highlighted) j["highlighted"] = true;
    // Written only when not centred, so the common control's snapshot stays as it was.
    static constexpr const char* kHorizontal[] = {"center", "left", "right", "fill"};
    static constexpr const char* kVertical[] = {"center", "top", "bottom", "fill"};
    // Both tables are indexed by the enum's value and must follow the enum's declaration order.
    if (m_horizontalAlignment != ContentHorizontalAlignment::Center)
        j["contentHorizontalAlignment"] = kHorizontal[static_cast<int>(m_horizontalAlignment)];
    if (m_verticalAlignment != ContentVerticalAlignment::Center)
        j["contentVerticalAlignment"] = kVertical[static_cast<int>(m_verticalAlignment)];
    // Only the action names are written; the functions themselves cannot be serialised.
    if (!m_actions.empty()) {
        nlohmann::json a = nlohmann::json::array();
        for (auto& e : m_actions)
            a.push_back(e.name);
        j["actions"] = std::move(a);
    }
}

} // namespace platform::ui
