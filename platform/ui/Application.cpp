/*
 * Keeps the one application state behind the UI: the key window, the status bar's hidden flag and
 * style, and the record of links opened in a browser. It also turns simulated input (taps, swipes,
 * long presses, pans, wheel scrolls, pinches, text and the back gesture) into deliveries to
 * gesture recognisers, views and scroll views, working from the hit view outwards. Almost every
 * entry point calls noteChange, which bumps a change counter that a front end blocks on in
 * waitForChange. Layout runs either on the spot or once per run-loop turn through scheduleLayout.
 * When the status bar's height differs from the last pass, every loaded controller view lays out
 * again, and snapshot serialises the resulting state.
 */
#include "platform/ui/Application.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Hud.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

// A function-local static, so the one instance is built on the first call and shared by every
// caller afterwards.
Application& Application::shared() {
    static Application app;
    return app;
}

// Setting the window that is already key returns before noting a change. Otherwise the old root
// gets a disappearance transition, and the new window is sized to the screen, gets its root view
// installed and sees its root appear. presentationsChanged then rotates the screen if the new top
// controller does not support the current orientation.
void Application::setKeyWindow(std::shared_ptr<Window> window) {
    if (window == m_keyWindow) return;
    noteChange();
    auto old = m_keyWindow;
    if (old && old->rootViewController()) {
        old->rootViewController()->beginAppearanceTransition(false, false);
        old->rootViewController()->endAppearanceTransition();
    }
    m_keyWindow = std::move(window);
    // Colours resolve against the new key window's style from now on; its screens appear below and take
    // their colours for it then.
    Device::current().setKeyWindowStyle(m_keyWindow ? m_keyWindow->overrideUserInterfaceStyle()
                                                    : UserInterfaceStyle::Unspecified);
    if (m_keyWindow) {
        m_keyWindow->setFrame(Screen::main().bounds());
        m_keyWindow->installRootView();
        if (auto root = m_keyWindow->rootViewController()) {
            root->beginAppearanceTransition(true, false);
            root->endAppearanceTransition();
        }
    }
    presentationsChanged();
}

// The status bar keeps no orientation of its own; it reads and writes the main screen's interface
// orientation.
Orientation Application::statusBarOrientation() const {
    return Screen::main().interfaceOrientation();
}

void Application::setStatusBarOrientation(Orientation o) {
    Screen::main().setInterfaceOrientation(o);
}

// Hiding changes the status bar's height, so it goes through statusBarAppearanceChanged to
// relayout. Setting the style only notes a change.
void Application::setStatusBarHidden(bool hidden) {
    if (hidden == m_statusBarHidden) return;
    m_statusBarHidden = hidden;
    statusBarAppearanceChanged();
}

void Application::setStatusBarStyle(StatusBarContent style) {
    if (style == m_statusBarStyle) return;
    m_statusBarStyle = style;
    noteChange();
}

// Starts at the last full-screen presentation and descends through childForRotation until a
// controller names no such child.
const ViewController* Application::shownViewController() const {
    const ViewController* v = topPresentedViewController();
    if (!v) return nullptr;
    while (const ViewController* c = v->childForRotation())
        v = c;
    return v;
}

StatusBarContent Application::statusBarContent() const {
    // A tablet's form sheet or popover does not reach the status bar: the screen it is presented over
    // keeps deciding its style.
    const ViewController* v = topPresentedViewController();
    // The walk follows childForStatusBarStyle from the deciding controller; with no key window, v
    // is null and the loop does not run.
    while (const ViewController* c = v ? v->childForStatusBarStyle() : nullptr)
        v = c;
    std::optional<StatusBarContent> style;
    if (v) style = v->preferredStatusBarStyle();
    // When style stays empty, the style given to setStatusBarStyle applies.
    return style.value_or(m_statusBarStyle);
}

bool Application::isStatusBarLight() const {
    return statusBarContent() == StatusBarContent::LightContent;
}

// Default content has no colour of its own, so it follows the screen: white text on a dark screen,
// dark text on a light one.
bool Application::isStatusBarTextWhite() const {
    switch (statusBarContent()) {
    case StatusBarContent::LightContent:
        return true;
    case StatusBarContent::DarkContent:
        return false;
    case StatusBarContent::Default:
        break;
    }
    return isScreenDark();
}

