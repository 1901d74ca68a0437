/*
 * Converts between the display, page and image indexes of a chapter and picks the display index
 * the reader opens at or steps to. A split chapter doubles the display pages, and halving turns
 * them back into images. Right to left mirrors through n - 1 - x, which undoes itself, so one
 * function maps both ways. An index outside 0..n-1 falls back to 0 when opening a chapter, and to
 * nullopt for a curl step.
 */
#include "Classes/Reader/ReaderPageIndex.h"

int64_t ReaderPageIndex::pagesCount(int64_t countOfPages, bool isLandscapeVol) {
    if (countOfPages <= 0) return 0;
    return isLandscapeVol ? countOfPages * 2 : countOfPages;
}

int64_t ReaderPageIndex::mirror(int64_t x, int64_t pagesCount) {
    return pagesCount - 1 - x;
}

int64_t ReaderPageIndex::pageIndexOfDisplay(int64_t display, int64_t pagesCount, bool rightToLeft) {
    return rightToLeft ? mirror(display, pagesCount) : display;
}

int64_t ReaderPageIndex::imageIndexOfPage(int64_t page, bool isLandscapeVol) {
    return isLandscapeVol ? page / 2 : page;
}

int64_t ReaderPageIndex::imageIndexOfDisplay(int64_t display, int64_t pagesCount, bool rightToLeft,
                                             bool isLandscapeVol) {
    return imageIndexOfPage(pageIndexOfDisplay(display, pagesCount, rightToLeft), isLandscapeVol);
}

int64_t ReaderPageIndex::startDisplayIndex(int64_t toPageNum, bool isSlideToPre, bool rightToLeft,
                                           bool isLandscapeVol, int64_t pagesCount) {
    // For image 3 of a split chapter with 10 display pages, read right to left: 3 doubles to 6,
    // then mirrors to 10 - 1 - 6 = 3.
    int64_t page = toPageNum;
    if (isSlideToPre)
        page = pagesCount - 1;
    else if (isLandscapeVol && page > 0 && page <= INT64_MAX / 2)
        page *= 2;
    if (rightToLeft) page = mirror(page, pagesCount);
    if (page < 0 || page >= pagesCount) page = 0;
    return page;
}

int64_t ReaderPageIndex::inPlaceStartDisplayIndex(bool isSlideToPre, bool rightToLeft, int64_t pagesCount) {
    int64_t page = isSlideToPre ? pagesCount - 1 : 0;
    if (rightToLeft) page = mirror(page, pagesCount);
    if (page < 0 || page >= pagesCount) page = 0;
    return page;
}

int64_t ReaderPageIndex::stripCurrentPage(double offsetY, double contentHeight, double frameHeight,
                                          std::optional<int64_t> centreRow, int64_t pagesCount) {
    if (offsetY < kStripEdgeDistance) return 0;
    if (contentHeight - offsetY - frameHeight < kStripEdgeDistance) return pagesCount - 1;
    return centreRow.value_or(0);
}

std::optional<int64_t> ReaderPageIndex::curlStepTarget(int64_t pageNumber, int64_t pagesCount,
                                                       bool rightToLeft, bool spread, bool forward) {
    const int64_t step = spread ? 2 : 1;
    // In a spread, display 5 starts at 4. A forward step gives 6 left to right and 2 right to
    // left; a target of -2 or of n or more gives nullopt.
    const int64_t first = spread ? pageNumber - pageNumber % 2 : pageNumber;
    // Reading forwards moves to higher display indexes, unless the order is mirrored.
    const int64_t target = first + (forward != rightToLeft ? step : -step);
    if (target < 0 || target >= pagesCount) return std::nullopt;
    return target;
}
