/*
 * Derives the detail screen's fixed sizes from the current device. deviceKind sorts the screen
 * into tablet or one of three phone classes by its sides in points, and each size function
 * branches on that class and, on tablets, on the long side. headerRows lays the header out from
 * the cover frame: text rows sit right of the cover, and their y values are offsets from the
 * cover's top less 6.
 */
#include "Classes/Detail/DetailLayout.h"

#include "platform/ui/Device.h"

namespace DetailLayout {

using platform::ui::Device;
using platform::ui::EdgeInsets;
using platform::ui::Size;

double longSide() {
    return Device::current().longSide();
}

bool isTablet() {
    return Device::current().isPad();
}

DeviceKind deviceKind() {
    const auto& device = Device::current();
    if (device.isPad()) return DeviceKind::Tablet;
    const double l = device.longSide();
    // Exact point matches: a phone with long side 667 or 812 lands here even if its short side is
    // 414, and a side not listed falls to SmallPhone.
    if (l == 667 || l == 812) return DeviceKind::LargePhone667812;
    if (device.shortSide() == 414) return DeviceKind::LargePhone414;
    return DeviceKind::SmallPhone;
}

double tabletScale() {
    const double l = longSide();
    // Example: long side 1194 gives 1194 / 1024, about 1.166; a 1024 tablet and every phone get 1.
    if (isTablet() && (l == 1112 || l == 1194 || l == 1366)) return l / 1024;
    return 1;
}

Size iphoneGridSize() {
    switch (deviceKind()) {
    case DeviceKind::LargePhone667812:
        return {78, 40};
    case DeviceKind::LargePhone414:
        return {70, 40};
    default:
        return {64, 40};
    }
}

Size gridCellSize() {
    if (!isTablet()) return iphoneGridSize();
    return longSide() == 1366 ? Size{130, 60} : Size{86, 50};
}

Size itemSize(bool fullChapterNameMode, double gridWidth) {
    if (!fullChapterNameMode) return gridCellSize();
    // On phones the list item spans the grid width less 20 points, so a width of 375 gives 355 x
    // 40.
    if (!isTablet()) return {gridWidth - 20, 40};
    const double l = longSide();
    if (l == 1366) return {456, 50};
    if (l == 1194) return {380, 50};
    return {356, 50};
}

Size buttonSize(bool fullChapterNameMode, double gridWidth) {
    const double l = longSide();
    if (fullChapterNameMode) {
        if (!isTablet()) return {gridWidth - 20, 40};
        // Tablet list buttons keep the item widths but are 44 high against the item's 50.
        if (l == 1366) return {456, 44};
        if (l == 1194) return {380, 44};
        return {356, 44};
    }
    if (!isTablet()) return iphoneGridSize();
    // In the grid look the tablet button is 90 x 44 inside an 86 x 50 cell, except on the 1366
    // tablet, where button and cell are both 130 x 60.
    return l == 1366 ? Size{130, 60} : Size{90, 44};
}

EdgeInsets sectionInset(bool fullChapterNameMode, bool landscape) {
    double side = isTablet() ? 18 : 10;
    // Only a landscape tablet in the list look widens the side insets to 100; the top and bottom
    // insets stay 10.
    if (isTablet() && landscape && fullChapterNameMode) side = 100;
    return {10, side, 10, side};
}

double headerHeight() {
    switch (deviceKind()) {
    case DeviceKind::Tablet: {
        const double l = longSide();
        if (l == 1366) return 300;
        if (l == 1194) return 260;
        return 240;
    }
    case DeviceKind::LargePhone667812:
    case DeviceKind::LargePhone414:
        return 200;
    case DeviceKind::SmallPhone:
        return 170;
    }
    return 170;
}

HeaderRows headerRows(double viewWidth) {
    HeaderRows r;
    const DeviceKind kind = deviceKind();
    const double l = longSide();
    const double s = tabletScale();
    switch (kind) {
    case DeviceKind::Tablet:
        r.cover = {16, 14, 100 * s, 136 * s};
        break;
    case DeviceKind::LargePhone667812:
        r.cover = {12, 12, 90, 124};
        break;
    case DeviceKind::LargePhone414:
        r.cover = {12, 16, 94, 130};
        break;
    case DeviceKind::SmallPhone:
        r.cover = {9, 16, 70, 98};
        break;
    }
    // t is the cover's top less 6, the base each text row's y is offset from; w, used for phone
    // rows, is the view width less the cover width and 25.
    const double t = r.cover.origin.y - 6;
    const double w = viewWidth - r.cover.size.width - 25;
    // Example: the SmallPhone cover at x 9 and width 70 puts textX at 9 + 70 + 9 = 88.
    r.textX = r.cover.maxX() + (kind == DeviceKind::Tablet ? 20 : 9);
    auto row = [&](double y, double h, double width) { return platform::ui::Rect{r.textX, y, width, h}; };
    if (kind == DeviceKind::Tablet) {
        const bool l1194 = l == 1194, l1366 = l == 1366;
        // Tablet rows scale their heights, and some widths, by tabletScale, while their y offsets
        // are picked by long side: 1366, then 1194, else shared by 1024 and 1112.
        r.name = row(t + 6, 25 * s, 600);
        r.nameFont = l1366 ? 30 : 23;
        r.author = row(t + (l1366 ? 38 : l1194 ? 34 : 32), 20 * s, 400);
        r.authorFont = l1366 ? 23 : 18;
        r.genres = row(t + (l1366 ? 66 : l1194 ? 58 : 54), 20 * s, l1366 ? 830 : l1194 ? 660 : 600);
        r.genresFont = l1366 ? 22 : 16;
        r.status = row(t + (l1366 ? 92 : l1194 ? 80 : 74), 20 * s, 400);
        r.statusFont = l1366 ? 20 : 15;
        r.favorite = row(t + (l1366 ? 126 : l1194 ? 108 : 100), 44 * s, 140 * s);
        r.continueWidth = 80 * s;
        r.synopsisY = l1366 ? 200 : l1194 ? 176 : 160;
        r.synopsisHeight = 70 * s;
        // This is the only place the 1112 tablet differs from 1024: 18 against 15.
        r.synopsisFont = l1366 ? 20 : (l1194 || l == 1112) ? 18 : 15;
    } else if (kind == DeviceKind::SmallPhone) {
        r.name = row(t, 20, w);
        r.nameFont = 17;
        r.author = row(t + 19, 20, w);
        r.authorFont = 13;
        r.genres = row(t + 35, 20, w);
        r.genresFont = 12;
        r.status = row(t + 51, 20, w);
        r.statusFont = 12;
        r.favorite = row(t + 74, 36, 80);
        r.continueWidth = 70;
        r.synopsisY = 118;
        r.synopsisHeight = 40;
        r.synopsisFont = 13;
    } else {
        r.name = row(t + 6, 20, w);
        r.nameFont = 20;
        r.author = row(t + 28, 20, w);
        r.authorFont = 16;
        r.genres = row(t + 48, 20, w);
        r.genresFont = 15;
        r.status = row(t + 68, 20, w);
        r.statusFont = 15;
        r.favorite = row(t + 92, kind == DeviceKind::LargePhone414 ? 44 : 40, 100);
        r.continueWidth = 80;
        r.synopsisY = kind == DeviceKind::LargePhone414 ? 148 : 144;
        r.synopsisHeight = 46;
        r.synopsisFont = 15;
    }
    return r;
}

} // namespace DetailLayout