// The key window's appearance takes account of its own style override; without a key window the
// device setting decides.
bool Application::isScreenDark() const {
    return m_keyWindow ? m_keyWindow->isDarkAppearance() : Device::current().isDarkMode();
}

bool Application::isHomeIndicatorAutoHidden() const {
    const ViewController* v = shownViewController();
    return v && v->prefersHomeIndicatorAutoHidden();
}

// Local time on a 12-hour clock with no AM/PM mark. For example, 00:07 shows "12:07" and 13:05
// shows "1:05". The eight-byte buffer holds the longest result, "12:59", with its terminator.
std::string Application::statusBarTime() const {
    const auto unix = static_cast<time_t>(std::floor(Clock::shared().date().timeIntervalSince1970()));
    std::tm local{};
    localtime_r(&unix, &local);
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[8] = {};
    std::snprintf(text, sizeof text, "%d:%02d", hour, local.tm_min);
    return text;
}

void Application::statusBarAppearanceChanged() {
    noteChange();
    // Screens laid out since by a pass of their own (a presentation lays out what it shows) follow too:
    // the height they took is not known here, so the next pass takes it for a change (NaN equals none).
    m_laidOutStatusBarHeight = std::numeric_limits<double>::quiet_NaN();
    scheduleLayout();
}

// Checks run in order of strength. An explicit hide wins first, then a phone in landscape always
// hides the bar, and then the shown controller's preference decides. With no controller the bar
// shows.
bool Application::isStatusBarHidden() const {
    if (m_statusBarHidden) return true;
    if (!Device::current().isPad() && isLandscape(statusBarOrientation())) return true;
    if (const ViewController* v = shownViewController()) return v->prefersStatusBarHidden();
    return false;
}

double Application::statusBarHeight() const {
    return isStatusBarHidden() ? 0 : statusBarHeightShown();
}

// Never less than 20 points; a device whose portrait top safe inset is 47 gets a 47-point bar.
double Application::statusBarHeightShown() const {
    return std::max(20.0, Device::current().portraitSafeAreaInsets().top);
}

// Follows the whole presentation chain but returns the last controller presented full-screen, or
// the root. For example, root → full-screen A → form sheet B yields A, so B does not decide
// rotation or the status bar.
ViewController* Application::topPresentedViewController() const {
    if (!m_keyWindow) return nullptr;
    ViewController* v = m_keyWindow->rootViewController().get();
    ViewController* decider = v;
    while (v && v->presentedViewController()) {
        v = v->presentedViewController();
        if (v->effectivePresentationStyle() == ModalPresentationStyle::FullScreen) decider = v;
    }
    return decider;
}

// Swaps the portrait size for landscape, e.g. 390×844 becomes 844×390. The chain is first copied
// into owning pointers so a viewWillTransitionToSize that presents or dismisses cannot cut the
// walk short. Controllers hear the new size before the screen turns, and the window is then
// resized and laid out at once.
void Application::transitionToOrientation(Orientation o) {
    Size p = Device::current().portraitScreenSize();
    Size size = isLandscape(o) ? Size{p.height, p.width} : p;
    if (m_keyWindow) {
        std::vector<std::shared_ptr<ViewController>> chain;
        for (auto v = m_keyWindow->rootViewController(); v; v = v->presentedViewControllerShared())
            chain.push_back(v);
        for (auto& v : chain)
            v->viewWillTransitionToSize(size);
    }
    Screen::main().setInterfaceOrientation(o);
    if (m_keyWindow) {
        m_keyWindow->setFrame(Screen::main().bounds());
        m_keyWindow->setNeedsLayout();
        layoutIfNeeded();
    }
}

// The device orientation is recorded even when the interface refuses to follow, so a later
// presentationsChanged can turn to it. The call returns false for Unknown, for the current
// orientation, and when the deciding controller refuses autorotation or lacks the orientation in
// its mask.
bool Application::rotate(Orientation o) {
    noteChange();
    Device::current().setOrientation(o);
    if (o == Orientation::Unknown || o == statusBarOrientation()) return false;
    if (auto* decider = topPresentedViewController()) {
        if (!decider->shouldAutorotate()) return false;
        if (!(decider->supportedInterfaceOrientations() & maskOf(o))) return false;
    }
    transitionToOrientation(o);
    return true;
}

