/*
 * Maps a tap's x to a zone, turns a side tap into a target display page or a chapter change, and
 * builds the page label's text, the status text and the status strip's frame. The page label
 * converts display indices to page numbers through ReaderPageIndex::pageIndexOfDisplay, so
 * right-to-left chapters are numbered in reading order.
 */
#include "Classes/Reader/ReaderChrome.h"

#include <algorithm>

#include "Classes/Reader/ReaderPageIndex.h"

ReaderChrome::Zone ReaderChrome::zoneOf(double x, double viewWidth, bool isPad) {
    const double band = bandWidth(isPad);
    if (x < band) return Zone::Left;
    // On a 375-wide phone view the band is 80, so x 300 is Right and x 295 is Middle.
    if (x > viewWidth - band) return Zone::Right;
    return Zone::Middle;
}

ReaderChrome::SideTap ReaderChrome::sideTap(Zone zone, int64_t pageNumber, int64_t pagesCount, bool spread,
                                            bool rightToLeft) {
    SideTap tap;
    if (zone == Zone::Middle) return tap;
    const int64_t step = spread ? 2 : 1;
    // A spread steps from its even first page: on display page 5 of 10, a right tap goes to 4 + 2
    // = 6 and a left tap to 2.
    const int64_t first = spread ? pageNumber - pageNumber % 2 : pageNumber;
    const int64_t target = first + (zone == Zone::Right ? step : -step);
    // Only a target inside the chapter moves a page; otherwise target stays empty and a chapter
    // end is chosen.
    if (target >= 0 && target < pagesCount) {
        tap.target = target;
        return tap;
    }
    // Past the right end reads on in left-to-right order, past the left end in right-to-left order.
    const bool forwards = (zone == Zone::Right) != rightToLeft;
    tap.chapter = forwards ? ChapterEnd::Next : ChapterEnd::Previous;
    return tap;
}

std::string ReaderChrome::pageLabelText(int64_t display, int64_t pagesCount, bool rightToLeft, bool spread) {
    const std::string total = " / " + std::to_string(pagesCount);
    if (!spread)
        return std::to_string(ReaderPageIndex::pageIndexOfDisplay(display, pagesCount, rightToLeft) + 1) +
               total;
    const int64_t first = display - display % 2;
    int64_t a = ReaderPageIndex::pageIndexOfDisplay(first, pagesCount, rightToLeft);
    // An odd last display page of a spread stands alone: with 5 pages, display 4 prints a single
    // number.
    if (first + 1 >= pagesCount) return std::to_string(a + 1) + total;
    int64_t b = ReaderPageIndex::pageIndexOfDisplay(first + 1, pagesCount, rightToLeft);
    // Sorted so that the smaller page number comes first, whichever way the index maps.
    if (a > b) std::swap(a, b);
    // Appended piece by piece: GCC 12 at -O3 takes "(" + text for an overlapping copy (-Wrestrict).
    std::string text = "(";
    return text.append(std::to_string(a + 1))
        .append(",")
        .append(std::to_string(b + 1))
        .append(")")
        .append(total);
}

std::string ReaderChrome::statusText(const std::string& pageText, const std::string& comicName,
                                     const std::string& chapterName, const std::string& time,
                                     bool isNotManga) {
    std::string page = pageText;
    // Spaces are stripped, so "3 / 10" becomes "3/10".
    page.erase(std::remove(page.begin(), page.end(), ' '), page.end());
    if (isNotManga) return comicName + " " + chapterName + "  " + page + "  " + time + "  ";
    return " " + chapterName + "  " + page + "  " + time + "  ";
}

platform::ui::Rect ReaderChrome::statusStripFrame(platform::ui::Size view, double textWidth, bool longPhone,
                                                  std::optional<double> barsBottom) {
    constexpr double kHeight = 20;
    // A text wider than the view is cut to the view's width, so the strip never starts left of x
    // 0.
    const double width = std::clamp(textWidth, 0.0, view.width);
    // While the bars are hidden barsBottom is absent, and the strip sits at y 0.
    const double y = longPhone ? view.height - kHeight : barsBottom.value_or(0);
    return {view.width - width, y, width, kHeight};
}
