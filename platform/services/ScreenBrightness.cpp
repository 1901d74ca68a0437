/*
 * One shared brightness value kept behind a mutex. Each accepted set is clamped into 0...1 and
 * appended to a history, which a reset empties.
 */
#include "platform/services/ScreenBrightness.h"

#include <algorithm>
#include <cmath>

namespace platform {

ScreenBrightness& ScreenBrightness::shared() {
    static ScreenBrightness instance;
    return instance;
}

double ScreenBrightness::brightness() const {
    std::lock_guard lock(m_mutex);
    return m_value;
}

void ScreenBrightness::setBrightness(double value) {
    // A NaN is ignored entirely, so neither the value nor the history changes.
    if (std::isnan(value)) return;
    std::lock_guard lock(m_mutex);
    m_value = std::clamp(value, 0.0, 1.0);
    m_history.push_back(m_value);
}

std::vector<double> ScreenBrightness::history() const {
    std::lock_guard lock(m_mutex);
    return m_history;
}

void ScreenBrightness::resetForTesting() {
    std::lock_guard lock(m_mutex);
    m_value = kDefaultBrightness;
    m_history.clear();
}

} // namespace platform