// A mask of zero is treated as no constraint. If the current orientation is outside the top
// controller's mask, the screen turns to the device orientation when the mask allows it. Otherwise
// it takes the first allowed one in the fixed order below. For example, a landscape-only screen
// presented while the device is portrait turns to LandscapeRight.
void Application::presentationsChanged() {
    noteChange();
    scheduleLayout();
    auto* top = topPresentedViewController();
    if (!top) return;
    unsigned mask = top->supportedInterfaceOrientations();
    if (mask == 0 || (mask & maskOf(statusBarOrientation()))) return;
    Orientation device = Device::current().orientation();
    Orientation target = Orientation::Unknown;
    if (mask & maskOf(device)) {
        target = device;
    } else {
        for (Orientation o : {Orientation::Portrait, Orientation::LandscapeRight, Orientation::LandscapeLeft,
                              Orientation::PortraitUpsideDown})
            if (mask & maskOf(o)) {
                target = o;
                break;
            }
    }
    if (target != Orientation::Unknown) transitionToOrientation(target);
}

// Compares the effective appearance before and after the change. A key window that forces its
// style can make the new setting change nothing, and the result is then false.
bool Application::setDarkMode(bool dark) {
    const bool before = Device::current().isDarkMode();
    Device::current().setDarkModeSetting(dark);
    return appearanceChangedFrom(before);
}

bool Application::keyWindowStyleChanged() {
    const bool before = Device::current().isDarkMode();
    Device::current().setKeyWindowStyle(m_keyWindow ? m_keyWindow->overrideUserInterfaceStyle()
                                                    : UserInterfaceStyle::Unspecified);
    return appearanceChangedFrom(before);
}

// Only controllers on the presentation chain, from the root through each presented one, are told
// directly. The chain is copied first so a callback that presents or dismisses does not disturb
// the walk.
bool Application::appearanceChangedFrom(bool wasDark) {
    // The same appearance again (a second page, a page reloaded, the desktop switched while the key window
    // forces its style, a forced style the system already has) changes nothing and redraws nothing.
    if (wasDark == Device::current().isDarkMode()) return false;
    noteChange();
    if (!m_keyWindow) return true;
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto v = m_keyWindow->rootViewController(); v; v = v->presentedViewControllerShared())
        chain.push_back(v);
    for (auto& v : chain)
        v->traitCollectionDidChange();
    return true;
}

namespace {
// Holds the hit view and its ancestors, innermost first, as owning pointers so views taken out of
// the hierarchy during delivery stay alive. Each view must be owned by a shared_ptr for
// shared_from_this to work.
std::vector<std::shared_ptr<View>> chainFrom(View* hit) {
    std::vector<std::shared_ptr<View>> chain;
    for (View* v = hit; v; v = v->superview())
        chain.push_back(v->shared_from_this());
    return chain;
}
} // namespace

// Layout runs first so the hit test sees current frames. Each view from the hit view outwards
// offers its matching tap recognisers first and then, for a single tap, its own performTap in its
// own coordinates. The result is true when any recogniser or view took the tap.
bool Application::handleTap(Point p, int tapCount) {
    noteChange();
    layoutIfNeeded();
    auto window = m_keyWindow;
    if (!window) return false;
    View* hit = window->hitTest(p);
    if (!hit) return false;
    auto chain = chainFrom(hit);
    // The recognisers that see the tap are those in place as it began: one that handling it adds (the
    // tap-outside watcher of a sheet this tap opens) waits for the next tap, and one taken away
    // meanwhile hears nothing more.
    std::vector<std::vector<std::shared_ptr<GestureRecognizer>>> present;
    present.reserve(chain.size());
    for (auto& v : chain)
        present.push_back(v->gestureRecognizers());
    bool consumed = false, handled = false;
    for (size_t i = 0; i < chain.size(); ++i) {
        auto& v = chain[i];
        for (auto& g : present[i]) {
            // A recogniser moved to another view, or removed, since the tap began is skipped.
            if (g->view() != v.get()) continue;
            if (g->kind() != GestureRecognizer::Kind::Tap || g->numberOfTapsRequired() != tapCount) continue;
            // Once the tap is consumed, recognisers further out that cancel touches stay silent,
            // while ones that do not cancel touches still fire.
            if (consumed && g->cancelsTouchesInView()) continue;
            if (!g->accepts(*chain.front())) continue;
            g->deliver(GestureState::Ended, p);
            handled = true;
            if (g->cancelsTouchesInView()) consumed = true;
        }
        if (!consumed && tapCount == 1 && v->performTap(v->convertPointFrom(p, nullptr))) {
            consumed = true;
            handled = true;
        }
    }
    return handled;
}

