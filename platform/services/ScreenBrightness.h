#pragma once

#include <mutex>
#include <vector>

namespace platform {

// Stand-in for the screen's brightness (0 to 1): records every value set. Safe from any thread.
class ScreenBrightness final {
public:
    static constexpr double kDefaultBrightness = 0.5;

    static ScreenBrightness& shared();

    double brightness() const;
    // Values outside 0...1 are clamped, as the platform does.
    void setBrightness(double value);
    std::vector<double> history() const;

    void resetForTesting();

private:
    ScreenBrightness() = default;
    mutable std::mutex m_mutex;
    double m_value = kDefaultBrightness;
    std::vector<double> m_history;
};

} // namespace platform
