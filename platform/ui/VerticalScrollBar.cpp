/*
 * Keeps a scroll bar's handle in step with a bound scroll view and turns drags of the handle into
 * scrolling. update sizes and places the track and the handle from the scroll view's offset and
 * content size. dragHandleBy maps the drag back to an offset, using contentTravel and handleTravel
 * as the two scales.
 */
#include "platform/ui/VerticalScrollBar.h"

#include <algorithm>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"

namespace platform::ui {

namespace {
constexpr double kTrackWidth = 4;
constexpr double kHandleWidth = 10;
} // namespace

VerticalScrollBar::VerticalScrollBar(Rect frame)
    : View(frame), m_track(std::make_shared<View>()), m_handle(std::make_shared<View>()) {
    setBackgroundColor(Color::clear());
    m_track->setBackgroundColor(Color::white(0.5, 0.25));
    m_track->setCornerRadius(kTrackWidth / 2);
    m_track->setUserInteractionEnabled(false);
    m_handle->setBackgroundColor(Color::white(0.35, 0.85));
    m_handle->setCornerRadius(kHandleWidth / 2);
    m_handle->setAccessibilityIdentifier("scrollBarHandle");
    addSubview(m_track);
    addSubview(m_handle);
    m_pan = GestureRecognizer::pan("handleDrag:", [this](GestureRecognizer& g) {
        const Point t = g.translationInView(this);
        dragHandleBy(t.y, g.state() == GestureState::Began);
    });
    m_handle->addGestureRecognizer(m_pan);
}

void VerticalScrollBar::bindTo(const std::shared_ptr<ScrollView>& scrollView) {
    m_scroll = scrollView;
    update();
}

double VerticalScrollBar::contentTravel() const {
    auto scroll = m_scroll.lock();
    if (!scroll) return 0;
    return std::max(0.0, scroll->maximumContentOffset().y - scroll->minimumContentOffset().y);
}

double VerticalScrollBar::handleTravel() const {
    return std::max(0.0, bounds().size.height - m_handle->frame().size.height);
}

void VerticalScrollBar::update() {
    const Rect b = bounds();
    m_track->setFrame({(b.size.width - kTrackWidth) / 2, 0, kTrackWidth, b.size.height});
    auto scroll = m_scroll.lock();
    double length = b.size.height;
    double fraction = 0;
    if (scroll && scroll->contentSize().height > 0) {
        // The handle's length is the visible fraction of the content, at least
        // kMinimumHandleLength and at most the bar's height: a 200-point bar over a 400-point view
        // of 1000-point content gives 80.
        length = std::max(kMinimumHandleLength,
                          b.size.height *
                              std::min(1.0, scroll->bounds().size.height / scroll->contentSize().height));
        const double travel = contentTravel();
        if (travel > 0)
            fraction =
                std::clamp((scroll->contentOffset().y - scroll->minimumContentOffset().y) / travel, 0.0, 1.0);
    }
    length = std::min(length, b.size.height);
    // The handle's top depends on how far the offset is through its range, so at halfway an
    // 80-point handle sits at (200 - 80) * 0.5 = 60.
    m_handle->setFrame(
        {(b.size.width - kHandleWidth) / 2, (b.size.height - length) * fraction, kHandleWidth, length});
}

void VerticalScrollBar::dragHandleBy(double dy, bool began) {
    auto scroll = m_scroll.lock();
    if (!scroll) return;
    // The start offset is recorded when the drag begins, and each later dy is added to that start
    // offset, not to the current one.
    if (began) m_dragStartOffset = scroll->contentOffset().y;
    const double handle = handleTravel();
    // A handle that fills the bar cannot move, and returning here also avoids dividing by zero.
    if (handle <= 0) return;
    const double minY = scroll->minimumContentOffset().y;
    const double maxY = scroll->maximumContentOffset().y;
    // Handle movement is scaled by content travel over handle travel: with 600 points of content
    // travel and 120 of handle travel, a 10-point drag scrolls 50 points, clamped to the scroll
    // view's range.
    const double y = std::clamp(m_dragStartOffset + dy * contentTravel() / handle, minY, maxY);
    scroll->setContentOffset({scroll->contentOffset().x, y});
    update();
}

void VerticalScrollBar::layoutSubviews() {
    update();
}

} // namespace platform::ui
