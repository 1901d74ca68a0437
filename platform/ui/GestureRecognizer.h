#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/Geometry.h"

namespace platform::ui {

class View;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

// Bits, so one swipe recogniser may take several directions.
enum class SwipeDirection : unsigned { Right = 1, Left = 2, Up = 4, Down = 8 };
inline unsigned operator|(SwipeDirection a, SwipeDirection b) {
    return static_cast<unsigned>(a) | static_cast<unsigned>(b);
}

// A tap, swipe, long press or pan recogniser attached to a view. Its action is a named callback: the
// name is serialised with the tree, the callback runs when the Application delivers a matching touch.
class GestureRecognizer final : public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class Kind { Tap, Swipe, LongPress, Pan };
    using Action = std::function<void(GestureRecognizer&)>;

    static std::shared_ptr<GestureRecognizer> tap(std::string actionName, Action action, int taps = 1);
    static std::shared_ptr<GestureRecognizer> swipe(unsigned directions, std::string actionName,
                                                    Action action);
    static std::shared_ptr<GestureRecognizer> swipe(SwipeDirection direction, std::string actionName,
                                                    Action action) {
        return swipe(static_cast<unsigned>(direction), std::move(actionName), std::move(action));
    }
    static std::shared_ptr<GestureRecognizer> longPress(std::string actionName, Action action,
                                                        double minimumPressDuration = 0.5);
    static std::shared_ptr<GestureRecognizer> pan(std::string actionName, Action action);

    Kind kind() const { return m_kind; }
    const std::string& actionName() const { return m_actionName; }
    int numberOfTapsRequired() const { return m_taps; }
    void setNumberOfTapsRequired(int taps) { m_taps = taps; }
    unsigned direction() const { return m_direction; }
    void setDirection(unsigned directions) { m_direction = directions; }
    double minimumPressDuration() const { return m_minimumPress; }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // When false the touch also reaches the views below (and other recognisers up the tree).
    bool cancelsTouchesInView() const { return m_cancelsTouches; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouches = cancels; }
    // The delegate's "should begin" and "should receive touch" answers; absent = yes.
    std::function<bool(GestureRecognizer&)> shouldBegin;
    std::function<bool(GestureRecognizer&, View& touched)> shouldReceiveTouch;

    // Waits for another recogniser to fail (a single tap waiting for a double tap). Kept for the front end,
    // which sends the tap count it recognised.
    void requireToFail(const std::shared_ptr<GestureRecognizer>& other) { m_requiredToFail.push_back(other); }

    View* view() const { return m_view; }
    GestureState state() const { return m_state; }
    // Where the touch is, in the given view's coordinates (null: the window's).
    Point locationInView(const View* view) const;
    // Pans: how far the touch moved since it began, in the given view's coordinates.
    Point translationInView(const View* view) const;
    void setTranslation(Point t) { m_translation = t; }

    // Whether a touch of this kind would be taken here: enabled and the delegate agrees.
    bool accepts(View& touched);
    // Delivers one state change: records the location (window coordinates) and runs the action.
    void deliver(GestureState state, Point windowLocation, Point translation = {});

    nlohmann::json toJson() const;

private:
    friend class View;
    GestureRecognizer(Kind kind, std::string name, Action action)
        : m_kind(kind), m_actionName(std::move(name)), m_action(std::move(action)) {}

    Kind m_kind;
    std::string m_actionName;
    Action m_action;
    int m_taps = 1;
    unsigned m_direction = static_cast<unsigned>(SwipeDirection::Right);
    double m_minimumPress = 0.5;
    bool m_enabled = true;
    bool m_cancelsTouches = true;
    std::vector<std::weak_ptr<GestureRecognizer>> m_requiredToFail;
    View* m_view = nullptr; // the view that holds this recogniser (it owns us)
    GestureState m_state = GestureState::Possible;
    Point m_location;
    Point m_translation;
};

} // namespace platform::ui
