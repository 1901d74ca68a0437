#pragma once

#include <cstdint>
#include <optional>

// The accounting of one chapter pass of the download engine, without its queue or its files: how many
// page requests were queued and have ended, how many page writes are still out, how many pages are
// obtained, and what became of the pass. A pass is done when every request has ended and no write is
// out; it finishes once. Main thread only; a pure value.
class ChapterPass final {
public:
    // What became of the pass; each step only moves down the list, and Finished is the end.
    enum class State {
        // Its pages count as they are written.
        Running,
        // Its waiting requests were cancelled (a pause); its pages no longer count, but its end still
        // records the chapter's files.
        Cancelled,
        // A newer pass took over: its end records nothing.
        Superseded,
        // Its chapter's records are being deleted: no page of it may be written or recorded.
        Discarded,
        Finished,
    };
    // What the end of the pass does with the chapter's record.
    enum class Ending {
        // Count the chapter's files and judge the pass.
        Record,
        // Leave the chapter's record alone.
        Drop,
    };

    // A pass of `queued` requests for a chapter of `pageCount` pages of which `obtained` are on disk.
    ChapterPass(int64_t queued, int64_t obtained, int64_t pageCount);

    State state() const { return m_state; }
    bool isFinished() const { return m_state == State::Finished; }
    // Its written pages count toward the chapter.
    bool countsPages() const { return m_state == State::Running; }
    int64_t obtained() const { return m_obtained; }
    int64_t queued() const { return m_queued; }
    int64_t ended() const { return m_ended; }
    int64_t writesPending() const { return m_writesPending; }

    void cancel() { moveTo(State::Cancelled); }
    void supersede() { moveTo(State::Superseded); }
    void discard() { moveTo(State::Discarded); }

    // A request ended; `writing`: its page went on to be written and a writeEnded follows.
    void requestEnded(bool writing);
    // A page write ended; `written`: the page file is on disk. Returns the pages obtained (never more
    // than the chapter's pages).
    int64_t writeEnded(bool written);

    // Every request has ended and no write is out.
    bool isDone() const { return m_ended >= m_queued && m_writesPending == 0; }
    // Finishes the pass when it is done and not finished yet; nothing otherwise.
    std::optional<Ending> finishIfDone();

private:
    void moveTo(State state);

    int64_t m_queued;
    int64_t m_obtained;
    int64_t m_pageCount;
    int64_t m_ended = 0;
    int64_t m_writesPending = 0;
    State m_state = State::Running;
};