// The innermost recogniser whose direction mask includes the swipe direction gets a single Ended
// and stops the search. Each recogniser list is copied so delivery may add or remove recognisers
// while the loop runs.
bool Application::handleSwipe(Point p, SwipeDirection direction) {
    noteChange();
    layoutIfNeeded();
    if (!m_keyWindow) return false;
    View* hit = m_keyWindow->hitTest(p);
    if (!hit) return false;
    auto chain = chainFrom(hit);
    for (auto& v : chain)
        for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(v->gestureRecognizers()))
            if (g->kind() == GestureRecognizer::Kind::Swipe &&
                (g->direction() & static_cast<unsigned>(direction)) && g->accepts(*chain.front())) {
                g->deliver(GestureState::Ended, p);
                return true;
            }
    return false;
}

// A long press is delivered as Began and then Ended at the same point, to the innermost long-press
// recogniser only.
bool Application::handleLongPress(Point p) {
    noteChange();
    layoutIfNeeded();
    if (!m_keyWindow) return false;
    View* hit = m_keyWindow->hitTest(p);
    if (!hit) return false;
    auto chain = chainFrom(hit);
    for (auto& v : chain)
        for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(v->gestureRecognizers()))
            if (g->kind() == GestureRecognizer::Kind::LongPress && g->accepts(*chain.front())) {
                g->deliver(GestureState::Began, p);
                g->deliver(GestureState::Ended, p);
                return true;
            }
    return false;
}

bool Application::handleLongPressMove(Point p, Point translation) {
    noteChange();
    layoutIfNeeded();
    if (!m_keyWindow) return false;
    View* hit = m_keyWindow->hitTest(p);
    if (!hit) return false;
    auto chain = chainFrom(hit);
    // The drag ends at the start point plus the translation; for example, (100, 200) moved by (0,
    // −50) ends at (100, 150).
    Point end{p.x + translation.x, p.y + translation.y};
    for (auto& v : chain)
        for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(v->gestureRecognizers()))
            if (g->kind() == GestureRecognizer::Kind::LongPress && g->accepts(*chain.front())) {
                g->deliver(GestureState::Changed, end, translation);
                g->deliver(GestureState::Ended, end, translation);
                return true;
            }
    return false;
}

bool Application::handlePan(Point p, Point translation) {
    noteChange();
    layoutIfNeeded();
    if (!m_keyWindow) return false;
    View* hit = m_keyWindow->hitTest(p);
    if (!hit) return false;
    auto chain = chainFrom(hit);
    Point end{p.x + translation.x, p.y + translation.y};
    // A drag counts as vertical when its vertical part is at least its horizontal part, so a
    // perfect diagonal counts as vertical.
    const bool vertical = std::abs(translation.y) >= std::abs(translation.x);
    // As a finger's pan: a scroll view whose content cannot move along the drag (a page at its fitted
    // zoom inside a strip) leaves the drag to the views around it; when none can, the innermost takes it.
    ScrollView* fallback = nullptr;
    // Content moves against the finger: dragging down 80 points from offset y = 300 asks for y =
    // 220.
    auto scroll = [&](ScrollView& sv) {
        Point o = sv.contentOffset();
        sv.userScroll({o.x - translation.x, o.y - translation.y});
        return true;
    };
    // For each view from the innermost outwards, a pan recogniser takes the whole drag first
    // (Began with zero translation, then Changed and Ended). Next comes the view's own performPan,
    // and then a scroll view that can move along the drag.
    for (auto& v : chain) {
        for (auto& g : std::vector<std::shared_ptr<GestureRecognizer>>(v->gestureRecognizers()))
            if (g->kind() == GestureRecognizer::Kind::Pan && g->accepts(*chain.front())) {
                g->deliver(GestureState::Began, p, {0, 0});
                g->deliver(GestureState::Changed, end, translation);
                g->deliver(GestureState::Ended, end, translation);
                return true;
            }
        if (v->performPan(v->convertPointFrom(p, nullptr), translation)) return true;
        if (auto* sv = dynamic_cast<ScrollView*>(v.get()); sv && sv->isScrollEnabled()) {
            // A drag down far enough, with the content already at its top, pulls the refresh control.
            if (sv->refreshControl() && vertical && translation.y >= RefreshControl::kPullThreshold &&
                sv->contentOffset().y <= sv->minimumContentOffset().y) {
                sv->userPullToRefresh();
                return true;
            }
            const Point lo = sv->minimumContentOffset(), hi = sv->maximumContentOffset();
            // A scroll view can move along the drag when its offset range along that axis has
            // room, or when it is set to always bounce on that axis.
            const bool movable = vertical ? hi.y > lo.y || sv->alwaysBounceVertical()
                                          : hi.x > lo.x || sv->alwaysBounceHorizontal();
            if (movable) return scroll(*sv);
            if (!fallback) fallback = sv;
        }
    }
    return fallback ? scroll(*fallback) : false;
}

