/*
 * Stores clamped progress and writes the bar or ring state to JSON; the ring form derives its
 * progress from its slice counts.
 */
#include "platform/ui/ProgressView.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

void ProgressView::setProgress(double progress, bool) {
    setNeedsDisplay();
    // The animated flag is unused.
    m_progress = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
}

void ProgressView::encode(nlohmann::json& j) const {
    View::encode(j);
    j["style"] = m_style == Style::Bar ? "bar" : "radial";
    j["progress"] = m_progress;
    if (m_tint) j["progressTintColor"] = *m_tint;
    if (m_track) j["trackTintColor"] = *m_track;
    if (!m_label.empty()) j["label"] = m_label;
}

void RadialProgressView::setTotalSlices(int total) {
    // Negative counts become 0.
    m_total = std::max(total, 0);
    update();
}

void RadialProgressView::setCompletedSlices(int completed) {
    m_completed = std::max(completed, 0);
    update();
}

void RadialProgressView::update() {
    // For example, 3 of 10 slices gives 0.3; more completed than total clamps to 1, and a total of
    // 0 gives 0.
    setProgress(m_total > 0 ? static_cast<double>(m_completed) / m_total : 0);
}

void RadialProgressView::encode(nlohmann::json& j) const {
    ProgressView::encode(j);
    j["totalSlices"] = m_total;
    j["completedSlices"] = m_completed;
    j["startingSlice"] = m_start;
    if (m_dividers) j["dividerWidth"] = m_dividerWidth;
}

} // namespace platform::ui
