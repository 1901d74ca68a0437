#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/Device.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/GestureRecognizer.h"

namespace platform::ui {

class View;
class ViewController;
class Window;

// The process-wide application: the key window, the interface orientation and appearance, and the
// entry points through which a test or a front end acts as the user. Main thread only.
class Application final {
public:
    static Application& shared();

    std::shared_ptr<Window> keyWindow() const { return m_keyWindow; }
    void setKeyWindow(std::shared_ptr<Window> window);

    // The status bar's orientation (the interface's); Screen::main() holds it.
    Orientation statusBarOrientation() const;
    void setStatusBarOrientation(Orientation o);
    bool isStatusBarHidden() const;
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
    // 0 when hidden (phones hide it in landscape), 44 on phones with a notch, else 20.
    double statusBarHeight() const;

    // The controller on top: the last presented one, else the root.
    ViewController* topPresentedViewController() const;

    // The device turned (or a screen forced it, as setting the device's "orientation" does): the
    // interface follows when the deciding controller allows it. Returns whether the interface rotated.
    bool rotate(Orientation o);
    // After presentations change: rotates back into an orientation the new top controller supports.
    void presentationsChanged();
    // Switches the appearance and tells every controller in the key window.
    void setDarkMode(bool dark);

    // User input, in window coordinates. Each returns whether something took it.
    // A tap goes to the deepest hit view; tap recognisers on it and its ancestors come first, then the
    // first control (or other view with a tap reaction) on the way up.
    bool handleTap(Point p, int tapCount = 1);
    bool handleSwipe(Point p, SwipeDirection direction);
    bool handleLongPress(Point p);
    bool handlePan(Point p, Point translation);
    // Types into the text field, search bar or text view with that id.
    bool handleText(uint64_t viewId, const std::string& text);
    // Presses return (or search) in the field with that id.
    bool handleReturn(uint64_t viewId);
    // Taps the view with that id (at its centre, or at `p` in its coordinates).
    bool tapView(uint64_t viewId);
    bool pressAlertButton(int index);

    std::shared_ptr<View> viewWithId(uint64_t id) const;

    // The whole screen as JSON: the key window's tree (with presented controllers, alerts and overlays,
    // which are views in it), plus the alert queue, toasts, progress overlays and the status-bar message.
    nlohmann::json snapshot();

    // Layout passes: setNeedsLayout on a view in the window asks for one on the next turn of the loop.
    void scheduleLayout();
    void layoutIfNeeded();

    // The one view editing text; the previous one is asked to resign first.
    void setFirstResponder(std::shared_ptr<View> view, std::function<bool()> resign);
    void clearFirstResponder(const View* view);
    std::shared_ptr<View> firstResponder() const { return m_firstResponder.lock(); }

    // Drops the key window, alerts, overlays and screen state (tests).
    void reset();

private:
    Application() = default;
    void transitionToOrientation(Orientation o);

    std::shared_ptr<Window> m_keyWindow;
    bool m_statusBarHidden = false;
    bool m_layoutScheduled = false;
    std::weak_ptr<View> m_firstResponder;
    std::function<bool()> m_resignFirstResponder;
};

} // namespace platform::ui
