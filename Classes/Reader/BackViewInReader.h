#pragma once

#include <memory>

#include "platform/media/Image.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace platform::ui {
class ImageView;
}

// A view of the reader's scene: a light grey triangle with its corners at (0, 0), (165, 0) and
// (165, 105) in its own points, filled and outlined, on a clear ground. What it draws is shown by a
// picture it holds, drawn again whenever its size changes.
class BackViewInReader final : public platform::ui::View {
public:
    explicit BackViewInReader(platform::ui::Rect frame);

    std::string typeName() const override { return "BackViewInReader"; }
    void layoutSubviews() override;

    // The bounds drawn at one pixel a point: the clear colour everywhere, then the triangle filled and
    // stroked (a line of one point along its edges) in light grey.
    platform::media::Image drawRect(platform::ui::Rect rect) const;

    static constexpr platform::ui::Point kCorners[3] = {{0, 0}, {165, 0}, {165, 105}};
    static constexpr double kLineWidth = 1;
    static platform::ui::Color fillColour() { return platform::ui::Color::lightGray(); }

private:
    std::shared_ptr<platform::ui::ImageView> m_picture;
    platform::ui::Size m_drawnFor;
};
