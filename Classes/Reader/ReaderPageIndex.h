#pragma once

#include <cstdint>
#include <optional>

// The reader's page index arithmetic, in one place. Three kinds of index:
//  - display index: a position in the page container or the strip, in layout order;
//  - page index: a position in reading order (right to left mirrors it: n - 1 - i);
//  - image index: a position in the chapter's page list; it names the page file and is what history
//    and bookmarks store. A split chapter shows every image as two display pages.
// Pure functions of their arguments; any thread.
class ReaderPageIndex final {
public:
    ReaderPageIndex() = delete;

    // Display pages of a chapter of `countOfPages` images: twice as many when split.
    static int64_t pagesCount(int64_t countOfPages, bool isLandscapeVol);
    // n - 1 - x.
    static int64_t mirror(int64_t x, int64_t pagesCount);
    // Display to page index and back (the same mapping both ways).
    static int64_t pageIndexOfDisplay(int64_t display, int64_t pagesCount, bool rightToLeft);
    // Page index to image index: halved in a split chapter.
    static int64_t imageIndexOfPage(int64_t page, bool isLandscapeVol);
    static int64_t imageIndexOfDisplay(int64_t display, int64_t pagesCount, bool rightToLeft,
                                       bool isLandscapeVol);

    // The display index a chapter opens at. `toPageNum` is what the opener stored: an image index, so a
    // split chapter doubles it to find its first display page (not when starting at the last page).
    // Starting at the last page gives n - 1; right to left mirrors; anything outside 0..n-1 opens 0.
    static int64_t startDisplayIndex(int64_t toPageNum, bool isSlideToPre, bool rightToLeft,
                                     bool isLandscapeVol, int64_t pagesCount);
    // The display index an in-place chapter change opens at: the first or (isSlideToPre) the last page in
    // reading order.
    static int64_t inPlaceStartDisplayIndex(bool isSlideToPre, bool rightToLeft, int64_t pagesCount);

    // A page-curl step from the display index last reported (pageNumber), one page forwards or backwards
    // in reading order; a spread is one step of two from its even first index. nullopt: past that end of
    // the chapter (the step changes chapter instead).
    static std::optional<int64_t> curlStepTarget(int64_t pageNumber, int64_t pagesCount, bool rightToLeft,
                                                 bool spread, bool forward);

    // The strip's current row: 0 while the offset is below 200 points, the last row while less than 200
    // points of content remain below the visible area, else the centre row (0 when there is none).
    static int64_t stripCurrentPage(double offsetY, double contentHeight, double frameHeight,
                                    std::optional<int64_t> centreRow, int64_t pagesCount);
    static constexpr double kStripEdgeDistance = 200;
};
