/*
 * Keeps a tree of views whose drawable state is plain values, so the tree can be serialised to
 * JSON and driven without a screen. Each parent owns its children through shared pointers, and
 * each child keeps a raw back-pointer that the parent clears when it lets go or is destroyed.
 * Setters that change what encode() writes call setNeedsDisplay(), which bumps the application's
 * change counter. Size changes set a layout flag, and Application runs the pass once the view is
 * in a window. Coordinates convert through each view's origin in its root, which is also how
 * hitTest walks down the tree.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TypeName.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {
// Starts at 1 and is only incremented, so ids are not reused within a process run.
std::atomic<uint64_t> g_nextViewId{1};
size_t g_animationsInFlight = 0; // main thread only
} // namespace

View::View() : m_id(g_nextViewId++) {}
View::View(Rect frame) : m_id(g_nextViewId++), m_frame(frame) {}

// Children or recognizers may outlive this view through other shared pointers, so their
// back-pointers are cleared rather than left dangling.
View::~View() {
    for (auto& s : m_subviews)
        s->m_parent = nullptr;
    for (auto& g : m_gestures)
        g->m_view = nullptr;
}

std::string View::typeName() const {
    return typeNameOf(typeid(*this));
}

void View::setFrame(Rect frame) {
    // Computed before the assignment: a move marks a redraw only, while a size change also marks
    // layout.
    bool resized = frame.size != m_frame.size;
    if (frame != m_frame) setNeedsDisplay();
    m_frame = frame;
    if (resized) setNeedsLayout();
}

// Through setFrame, so a view that follows where it stands (a scroll view under bars) hears of the move.
void View::setCenter(Point c) {
    setFrame({{c.x - m_frame.size.width / 2, c.y - m_frame.size.height / 2}, m_frame.size});
}

void View::setAlpha(double alpha) {
    // NaN becomes fully opaque, and other values clamp into [0, 1]: 1.5 gives 1 and -0.2 gives 0.
    m_alpha = std::isnan(alpha) ? 1 : std::clamp(alpha, 0.0, 1.0);
    setNeedsDisplay();
}

void View::setBoundsOrigin(Point origin) {
    if (origin == m_boundsOrigin) return;
    m_boundsOrigin = origin;
    // setNeedsLayout also marks a redraw, so content shifted by a scroll is both laid out and
    // drawn again.
    setNeedsLayout();
}

std::optional<Color> View::tintColor() const {
    // Climbs the ancestor chain and returns the nearest tint that is set, so a subtree follows its
    // closest tinted ancestor.
    for (const View* v = this; v; v = v->superview())
        if (v->m_tint) return v->m_tint;
    return std::nullopt;
}

View* View::superview() const {
    return m_parent;
}

void View::addSubview(std::shared_ptr<View> view) {
    if (!view) return;
    insertSubview(std::move(view), m_subviews.size());
}

void View::insertSubview(std::shared_ptr<View> view, size_t index) {
    // Rejects self-insertion and inserting an ancestor, either of which would make a cycle in the
    // tree.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    setNeedsDisplay();
    // Sampled before the move so a window change can be detected afterwards.
    Window* oldWindow = view->window();
    if (View* old = view->m_parent) {
        if (old == this) {
            // Moving within the same parent: only the order changes.
            auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
            size_t from = static_cast<size_t>(it - m_subviews.begin());
            m_subviews.erase(it);
            // The index counts positions before the removal. With [a,b,c], inserting a at 2 erases
            // it to give [b,c], lowers the index to 1 and yields [b,a,c], so a lands before c.
            if (index > from) --index;
            m_subviews.insert(m_subviews.begin() + std::min(index, m_subviews.size()), view);
            // Reordering within one parent sends no superview or window notifications and does not
            // mark layout.
            return;
        }
        old->detachChild(view.get());
    }
    view->m_parent = this;
    // An index past the end appends, which puts the view in front.
    m_subviews.insert(m_subviews.begin() + std::min(index, m_subviews.size()), view);
    view->didMoveToSuperview();
    if (view->window() != oldWindow) view->notifyMovedToWindow();
    view->setNeedsLayout();
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    auto i = indexOfSubview(sibling);
    // An unknown sibling sends the view to the back (index 0).
    insertSubview(std::move(view), i ? *i : 0);
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    auto i = indexOfSubview(sibling);
    // An unknown sibling puts the view in front (appended).
    insertSubview(std::move(view), i ? *i + 1 : m_subviews.size());
}

void View::detachChild(const View* child) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& s) { return s.get() == child; });
    if (it == m_subviews.end()) return;
    // Holds the child alive through the erase, since the vector may hold its last reference.
    auto keep = *it;
    setNeedsDisplay();
    m_subviews.erase(it);
    keep->m_parent = nullptr;
}

void View::removeFromSuperview() {
    View* parent = m_parent;
    if (!parent) return;
    // Both views are pinned so that the callbacks below can run even if the parent held the only
    // reference.
    auto keepParent = parent->weak_from_this().lock();
    auto keep = shared_from_this();
    // Read before detaching, because window() of a detached view climbs only to itself.
    bool hadWindow = window() != nullptr;
    parent->detachChild(this);
    didMoveToSuperview();
    if (hadWindow) notifyMovedToWindow();
}

void View::notifyMovedToWindow() {
    didMoveToWindow();
    // Walks a copy because didMoveToWindow may add or remove subviews.
    for (auto& s : std::vector<std::shared_ptr<View>>(m_subviews))
        s->notifyMovedToWindow();
}

void View::bringSubviewToFront(const View* view) {
    auto i = indexOfSubview(view);
    if (!i) return;
    auto v = m_subviews[*i];
    m_subviews.erase(m_subviews.begin() + *i);
    m_subviews.push_back(v);
    setNeedsDisplay();
}

void View::sendSubviewToBack(const View* view) {
    auto i = indexOfSubview(view);
    if (!i) return;
    auto v = m_subviews[*i];
    m_subviews.erase(m_subviews.begin() + *i);
    m_subviews.insert(m_subviews.begin(), v);
    setNeedsDisplay();
}

std::optional<size_t> View::indexOfSubview(const View* view) const {
    for (size_t i = 0; i < m_subviews.size(); ++i)
        if (m_subviews[i].get() == view) return i;
    return std::nullopt;
}

bool View::isDescendantOf(const View* ancestor) const {
    for (const View* v = this; v; v = v->superview())
        if (v == ancestor) return true;
    return false;
}

// Depth-first and pre-order: this view is tested before its subviews, and earlier subviews are
// tested before later ones.
View* View::viewWithTag(int tag) {
    if (m_tag == tag) return this;
    for (auto& s : m_subviews)
        if (View* v = s->viewWithTag(tag)) return v;
    return nullptr;
}

std::shared_ptr<View> View::findViewById(uint64_t id) {
    if (m_id == id) return shared_from_this();
    for (auto& s : m_subviews)
        if (auto v = s->findViewById(id)) return v;
    return nullptr;
}

Window* View::window() const {
    const View* v = this;
    while (View* p = v->superview())
        v = p;
    // Null when the root is not a Window, so views in a detached subtree report no window.
    return dynamic_cast<Window*>(const_cast<View*>(v));
}

void View::setNeedsLayout() {
    m_needsLayout = true;
    setNeedsDisplay();
    // Outside a window only the flag is set, and the pending layout runs once layoutIfNeeded
    // reaches this view.
    if (window()) Application::shared().scheduleLayout();
}

void View::layoutIfNeeded() {
    if (m_needsLayout) {
        // Cleared before layoutSubviews, so a setNeedsLayout raised during the pass stays pending
        // for the next one.
        m_needsLayout = false;
        setNeedsDisplay();
        if (m_controller) m_controller->viewWillLayoutSubviews();
        layoutSubviews();
        if (m_controller) m_controller->viewDidLayoutSubviews();
    }
    // Layout may add or remove subviews: walk a copy.
    for (auto& s : std::vector<std::shared_ptr<View>>(m_subviews))
        s->layoutIfNeeded();
}

Size View::sizeThatFits(Size) const {
    // The base ignores the proposed size, so sizeToFit on a plain view keeps its current size.
    return m_frame.size;
}

void View::sizeToFit() {
    setSize(sizeThatFits({0, 0}));
}

namespace {
// Where a view's coordinate origin lies in its root's coordinates (the window's, once in a window).
Point originInRoot(const View* v) {
    Point p{0, 0};
    // Each level subtracts its bounds origin and, if it has a parent, adds its frame origin.
    // Example: A at (10,20) in the window with B at (5,5) in A, B's bounds origin being (0,30),
    // gives (15,-5). A point (0,30) in B is then (15,25) in the window.
    for (; v; v = v->superview()) {
        Point b = v->bounds().origin;
        p.x -= b.x;
        p.y -= b.y;
        if (v->superview()) {
            p.x += v->frame().origin.x;
            p.y += v->frame().origin.y;
        }
    }
    return p;
}
} // namespace

// Window coordinates are the window's own; the window's frame origin is not added.
Point View::convertPointTo(Point p, const View* to) const {
    // Goes up to the shared root and back down into the target. A null target stops at the root's
    // coordinates.
    Point a = originInRoot(this);
    Point root{p.x + a.x, p.y + a.y};
    if (!to) return root;
    Point b = originInRoot(to);
    return {root.x - b.x, root.y - b.y};
}

Point View::convertPointFrom(Point p, const View* from) const {
    Point root = p;
    if (from) {
        Point a = originInRoot(from);
        root = {p.x + a.x, p.y + a.y};
    }
    Point b = originInRoot(this);
    return {root.x - b.x, root.y - b.y};
}

Rect View::convertRectTo(Rect r, const View* to) const {
    // Only the origin is converted and the size is copied, which holds because conversion is a
    // pure translation (rotation is ignored).
    return {convertPointTo(r.origin, to), r.size};
}
Rect View::convertRectFrom(Rect r, const View* from) const {
    return {convertPointFrom(r.origin, from), r.size};
}

bool View::pointInside(Point p) const {
    return bounds().contains(p);
}

View* View::hitTest(Point p) {
    if (m_hidden || m_alpha < 0.01 || !m_interaction) return nullptr;
    if (!pointInside(p)) return nullptr;
    // Walks from last to first, so the frontmost subview that claims the point wins.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        View* s = it->get();
        // Moves into the subview's coordinates: subtract its frame origin and add its bounds
        // origin. For example, p (15,30) with frame origin (10,20) and bounds origin (0,50) gives
        // (5,60).
        Point local{p.x - s->m_frame.origin.x + s->m_boundsOrigin.x,
                    p.y - s->m_frame.origin.y + s->m_boundsOrigin.y};
        if (View* hit = s->hitTest(local)) return hit;
    }
    return this;
}

bool View::performTap(Point) {
    return false;
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    if (!recognizer) return;
    // Detaches the recognizer from its previous view first, so that it belongs to one view at a
    // time.
    if (recognizer->m_view && recognizer->m_view != this)
        recognizer->m_view->removeGestureRecognizer(recognizer.get());
    // Adding a recognizer already on this view changes nothing.
    if (std::find(m_gestures.begin(), m_gestures.end(), recognizer) != m_gestures.end()) return;
    recognizer->m_view = this;
    m_gestures.push_back(std::move(recognizer));
    setNeedsDisplay();
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    auto it =
        std::find_if(m_gestures.begin(), m_gestures.end(), [&](auto& g) { return g.get() == recognizer; });
    if (it == m_gestures.end()) return;
    (*it)->m_view = nullptr;
    m_gestures.erase(it);
    setNeedsDisplay();
}

void View::animate(double duration, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
    animate(duration, 0, changes, std::move(completion));
}

void View::animate(double duration, double delay, const std::function<void()>& changes,
                   std::function<void(bool)> completion) {
    // The changes run synchronously, so the tree already holds the final values before anything is
    // scheduled.
    if (changes) changes();
    ++g_animationsInFlight;
    // Negative inputs count as zero: a duration of -1 with a delay of 0.3 schedules the completion
    // after 0.3.
    RunLoop::main().schedule(std::max(0.0, duration) + std::max(0.0, delay),
                             [completion = std::move(completion)] {
                                 // The counter stays raised until the scheduled callback runs, so
                                 // animationsInFlight() counts completions not yet delivered.
                                 --g_animationsInFlight;
                                 if (completion) completion(true);
                             });
}

size_t View::animationsInFlight() {
    return g_animationsInFlight;
}

void View::setNeedsDisplay() {
    Application::shared().noteChange();
}

void View::setElevatedLevel(bool elevated) {
    if (elevated == m_elevated) return;
    m_elevated = elevated;
    setNeedsDisplay();
}

bool View::isAtElevatedLevel() const {
    // True when this view or any ancestor carries the flag, so one flag at a presentation's root
    // covers its whole subtree.
    for (const View* v = this; v; v = v->superview())
        if (v->m_elevated) return true;
    return false;
}

nlohmann::json View::toJson() const {
    // The colours resolve as this subtree draws, so they follow a change of appearance as it comes.
    std::optional<ElevatedLevel> level;
    if (m_elevated) level.emplace();
    nlohmann::json j;
    encode(j);
    // A subclass can keep its children out of the output through encodesSubviews(), and an empty
    // child list writes no key.
    if (encodesSubviews() && !m_subviews.empty()) {
        nlohmann::json children = nlohmann::json::array();
        for (auto& s : m_subviews)
            children.push_back(s->toJson());
        j["subviews"] = std::move(children);
    }
    return j;
}

void View::encode(nlohmann::json& j) const {
    // Most keys below are written only when they differ from their defaults, which keeps the
    // output small.
    j["id"] = m_id;
    j["type"] = typeName();
    j["frame"] = m_frame;
    if (m_boundsOrigin != Point{}) j["boundsOrigin"] = m_boundsOrigin;
    j["hidden"] = m_hidden;
    j["alpha"] = m_alpha;
    if (m_background) j["backgroundColor"] = *m_background;
    if (m_tint) j["tintColor"] = *m_tint;
    if (m_cornerRadius != 0) j["cornerRadius"] = m_cornerRadius;
    // Lists the rounded corners by name only when they are not all rounded: MinXMinY|MaxXMinY
    // gives ["minXMinY","maxXMinY"].
    if (m_maskedCorners != Corner::All) {
        nlohmann::json corners = nlohmann::json::array();
        for (auto [bit, name] :
             {std::pair{Corner::MinXMinY, "minXMinY"}, std::pair{Corner::MaxXMinY, "maxXMinY"},
              std::pair{Corner::MinXMaxY, "minXMaxY"}, std::pair{Corner::MaxXMaxY, "maxXMaxY"}})
            if (m_maskedCorners & bit) corners.push_back(name);
        j["maskedCorners"] = std::move(corners);
    }
    if (m_borderWidth != 0) {
        j["borderWidth"] = m_borderWidth;
        // A border without its own colour is written as black.
        j["borderColor"] = m_borderColor.value_or(Color::black());
    }
    if (m_clips) j["clipsToBounds"] = true;
    // A shadow is written only when it is visible, that is when its opacity is above zero.
    if (m_shadow.opacity > 0)
        j["shadow"] = {{"color", m_shadow.color},
                       {"opacity", m_shadow.opacity},
                       {"radius", m_shadow.radius},
                       {"offset", m_shadow.offset}};
    if (m_tag != 0) j["tag"] = m_tag;
    if (!m_interaction) j["userInteractionEnabled"] = false;
    if (m_rotation != 0) j["rotation"] = m_rotation;
    if (!m_accessibilityId.empty()) j["accessibilityIdentifier"] = m_accessibilityId;
    if (m_controller) j["controller"] = typeNameOf(typeid(*m_controller));
    if (!m_gestures.empty()) {
        nlohmann::json g = nlohmann::json::array();
        for (auto& r : m_gestures)
            g.push_back(r->toJson());
        j["gestures"] = std::move(g);
    }
}

} // namespace platform::ui
