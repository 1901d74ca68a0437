/*
 * Dismisses a sheet when a tap lands outside it. attach adds a tap recogniser to a view's window,
 * and its action, tapBehindDetected, maps the tap to window coordinates and tests it against the
 * view the `sheet` call-back returns. The shared `m_alive` flag stops the action once the helper
 * is destroyed. The destructor detaches from the window.
 */
#include "platform/ui/TapBehindDismissal.h"

#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::ui {

TapBehindDismissal::TapBehindDismissal(std::string actionName, std::function<View*()> sheet,
                                       std::function<void()> dismiss)
    : m_sheet(std::move(sheet)), m_dismiss(std::move(dismiss)) {
    // The lambda holds a raw `this`; this weak copy expires with the helper, so a late action does
    // nothing.
    std::weak_ptr<bool> alive = m_alive;
    m_recognizer = GestureRecognizer::tap(std::move(actionName), [this, alive](GestureRecognizer& g) {
        if (alive.lock()) tapBehindDetected(g);
    });
    // Touches still reach the views under the tap.
    m_recognizer->setCancelsTouchesInView(false);
    m_recognizer->shouldBegin = [](GestureRecognizer&) { return true; };
    m_recognizer->shouldReceiveTouch = [](GestureRecognizer&, View&) { return true; };
}

TapBehindDismissal::~TapBehindDismissal() {
    detach();
}

void TapBehindDismissal::attach(const View& view) {
    Window* window = view.window();
    // Does nothing without a window, and never adds the recogniser twice.
    if (!window || isAttached()) return;
    window->addGestureRecognizer(m_recognizer);
    m_window = window->weak_from_this();
}

void TapBehindDismissal::detach() {
    // A window that is already gone has nothing to remove; the weak reference is cleared either
    // way.
    if (auto window = m_window.lock()) window->removeGestureRecognizer(m_recognizer.get());
    m_window.reset();
}

bool TapBehindDismissal::isAttached() const {
    return m_window.lock() != nullptr;
}

Point TapBehindDismissal::windowPoint(Point location, Orientation statusBarOrientation, Size windowSize) {
    // Example: landscape with a 768×1024 window turns (100, 500) into (500, 100).
    if (isLandscape(statusBarOrientation) && windowSize.width < windowSize.height)
        return {location.y, location.x};
    return location;
}

bool TapBehindDismissal::isOutside(Point windowPoint, const View& sheet) {
    return !sheet.pointInside(sheet.convertPointFrom(windowPoint, nullptr));
}

void TapBehindDismissal::tapBehindDetected(GestureRecognizer& sender) {
    // Only a completed tap counts.
    if (sender.state() != GestureState::Ended) return;
    View* sheet = m_sheet ? m_sheet() : nullptr;
    if (!sheet) return;
    auto window = m_window.lock();
    // Without a window the size is zero, so the point is never swapped.
    const Size windowSize = window ? window->bounds().size : Size{};
    const Point point =
        windowPoint(sender.locationInView(nullptr), Application::shared().statusBarOrientation(), windowSize);
    if (isOutside(point, *sheet) && m_dismiss) m_dismiss();
}

} // namespace platform::ui
