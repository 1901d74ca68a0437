#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/Geometry.h"

// The continual strip's decisions as pure functions: row heights, the start row, what a drag at either
// end asks for, and whether a filled cell needs its size asked again. Any thread.
class ReaderStripGeometry final {
public:
    ReaderStripGeometry() = delete;

    // A row whose page file is missing or whose size cannot be read.
    static double defaultRowHeight(bool isPhone) { return isPhone ? 400 : 600; }

    // The row's height at the strip's width from the page's pixel size; a split chapter shows half the
    // image across the full width, so twice as tall. Without both dimensions above 0 (a missing file,
    // a damaged or hostile header) the default height.
    static double rowHeight(double stripWidth, std::optional<platform::ui::Size> pixelSize,
                            bool isLandscapeVol, bool isPhone);

    // The row the strip opens at: the wanted one kept inside the strip; nullopt for an empty strip,
    // which does not scroll.
    static std::optional<int64_t> startRow(int64_t toPageNum, int64_t pagesCount);

    enum class EndDrag { None, PreviousChapter, NextChapter };
    // A drag starting at the very top moving down opens the previous chapter, one at the very bottom moving
    // up the next; anywhere else nothing beyond hiding the chrome.
    static EndDrag endDrag(double offsetY, double contentHeight, double frameHeight, double velocityY);
    static constexpr double kEndSlack = 2;

    // A filled cell still at the default height whose image is 6 points or more off gets its size asked
    // again, once: a row already sized from its image never is.
    static bool needsReload(double cellHeight, double imageHeight, bool isPhone);

    // A tap in a side band of the strip: a row to centre (and maybe report at once), or a chapter change
    // past either end. `centreRow` is the row in the middle of the view.
    struct SideTap {
        std::optional<int64_t> scrollTo, report;
        EndDrag chapter = EndDrag::None;
        friend bool operator==(const SideTap&, const SideTap&) = default;
    };
    static SideTap sideTap(bool leftBand, int64_t centreRow, int64_t pagesCount);

    // The reuse identifier of the strip's cells.
    static constexpr const char* kPageCellIdentifier = "PageCellIdentifier";
};
