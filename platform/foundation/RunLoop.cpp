/*
 * Keeps posted tasks in a FIFO deque and timers in a map ordered by deadline, then sequence, with
 * m_slots mapping each id to its key so cancel can find it. Every structure sits under m_mutex,
 * and callbacks always run with it released. Each post or schedule bumps m_wakeups, which
 * waitForWork compares against to wake. A turn runs the tasks already posted, then at most one due
 * timer; drain, drainFor, runUntil and run repeat turns.
 */
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <unistd.h>

#include "platform/foundation/Clock.h"

namespace platform {

namespace {

// The thread id is stored before the flag with release ordering, so an acquire load that sees the
// flag also sees the id.
std::atomic<bool> g_mainRegistered{false};
std::atomic<std::thread::id> g_mainThread{};

// The shortest repeating interval: a zero interval would fire forever within one turn.
constexpr double kMinimumInterval = 1e-4;
// How often runUntil looks at its predicate while nothing arrives (work done by other threads).
constexpr double kPollSeconds = 0.002;
// The longest single wait, so converting to a time point never overflows.
constexpr double kLongestWait = 3600;

double sanitizedDelay(double seconds) {
    return seconds >= 0 ? seconds : 0;
} // also maps NaN to 0

} // namespace

bool isMainThread() {
    if (g_mainRegistered.load(std::memory_order_acquire))
        return std::this_thread::get_id() == g_mainThread.load(std::memory_order_acquire);
    // Before registration, the main thread is the one whose thread id equals the process id.
    return gettid() == getpid();
}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop; // never destroyed: other threads may post while the process exits
    return *loop;
}

void RunLoop::registerMainThread() {
    g_mainThread.store(std::this_thread::get_id(), std::memory_order_release);
    g_mainRegistered.store(true, std::memory_order_release);
}

void RunLoop::post(std::function<void()> task) {
    if (!task) return;
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(std::move(task));
        // Bumped under the lock so a waiter's predicate sees the change even if the notify lands
        // before it waits.
        ++m_wakeups;
    }
    m_wake.notify_all();
}

RunLoop::TimerId RunLoop::schedule(double delaySeconds, std::function<void()> fn) {
    return addTimer(sanitizedDelay(delaySeconds), 0, std::move(fn));
}

RunLoop::TimerId RunLoop::scheduleRepeating(double intervalSeconds, std::function<void()> fn) {
    // Zero, negative and NaN intervals all become 1e-4 s.
    double interval = intervalSeconds >= kMinimumInterval ? intervalSeconds : kMinimumInterval;
    return addTimer(interval, interval, std::move(fn));
}

RunLoop::TimerId RunLoop::addTimer(double delay, double interval, std::function<void()> fn) {
    TimerId id;
    {
        std::lock_guard lock(m_mutex);
        id = m_nextTimerId++;
        // The sequence breaks ties, so equal deadlines fire in scheduling order and two keys never
        // collide.
        Key key{Clock::shared().now() + delay, m_nextSequence++};
        m_timers.emplace(key, Timer{id, interval, std::move(fn)});
        m_slots.emplace(id, Slot{key});
        ++m_wakeups;
    }
    m_wake.notify_all();
    return id;
}

void RunLoop::cancel(TimerId id) {
    std::lock_guard lock(m_mutex);
    auto it = m_slots.find(id);
    if (it == m_slots.end()) return;
    // A firing timer is already out of m_timers; removing its slot is enough to stop fireNextTimer
    // requeueing it.
    if (!it->second.firing) m_timers.erase(it->second.key);
    m_slots.erase(it);
}

size_t RunLoop::scheduledTimerCount() const {
    std::lock_guard lock(m_mutex);
    return m_slots.size();
}

bool RunLoop::runPostedTasks() {
    size_t count;
    {
        std::lock_guard lock(m_mutex);
        // Only tasks present now run this turn, so a task that reposts itself waits for the next
        // turn and cannot starve timers.
        count = m_posted.size();
    }
    // One task at a time, so a task that pumps the loop itself still sees the rest in order.
    bool ran = false;
    for (size_t i = 0; i < count; ++i) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            // A nested pump inside an earlier task may already have taken the rest.
            if (m_posted.empty()) break;
            task = std::move(m_posted.front());
            m_posted.pop_front();
        }
        task();
        ran = true;
    }
    return ran;
}

bool RunLoop::fireNextTimer(ManualClock* manual, double limit) {
    std::unique_lock lock(m_mutex);
    if (m_timers.empty()) return false;
    auto first = m_timers.begin();
    if (!manual) limit = Clock::shared().now();
    if (first->first.deadline > limit) return false;
    Key key = first->first;
    Timer timer = std::move(first->second);
    m_timers.erase(first);
    // The manual clock jumps to the deadline first, so the callback sees its own deadline as now.
    if (manual) manual->setNow(key.deadline);
    if (timer.interval == 0) {
        m_slots.erase(timer.id);
        lock.unlock();
        timer.fn();
        return true;
    }
    // Marked firing while out of the queue, so a cancel from inside the callback only drops the
    // slot.
    m_slots[timer.id] = Slot{key, true};
    lock.unlock();

    timer.fn();

    lock.lock();
    auto slot = m_slots.find(timer.id);
    if (slot == m_slots.end()) return true; // cancelled from its own callback
    double last = slot->second.key.deadline;
    double now = Clock::shared().now();
    double next = last + timer.interval;
    // Missed ticks are skipped: with last 10, interval 2 and now 15.5, floor(5.5 / 2) + 1 = 3, so
    // next is 16.
    if (next <= now) next = last + timer.interval * (std::floor((now - last) / timer.interval) + 1);
    // Catches rounding that could still leave the tick at or before now.
    if (next <= now) next = now + timer.interval;
    Key nextKey{next, m_nextSequence++};
    slot->second = Slot{nextKey, false};
    m_timers.emplace(nextKey, std::move(timer));
    ++m_wakeups;
    return true;
}

