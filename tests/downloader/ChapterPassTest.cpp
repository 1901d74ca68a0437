// The download engine's pure accounting: one chapter pass and the scheduling walk, as tables at their
// boundaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Detail/ChapterPass.h"
#include "Classes/Detail/DownloadWalk.h"

namespace {

using State = ChapterPass::State;
using Ending = ChapterPass::Ending;

// Gives each state a readable name for the SCOPED_TRACE labels below; "?" is returned only for a
// value that none of the five cases names.
const char* nameOf(State state) {
    switch (state) {
    case State::Running:
        return "Running";
    case State::Cancelled:
        return "Cancelled";
    case State::Superseded:
        return "Superseded";
    case State::Discarded:
        return "Discarded";
    case State::Finished:
        return "Finished";
    }
    return "?";
}

// A pass brought into `state` the way the engine does it.
ChapterPass passIn(State state) {
    // The arguments are, as the tests below use them, the requests the pass waits for, the pages
    // already on disk and the chapter's page count: here one request, nothing on disk, three
    // pages.
    ChapterPass pass(1, 0, 3);
    switch (state) {
    case State::Running:
        break;
    case State::Cancelled:
        pass.cancel();
        break;
    case State::Superseded:
        pass.supersede();
        break;
    case State::Discarded:
        pass.discard();
        break;
    case State::Finished:
        // A failed request leaves no write pending, so the single request's end makes the pass
        // done and finishIfDone can move it to Finished.
        pass.requestEnded(false);
        pass.finishIfDone();
        break;
    }
    return pass;
}

TEST(ChapterPassTest, StatesOnlyMoveTowardsTheEnd) {
    enum class Step { Cancel, Supersede, Discard };
    struct Case {
        State from;
        Step step;
        State to;
    };
    const std::vector<Case> cases = {
        {State::Running, Step::Cancel, State::Cancelled},
        {State::Running, Step::Supersede, State::Superseded},
        {State::Running, Step::Discard, State::Discarded},
        {State::Cancelled, Step::Supersede, State::Superseded},
        {State::Cancelled, Step::Discard, State::Discarded},
        // A pause reaching a pass a newer one replaced, or a deletion's pause after it, changes nothing.
        {State::Superseded, Step::Cancel, State::Superseded},
        {State::Discarded, Step::Cancel, State::Discarded},
        {State::Discarded, Step::Supersede, State::Discarded},
        {State::Superseded, Step::Discard, State::Discarded},
        // A finished pass stays finished.
        {State::Finished, Step::Cancel, State::Finished},
        {State::Finished, Step::Supersede, State::Finished},
        {State::Finished, Step::Discard, State::Finished},
    };
    // Each case starts from a fresh pass brought into `from`, applies one step and checks the
    // state it lands in.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.from)) + " -> " + nameOf(c.to));
        ChapterPass pass = passIn(c.from);
        switch (c.step) {
        case Step::Cancel:
            pass.cancel();
            break;
        case Step::Supersede:
            pass.supersede();
            break;
        case Step::Discard:
            pass.discard();
            break;
        }
        EXPECT_EQ(pass.state(), c.to);
    }
}

// Worked count: three requests, two of them successful, leave two writes pending. One write
// succeeds and one fails, so only one page is obtained.
TEST(ChapterPassTest, APassIsDoneWhenItsLastRequestAndItsLastWriteHaveEnded) {
    ChapterPass pass(3, 0, 3);
    pass.requestEnded(true);
    pass.requestEnded(false);
    EXPECT_FALSE(pass.isDone()) << "one request short";
    EXPECT_FALSE(pass.finishIfDone());
    pass.requestEnded(true);
    EXPECT_EQ(pass.writesPending(), 2);
    EXPECT_FALSE(pass.isDone()) << "every request ended, two writes out";
    pass.writeEnded(true);
    EXPECT_FALSE(pass.finishIfDone()) << "one write out";
    pass.writeEnded(false);
    EXPECT_TRUE(pass.isDone());
    EXPECT_EQ(pass.finishIfDone(), Ending::Record);
    EXPECT_TRUE(pass.isFinished());
    // A second finishIfDone on a finished pass returns nothing.
    EXPECT_FALSE(pass.finishIfDone()) << "a pass finishes once";
    EXPECT_EQ(pass.obtained(), 1);

    // Nothing to request: done at once.
    ChapterPass empty(0, 3, 3);
    EXPECT_EQ(empty.finishIfDone(), Ending::Record);
}

