#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace platform::ui {

class GestureRecognizer;
class ScrollView;

// A vertical scroll bar with a handle the user drags, bound to a scroll view: the handle's place and
// length follow the scroll view's content offset and size (update() after each scroll), and dragging the
// handle scrolls the view in proportion. Drawn by the display as its track and handle views.
class VerticalScrollBar : public View {
public:
    static constexpr double kWidth = 24;
    static constexpr double kMinimumHandleLength = 36;

    explicit VerticalScrollBar(Rect frame = {});
    std::string typeName() const override { return "VerticalScrollBar"; }

    // The scroll view is not retained.
    void bindTo(const std::shared_ptr<ScrollView>& scrollView);
    std::shared_ptr<ScrollView> scrollView() const { return m_scroll.lock(); }
    // Moves the handle to the scroll view's offset.
    void update();
    const std::shared_ptr<View>& handle() const { return m_handle; }
    // The user's drag of the handle by dy points (what the pan gesture delivers).
    void dragHandleBy(double dy, bool began);

    void layoutSubviews() override;

private:
    // Scrollable distance of the content and of the handle.
    double contentTravel() const;
    double handleTravel() const;

    std::weak_ptr<ScrollView> m_scroll;
    std::shared_ptr<View> m_track;
    std::shared_ptr<View> m_handle;
    std::shared_ptr<GestureRecognizer> m_pan;
    double m_dragStartOffset = 0;
};

} // namespace platform::ui
