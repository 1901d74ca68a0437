#include "platform/foundation/Clock.h"

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace platform {

namespace {

struct SharedClock {
    std::mutex mutex;
    std::shared_ptr<Clock> current = std::make_shared<SystemClock>();
    std::atomic<Clock*> raw{current.get()};
    // Replaced clocks are kept: another thread may still hold the reference shared() gave it.
    std::vector<std::shared_ptr<Clock>> retired;
};

SharedClock& sharedClock() {
    static SharedClock* s = new SharedClock; // never destroyed: timers may read it during exit
    return *s;
}

} // namespace

Clock& Clock::shared() {
    return *sharedClock().raw.load(std::memory_order_acquire);
}

std::shared_ptr<Clock> Clock::sharedPtr() {
    SharedClock& s = sharedClock();
    std::lock_guard lock(s.mutex);
    return s.current;
}

void Clock::setShared(std::shared_ptr<Clock> clock) {
    if (!clock) clock = std::make_shared<SystemClock>();
    SharedClock& s = sharedClock();
    // The swap happens inside the main loop's timer lock so no timer is scheduled against the wrong clock.
    RunLoop::main().rebaseTimers([&] {
        std::lock_guard lock(s.mutex);
        if (s.current == clock) return;
        s.retired.push_back(s.current);
        s.current = clock;
        s.raw.store(clock.get(), std::memory_order_release);
    });
}

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

Date SystemClock::date() const {
    return Date::systemNow();
}

ManualClock::ManualClock(double start, Date date) : m_now(start), m_date(date), m_nowAtDate(start) {}

double ManualClock::now() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

Date ManualClock::date() const {
    std::lock_guard lock(m_mutex);
    return m_date.addingTimeInterval(m_now - m_nowAtDate);
}

void ManualClock::setDate(Date date) {
    std::lock_guard lock(m_mutex);
    m_date = date;
    m_nowAtDate = m_now;
}

void ManualClock::setNow(double t) {
    std::lock_guard lock(m_mutex);
    if (t > m_now) m_now = t;
}

void ManualClock::advanceTo(double t) {
    RunLoop::main().advanceManualClock(*this, t);
}

void ManualClock::advanceBy(double dt) {
    advanceTo(now() + dt);
}

} // namespace platform
