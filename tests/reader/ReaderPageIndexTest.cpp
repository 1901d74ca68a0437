#include <gtest/gtest.h>

#include "Classes/Reader/ReaderPageBatch.h"
#include "Classes/Reader/ReaderPageIndex.h"

namespace {

TEST(ReaderPageIndex, StartPageIsClampedMirroredAndDoubledForSplitChapters) {
    struct Case {
        int64_t toPageNum;
        bool slideToPre, rightToLeft, split;
        int64_t images;
        int64_t expected;
    } cases[] = {
        {3, false, true, false, 10, 6},   // right to left mirrors
        {3, true, true, false, 10, 0},    // the last page, mirrored, is the first display page
        {3, true, false, false, 10, 9},   // the last page
        {25, false, false, false, 10, 0}, // past the end opens the first page
        {25, false, true, false, 10, 0},
        {-1, false, false, false, 10, 0},
        {9, false, false, false, 10, 9}, // the last page stays
        {10, false, false, false, 10, 0},
        {3, false, false, true, 10, 6},  // a stored image index opens its first half
        {3, false, true, true, 10, 13},  // ... mirrored among 20 display pages
        {3, true, false, true, 10, 19},  // the last page is not doubled
        {10, false, false, true, 10, 0}, // image 10 of 10 is past the end
        {0, false, false, false, 0, 0},  // no pages
    };
    for (const auto& c : cases) {
        const int64_t n = ReaderPageIndex::pagesCount(c.images, c.split);
        EXPECT_EQ(ReaderPageIndex::startDisplayIndex(c.toPageNum, c.slideToPre, c.rightToLeft, c.split, n),
                  c.expected)
            << c.toPageNum << " slide " << c.slideToPre << " rtl " << c.rightToLeft << " split " << c.split;
    }
    EXPECT_EQ(ReaderPageIndex::inPlaceStartDisplayIndex(true, false, 10), 9);
    EXPECT_EQ(ReaderPageIndex::inPlaceStartDisplayIndex(true, true, 10), 0);
    EXPECT_EQ(ReaderPageIndex::inPlaceStartDisplayIndex(false, true, 10), 9);
    EXPECT_EQ(ReaderPageIndex::inPlaceStartDisplayIndex(false, false, 0), 0);
}

TEST(ReaderPageIndex, CurrentPageAndRecordedImage) {
    EXPECT_EQ(ReaderPageIndex::pagesCount(7, true), 14);
    EXPECT_EQ(ReaderPageIndex::pagesCount(7, false), 7);
    // Right to left, the container at 0 of 12 pages reads page 11.
    EXPECT_EQ(ReaderPageIndex::pageIndexOfDisplay(0, 12, true), 11);
    // A split chapter on display page 7 records image 3.
    EXPECT_EQ(ReaderPageIndex::imageIndexOfPage(7, true), 3);
    EXPECT_EQ(ReaderPageIndex::imageIndexOfDisplay(0, 6, true, true), 2);
    EXPECT_EQ(ReaderPageIndex::imageIndexOfDisplay(5, 6, true, true), 0);

    // The strip: 200 points from either end is that end.
    struct Case {
        double offset, content, frame;
        std::optional<int64_t> centre;
        int64_t expected;
    } strip[] = {
        {150, 10000, 800, 5, 0},
        {199.9, 10000, 800, 5, 0},
        {200, 10000, 800, 5, 5},
        {10000 - 800 - 150, 10000, 800, 5, 19},
        {10000 - 800 - 200, 10000, 800, 5, 5},
        {5000, 10000, 800, std::nullopt, 0},
    };
    for (const auto& c : strip)
        EXPECT_EQ(ReaderPageIndex::stripCurrentPage(c.offset, c.content, c.frame, c.centre, 20), c.expected)
            << c.offset;
}

TEST(ReaderPageRules, ThreadCountFollowsThePreferenceThenMemory) {
    constexpr uint64_t MiB = uint64_t{1} << 20;
    struct Case {
        int64_t preference;
        uint64_t memory;
        int expected;
    } cases[] = {
        {1, 300 * MiB, 2}, {7, 300 * MiB, 2}, {4, 300 * MiB, 4}, {2, 100 * MiB, 2}, {6, 100 * MiB, 6},
        {0, 200 * MiB, 1}, {0, 256 * MiB, 2}, {0, 511 * MiB, 2}, {0, 512 * MiB, 3}, {-3, 4096 * MiB, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReaderPageRules::maxCurrentThreadCount(c.preference, c.memory), c.expected)
            << c.preference << " at " << c.memory / MiB << " MiB";
}

TEST(ReaderPageRules, RetryOnServerErrorsAndTimeOutsOnly) {
    EXPECT_TRUE(ReaderPageRules::wantsRetry(503));
    EXPECT_TRUE(ReaderPageRules::wantsRetry(500));
    EXPECT_TRUE(ReaderPageRules::wantsRetry(408));
    EXPECT_FALSE(ReaderPageRules::wantsRetry(499));
    EXPECT_FALSE(ReaderPageRules::wantsRetry(404));
    EXPECT_FALSE(ReaderPageRules::wantsRetry(std::nullopt)); // no answer at all
}

TEST(ReaderPageRules, ProgressTenthsStayWithinZeroToTen) {
    struct Case {
        int64_t received, expected;
        int tenths;
    } cases[] = {
        {100, -1, 0},    {100, 0, 0},           {512, 1024, 5},
        {1023, 1024, 9}, {1024, 1024, 10},      {4096, 1024, 10}, // more than announced
        {0, 1024, 0},    {INT64_MAX, 1024, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReaderPageRules::progressTenths(c.received, c.expected), c.tenths)
            << c.received << "/" << c.expected;
}

} // namespace
