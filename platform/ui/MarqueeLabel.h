#pragma once

#include <cstdint>

#include "platform/ui/Label.h"

namespace platform::ui {

// A one-line label whose text, when wider than the label, scrolls by: across its overflow in
// `scrollDuration` seconds, a pause, and back to the start, on the shared clock. No fade at the edges
// unless a fade length is set. The current offset is part of the drawn state.
class MarqueeLabel : public Label {
public:
    static constexpr double kPause = 1.0;
    static constexpr double kTick = 0.1;

    explicit MarqueeLabel(Rect frame = {});
    ~MarqueeLabel() override;
    std::string typeName() const override { return "MarqueeLabel"; }

    double scrollDuration() const { return m_duration; }
    void setScrollDuration(double seconds) { m_duration = seconds; }
    double fadeLength() const { return m_fade; }
    void setFadeLength(double points) { m_fade = points; }

    // How far the text reaches past the label's width (0: it fits and stands still).
    double overflow() const;
    // How far the text is scrolled now.
    double scrollOffset() const { return m_offset; }
    // Moves the scroll on by `dt` seconds (the clock's ticks call it).
    void advance(double dt);

    void didMoveToWindow() override;

protected:
    void encode(nlohmann::json& j) const override;

private:
    void startTicking();
    void stopTicking();

    double m_duration = 3;
    double m_fade = 0;
    double m_offset = 0;
    double m_phase = 0; // seconds into the current cycle
    uint64_t m_timer = 0;
};

} // namespace platform::ui
