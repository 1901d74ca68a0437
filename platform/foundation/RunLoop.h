#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>

namespace platform {

class ManualClock;

// The main thread's loop: posted tasks in FIFO order, and one-shot and repeating timers on the shared
// Clock. Timers due at the same moment fire in the order they were scheduled. Anything may be posted or
// scheduled from any thread; only the main thread pumps (run, runUntil, drain, ManualClock::advanceTo).
class RunLoop final {
public:
    using TimerId = uint64_t;

    static RunLoop& main();
    // Makes the calling thread the main thread (run() does this itself; the test runner calls it once).
    static void registerMainThread();

    void post(std::function<void()> task);
    // Fires once after the delay, at the earliest on the next turn of the loop (a 0 s delay never runs
    // inline).
    TimerId schedule(double delaySeconds, std::function<void()> fn);
    // Fires every interval until cancelled; missed ticks are skipped, not bunched.
    TimerId scheduleRepeating(double intervalSeconds, std::function<void()> fn);
    // Safe with an unknown or already fired id, and from inside the timer's own callback.
    void cancel(TimerId id);
    size_t scheduledTimerCount() const;

    // Pumps posted tasks and due timers until pred() holds or timeoutSeconds of real time pass, so a test
    // never hangs. Returns pred()'s last value.
    bool runUntil(std::function<bool()> pred, double timeoutSeconds = 10);
    // Runs posted tasks and due timers until there are none.
    void drain();
    // Like drain, but gives up once maxSeconds of real time have passed while work keeps coming (a task
    // that reposts itself, a timer due again before its callback returns). Returns whether it ran dry.
    bool drainFor(double maxSeconds);
    // The application's loop: returns after stop().
    void run();
    // Safe from any thread, including one that handles signals: it only posts.
    void stop();

    // Used by ManualClock::advanceTo and Clock::setShared.
    void advanceManualClock(ManualClock& clock, double t);
    void rebaseTimers(const std::function<void()>& swapClock);

private:
    RunLoop() = default;

    struct Key {
        double deadline;
        uint64_t sequence;
        bool operator<(const Key& o) const {
            return deadline < o.deadline || (deadline == o.deadline && sequence < o.sequence);
        }
    };
    struct Timer {
        TimerId id;
        double interval; // 0 for one-shot
        std::function<void()> fn;
    };
    // Where a timer is: in the queue under its key, or being fired (it is then out of the queue).
    struct Slot {
        Key key;
        bool firing = false;
    };

    TimerId addTimer(double delay, double interval, std::function<void()> fn);
    bool runPostedTasks();
    // Fires the earliest timer due by `limit` (the clock's now when absent); with `manual`, first moves
    // that clock to the timer's deadline.
    bool fireNextTimer(ManualClock* manual, double limit);
    bool fireNextDueTimer();
    bool turn();
    void waitForWork(double maxSeconds);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    uint64_t m_wakeups = 0;
    std::deque<std::function<void()>> m_posted;
    std::map<Key, Timer> m_timers;
    std::unordered_map<TimerId, Slot> m_slots;
    uint64_t m_nextSequence = 1;
    TimerId m_nextTimerId = 1;
    bool m_stopRequested = false; // main thread only
};

// Whether the caller runs on the main thread. Until a thread is registered, that is the process's first
// thread.
bool isMainThread();

} // namespace platform
