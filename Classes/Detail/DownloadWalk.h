#pragma once

#include <cstdint>

// The scheduling walk's bookkeeping in the download engine: one walk at a time, a walk asked for
// during one runs after it, and a cancel makes the walk under way stale (what it finds starts
// nothing). Main thread only; a pure value.
class DownloadWalk final {
public:
    struct Ended {
        // Cancelled while it ran.
        bool stale = false;
        // Another walk was asked for while it ran.
        bool again = false;
    };

    bool inFlight() const { return m_inFlight; }
    uint64_t epoch() const { return m_epoch; }

    // A walk is asked for: true when one may start now; while one runs the ask is kept for its end.
    bool ask() {
        if (m_inFlight) m_again = true;
        return !m_inFlight;
    }
    // A walk starts; returns the epoch it belongs to.
    uint64_t start() {
        m_inFlight = true;
        m_again = false;
        return m_epoch;
    }
    // The walk of `epoch` ended.
    Ended end(uint64_t epoch) {
        m_inFlight = false;
        Ended ended{epoch != m_epoch, m_again};
        m_again = false;
        return ended;
    }
    // Whatever the walk under way finds is no longer wanted.
    void cancel() { ++m_epoch; }

private:
    bool m_inFlight = false;
    bool m_again = false;
    uint64_t m_epoch = 0;
};
