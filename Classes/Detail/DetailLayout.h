#pragma once

#include "platform/ui/Geometry.h"

// Fixed sizes of the comic detail screen by device class, decided from the idiom and the screen's
// sides in points, never from the orientation.
namespace DetailLayout {

enum class DeviceKind {
    Tablet,
    LargePhone667812, // a phone whose long side is 667 or 812
    LargePhone414,    // the other large phones: short side 414
    SmallPhone,
};
DeviceKind deviceKind();
bool isTablet();
// Long side / 1024 on tablets whose long side is 1112, 1194 or 1366; else 1.
double tabletScale();
double longSide();

// Phone chapter buttons: 78 x 40 (long side 812 or 667), 70 x 40 (short side 414), else 64 x 40; the
// last also on tablets.
platform::ui::Size iphoneGridSize();
// Grid look: tablets 130 x 60 (long side 1366) else 86 x 50; phones iphoneGridSize().
platform::ui::Size gridCellSize();
// The size of a chapter item in the full-name (list) or grid look.
platform::ui::Size itemSize(bool fullChapterNameMode, double gridWidth);
// The frame a chapter button takes inside its cell (differs from the item size on tablets).
platform::ui::Size buttonSize(bool fullChapterNameMode, double gridWidth);
platform::ui::EdgeInsets sectionInset(bool fullChapterNameMode, bool landscape);
// The header's height without an expanded synopsis.
double headerHeight();

// Where the header's rows go for a view of the given width.
struct HeaderRows {
    platform::ui::Rect cover;
    double textX = 0;
    platform::ui::Rect name, author, genres, status;
    double nameFont = 0, authorFont = 0, genresFont = 0, statusFont = 0;
    platform::ui::Rect favorite; // its x is the text column's
    double continueWidth = 0;
    double synopsisY = 0, synopsisHeight = 0, synopsisFont = 0;
};
HeaderRows headerRows(double viewWidth);

constexpr double kToolbarHeight = 44;
constexpr double kSafeAreaToolbarHeight = 64;

} // namespace DetailLayout
