#include "platform/ui/Timer.h"

namespace platform::ui {

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::weak_ptr<void> owner,
                                        std::function<void()> fire) {
    auto t = std::shared_ptr<Timer>(new Timer());
    t->m_interval = interval;
    t->m_repeats = repeats;
    t->m_owner = std::move(owner);
    t->m_fire = std::move(fire);
    // The loop holds the timer (as the platform's run loop does); the timer holds the owner weakly.
    auto self = t;
    if (repeats)
        t->m_id = RunLoop::main().scheduleRepeating(interval, [self] { self->tick(); });
    else
        t->m_id = RunLoop::main().schedule(interval, [self] { self->tick(); });
    return t;
}

Timer::~Timer() {
    if (m_id) RunLoop::main().cancel(m_id);
}

void Timer::invalidate() {
    if (!m_id) return;
    RunLoop::TimerId id = m_id;
    m_id = 0;
    m_fire = nullptr;
    // Cancelling drops the loop's hold on us; keep alive until we return.
    auto keep = shared_from_this();
    RunLoop::main().cancel(id);
}

void Timer::fire() {
    if (!m_id || m_owner.expired()) return;
    auto keep = shared_from_this();
    auto owner = m_owner.lock();
    if (auto f = m_fire) f();
}

void Timer::tick() {
    auto keep = shared_from_this();
    auto owner = m_owner.lock();
    if (!owner) {
        invalidate();
        return;
    }
    if (!m_repeats) m_id = 0;
    if (auto f = m_fire) f();
    if (!m_repeats) m_fire = nullptr;
}

} // namespace platform::ui
