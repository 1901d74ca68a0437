#pragma once

#include "platform/ui/ProgressView.h"

// The thin bar of the download screens: whatever it is offered, it wants its own width and 4 points.
class CustomProgressView final : public platform::ui::ProgressView {
public:
    using ProgressView::ProgressView;
    static constexpr double kHeight = 4;

    platform::ui::Size sizeThatFits(platform::ui::Size size) const override;
};
