/*
 * Draws a strike-through line over a label and grows it from nothing to full length with a
 * repeating main-loop timer. Each setter of the shape layer stores its value and calls redraw.
 * redraw creates one child view on first use and reframes it as a bar of the line's width at the
 * line's mean y, as long as strokeEnd times the horizontal span. animateStrokeEnd cancels any
 * running timer and then steps strokeEnd by elapsed clock time until the fraction reaches 1.
 * MiddleLineLabel::drawRect replaces both layers on every call and starts that animation afresh.
 */
#include "Classes/Reader/MiddleLineLabel.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Clock.h"

using namespace platform::ui;

namespace {
// Steps of the stroke's animation: the display draws each one as it comes.
constexpr double kAnimationStep = 1.0 / 30;
} // namespace

MiddleLineShapeLayer::~MiddleLineShapeLayer() {
    // A running timer would otherwise keep firing after the layer is gone; its closure would then
    // find its weak reference empty and do nothing.
    if (m_timer) platform::RunLoop::main().cancel(m_timer);
}

void MiddleLineShapeLayer::setLine(Point start, Point end) {
    m_start = start;
    m_end = end;
    redraw();
}

void MiddleLineShapeLayer::setStrokeColor(Color colour) {
    m_strokeColor = colour;
    redraw();
}

void MiddleLineShapeLayer::setLineWidth(double width) {
    m_lineWidth = width;
    redraw();
}

void MiddleLineShapeLayer::setGeometryFlipped(bool flipped) {
    m_flipped = flipped;
    redraw();
}

void MiddleLineShapeLayer::setStrokeEnd(double fraction) {
    // Clamped, so an overshooting step or a negative value draws nothing or the whole line, never
    // more.
    m_strokeEnd = std::clamp(fraction, 0.0, 1.0);
    redraw();
}

void MiddleLineShapeLayer::redraw() {
    // The stroke view is made on the first redraw and reused by every later setter.
    if (!m_stroke) {
        m_stroke = std::make_shared<View>(Rect{});
        m_stroke->setUserInteractionEnabled(false);
        addSubview(m_stroke);
    }
    const double height = bounds().size.height;
    // Flipped, y is measured from the bottom: in a layer 30 high, y 10 becomes 20.
    auto y = [&](double v) { return m_flipped ? height - v : v; };
    const double x0 = std::min(m_start.x, m_end.x);
    const double length = std::abs(m_end.x - m_start.x) * m_strokeEnd;
    // From the start towards the end, however the two lie.
    const double x = m_end.x >= m_start.x ? m_start.x : m_start.x - length;
    const double midY = (y(m_start.y) + y(m_end.y)) / 2;
    // Example: start x 100, end x 0, strokeEnd 0.25 give length 25 and x 75, so the bar covers 75
    // to 100 and grows leftwards from the start.
    m_stroke->setFrame({std::max(x, x0), midY - m_lineWidth / 2, length, m_lineWidth});
    m_stroke->setBackgroundColor(m_strokeColor);
    // Hidden at zero length, so strokeEnd 0 or a line with equal x ends shows no bar.
    m_stroke->setHidden(length <= 0);
}

void MiddleLineShapeLayer::animateStrokeEnd(double from, double to, double duration) {
    if (m_timer) platform::RunLoop::main().cancel(m_timer);
    m_timer = 0;
    setStrokeEnd(from);
    // A zero or negative duration jumps straight to `to` without starting a timer.
    if (duration <= 0) return setStrokeEnd(to);
    const double begin = platform::Clock::shared().now();
    std::weak_ptr<View> weak = weak_from_this();
    m_timer = platform::RunLoop::main().scheduleRepeating(kAnimationStep, [weak, from, to, duration, begin] {
        // The lock fails once the layer has been destroyed, and the tick then returns.
        auto self = std::static_pointer_cast<MiddleLineShapeLayer>(weak.lock());
        if (!self) return;
        // t is the elapsed share of the duration, capped at 1: 1.5 s into a 3 s run gives 0.5,
        // halfway from `from` to `to`.
        const double t = std::min(1.0, (platform::Clock::shared().now() - begin) / duration);
        self->setStrokeEnd(from + (to - from) * t);
        if (t >= 1) {
            platform::RunLoop::main().cancel(self->m_timer);
            self->m_timer = 0;
        }
    });
}

void MiddleLineLabel::drawRect() {
    // The label's own drawing is its text; the layers come after it, replacing the previous ones.
    if (m_animationLayer) m_animationLayer->removeFromSuperview();
    const Rect box{{0, 0}, bounds().size};
    // A fresh layer on each call, so every layout pass restarts the stroke from zero.
    m_animationLayer = std::make_shared<View>(box);
    m_animationLayer->setUserInteractionEnabled(false);
    m_pathLayer = std::make_shared<MiddleLineShapeLayer>(box);
    m_pathLayer->setUserInteractionEnabled(false);
    m_pathLayer->setGeometryFlipped(true);
    const double mid = box.size.height / 2;
    m_pathLayer->setLine({0, mid}, {box.size.width, mid});
    m_pathLayer->setStrokeColor(Color::red());
    m_pathLayer->setLineWidth(kLineWidth);
    m_animationLayer->addSubview(m_pathLayer);
    addSubview(m_animationLayer);
    m_pathLayer->animateStrokeEnd(0, 1, kStrokeDuration);
}
