#pragma once

#include <map>
#include <memory>

#include "platform/ui/View.h"

namespace platform::ui {

// Which of a subview's margins and sides follow its superview's size, as the platform's autoresizing
// masks say; combine with |.
enum class Autoresizing : unsigned {
    None = 0,
    FlexibleLeftMargin = 1,
    FlexibleWidth = 2,
    FlexibleRightMargin = 4,
    FlexibleTopMargin = 8,
    FlexibleHeight = 16,
    FlexibleBottomMargin = 32,
};
inline Autoresizing operator|(Autoresizing a, Autoresizing b) {
    return static_cast<Autoresizing>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
inline bool has(Autoresizing mask, Autoresizing flag) {
    return (static_cast<unsigned>(mask) & static_cast<unsigned>(flag)) != 0;
}

// A view whose subviews follow its size changes by their autoresizing masks: a change of width (height)
// is shared equally by the flexible parts among left margin, width and right margin (top margin,
// height, bottom margin); a subview without flexible parts keeps its frame. A rotated screen lays out
// its header, grid and bars this way.
class AutoresizingView : public View {
public:
    using View::View;
    std::string typeName() const override { return "View"; }

    void setAutoresizingMask(const View& subview, Autoresizing mask);
    Autoresizing autoresizingMask(const View& subview) const;

    void setFrame(Rect frame) override;

    // The new frame of a subview of `frame` when its superview grows by (dw, dh).
    static Rect resized(Rect frame, Autoresizing mask, double dw, double dh);

private:
    std::map<const View*, Autoresizing> m_masks;
};

} // namespace platform::ui
