#include "platform/ui/AutoresizingView.h"

namespace platform::ui {

void AutoresizingView::setAutoresizingMask(const View& subview, Autoresizing mask) {
    m_masks[&subview] = mask;
}

Autoresizing AutoresizingView::autoresizingMask(const View& subview) const {
    auto it = m_masks.find(&subview);
    return it == m_masks.end() ? Autoresizing::None : it->second;
}

Rect AutoresizingView::resized(Rect frame, Autoresizing mask, double dw, double dh) {
    auto share = [](double delta, bool before, bool size, bool after, double& origin, double& length) {
        const int parts = (before ? 1 : 0) + (size ? 1 : 0) + (after ? 1 : 0);
        if (parts == 0 || delta == 0) return;
        const double each = delta / parts;
        if (before) origin += each;
        if (size) length += each;
    };
    share(dw, has(mask, Autoresizing::FlexibleLeftMargin), has(mask, Autoresizing::FlexibleWidth),
          has(mask, Autoresizing::FlexibleRightMargin), frame.origin.x, frame.size.width);
    share(dh, has(mask, Autoresizing::FlexibleTopMargin), has(mask, Autoresizing::FlexibleHeight),
          has(mask, Autoresizing::FlexibleBottomMargin), frame.origin.y, frame.size.height);
    return frame;
}

void AutoresizingView::setFrame(Rect frame) {
    const Size old = this->frame().size;
    View::setFrame(frame);
    const double dw = frame.size.width - old.width;
    const double dh = frame.size.height - old.height;
    if (dw == 0 && dh == 0) return;
    for (const auto& subview : subviews()) {
        auto it = m_masks.find(subview.get());
        if (it == m_masks.end() || it->second == Autoresizing::None) continue;
        subview->setFrame(resized(subview->frame(), it->second, dw, dh));
    }
}

} // namespace platform::ui
