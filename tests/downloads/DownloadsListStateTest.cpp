/*
 * Tests the pure state functions behind the Downloads list without any screen. They cover the row
 * state and percentage of one chapter, the header state chosen from five ordered facts, and the
 * inserts, deletes and animations when a section opens or closes. They also cover where the open
 * section moves after a comic is deleted, and the mapping between thread counts and picker rows.
 * Each test passes plain values and checks the returned results directly.
 */
#include <gtest/gtest.h>

#include "Classes/Detail/DownloadsListState.h"
#include "Classes/Model/DownloadedVolume.h"

using Kind = DownloadsListState::RowKind;
using HeaderKind = DownloadsListState::HeaderKind;
using platform::ui::IndexPath;
using platform::ui::TableViewRowAnimation;

TEST(DownloadsListState, RowsTakeTheFirstMatchingStateAndLowerOvercounts) {
    struct Case {
        int obtained, pages, failures;
        bool paused;
        Kind kind;
        const char* percent;
        int storedAfter;
        double progress;
    };
    // Progress is the exact fraction, 3/7, while the text is truncated to 42%. storedAfter checks
    // that row() writes a lowered count back into the volume, so 12 of 10 is stored as 10.
    const Case cases[] = {
        {12, 10, 0, false, Kind::Done, "100%", 10, 1.0},    // more pages counted than the chapter has
        {3, 7, 0, false, Kind::Waiting, "42%", 3, 3.0 / 7}, // 300 / 7 in integer division
        {10, 10, 6, true, Kind::Failed, "100%", 10, 1.0},   // failed beats complete and paused
        {10, 10, 0, true, Kind::Done, "100%", 10, 1.0},     // complete beats paused
        {4, 10, 5, true, Kind::Paused, "40%", 4, 0.4},      // five failures are not yet failed
        {0, 0, 0, false, Kind::Done, "0%", 0, 0.0},         // a chapter of no pages: no NaN
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.obtained) + "/" + std::to_string(c.pages));
        DownloadedVolume v;
        v.setDownloadedPageCount(c.obtained);
        v.setPageNum(c.pages);
        v.setFailedCount(c.failures);
        v.setPaused(c.paused);
        const auto row = DownloadsListState::row(v);
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.percentText, c.percent);
        EXPECT_DOUBLE_EQ(row.progress, c.progress);
        EXPECT_EQ(v.downloadedPageCount(), c.storedAfter);
    }
}

TEST(DownloadsListState, HeaderStateIsTheFirstFactThatHolds) {
    using F = DownloadsListState::HeaderFacts;
    // The facts are given in priority order, and each line switches off the one before it. All
    // false gives None.
    EXPECT_EQ(DownloadsListState::header(F{true, true, true, true, true}), HeaderKind::Editing);
    EXPECT_EQ(DownloadsListState::header(F{false, true, true, true, true}), HeaderKind::Waiting);
    EXPECT_EQ(DownloadsListState::header(F{false, false, true, true, true}), HeaderKind::Paused);
    EXPECT_EQ(DownloadsListState::header(F{false, false, false, true, true}), HeaderKind::Downloading);
    EXPECT_EQ(DownloadsListState::header(F{false, false, false, false, true}), HeaderKind::AllDone);
    EXPECT_EQ(DownloadsListState::header(F{}), HeaderKind::None);
    // Only the three in-progress states show the ring.
    for (auto k : {HeaderKind::Waiting, HeaderKind::Paused, HeaderKind::Downloading})
        EXPECT_TRUE(DownloadsListState::showsProgress(k));
    for (auto k : {HeaderKind::Editing, HeaderKind::AllDone, HeaderKind::None})
        EXPECT_FALSE(DownloadsListState::showsProgress(k));
}

TEST(DownloadsListState, OpeningAboveOrBelowTheOpenSectionPicksTheAnimations) {
    // Opening 2 while 5 is open: 2's rows come from the top, 5's leave towards the bottom.
    auto up = DownloadsListState::open(2, 3, 5, 4);
    EXPECT_EQ(up.inserts, (std::vector<IndexPath>{{2, 0}, {2, 1}, {2, 2}}));
    EXPECT_EQ(up.deletes, (std::vector<IndexPath>{{5, 0}, {5, 1}, {5, 2}, {5, 3}}));
    EXPECT_EQ(up.insertAnimation, TableViewRowAnimation::Top);
    EXPECT_EQ(up.deleteAnimation, TableViewRowAnimation::Bottom);
    // The reverse.
    auto down = DownloadsListState::open(5, 4, 2, 3);
    EXPECT_EQ(down.insertAnimation, TableViewRowAnimation::Bottom);
    EXPECT_EQ(down.deleteAnimation, TableViewRowAnimation::Top);
    // Nothing open.
    auto first = DownloadsListState::open(5, 2, std::nullopt, 0);
    EXPECT_TRUE(first.deletes.empty());
    EXPECT_EQ(first.insertAnimation, TableViewRowAnimation::Top);
    auto closing = DownloadsListState::close(1, 2);
    EXPECT_EQ(closing.deletes, (std::vector<IndexPath>{{1, 0}, {1, 1}}));
    EXPECT_EQ(closing.deleteAnimation, TableViewRowAnimation::Top);
}

TEST(DownloadsListState, OpenSectionFollowsADeletedComic) {
    EXPECT_EQ(DownloadsListState::openSectionAfterDeleting(3, 1), 2);            // above: drops by one
    EXPECT_EQ(DownloadsListState::openSectionAfterDeleting(3, 3), std::nullopt); // the open one: closed
    EXPECT_EQ(DownloadsListState::openSectionAfterDeleting(3, 4), 3);            // below: unchanged
    EXPECT_EQ(DownloadsListState::openSectionAfterDeleting(std::nullopt, 0), std::nullopt);
}

TEST(DownloadsListState, ThreadPickerRowsMapToStoredCounts) {
    // Stored counts 1 to 6 map to picker rows 0 to 5, and a count outside that range falls back to
    // row 0. A row outside 0 to 5 gives no count rather than a default.
    EXPECT_EQ(DownloadsListState::threadPickerRow(4), 3);
    EXPECT_EQ(DownloadsListState::threadPickerRow(1), 0);
    EXPECT_EQ(DownloadsListState::threadPickerRow(6), 5);
    EXPECT_EQ(DownloadsListState::threadPickerRow(0), 0);
    EXPECT_EQ(DownloadsListState::threadPickerRow(7), 0);
    EXPECT_EQ(DownloadsListState::threadPickerRow(-3), 0);
    EXPECT_EQ(DownloadsListState::threadCountForRow(3), 4);
    EXPECT_EQ(DownloadsListState::threadCountForRow(0), 1);
    EXPECT_EQ(DownloadsListState::threadCountForRow(5), 6);
    EXPECT_EQ(DownloadsListState::threadCountForRow(6), std::nullopt);
    EXPECT_EQ(DownloadsListState::threadCountForRow(-1), std::nullopt);
}