bool RunLoop::fireNextDueTimer() {
    return fireNextTimer(nullptr, 0);
}

bool RunLoop::turn() {
    bool ranTasks = runPostedTasks();
    bool firedTimer = fireNextDueTimer();
    return ranTasks || firedTimer;
}

void RunLoop::drain() {
    // Ends only on a turn that runs nothing, so work that keeps reposting itself never lets it
    // return; drainFor bounds that.
    while (turn()) {
    }
}

bool RunLoop::drainFor(double maxSeconds) {
    using namespace std::chrono;
    double limit = sanitizedDelay(maxSeconds);
    // Capped at 24 hours so the conversion to a steady_clock duration stays in range.
    if (limit > kLongestWait * 24) limit = kLongestWait * 24;
    auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(limit));
    while (turn())
        if (steady_clock::now() >= end) return false;
    return true;
}

void RunLoop::waitForWork(double maxSeconds) {
    std::unique_lock lock(m_mutex);
    if (!m_posted.empty()) return;
    if (!m_timers.empty()) {
        double untilDue = m_timers.begin()->first.deadline - Clock::shared().now();
        // An overdue timer means there is work now, so no wait.
        if (untilDue <= 0) return;
        if (untilDue < maxSeconds) maxSeconds = untilDue;
    }
    uint64_t seen = m_wakeups;
    auto changed = [&] { return m_wakeups != seen; };
    if (maxSeconds == std::numeric_limits<double>::infinity()) {
        m_wake.wait(lock, changed);
        return;
    }
    if (maxSeconds > kLongestWait) maxSeconds = kLongestWait;
    // The extra microsecond keeps truncation from waking just before the timer is due: 1.5 ms
    // until due waits 1501 µs.
    m_wake.wait_for(lock, std::chrono::microseconds(static_cast<int64_t>(maxSeconds * 1e6) + 1), changed);
}

bool RunLoop::runUntil(std::function<bool()> pred, double timeoutSeconds) {
    using namespace std::chrono;
    double limit = sanitizedDelay(timeoutSeconds);
    if (limit > kLongestWait * 24) limit = kLongestWait * 24;
    auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(limit));
    for (;;) {
        if (pred()) return true;
        if (turn()) continue;
        auto now = steady_clock::now();
        if (now >= end) return pred();
        double left = duration<double>(end - now).count();
        // Waits at most 2 ms, so changes made by other threads without posting are still seen by
        // pred.
        waitForWork(left < kPollSeconds ? left : kPollSeconds);
    }
}

void RunLoop::run() {
    registerMainThread();
    // Cleared so run can start again after an earlier stop.
    m_stopRequested = false;
    while (!m_stopRequested) {
        if (turn()) continue;
        waitForWork(std::numeric_limits<double>::infinity());
    }
}

void RunLoop::stop() {
    // The flag is set on the main thread by the posted task, so it needs no atomic; run returns
    // once that turn ends.
    post([this] { m_stopRequested = true; });
}

void RunLoop::advanceManualClock(ManualClock& clock, double t) {
    // A clock that is not the shared one carries no timers, so only its time moves.
    if (&Clock::shared() != &clock) {
        clock.setNow(t);
        return;
    }
    drain();
    // Fires each timer due by t in deadline order, draining tasks after each; it stops if a
    // callback swaps the shared clock away.
    while (&Clock::shared() == &clock && fireNextTimer(&clock, t))
        drain();
    clock.setNow(t);
    drain();
}

void RunLoop::rebaseTimers(const std::function<void()>& swapClock) {
    {
        std::lock_guard lock(m_mutex);
        // Swapping under m_mutex stops addTimer from keying a timer by one clock while others are
        // rebased to another. With old now 100 and new now 5, deadline 103 becomes 8 and an
        // overdue 98 becomes 3.
        double oldNow = Clock::shared().now();
        swapClock();
        double newNow = Clock::shared().now();
        // Overdue timers stay overdue by the same amount, so their order holds.
        auto moved = [&](Key key) { return Key{newNow + (key.deadline - oldNow), key.sequence}; };
        std::map<Key, Timer> rebased;
        for (auto& [key, timer] : m_timers)
            rebased.emplace(moved(key), std::move(timer));
        m_timers = std::move(rebased);
        for (auto& [id, slot] : m_slots)
            slot.key = moved(slot.key);
        ++m_wakeups;
    }
    m_wake.notify_all();
}

} // namespace platform
