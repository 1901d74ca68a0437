#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/RunLoop.h"

namespace platform::ui {

// A main-loop timer on the shared clock that never keeps its owner alive: it holds the owner weakly and
// stops itself once the owner is gone, so a screen that is released stops its polling.
class Timer final : public std::enable_shared_from_this<Timer> {
public:
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, std::weak_ptr<void> owner,
                                            std::function<void()> fire);
    ~Timer();

    void invalidate();
    bool isValid() const { return m_id != 0; }
    double interval() const { return m_interval; }
    // Runs the action now (the platform's fire), without changing the schedule.
    void fire();

private:
    Timer() = default;
    void tick();

    double m_interval = 0;
    bool m_repeats = false;
    std::weak_ptr<void> m_owner;
    std::function<void()> m_fire;
    RunLoop::TimerId m_id = 0;
};

} // namespace platform::ui
