#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Device.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

class GestureRecognizer;
class View;

// How a tablet form sheet closes on a tap outside it: while the sheet is on screen a one-tap
// recogniser on the window (not cancelling touches, agreeing to every touch) hears every tap; a tap
// whose point lies outside the sheet's view dismisses the sheet. One helper for every form sheet.
class TapBehindDismissal final {
public:
    // `sheet` answers the view that counts as inside (the navigation controller's view, usually);
    // `dismiss` closes the sheet. Neither is called after the helper is gone.
    TapBehindDismissal(std::string actionName, std::function<View*()> sheet, std::function<void()> dismiss);
    ~TapBehindDismissal();
    TapBehindDismissal(const TapBehindDismissal&) = delete;
    TapBehindDismissal& operator=(const TapBehindDismissal&) = delete;

    // Adds the recogniser (made once) to the window of `view`; nothing when it has none or it is
    // attached already. detach() removes it again.
    void attach(const View& view);
    void detach();
    bool isAttached() const;
    const std::shared_ptr<GestureRecognizer>& recognizer() const { return m_recognizer; }

    // The recogniser's action: on an ended tap, the sheet is dismissed when the tap lies outside it.
    void tapBehindDetected(GestureRecognizer& sender);

    // The tap's point in window coordinates. A window whose coordinates stay in portrait while the
    // interface is landscape (width below height) has the point's x and y exchanged; a window that
    // turns with the interface (as ours does) takes it as it is, or taps inside a landscape sheet
    // would close it.
    static Point windowPoint(Point location, Orientation statusBarOrientation, Size windowSize);
    // Whether the window point lies outside the sheet's view.
    static bool isOutside(Point windowPoint, const View& sheet);

private:
    std::function<View*()> m_sheet;
    std::function<void()> m_dismiss;
    std::shared_ptr<GestureRecognizer> m_recognizer;
    std::weak_ptr<View> m_window;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace platform::ui
