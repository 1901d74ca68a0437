#include "platform/ui/MarqueeLabel.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Font.h"

namespace platform::ui {

MarqueeLabel::MarqueeLabel(Rect frame) : Label(frame) {
    setNumberOfLines(1);
}

MarqueeLabel::~MarqueeLabel() {
    stopTicking();
}

double MarqueeLabel::overflow() const {
    return std::max(0.0, TextMeasurer::width(text(), font()) - bounds().size.width);
}

void MarqueeLabel::advance(double dt) {
    const double over = overflow();
    if (over <= 0 || m_duration <= 0) {
        m_offset = 0;
        m_phase = 0;
        return;
    }
    // One cycle: scroll across, pause at the end, jump back, pause at the start.
    const double cycle = m_duration + 2 * kPause;
    m_phase = std::fmod(m_phase + dt, cycle);
    if (m_phase < kPause)
        m_offset = 0;
    else if (m_phase < kPause + m_duration)
        m_offset = over * (m_phase - kPause) / m_duration;
    else
        m_offset = over;
}

void MarqueeLabel::didMoveToWindow() {
    Label::didMoveToWindow();
    if (window())
        startTicking();
    else
        stopTicking();
}

void MarqueeLabel::startTicking() {
    if (m_timer) return;
    // The label outlives its timer: the timer is cancelled when the label leaves the window or dies.
    m_timer = RunLoop::main().scheduleRepeating(kTick, [this] { advance(kTick); });
}

void MarqueeLabel::stopTicking() {
    if (!m_timer) return;
    RunLoop::main().cancel(m_timer);
    m_timer = 0;
}

void MarqueeLabel::encode(nlohmann::json& j) const {
    Label::encode(j);
    j["marquee"] = {
        {"duration", m_duration}, {"fade", m_fade}, {"offset", m_offset}, {"overflow", overflow()}};
}

} // namespace platform::ui
