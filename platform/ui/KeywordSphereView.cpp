#include "platform/ui/KeywordSphereView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/ui/GestureRecognizer.h"

namespace platform::ui {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBackAlpha = 0.35;
constexpr double kPanRadiansPerPoint = 0.01;
// Room kept between an item and the screen's edge (drawn text may run a little wider than measured).
constexpr double kEdgeMargin = 12;
constexpr double kRadiusShare = 0.8;

} // namespace

KeywordSphereView::KeywordSphereView() : KeywordSphereView(Rect{}) {}

KeywordSphereView::KeywordSphereView(Rect frame) : View(frame) {
    auto pan = GestureRecognizer::pan("sphereRotated", [this](GestureRecognizer& g) { handlePan(g); });
    pan->setCancelsTouchesInView(false);
    addGestureRecognizer(pan);
}

KeywordSphereView::~KeywordSphereView() = default;

void KeywordSphereView::setCloudTags(std::vector<std::shared_ptr<View>> items) {
    for (auto& item : m_items)
        item->removeFromSuperview();
    m_items = std::move(items);
    m_points.clear();
    m_sizes.clear();
    // Evenly spread points (a Fibonacci lattice) on the unit sphere.
    const size_t n = m_items.size();
    for (size_t i = 0; i < n; ++i) {
        const double y = n == 1 ? 0 : 1 - 2 * (static_cast<double>(i) + 0.5) / static_cast<double>(n);
        const double r = std::sqrt(std::max(0.0, 1 - y * y));
        const double theta = kPi * (3 - std::sqrt(5.0)) * static_cast<double>(i);
        m_points.push_back({r * std::cos(theta), y, r * std::sin(theta)});
        m_sizes.push_back(m_items[i]->frame().size);
        addSubview(m_items[i]);
    }
    m_placedAt = Clock::shared().now();
    place();
    timerStart();
}

void KeywordSphereView::timerStart() {
    if (m_rotating) return;
    m_rotating = true;
    m_placedAt = Clock::shared().now();
    setNeedsDisplay();
}

void KeywordSphereView::timerStop() {
    if (!m_rotating) return;
    catchUp();
    m_rotating = false;
    setNeedsDisplay();
}

void KeywordSphereView::catchUp() {
    const double now = Clock::shared().now();
    const double elapsed = now - m_placedAt;
    m_placedAt = now;
    if (m_rotating && elapsed > 0) rotate(elapsed * kRadiansPerSecond);
}

void KeywordSphereView::rotate(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    for (auto& p : m_points)
        p = {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
    place();
}

View* KeywordSphereView::hitTest(Point p) {
    // A touch finds the items where the viewer sees them.
    if (m_rotating && !isHidden()) catchUp();
    return View::hitTest(p);
}

void KeywordSphereView::layoutSubviews() {
    catchUp();
    place();
}

void KeywordSphereView::place() {
    const Size size = bounds().size;
    // Items wider than the sphere stay whole on the screen: kept inside the superview where there is one.
    const double minX = superview() ? kEdgeMargin - frame().x() : -1e9;
    const double maxX = superview() ? superview()->bounds().size.width - kEdgeMargin - frame().x() : 1e9;
    const double radius = std::min(size.width, size.height) / 2 * kRadiusShare;
    std::vector<size_t> order(m_items.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
        const auto& p = m_points[i];
        const double depth = (p.z + 1) / 2; // 0 at the back, 1 at the front
        // Depth shows as fading only: a smaller frame would cut the item's text.
        const Size itemSize = m_sizes[i];
        const double x = std::clamp(size.width / 2 + p.x * radius - itemSize.width / 2, minX,
                                    std::max(minX, maxX - itemSize.width));
        m_items[i]->setFrame({{x, size.height / 2 + p.y * radius - itemSize.height / 2}, itemSize});
        m_items[i]->setAlpha(kBackAlpha + (1 - kBackAlpha) * depth);
    }
    // Front items are drawn last, so they lie over the ones behind and take the taps.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return m_points[a].z < m_points[b].z; });
    for (size_t i : order)
        bringSubviewToFront(m_items[i].get());
}

void KeywordSphereView::encode(nlohmann::json& j) const {
    View::encode(j);
    // What a front end needs to turn the items itself, as place() does: each item's point on the unit
    // sphere and its size as the items' frames show them, at the clock time "since" (the display sends
    // the clock's time with each snapshot).
    const Size size = bounds().size;
    nlohmann::json items = nlohmann::json::array();
    for (size_t i = 0; i < m_items.size(); ++i)
        items.push_back({{"id", m_items[i]->viewId()},
                         {"point", {m_points[i].x, m_points[i].y, m_points[i].z}},
                         {"size", {m_sizes[i].width, m_sizes[i].height}}});
    j["spin"] = {{"speed", m_rotating ? kRadiansPerSecond : 0.0},
                 {"since", m_placedAt},
                 {"radius", std::min(size.width, size.height) / 2 * kRadiusShare},
                 {"backAlpha", kBackAlpha},
                 {"minX", superview() ? kEdgeMargin - frame().x() : -1e9},
                 {"maxX", superview() ? superview()->bounds().size.width - kEdgeMargin - frame().x() : 1e9},
                 {"items", std::move(items)}};
}

void KeywordSphereView::handlePan(GestureRecognizer& pan) {
    if (pan.state() == GestureState::Began) {
        m_lastPan = {};
        if (onPanBegan) onPanBegan();
    }
    if (pan.state() == GestureState::Began || pan.state() == GestureState::Changed) {
        catchUp();
        const Point t = pan.translationInView(this);
        rotate((t.x - m_lastPan.x) * kPanRadiansPerPoint);
        m_lastPan = t;
    }
}

} // namespace platform::ui
