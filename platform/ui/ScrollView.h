#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/View.h"

namespace platform::ui {

class ScrollView;
class RefreshControl;

// Optional call-backs of a scroll view; every method has an empty default.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    virtual View* viewForZooming(ScrollView&) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView&) {}
    virtual void scrollViewDidEndZooming(ScrollView&, View* /*view*/, double /*scale*/) {}
};

// Content larger than the view, moved by the content offset (the bounds origin). Scrolling and zooming
// happen at once; a user's drag is userScroll, which runs the delegate's drag and deceleration calls in
// the platform's order. Also carries pull-to-refresh and infinite scrolling.
class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(Rect frame);
    ~ScrollView() override;

    Size contentSize() const { return m_contentSize; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return m_inset; }
    void setContentInset(EdgeInsets inset) {
        m_inset = inset;
        setNeedsDisplay();
    }
    // The inset the container adds for the bars drawn over the scroll view (a translucent navigation bar,
    // the tab bar); the reachable offsets use contentInset plus this. A scroll view resting at its top
    // stays at its top when it changes.
    EdgeInsets barInset() const { return m_barInset; }
    void setBarInset(EdgeInsets inset);
    // The container whose bars lie over this view says how much of it they cover where it stands now
    // (nullopt: it cannot say, the inset stays). It is asked again whenever the view moves or resizes, so
    // the inset is never one worked out for a place the view has left.
    using BarInsetSource = std::function<std::optional<EdgeInsets>(const ScrollView&)>;
    void setBarInsetSource(BarInsetSource source) { m_barInsetSource = std::move(source); }
    bool hasBarInsetSource() const { return static_cast<bool>(m_barInsetSource); }
    // Asks the source again.
    void updateBarInset();
    void setFrame(Rect frame) override;
    EdgeInsets adjustedContentInset() const;
    // The offsets a drag can reach.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    Rect visibleContentRect() const { return bounds(); }

    double zoomScale() const { return m_zoom; }
    // Zooms about the centre of the view; the offset then stays within the reachable ones (content smaller
    // than the view rests at the minimum offset). So does every other zoom.
    void setZoomScale(double scale, bool animated = false);
    double minimumZoomScale() const { return m_minZoom; }
    void setMinimumZoomScale(double s) {
        m_minZoom = s;
        setNeedsDisplay();
    }
    double maximumZoomScale() const { return m_maxZoom; }
    void setMaximumZoomScale(double s) {
        m_maxZoom = s;
        setNeedsDisplay();
    }
    // Zooms so that rect (in the zoomed view's unscaled coordinates) fills the view, centred on it, as far
    // as the content reaches.
    void zoomToRect(Rect rect, bool animated = false);

    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool p) {
        m_paging = p;
        setNeedsDisplay();
    }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool e) {
        m_scrollEnabled = e;
        setNeedsDisplay();
    }
    bool bounces() const { return m_bounces; }
    void setBounces(bool b) {
        m_bounces = b;
        setNeedsDisplay();
    }
    bool alwaysBounceVertical() const { return m_bounceV; }
    void setAlwaysBounceVertical(bool b) {
        m_bounceV = b;
        setNeedsDisplay();
    }
    bool alwaysBounceHorizontal() const { return m_bounceH; }
    void setAlwaysBounceHorizontal(bool b) {
        m_bounceH = b;
        setNeedsDisplay();
    }
    bool showsVerticalScrollIndicator() const { return m_showsV; }
    void setShowsVerticalScrollIndicator(bool s) {
        m_showsV = s;
        setNeedsDisplay();
    }
    bool showsHorizontalScrollIndicator() const { return m_showsH; }
    void setShowsHorizontalScrollIndicator(bool s) {
        m_showsH = s;
        setNeedsDisplay();
    }
    bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool s) {
        m_scrollsToTop = s;
        setNeedsDisplay();
    }
    bool delaysContentTouches() const { return m_delaysTouches; }
    void setDelaysContentTouches(bool d) {
        m_delaysTouches = d;
        setNeedsDisplay();
    }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }

    std::shared_ptr<ScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // A user's drag that ends at `target` (clamped to the reachable offsets; on a page boundary when
    // paging). With `decelerate` the scroll coasts and ends with did-end-decelerating.
    void userScroll(Point target, bool decelerate = true);
    // The finger's direction during the current or last user drag (positive y: moving down), before
    // clamping, so a drag on past an end is still seen.
    Point dragVelocity() const { return m_dragVelocity; }
    // What a wheel's turn by `delta` asks of this view (a sideways row takes a vertical wheel sideways).
    virtual Point wheelDelta(Point delta) const { return delta; }
    // A pinch that ends at `scale` (clamped to the limits).
    void userZoom(double scale);

    // Pull-to-refresh: the control sits above the content; pull() is the user's pull.
    std::shared_ptr<RefreshControl> refreshControl() const { return m_refresh; }
    void setRefreshControl(std::shared_ptr<RefreshControl> control);
    void userPullToRefresh();

    // Infinite scrolling: the handler runs once when a drag reaches within the trigger distance of the
    // end of the content, and not again until stopInfiniteScrolling().
    void addInfiniteScrolling(std::function<void()> handler);
    void setShowsInfiniteScrolling(bool shows) {
        m_infiniteEnabled = shows;
        setNeedsDisplay();
    }
    bool showsInfiniteScrolling() const { return m_infiniteEnabled; }
    void stopInfiniteScrolling() { m_infiniteLoading = false; }
    bool isInfiniteScrollingLoading() const { return m_infiniteLoading; }
    void setInfiniteScrollingTriggerDistance(double d) {
        m_infiniteDistance = d;
        setNeedsDisplay();
    }
    void triggerInfiniteScrolling();

protected:
    void encode(nlohmann::json& j) const override;
    // Called after every offset change, before the delegate hears of it.
    virtual void contentOffsetChanged() {}

private:
    void checkInfiniteScrolling();
    // The offset brought within the reachable ones.
    Point clampedContentOffset(Point offset) const;
    // Sets the scale (within the limits) about the view's centre and tells the delegate it zoomed; false
    // when the scale stays as it was.
    bool applyZoomScale(double scale);

    Size m_contentSize;
    EdgeInsets m_inset;
    EdgeInsets m_barInset;
    BarInsetSource m_barInsetSource;
    double m_zoom = 1, m_minZoom = 1, m_maxZoom = 1;
    bool m_paging = false, m_scrollEnabled = true, m_bounces = true, m_bounceV = false, m_bounceH = false;
    bool m_showsV = true, m_showsH = true, m_scrollsToTop = true, m_delaysTouches = true;
    bool m_dragging = false, m_decelerating = false;
    Point m_dragVelocity;
    std::weak_ptr<ScrollViewDelegate> m_delegate;
    std::shared_ptr<RefreshControl> m_refresh;
    std::function<void()> m_infiniteHandler;
    bool m_infiniteEnabled = false;
    bool m_infiniteLoading = false;
    double m_infiniteDistance = 0;
};

} // namespace platform::ui
