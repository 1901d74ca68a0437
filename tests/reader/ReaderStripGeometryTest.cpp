/*
 * Exercises the static rules of ReaderStripGeometry for the continual strip: row heights scaled to
 * the strip width, clamping of the start row, drags and side-band taps that change chapter at
 * either end, and when a default-height row must be reloaded. Each test feeds a table of cases to
 * one function and streams the inputs when a case fails. The last test checks that
 * ReaderPageIndex::stripCurrentPage follows the same end rule the strip uses.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Classes/Reader/ReaderPageIndex.h"
#include "Classes/Reader/ReaderStripGeometry.h"

namespace {

using platform::ui::Size;
using G = ReaderStripGeometry;

// With a strip 375 points wide, an 800 by 1200 image gives 375 * 1200 / 800 = 562.5 points; split,
// the height doubles to 1125. A missing or unusable size falls back to 400 on a phone and 600
// otherwise.
TEST(ReaderStripGeometry, RowHeightsScaleToTheWidthAndFallBackToTheDefault) {
    // An infinite width must fall back to the default just as zero and negative widths do.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<Size> pixels;
        bool split, phone;
        double expected;
    } cases[] = {
        {Size{800, 1200}, false, true, 562.5},
        {Size{800, 1200}, true, true, 1125}, // each half spans the full width
        {std::nullopt, false, true, 400},    // missing file
        {std::nullopt, false, false, 600},
        {Size{0, 1200}, false, true, 400}, // a zero width would give an infinite row
        {Size{800, 0}, false, false, 600},
        {Size{-5, 1200}, false, true, 400},
        {Size{inf, 1200}, false, true, 400},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(G::rowHeight(375, c.pixels, c.split, c.phone), c.expected)
            << (c.pixels ? c.pixels->width : -1) << " split " << c.split << " phone " << c.phone;
}

// The start row is clamped into 0 to n - 1, so 25 of 20 rows becomes 19; with no rows there is
// nothing to scroll to and the result is nullopt.
TEST(ReaderStripGeometry, StartRowIsClampedAndAnEmptyStripDoesNotScroll) {
    EXPECT_EQ(G::startRow(12, 20), 12);
    EXPECT_EQ(G::startRow(25, 20), 19);
    EXPECT_EQ(G::startRow(-3, 20), 0);
    EXPECT_EQ(G::startRow(0, 0), std::nullopt);
    EXPECT_EQ(G::startRow(5, 0), std::nullopt);
}

// A content of 10000 in a frame of 800 can scroll to 9200. Within 2 points of the top, a downward
// drag (vy > 0) asks for the previous chapter; within 2 points of 9200, an upward drag asks for
// the next. A zero velocity never changes chapter.
TEST(ReaderStripGeometry, DragsPastEitherEndChangeChapter) {
    struct Case {
        double offset, content, frame, vy;
        G::EndDrag expected;
    } cases[] = {
        {2, 10000, 800, 50, G::EndDrag::PreviousChapter},
        {3, 10000, 800, 50, G::EndDrag::None}, // off the top: only the chrome hides
        {0, 10000, 800, -50, G::EndDrag::None},
        {0, 10000, 800, 0, G::EndDrag::None},
        {9198, 10000, 800, -50, G::EndDrag::NextChapter}, // 2 points left below
        {9197, 10000, 800, -50, G::EndDrag::None},
        {9200, 10000, 800, 50, G::EndDrag::None},
        {5000, 10000, 800, -50, G::EndDrag::None},
        {0, 500, 800, -50, G::EndDrag::NextChapter}, // a strip shorter than its frame is at both ends
        {0, 500, 800, 50, G::EndDrag::PreviousChapter},
    };
    for (const auto& c : cases)
        EXPECT_EQ(G::endDrag(c.offset, c.content, c.frame, c.vy), c.expected) << c.offset << " vy " << c.vy;
}

// Only a cell at the device's default height (400 on a phone, 600 otherwise) is a candidate.
// Against 400, an image height of 406 or 300 reloads, while 405.9 and 394.1 do not.
TEST(ReaderStripGeometry, OnlyADefaultHeightRowOffByMoreThanFivePointsIsReloaded) {
    struct Case {
        double cell, image;
        bool phone, expected;
    } cases[] = {
        {400, 562.5, true, true}, {400, 405.9, true, false},
        {400, 406, true, true},   {400, 394.1, true, false},
        {400, 300, true, true},   {600, 562.5, true, false}, // not the phone default
        {600, 900, false, true},  {562.5, 900, true, false}, // already sized from its image
    };
    for (const auto& c : cases)
        EXPECT_EQ(G::needsReload(c.cell, c.image, c.phone), c.expected) << c.cell << " " << c.image;
}

// SideTap holds the row to step to, a second row, and a chapter change. In these cases the second
// row is set, to the same value, only when the step lands on the first or last row.
TEST(ReaderStripGeometry, SideBandTapsStepRowsAndChangeChapterAtTheEnds) {
    using T = G::SideTap;
    const auto none = G::EndDrag::None;
    struct Case {
        bool left;
        int64_t row, n;
        T expected;
    } cases[] = {
        {true, 5, 10, T{4, std::nullopt, none}},
        {true, 1, 10, T{0, 0, none}},
        {true, 0, 10, T{std::nullopt, std::nullopt, G::EndDrag::PreviousChapter}},
        {false, 5, 10, T{6, std::nullopt, none}},
        {false, 8, 10, T{9, 9, none}},
        {false, 9, 10, T{std::nullopt, std::nullopt, G::EndDrag::NextChapter}},
        {false, 0, 1, T{std::nullopt, std::nullopt, G::EndDrag::NextChapter}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(G::sideTap(c.left, c.row, c.n), c.expected) << c.left << " " << c.row;
}

// With 20 rows, 150 points from the top gives row 0 and 150 points from the bottom (9200 - 9050)
// gives row 19; otherwise the centre row is used.
TEST(ReaderStripGeometry, CurrentRowFollowsTheOffsetRule) {
    EXPECT_EQ(ReaderPageIndex::stripCurrentPage(150, 10000, 800, 5, 20), 0);
    EXPECT_EQ(ReaderPageIndex::stripCurrentPage(200, 10000, 800, 5, 20), 5);
    EXPECT_EQ(ReaderPageIndex::stripCurrentPage(9050, 10000, 800, 5, 20), 19);
}

} // namespace
