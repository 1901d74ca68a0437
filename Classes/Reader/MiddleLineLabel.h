#pragma once

#include <memory>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"

// A straight line stroked from `start` to `end` in its layer's coordinates, drawn as far as `strokeEnd`
// (0: nothing, 1: the whole line). With the geometry flipped its y runs upwards from the layer's bottom.
class MiddleLineShapeLayer final : public platform::ui::View {
public:
    explicit MiddleLineShapeLayer(platform::ui::Rect frame) : View(frame) {}
    std::string typeName() const override { return "ShapeLayer"; }

    void setLine(platform::ui::Point start, platform::ui::Point end);
    platform::ui::Point start() const { return m_start; }
    platform::ui::Point end() const { return m_end; }
    void setStrokeColor(platform::ui::Color colour);
    const platform::ui::Color& strokeColor() const { return m_strokeColor; }
    void setLineWidth(double width);
    double lineWidth() const { return m_lineWidth; }
    void setGeometryFlipped(bool flipped);
    bool isGeometryFlipped() const { return m_flipped; }
    void setStrokeEnd(double fraction);
    double strokeEnd() const { return m_strokeEnd; }

    // "strokeEnd" from `from` to `to` over `duration` seconds on the main loop's clock.
    void animateStrokeEnd(double from, double to, double duration);
    bool isAnimating() const { return m_timer != 0; }
    ~MiddleLineShapeLayer() override;

private:
    // The drawn part of the line: a bar of the line's width along it (the line is level).
    void redraw();
    platform::ui::Point m_start, m_end;
    platform::ui::Color m_strokeColor;
    double m_lineWidth = 1;
    bool m_flipped = false;
    double m_strokeEnd = 1;
    std::shared_ptr<platform::ui::View> m_stroke;
    platform::RunLoop::TimerId m_timer = 0;
};

// A label that strikes itself through: each time it draws, after the label's own drawing, its previous
// layers make way for a plain layer of its bounds holding a shape layer (geometry flipped) with a line
// from its left edge to its right edge at mid-height, red, 2 points wide, drawn from nothing to whole in
// 3 s.
class MiddleLineLabel final : public platform::ui::Label {
public:
    MiddleLineLabel() = default;
    std::string typeName() const override { return "MiddleLineLabel"; }

    // The label's drawing: its text is drawn by the label itself; the line follows.
    void drawRect();
    void layoutSubviews() override { drawRect(); }

    const std::shared_ptr<platform::ui::View>& animationLayer() const { return m_animationLayer; }
    void setAnimationLayer(std::shared_ptr<platform::ui::View> layer) { m_animationLayer = std::move(layer); }
    const std::shared_ptr<MiddleLineShapeLayer>& pathLayer() const { return m_pathLayer; }
    void setPathLayer(std::shared_ptr<MiddleLineShapeLayer> layer) { m_pathLayer = std::move(layer); }

    static constexpr double kLineWidth = 2;
    static constexpr double kStrokeDuration = 3;

private:
    std::shared_ptr<platform::ui::View> m_animationLayer;
    std::shared_ptr<MiddleLineShapeLayer> m_pathLayer;
};
