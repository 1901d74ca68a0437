/*
 * Keeps a slider's value clamped between its bounds and maps positions on the track to values.
 * Pans and taps both move the slider to a value, fire value-changed only if that value changed,
 * and then fire touch-up-inside.
 */
#include "platform/ui/Slider.h"

#include <algorithm>

namespace platform::ui {

namespace {
// The thumb's radius: the track runs between its two resting centres.
constexpr double kThumbRadius = 14;
} // namespace

Slider::Slider() = default;
Slider::Slider(Rect frame) : Control(frame) {}

void Slider::setValue(double value) {
    // The upper bound never falls below the lower one, so a minimum above the maximum pins the
    // value to the minimum.
    m_value = std::clamp(value, m_min, std::max(m_min, m_max));
    setNeedsDisplay();
}

void Slider::setMinimumValue(double v) {
    m_min = v;
    // Re-clamps the current value against the new bound.
    setValue(m_value);
}

void Slider::setMaximumValue(double v) {
    m_max = v;
    setValue(m_value);
}

double Slider::valueAtX(double x) const {
    const double track = bounds().width() - 2 * kThumbRadius;
    // A track too narrow for the thumb, or an empty range, maps every position to the minimum.
    if (track <= 0 || m_max <= m_min) return m_min;
    // With width 228 the track is 200 points, so x 114 gives fraction 0.5 and value 0.5 on the
    // default range of 0 to 1.
    const double fraction = std::clamp((x - kThumbRadius) / track, 0.0, 1.0);
    return m_min + fraction * (m_max - m_min);
}

void Slider::userDragTo(double value) {
    const double before = m_value;
    setValue(value);
    if (m_value != before) sendActions(ControlEvent::ValueChanged);
}

void Slider::userRelease() {
    sendActions(ControlEvent::TouchUpInside);
}

bool Slider::performPan(Point start, Point translation) {
    if (!isEnabled()) return false;
    userDragTo(valueAtX(start.x + translation.x));
    userRelease();
    return true;
}

void Slider::tapped(Point p) {
    userDragTo(valueAtX(p.x));
    userRelease();
}

void Slider::encode(nlohmann::json& j) const {
    Control::encode(j);
    j["value"] = m_value;
    j["minimumValue"] = m_min;
    j["maximumValue"] = m_max;
    if (m_minTrack) j["minimumTrackTintColor"] = *m_minTrack;
}

} // namespace platform::ui
