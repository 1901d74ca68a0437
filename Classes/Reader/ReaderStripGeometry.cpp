/*
 * Implements the strip's decisions as stateless functions, so calls need no order. rowHeight falls
 * back to defaultRowHeight, which needsReload also checks to find cells still at that fallback.
 */
#include "Classes/Reader/ReaderStripGeometry.h"

#include <cmath>

double ReaderStripGeometry::rowHeight(double stripWidth, std::optional<platform::ui::Size> pixelSize,
                                      bool isLandscapeVol, bool isPhone) {
    // Each test is negated so that NaN, which fails every comparison, also takes the default.
    if (!pixelSize || !(pixelSize->width > 0) || !(pixelSize->height > 0) ||
        !std::isfinite(pixelSize->width) || !std::isfinite(pixelSize->height))
        return defaultRowHeight(isPhone);
    // Example: a 1000 × 1500 page in a 320-point strip gives 320 × 1500 / 1000 = 480, or 960 for a
    // split chapter.
    const double h = stripWidth * pixelSize->height / pixelSize->width;
    return isLandscapeVol ? 2 * h : h;
}

std::optional<int64_t> ReaderStripGeometry::startRow(int64_t toPageNum, int64_t pagesCount) {
    if (pagesCount <= 0) return std::nullopt;
    if (toPageNum < 0) return 0;
    return toPageNum >= pagesCount ? pagesCount - 1 : toPageNum;
}

ReaderStripGeometry::EndDrag ReaderStripGeometry::endDrag(double offsetY, double contentHeight,
                                                          double frameHeight, double velocityY) {
    if (offsetY <= kEndSlack && velocityY > 0) return EndDrag::PreviousChapter;
    if (contentHeight - offsetY - frameHeight <= kEndSlack && velocityY < 0) return EndDrag::NextChapter;
    return EndDrag::None;
}

bool ReaderStripGeometry::needsReload(double cellHeight, double imageHeight, bool isPhone) {
    // trunc counts a gap of 5.9 as 5, so only a gap of 6 or more reloads; the default-height test
    // keeps an image-sized row from reloading again.
    return std::trunc(std::fabs(cellHeight - imageHeight)) > 5 && cellHeight == defaultRowHeight(isPhone);
}

ReaderStripGeometry::SideTap ReaderStripGeometry::sideTap(bool leftBand, int64_t r, int64_t pagesCount) {
    SideTap tap;
    if (leftBand) {
        if (r <= 0) {
            tap.chapter = EndDrag::PreviousChapter;
            return tap;
        }
        tap.scrollTo = r - 1;
        // Landing on the first row reports it at once, as landing on the last row does below.
        if (r == 1) tap.report = 0;
        return tap;
    }
    const int64_t n = r + 1;
    if (n >= pagesCount) {
        tap.chapter = EndDrag::NextChapter;
        return tap;
    }
    tap.scrollTo = n;
    if (n == pagesCount - 1) tap.report = n;
    return tap;
}
