#pragma once

#include <memory>
#include <mutex>

#include "platform/foundation/Date.h"

namespace platform {

// Where every delay and "now" comes from. Production runs on the system clock; tests install a
// ManualClock and move time themselves, so timed sequences run in milliseconds and in a fixed order.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic seconds; only differences mean anything.
    virtual double now() const = 0;
    // The wall-clock date.
    virtual Date date() const = 0;

    static Clock& shared();
    static std::shared_ptr<Clock> sharedPtr();
    // Installs the process's clock (nullptr = a new system clock). Pending main-loop timers keep the time
    // they had left. A replaced clock stays alive, so a reference taken from shared() never dangles.
    static void setShared(std::shared_ptr<Clock> clock);
};

class SystemClock final : public Clock {
public:
    double now() const override;
    Date date() const override;
};

class ManualClock final : public Clock {
public:
    // 2024-01-01 00:00:00 UTC: a fixed date, so nothing in a test depends on the day it runs.
    static constexpr Date kDefaultDate = Date(725760000.0);

    explicit ManualClock(double start = 0, Date date = kDefaultDate);

    double now() const override;
    // Moves with now(): setDate(d) then advanceBy(5) reads d + 5 s.
    Date date() const override;

    // Moves time forward to t (never back). While this is the shared clock, the main loop's timers due by
    // t fire one at a time in (deadline, scheduling order), each with now() at its deadline, and posted
    // tasks run after each. Call on the main thread.
    void advanceTo(double t);
    void advanceBy(double dt);
    void setDate(Date date);

private:
    friend class RunLoop;
    void setNow(double t);

    mutable std::mutex m_mutex;
    double m_now;
    Date m_date;
    double m_nowAtDate;
};

// Installs a fresh ManualClock for a scope and puts the previous clock back afterwards.
class ScopedManualClock final {
public:
    explicit ScopedManualClock(double start = 0, Date date = ManualClock::kDefaultDate)
        : m_previous(Clock::sharedPtr()), m_clock(std::make_shared<ManualClock>(start, date)) {
        Clock::setShared(m_clock);
    }
    ~ScopedManualClock() { Clock::setShared(m_previous); }
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;

    ManualClock& clock() { return *m_clock; }
    ManualClock* operator->() { return m_clock.get(); }
    void advanceTo(double t) { m_clock->advanceTo(t); }
    void advanceBy(double dt) { m_clock->advanceBy(dt); }

private:
    std::shared_ptr<Clock> m_previous;
    std::shared_ptr<ManualClock> m_clock;
};

} // namespace platform