// The view is dispatched by type, testing text field, then search bar, then text view. An unknown
// id gives no view, and it returns false like any other kind of view.
bool Application::handleText(uint64_t viewId, const std::string& text) {
    noteChange();
    auto v = viewWithId(viewId);
    if (auto* tf = dynamic_cast<TextField*>(v.get())) return tf->userEnterText(text);
    if (auto* sb = dynamic_cast<SearchBar*>(v.get())) return sb->userEnterText(text);
    if (auto* tv = dynamic_cast<TextView*>(v.get())) return tv->userEnterText(text);
    return false;
}

// A text field reports its own result, while a search bar's search press always counts as handled.
bool Application::handleReturn(uint64_t viewId) {
    noteChange();
    auto v = viewWithId(viewId);
    if (auto* tf = dynamic_cast<TextField*>(v.get())) return tf->userPressReturn();
    if (auto* sb = dynamic_cast<SearchBar*>(v.get())) {
        sb->userPressSearch();
        return true;
    }
    return false;
}

// Layout runs first so the view's centre converts to window coordinates with current frames. The
// tap then goes through the normal hit test, so a view covering that point receives it instead.
bool Application::tapView(uint64_t viewId) {
    layoutIfNeeded();
    auto v = viewWithId(viewId);
    if (!v) return false;
    return handleTap(v->convertPointTo(v->bounds().center(), nullptr));
}

bool Application::pressAlertButton(int index) {
    noteChange();
    return Presenter::shared().pressButton(index);
}

// Views in the key window are searched before those of the Presenter's alerts.
std::shared_ptr<View> Application::viewWithId(uint64_t id) const {
    if (m_keyWindow)
        if (auto v = m_keyWindow->findViewById(id)) return v;
    return Presenter::shared().findViewById(id);
}

nlohmann::json Application::snapshot() {
    layoutIfNeeded();
    const Device& d = Device::current();
    nlohmann::json j;
    j["screen"] = {{"bounds", Screen::main().bounds()},
                   {"scale", d.scale()},
                   {"idiom", d.isPad() ? "pad" : "phone"},
                   {"orientation", static_cast<int>(statusBarOrientation())},
                   {"safeArea", Screen::main().safeAreaInsets()},
                   {"dark", isScreenDark()},
                   {"systemVersion", d.systemVersion()}};
    j["statusBar"] = {{"hidden", isStatusBarHidden()},
                      {"height", statusBarHeight()},
                      {"light", isStatusBarLight()},
                      {"white", isStatusBarTextWhite()},
                      {"time", statusBarTime()}};
    j["homeIndicator"] = {{"autoHidden", isHomeIndicatorAutoHidden()}};
    j["window"] = m_keyWindow ? m_keyWindow->toJson() : nlohmann::json(nullptr);
    j["alerts"] = Presenter::shared().toJson();
    Hud::shared().encode(j);
    {
        // Links are numbered by how many were ever opened, while only the most recent ones are
        // kept. For example, with 12 opened and 5 kept, the entries are numbered 8 to 12.
        std::lock_guard lock(m_linksMutex);
        auto links = nlohmann::json::array();
        const uint64_t first = m_browserLinkCount - m_browserLinks.size() + 1;
        for (size_t i = 0; i < m_browserLinks.size(); ++i)
            links.push_back({{"n", first + i}, {"url", m_browserLinks[i]}});
        j["browserLinks"] = std::move(links);
    }
    return j;
}