TEST(ChapterPassTest, OnlyARunningPassCountsPagesAndOnlyANewerOrDeletedOneRecordsNothing) {
    struct Case {
        State state;
        int64_t obtainedAfterWrite;
        Ending ending;
    };
    // Two of three pages on disk before; one more is written.
    const std::vector<Case> cases = {
        {State::Running, 3, Ending::Record},
        {State::Cancelled, 2, Ending::Record},
        {State::Superseded, 2, Ending::Drop},
        {State::Discarded, 2, Ending::Drop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.state));
        // One request, two pages on disk, three pages in the chapter. The running pass counts the
        // written page (2 + 1 = 3), and the others stay at 2. A cancelled pass still records,
        // while a superseded or discarded one drops.
        ChapterPass pass(1, 2, 3);
        if (c.state == State::Cancelled) pass.cancel();
        if (c.state == State::Superseded) pass.supersede();
        if (c.state == State::Discarded) pass.discard();
        EXPECT_EQ(pass.countsPages(), c.state == State::Running);
        pass.requestEnded(true);
        // writeEnded returns the obtained count after that write.
        EXPECT_EQ(pass.writeEnded(true), c.obtainedAfterWrite);
        EXPECT_EQ(pass.finishIfDone(), c.ending);
    }
}

TEST(ChapterPassTest, ObtainedPagesNeverExceedTheChaptersPages) {
    struct Case {
        int64_t before, pages, written, obtained;
    };
    // The count is capped at the chapter's pages. For example, {2, 3, 2, 3} gives 2 on disk + 2
    // written = 4, capped at 3. {0, 0, 1, 0} is a chapter without pages, which stays at 0 whatever
    // is written.
    const std::vector<Case> cases = {
        {0, 3, 2, 2}, {0, 3, 3, 3}, {2, 3, 1, 3}, {2, 3, 2, 3}, {3, 3, 1, 3}, {0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " + " + std::to_string(c.written) + " of " +
                     std::to_string(c.pages));
        ChapterPass pass(c.written, c.before, c.pages);
        // Every request succeeds and every write succeeds, so obtained depends only on the before
        // + written sum and the cap.
        for (int64_t i = 0; i < c.written; ++i) {
            pass.requestEnded(true);
            pass.writeEnded(true);
        }
        EXPECT_EQ(pass.obtained(), c.obtained);
    }
}

TEST(DownloadWalkTest, OneWalkAtATimeAnAskDuringItRunsAfterItAndACancelMakesItStale) {
    DownloadWalk walk;
    // ask returns true when no walk is in flight, so a walk may start now.
    ASSERT_TRUE(walk.ask());
    const uint64_t first = walk.start();
    EXPECT_TRUE(walk.inFlight());
    EXPECT_FALSE(walk.ask()) << "a second walk waits";
    // The first walk's end reports `again` because an ask came while it ran; the caller is
    // expected to start another walk.
    auto ended = walk.end(first);
    EXPECT_FALSE(ended.stale);
    EXPECT_TRUE(ended.again);
    EXPECT_FALSE(walk.inFlight());

    // The ask is taken by that end: the next walk's end does not see it again.
    ASSERT_TRUE(walk.ask());
    const uint64_t second = walk.start();
    ended = walk.end(second);
    EXPECT_FALSE(ended.again);

    // Cancelled while it runs: stale; a walk started after the cancel is not.
    const uint64_t third = walk.start();
    // cancel marks the walk in flight stale; the fourth, started after the cancel, keeps its own
    // id and is not stale.
    walk.cancel();
    EXPECT_TRUE(walk.end(third).stale);
    const uint64_t fourth = walk.start();
    EXPECT_FALSE(walk.end(fourth).stale);
}

} // namespace
