/*
 * Implements a scroll view whose offset is the bounds origin. The reachable offsets come from the
 * content size, the bounds, and the content inset plus the bar inset. Drags, zooms and pulls take
 * effect at once and call the delegate synchronously. A zoom rescales the zoomed view or the
 * content size about the view's centre and then clamps the offset. Infinite scrolling fires once
 * and stays latched by m_infiniteLoading until stopInfiniteScrolling().
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/RefreshControl.h"

namespace platform::ui {

ScrollView::ScrollView() {
    setClipsToBounds(true);
}
ScrollView::ScrollView(Rect frame) : View(frame) {
    setClipsToBounds(true);
}
ScrollView::~ScrollView() = default;

void ScrollView::setContentSize(Size size) {
    setNeedsDisplay();
    m_contentSize = size;
    setNeedsLayout();
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    setNeedsDisplay();
    // Compared before the move so that did-scroll fires only on a real change;
    // did-end-scrolling-animation still fires for an animated call that does not move.
    bool moved = offset != contentOffset();
    setBoundsOrigin(offset);
    if (moved) {
        contentOffsetChanged();
        if (auto d = delegate()) d->scrollViewDidScroll(*this);
    }
    if (animated)
        if (auto d = delegate()) d->scrollViewDidEndScrollingAnimation(*this);
}

EdgeInsets ScrollView::adjustedContentInset() const {
    return {m_inset.top + m_barInset.top, m_inset.left + m_barInset.left, m_inset.bottom + m_barInset.bottom,
            m_inset.right + m_barInset.right};
}

void ScrollView::setBarInset(EdgeInsets inset) {
    setNeedsDisplay();
    if (inset == m_barInset) return;
    // Read before the inset changes, because the minimum offset depends on it: resting at y 0 when
    // the top inset goes from 0 to 64 leaves the view at -64.
    const bool atTop = contentOffset().y == minimumContentOffset().y;
    m_barInset = inset;
    Point offset = contentOffset();
    if (atTop) offset.y = minimumContentOffset().y;
    offset.y = std::clamp(offset.y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset(offset);
}

void ScrollView::updateBarInset() {
    if (!m_barInsetSource) return;
    // weak_from_this gives null rather than throwing for a view not held by a shared_ptr;
    // otherwise it keeps the view alive while the source and setBarInset run.
    auto keep = weak_from_this().lock();
    if (auto inset = m_barInsetSource(*this)) setBarInset(*inset);
}

void ScrollView::setFrame(Rect frame) {
    const bool moved = frame != this->frame();
    View::setFrame(frame);
    if (moved) updateBarInset();
}

Point ScrollView::minimumContentOffset() const {
    const EdgeInsets inset = adjustedContentInset();
    return {-inset.left, -inset.top};
}

Point ScrollView::maximumContentOffset() const {
    Size b = bounds().size;
    Point min = minimumContentOffset();
    const EdgeInsets inset = adjustedContentInset();
    // Content 1000 high, bounds 400, top inset 64, bottom 0: offsets run from -64 to 600. For
    // content 300 high, the max() keeps the limit at -64.
    return {std::max(min.x, m_contentSize.width + inset.right - b.width),
            std::max(min.y, m_contentSize.height + inset.bottom - b.height)};
}

void ScrollView::userScroll(Point target, bool decelerate) {
    if (!m_scrollEnabled) return;
    auto keep = shared_from_this();
    // Taken before paging and clamping. Going from offset y 300 to a target of 100 gives 200, even
    // when 100 lies beyond the top.
    m_dragVelocity = {contentOffset().x - target.x, contentOffset().y - target.y};
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    if (m_paging) {
        Size b = bounds().size;
        // With width 320, a target x of 500 rounds to page 2, which is 640, before clamping.
        if (b.width > 0) target.x = std::round(target.x / b.width) * b.width;
        if (b.height > 0) target.y = std::round(target.y / b.height) * b.height;
    }
    target = {std::clamp(target.x, lo.x, hi.x), std::clamp(target.y, lo.y, hi.y)};
    // Set while the offset changes, so did-scroll sees isDragging() true.
    m_dragging = true;
    if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
    setContentOffset(target);
    m_dragging = false;
    if (auto d = delegate()) d->scrollViewDidEndDragging(*this, decelerate);
    if (decelerate) {
        m_decelerating = true;
        if (auto d = delegate()) d->scrollViewWillBeginDecelerating(*this);
        m_decelerating = false;
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(*this);
    }
    checkInfiniteScrolling();
}

Point ScrollView::clampedContentOffset(Point offset) const {
    const Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
}

bool ScrollView::applyZoomScale(double scale) {
    setNeedsDisplay();
    // The upper bound never falls below the minimum, so limits set the wrong way round settle on
    // the minimum.
    scale = std::clamp(scale, m_minZoom, std::max(m_minZoom, m_maxZoom));
    if (scale == m_zoom) return false;
    auto d = delegate();
    View* zoomed = d ? d->viewForZooming(*this) : nullptr;
    const double factor = scale / m_zoom;
    // The point of the content at the centre of the view stays there, as far as the content reaches.
    const Size b = bounds().size;
    const Point o = contentOffset();
    // At offset (0, 0) with bounds 200×200 and factor 2, the centre becomes (200, 200) and the new
    // offset (100, 100), before clamping.
    const Point centre{(o.x + b.width / 2) * factor, (o.y + b.height / 2) * factor};
    m_zoom = scale;
    if (zoomed) {
        Rect f = zoomed->frame();
        zoomed->setFrame({f.origin, {f.size.width * factor, f.size.height * factor}});
        m_contentSize = zoomed->frame().size;
    } else {
        m_contentSize = {m_contentSize.width * factor, m_contentSize.height * factor};
    }
    setNeedsLayout();
    // The content size is updated first because the maximum offset used by the clamp depends on
    // it.
    setContentOffset(clampedContentOffset({centre.x - b.width / 2, centre.y - b.height / 2}));
    if (d) d->scrollViewDidZoom(*this);
    return true;
}

void ScrollView::setZoomScale(double scale, bool animated) {
    if (!applyZoomScale(scale)) return;
    if (animated)
        if (auto d = delegate()) d->scrollViewDidEndZooming(*this, d->viewForZooming(*this), m_zoom);
}

void ScrollView::zoomToRect(Rect rect, bool animated) {
    Size b = bounds().size;
    if (rect.isEmpty() || b.width <= 0 || b.height <= 0) return;
    auto keep = shared_from_this();
    // The smaller ratio makes the whole rectangle fit: bounds 320×480 and a 160×160 rect give a
    // scale of 2.
    const bool zoomed = applyZoomScale(std::min(b.width / rect.width(), b.height / rect.height()));
    // The rectangle's centre at the view's centre, as far as the content reaches.
    setContentOffset(
        clampedContentOffset({rect.midX() * m_zoom - b.width / 2, rect.midY() * m_zoom - b.height / 2}),
        animated);
    if (zoomed && animated)
        if (auto d = delegate()) d->scrollViewDidEndZooming(*this, d->viewForZooming(*this), m_zoom);
}

void ScrollView::userZoom(double scale) {
    auto keep = shared_from_this();
    applyZoomScale(scale);
    auto d = delegate();
    // Reports the end of zooming even when the scale did not change.
    if (d) d->scrollViewDidEndZooming(*this, d->viewForZooming(*this), m_zoom);
}

void ScrollView::setRefreshControl(std::shared_ptr<RefreshControl> control) {
    if (m_refresh) m_refresh->removeFromSuperview();
    m_refresh = std::move(control);
    if (m_refresh) {
        // Placed 60 points above the content's origin at the view's width, and inserted first so
        // other subviews draw over it.
        m_refresh->setFrame({0, -60, frame().size.width, 60});
        insertSubview(m_refresh, 0);
    }
}

void ScrollView::userPullToRefresh() {
    if (m_refresh) m_refresh->pull();
}

void ScrollView::addInfiniteScrolling(std::function<void()> handler) {
    m_infiniteHandler = std::move(handler);
    m_infiniteEnabled = true;
    m_infiniteLoading = false;
}

void ScrollView::triggerInfiniteScrolling() {
    if (!m_infiniteHandler || !m_infiniteEnabled || m_infiniteLoading) return;
    // Latched before the call so a trigger from inside the handler is ignored; the handler is
    // copied so that replacing it from within does not destroy the running function.
    m_infiniteLoading = true;
    auto keep = shared_from_this();
    auto handler = m_infiniteHandler;
    handler();
}

void ScrollView::checkInfiniteScrolling() {
    // A view with no content height never triggers.
    if (m_contentSize.height <= 0) return;
    double bottom = contentOffset().y + bounds().size.height;
    // Content 1000 high, bounds 400, distance 100, bottom inset 0: triggers once the offset y
    // reaches 500.
    if (bottom >= m_contentSize.height + adjustedContentInset().bottom - m_infiniteDistance)
        triggerInfiniteScrolling();
}

void ScrollView::encode(nlohmann::json& j) const {
    View::encode(j);
    j["contentSize"] = m_contentSize;
    j["contentOffset"] = contentOffset();
    if (m_inset != EdgeInsets{}) j["contentInset"] = m_inset;
    if (m_barInset != EdgeInsets{}) j["barInset"] = m_barInset;
    // Written when the scale or the maximum differs from 1, so a view that could zoom but has not
    // is still recorded.
    if (m_zoom != 1 || m_maxZoom != 1)
        j["zoom"] = {{"scale", m_zoom}, {"min", m_minZoom}, {"max", m_maxZoom}};
    if (m_paging) j["paging"] = true;
    if (!m_scrollEnabled) j["scrollEnabled"] = false;
    if (m_infiniteHandler)
        j["infiniteScrolling"] = {{"enabled", m_infiniteEnabled}, {"loading", m_infiniteLoading}};
}

} // namespace platform::ui
