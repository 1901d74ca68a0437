#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/Device.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/StatusBarContent.h"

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
    // Hides the status bar whatever the screens ask; the screens lay out again for its new height.
    void setStatusBarHidden(bool hidden);
    // The style of the whole application (its appearance sets it at launch); a screen's own preferred style
    // wins over it.
    StatusBarContent statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(StatusBarContent style);
    // The clock and battery are white: the style the screen shown asks for (the screen a full-screen
    // presentation shows, down to the child its containers show), else the application's.
    bool isStatusBarLight() const;
    // The clock and battery as the status bar draws them: white for light content, and for the default
    // style while the screen is dark; dark otherwise.
    bool isStatusBarTextWhite() const;
    // 0 when hidden (phones hide it in landscape), else statusBarHeightShown().
    double statusBarHeight() const;
    // The status bar's height on this device while it shows: the top of its safe area where it has one
    // (44 on the phones with a sensor housing, 24 on the 11-inch tablet), else 20.
    double statusBarHeightShown() const;
    // The status bar's clock: the machine's local time by the process's clock, as "9:41".
    std::string statusBarTime() const;
    // What decides the status bar changed (a screen's answers, the hidden flag): a front end draws it
    // again, and every screen lays out again once its height changed.
    void statusBarAppearanceChanged();

    // Whether the screen shown (as for the status bar's style) prefers the home indicator hidden: a front
    // end fades it then, and shows it again for a moment after each touch.
    bool isHomeIndicatorAutoHidden() const;

    // The controller on top: the last presented one, else the root.
    ViewController* topPresentedViewController() const;

    // The device turned (or a screen forced it, as setting the device's "orientation" does): the
    // interface follows when the deciding controller allows it. Returns whether the interface rotated.
    bool rotate(Orientation o);
    // After presentations change: rotates back into an orientation the new top controller supports.
    void presentationsChanged();
    // Sets the system's appearance (on this platform the desktop's, which the display's page reports) and,
    // when that changes what is drawn (not while the key window forces its own style), tells every
    // controller in the key window once. Returns whether it did.
    bool setDarkMode(bool dark);

    // User input, in window coordinates. Each returns whether something took it.
    // A tap goes to the deepest hit view; tap recognisers on it and its ancestors come first, then the
    // first control (or other view with a tap reaction) on the way up.
    bool handleTap(Point p, int tapCount = 1);
    bool handleSwipe(Point p, SwipeDirection direction);
    bool handleLongPress(Point p);
    // After a long press at `p`, the finger moved by `translation` before it lifted: the long-press
    // recogniser there hears Changed and then Ended at the end point.
    bool handleLongPressMove(Point p, Point translation);
    bool handlePan(Point p, Point translation);
    // Types into the text field, search bar or text view with that id.
    bool handleText(uint64_t viewId, const std::string& text);
    // Presses return (or search) in the field with that id.
    bool handleReturn(uint64_t viewId);
    // Taps the view with that id (at its centre, or at `p` in its coordinates).
    bool tapView(uint64_t viewId);
    bool pressAlertButton(int index);
    // A wheel at p: scrolls the innermost scroll view under it that can still move by `delta`.
    bool handleScroll(Point p, Point delta);
    // A pinch at p that ends at `factor` times the zoom it began at: zooms the innermost zoomable scroll
    // view under it (clamped to its limits), as the pinch's end tells that view.
    bool handlePinch(Point p, double factor);
    // The swipe in from the left edge at height y: a swipe recogniser there takes it first, else the
    // navigation stack under the edge goes back one screen, as its back button would.
    bool handleBackGesture(double y);
    // The cancel button of the search bar with that id, when it shows one.
    bool pressSearchCancel(uint64_t viewId);

    std::shared_ptr<View> viewWithId(uint64_t id) const;

    // The whole screen as JSON: the key window's tree (with presented controllers, alerts and overlays,
    // which are views in it), plus the alert queue, toasts, progress overlays and the status-bar message.
    nlohmann::json snapshot();

    // A web link the application hands to the person's browser: the snapshot lists the latest ones,
    // numbered from 1 in the order they came, so a front end opens each once. Safe from any thread.
    void openInBrowser(const std::string& url);
    static constexpr size_t kLinksInSnapshot = 16;

    // The view tree's change counter: moves on every change a front end would draw (the views' own
    // setters, the tree's shape, layout passes, input). Any thread may read it or wait on it, so a
    // front end serialises the tree only after it moved.
    uint64_t changeCount() const { return m_changes.load(); }
    void noteChange();
    // Until changeCount() differs from `seen`, the timeout passes or wakeChangeWaiters() is called;
    // returns the count then.
    uint64_t waitForChange(uint64_t seen, double timeoutSeconds) const;
    void wakeChangeWaiters();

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
    friend class Window;
    Application() = default;
    void transitionToOrientation(Orientation o);
    // The key window's forced style changed (Window::setOverrideUserInterfaceStyle): everything is drawn in
    // it from now on, and when that changes the appearance every controller in the window hears it once.
    // Returns whether it did.
    bool keyWindowStyleChanged();
    // Tells the screens shown when the appearance is no longer `wasDark`.
    bool appearanceChangedFrom(bool wasDark);
    // The screen the status bar and the home indicator ask: the top presented controller's, down to the
    // child its containers show.
    const ViewController* shownViewController() const;
    // The status bar's style: the shown screen's, else the application's.
    StatusBarContent statusBarContent() const;
    // Whether the screen is drawn dark: the key window's appearance, else the desktop's.
    bool isScreenDark() const;

    std::shared_ptr<Window> m_keyWindow;
    bool m_statusBarHidden = false;
    StatusBarContent m_statusBarStyle = StatusBarContent::Default;
    // The status bar's height the screens were last laid out for.
    std::optional<double> m_laidOutStatusBarHeight;
    bool m_layoutScheduled = false;
    std::weak_ptr<View> m_firstResponder;
    std::function<bool()> m_resignFirstResponder;
    std::atomic<uint64_t> m_changes{0};
    mutable std::mutex m_linksMutex;
    std::vector<std::string> m_browserLinks; // the latest kLinksInSnapshot
    uint64_t m_browserLinkCount = 0;
    mutable std::atomic<int> m_changeWaiters{0};
    mutable std::mutex m_changeMutex;
    mutable std::condition_variable m_changed;
    uint64_t m_wakeups = 0; // guarded by m_changeMutex
};

} // namespace platform::ui
