#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

// Worker threads wait here until the test opens it. A wait gives up after a generous limit, so a broken
// queue fails its test instead of hanging the run.
class Gate final {
public:
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool wait() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Counts the threads inside a region and keeps the most seen there at once.
class ConcurrencyMeter final {
public:
    // Returns how many are inside, this one included.
    int enter() {
        int now = ++m_inside;
        int high = m_highWater.load();
        while (now > high && !m_highWater.compare_exchange_weak(high, now)) {
        }
        return now;
    }
    void leave() { --m_inside; }
    int highWater() const { return m_highWater.load(); }

private:
    std::atomic<int> m_inside{0};
    std::atomic<int> m_highWater{0};
};

} // namespace testsupport
