#pragma once

#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"

namespace platform::ui {

// A value between a minimum and a maximum, moved by a finger along the track: value-changed while the
// finger moves, touch-up-inside when it lifts. A tap puts the thumb where it landed.
class Slider : public Control {
public:
    Slider();
    explicit Slider(Rect frame);

    double value() const { return m_value; }
    // Programmatic: clamped, fires nothing.
    void setValue(double value);
    double minimumValue() const { return m_min; }
    void setMinimumValue(double v);
    double maximumValue() const { return m_max; }
    void setMaximumValue(double v);
    const std::optional<Color>& minimumTrackTintColor() const { return m_minTrack; }
    void setMinimumTrackTintColor(std::optional<Color> c) {
        m_minTrack = std::move(c);
        setNeedsDisplay();
    }

    // The value at x (the view's own coordinates), clamped to the track.
    double valueAtX(double x) const;

    // The user's finger: moved to `value` (clamped; fires value-changed when it changed), then lifted.
    void userDragTo(double value);
    void userRelease();

    // A drag from `start` along `translation`, then the finger lifts.
    bool performPan(Point start, Point translation) override;

protected:
    void tapped(Point p) override;
    void encode(nlohmann::json& j) const override;

private:
    double m_value = 0, m_min = 0, m_max = 1;
    std::optional<Color> m_minTrack;
};

} // namespace platform::ui
