#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

// Bits, combined as the platform combines them (selected | highlighted).
enum class ControlState : unsigned { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };
inline ControlState operator|(ControlState a, ControlState b) {
    return static_cast<ControlState>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

enum class ControlEvent {
    TouchUpInside,
    TouchDown,
    ValueChanged,
    EditingChanged,
    EditingDidBegin,
    EditingDidEnd,
    EditingDidEndOnExit
};

// How a control places its content (a button's image and title) inside its bounds; Fill stretches
// the content over the whole width or height.
enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// A view that answers touches with named actions per event. Actions run in the order they were added.
class Control : public View {
public:
    using Action = std::function<void(Control&)>;
    using View::View;

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled) {
        m_enabled = enabled;
        setNeedsDisplay();
    }
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected) {
        m_selected = selected;
        setNeedsDisplay();
    }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted) {
        m_highlighted = highlighted;
        setNeedsDisplay();
    }
    ControlState state() const;

    ContentHorizontalAlignment contentHorizontalAlignment() const { return m_horizontalAlignment; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) {
        m_horizontalAlignment = a;
        setNeedsDisplay();
    }
    ContentVerticalAlignment contentVerticalAlignment() const { return m_verticalAlignment; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) {
        m_verticalAlignment = a;
        setNeedsDisplay();
    }

    void addAction(ControlEvent event, std::string name, Action action);
    void removeActions(ControlEvent event);
    bool hasActions(ControlEvent event) const;
    // Runs the actions registered for the event (regardless of enabled: programmatic sends).
    void sendActions(ControlEvent event);

    // A user's tap: ignored while disabled; otherwise the control's own reaction (a button fires
    // touch-up-inside, a switch flips and fires value-changed).
    bool performTap(Point p) override;
    // The same as a tap in the middle of the control.
    bool sendTap() { return performTap(bounds().center()); }

protected:
    // What a tap does to an enabled control; the default fires touch-up-inside.
    virtual void tapped(Point p);
    void encode(nlohmann::json& j) const override;

private:
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    ContentHorizontalAlignment m_horizontalAlignment = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment m_verticalAlignment = ContentVerticalAlignment::Center;
    struct Entry {
        ControlEvent event;
        std::string name;
        Action action;
    };
    std::vector<Entry> m_actions;
};

} // namespace platform::ui