// The total keeps growing as the oldest entry is dropped past kLinksInSnapshot, so a link keeps
// its number across snapshots.
void Application::openInBrowser(const std::string& url) {
    {
        std::lock_guard lock(m_linksMutex);
        m_browserLinks.push_back(url);
        ++m_browserLinkCount;
        if (m_browserLinks.size() > kLinksInSnapshot) m_browserLinks.erase(m_browserLinks.begin());
    }
    noteChange();
}

// Coalesces requests, so at most one layout is posted to the main run loop at a time. The flag is
// cleared before laying out, so a request made during that layout posts again.
void Application::scheduleLayout() {
    if (m_layoutScheduled) return;
    m_layoutScheduled = true;
    RunLoop::main().post([] {
        Application& app = Application::shared();
        app.m_layoutScheduled = false;
        app.layoutIfNeeded();
    });
}

namespace {
// Every loaded view of the controllers in the window, presented ones included, lays out again.
void relayoutControllers(ViewController* vc) {
    for (; vc; vc = vc->presentedViewController()) {
        // Only views already loaded are marked; none is loaded by this walk.
        if (auto v = vc->viewIfLoaded()) v->setNeedsLayout();
        for (const auto& child : vc->childViewControllers())
            relayoutControllers(child.get());
    }
}
} // namespace

// The first pass has no recorded height and relayouts nothing extra. After
// statusBarAppearanceChanged the stored NaN differs from any height and forces a relayout. Hiding
// a 20-point bar also triggers one, because the height goes from 20 to 0.
void Application::layoutIfNeeded() {
    auto w = m_keyWindow;
    if (!w) return;
    // Bars below the status bar, and screens that leave room for it, follow its height.
    const double height = statusBarHeight();
    if (m_laidOutStatusBarHeight && *m_laidOutStatusBarHeight != height)
        relayoutControllers(w->rootViewController().get());
    m_laidOutStatusBarHeight = height;
    w->layoutIfNeeded();
}

// The current responder's resign callback runs only when a different view takes over; naming the
// same view again just swaps the callback. The callback is moved to a local before the call, so it
// may replace the stored one while it runs. The responder is held weakly, so this does not keep it
// alive.
void Application::setFirstResponder(std::shared_ptr<View> view, std::function<bool()> resign) {
    auto current = m_firstResponder.lock();
    if (current && current != view && m_resignFirstResponder) {
        auto r = std::move(m_resignFirstResponder);
        r();
    }
    m_firstResponder = view;
    m_resignFirstResponder = std::move(resign);
}

// Clears only when the given view is the current responder, so a late clear from an earlier
// responder does not drop a newer one.
void Application::clearFirstResponder(const View* view) {
    if (m_firstResponder.lock().get() == view) {
        m_firstResponder.reset();
        m_resignFirstResponder = nullptr;
    }
}

// Returns to the starting state. Unlike setKeyWindow, it drops the key window without appearance
// transitions and puts the screen back in portrait.
void Application::reset() {
    noteChange();
    {
        std::lock_guard lock(m_linksMutex);
        m_browserLinks.clear();
        m_browserLinkCount = 0;
    }
    Presenter::shared().reset();
    Hud::shared().reset();
    m_keyWindow.reset();
    m_firstResponder.reset();
    m_resignFirstResponder = nullptr;
    m_statusBarHidden = false;
    m_statusBarStyle = StatusBarContent::Default;
    m_laidOutStatusBarHeight.reset();
    Device::current().reset();
    Screen::main().setInterfaceOrientation(Orientation::Portrait);
}

