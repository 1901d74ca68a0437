#include "platform/ui/KeywordSphereView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Timer.h"

namespace platform::ui {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBackAlpha = 0.35;
constexpr double kPanRadiansPerPoint = 0.01;
// Room kept between an item and the screen's edge (drawn text may run a little wider than measured).
constexpr double kEdgeMargin = 12;

} // namespace

KeywordSphereView::KeywordSphereView() : KeywordSphereView(Rect{}) {}

KeywordSphereView::KeywordSphereView(Rect frame) : View(frame) {
    auto pan = GestureRecognizer::pan("sphereRotated", [this](GestureRecognizer& g) { handlePan(g); });
    pan->setCancelsTouchesInView(false);
    addGestureRecognizer(pan);
}

KeywordSphereView::~KeywordSphereView() {
    if (m_timer) m_timer->invalidate();
}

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
    place();
    timerStart();
}

void KeywordSphereView::timerStart() {
    if (m_timer) return;
    std::weak_ptr<View> weak = weak_from_this();
    m_timer = Timer::scheduled(kStepSeconds, true, weak, [weak] {
        if (auto self = std::static_pointer_cast<KeywordSphereView>(weak.lock())) self->rotate(kStepAngle);
    });
}

void KeywordSphereView::timerStop() {
    if (m_timer) m_timer->invalidate();
    m_timer.reset();
}

void KeywordSphereView::rotate(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    for (auto& p : m_points)
        p = {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
    place();
}

void KeywordSphereView::layoutSubviews() {
    place();
}

void KeywordSphereView::place() {
    const Size size = bounds().size;
    // Items wider than the sphere stay whole on the screen: kept inside the superview where there is one.
    const double minX = superview() ? kEdgeMargin - frame().x() : -1e9;
    const double maxX = superview() ? superview()->bounds().size.width - kEdgeMargin - frame().x() : 1e9;
    const double radius = std::min(size.width, size.height) / 2 * 0.8;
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

void KeywordSphereView::handlePan(GestureRecognizer& pan) {
    if (pan.state() == GestureState::Began) {
        m_lastPan = {};
        if (onPanBegan) onPanBegan();
    }
    if (pan.state() == GestureState::Began || pan.state() == GestureState::Changed) {
        const Point t = pan.translationInView(this);
        rotate((t.x - m_lastPan.x) * kPanRadiansPerPoint);
        m_lastPan = t;
    }
}

} // namespace platform::ui
