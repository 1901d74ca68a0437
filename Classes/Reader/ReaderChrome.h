#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

// The rules of the reader's chrome that do not need a screen: tap zones, where a side tap goes, the page
// label's text and the status strip's. Pure; any thread.
class ReaderChrome final {
public:
    ReaderChrome() = delete;

    enum class Zone { Left, Middle, Right };
    // Bands of 120 points on tablets and 80 on phones; a tap exactly on a band's edge is a middle tap.
    static Zone zoneOf(double x, double viewWidth, bool isPad);
    static double bandWidth(bool isPad) { return isPad ? 120 : 80; }

    enum class ChapterEnd { None, Next, Previous };
    struct SideTap {
        std::optional<int64_t> target; // the display page to move to
        ChapterEnd chapter = ChapterEnd::None;
    };
    // A side tap from the display page last reported: one page, or one spread from its even first page, to
    // the side tapped; past either end of the chapter, the neighbouring chapter by reading direction (as
    // the page-curl steps read it).
    static SideTap sideTap(Zone zone, int64_t pageNumber, int64_t pagesCount, bool spread, bool rightToLeft);

    // "p / n", or for a spread the two pages it shows, in reading order: "(p,q) / n".
    static std::string pageLabelText(int64_t display, int64_t pagesCount, bool rightToLeft, bool spread);
    // The status strip: the label's text without blanks, the names and the time.
    static std::string statusText(const std::string& pageText, const std::string& comicName,
                                  const std::string& chapterName, const std::string& time, bool isNotManga);
    // The status strip, 20 points high, flush right and as wide as its text (at most the view's width):
    // along the bottom edge on the 812/896-point phones, else at the top edge, or, while the bars show,
    // just below them (`barsBottom`, the navigation bar's bottom edge) so that it never covers the status
    // bar's clock and battery.
    static platform::ui::Rect statusStripFrame(platform::ui::Size view, double textWidth, bool longPhone,
                                               std::optional<double> barsBottom);
};