// The first enabled scroll view outwards from the hit view that can actually move takes the wheel.
// Its target is clamped into its range, with max(lo, hi) keeping content shorter than the view at
// lo. For example, offset y = 950 with a step of 100 and a maximum of 1000 stops at 1000. At 1000
// the target equals the offset, so the wheel passes to an outer scroll view.
bool Application::handleScroll(Point p, Point delta) {
    layoutIfNeeded();
    auto window = keyWindow();
    if (!window) return false;
    for (View* v = window->hitTest(p); v; v = v->superview()) {
        auto* sv = dynamic_cast<ScrollView*>(v);
        if (!sv || !sv->isScrollEnabled()) continue;
        const Point d = sv->wheelDelta(delta);
        Point o = sv->contentOffset(), lo = sv->minimumContentOffset(), hi = sv->maximumContentOffset();
        Point target{std::clamp(o.x + d.x, lo.x, std::max(lo.x, hi.x)),
                     std::clamp(o.y + d.y, lo.y, std::max(lo.y, hi.y))};
        if (target == o) continue;
        sv->userScroll(target, false);
        noteChange();
        return true;
    }
    return false;
}

bool Application::handlePinch(Point p, double factor) {
    layoutIfNeeded();
    auto window = keyWindow();
    // The negated comparison rejects zero, negative and NaN factors alike.
    if (!window || !(factor > 0)) return false;
    for (View* v = window->hitTest(p); v; v = v->superview()) {
        auto* sv = dynamic_cast<ScrollView*>(v);
        auto d = sv ? sv->delegate() : nullptr;
        // Only a scroll view whose delegate gives a view to zoom and whose zoom range is not empty
        // takes the pinch. The scale is clamped, so 1 × 3 with a maximum of 2 becomes 2.
        if (!d || !d->viewForZooming(*sv) || sv->maximumZoomScale() <= sv->minimumZoomScale()) continue;
        const double target =
            std::clamp(sv->zoomScale() * factor, sv->minimumZoomScale(), sv->maximumZoomScale());
        sv->userZoom(target);
        noteChange();
        return true;
    }
    return false;
}

// The gesture starts one point in from the left edge. A right-swipe recogniser gets the first
// chance. Otherwise the innermost navigation controller holding at least two controllers pops with
// animation. A hidden back button ends the search with false rather than passing the gesture
// outwards.
bool Application::handleBackGesture(double y) {
    Point edge{1, y};
    if (handleSwipe(edge, SwipeDirection::Right)) return true;
    auto window = keyWindow();
    if (!window) return false;
    for (View* v = window->hitTest(edge); v; v = v->superview()) {
        auto* nav = dynamic_cast<NavigationController*>(v->viewController());
        if (!nav || nav->viewControllers().size() < 2) continue;
        if (nav->topViewController()->navigationItem().hidesBackButton()) return false;
        noteChange();
        return nav->popViewController(true) != nullptr;
    }
    return false;
}

// Works only for a search bar that is showing its cancel button.
bool Application::pressSearchCancel(uint64_t viewId) {
    auto view = viewWithId(viewId);
    auto* bar = dynamic_cast<SearchBar*>(view.get());
    if (!bar || !bar->showsCancelButton()) return false;
    bar->userPressCancel();
    noteChange();
    return true;
}

void Application::noteChange() {
    m_changes.fetch_add(1);
    // Only a waiting front end pays for the lock; setters run often.
    if (m_changeWaiters.load() > 0) {
        std::lock_guard lock(m_changeMutex);
        m_changed.notify_all();
    }
}

// Returns when the counter differs from seen, when wakeChangeWaiters is called, or on timeout; a
// negative timeout checks once without waiting. The predicate is tested before sleeping, so a
// change made before the call is seen at once. The returned count is what the caller passes back
// as seen next time.
uint64_t Application::waitForChange(uint64_t seen, double timeoutSeconds) const {
    std::unique_lock lock(m_changeMutex);
    ++m_changeWaiters;
    const uint64_t wakeups = m_wakeups;
    m_changed.wait_for(lock, std::chrono::duration<double>(std::max(0.0, timeoutSeconds)),
                       [&] { return m_changes.load() != seen || m_wakeups != wakeups; });
    --m_changeWaiters;
    return m_changes.load();
}

// Bumping the wakeup count releases every current waiter, since each compares it with the value it
// read on entering, even when nothing changed.
void Application::wakeChangeWaiters() {
    std::lock_guard lock(m_changeMutex);
    ++m_wakeups;
    m_changed.notify_all();
}

} // namespace platform::ui
