#pragma once

#include <functional>
#include <utility>

#include "platform/ui/View.h"

namespace platform::ui {

// A plain view that lays out its subviews with a function, run on every layout pass (after a size
// change, e.g. a rotation): for containers whose content is placed from their own size.
class LayoutView final : public View {
public:
    LayoutView(Rect frame, std::function<void(View&)> layout) : View(frame), m_layout(std::move(layout)) {}
    void layoutSubviews() override {
        if (m_layout) m_layout(*this);
    }

private:
    std::function<void(View&)> m_layout;
};

} // namespace platform::ui
