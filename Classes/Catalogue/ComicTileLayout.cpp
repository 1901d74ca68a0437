/*
 * Maps a device's idiom and screen sides to one of six size classes, and returns fixed cover,
 * tile, cell and inset geometry for each class. Callers get the class once, from deviceClass or
 * current, and pass it to the other lookups.
 */
#include "Classes/Catalogue/ComicTileLayout.h"

using platform::ui::EdgeInsets;
using platform::ui::Rect;
using platform::ui::Size;
using DC = ComicTileLayout::DeviceClass;

// Matching is exact, so a pad whose long side is neither 1366 nor 1194 gets Tablet. Among phones
// the short side is tested first, so a 414 by 812 screen is LargePhone, not TallPhone.
ComicTileLayout::DeviceClass ComicTileLayout::deviceClass(platform::ui::Idiom idiom, double longSide,
                                                          double shortSide) {
    if (idiom == platform::ui::Idiom::Pad) {
        if (longSide == 1366) return DC::Tablet129;
        if (longSide == 1194) return DC::Tablet11;
        return DC::Tablet;
    }
    if (shortSide == 414) return DC::LargePhone;
    if (longSide == 812 || longSide == 667) return DC::TallPhone;
    return DC::SmallPhone;
}

ComicTileLayout::DeviceClass ComicTileLayout::current() {
    const auto& device = platform::ui::Device::current();
    return deviceClass(device.idiom(), device.longSide(), device.shortSide());
}

Rect ComicTileLayout::coverRect(DeviceClass c) {
    switch (c) {
    case DC::Tablet129:
        // The two large tablet classes scale the Tablet figures by long side over 1024. Here 1366
        // × 144 / 1024 = 192.09375, plus 3 gives a width of 195.09375, and 1366 × 192 / 1024 gives
        // a height of 256.125.
        return {5, 5, 1366.0 * 144 / 1024 + 3, 1366.0 * 192 / 1024};
    case DC::Tablet11:
        return {5, 5, 1194.0 * 144 / 1024, 1194.0 * 192 / 1024};
    case DC::Tablet:
        return {5, 5, 144, 192};
    case DC::LargePhone:
        return {0, 0, 110, 144};
    case DC::TallPhone:
        return {0, 0, 106, 138};
    case DC::SmallPhone:
        break;
    }
    // SmallPhone leaves the switch to share this fallback with any value that no case names.
    return {0, 0, 94, 120};
}

Rect ComicTileLayout::tileRect(DeviceClass c) {
    switch (c) {
    case DC::Tablet129:
        return {0, 1.5, 1366.0 * 154 / 1024, 1366.0 * 248 / 1024 - 10};
    case DC::Tablet11:
        return {0, 1.5, 1194.0 * 154 / 1024 - 1, 1194.0 * 248 / 1024};
    case DC::Tablet:
        return {0, 1.5, 154, 248};
    case DC::LargePhone:
        return {0, 1, 110, 190};
    case DC::TallPhone:
        return {0, 1, 106, 182};
    case DC::SmallPhone:
        break;
    }
    return {0, 1, 94, 164};
}

Size ComicTileLayout::cellSize(DeviceClass c) {
    switch (c) {
    case DC::Tablet129:
        return {1366.0 * 160 / 1024, 1366.0 * 254 / 1024 - 10};
    case DC::Tablet11:
        return {1194.0 * 160 / 1024 - 10, 1194.0 * 254 / 1024};
    case DC::Tablet:
        return {160, 254};
    case DC::LargePhone:
        return {114, 194};
    case DC::TallPhone:
        return {110, 186};
    case DC::SmallPhone:
        break;
    }
    return {98, 168};
}

EdgeInsets ComicTileLayout::sectionInsets(DeviceClass c) {
    // Tablet classes return here, so the switch below only sorts the phone classes.
    if (isTablet(c)) return {18, 30, 18, 30};
    switch (c) {
    case DC::LargePhone:
        return {18, 18, 18, 18};
    case DC::TallPhone:
        return {12, 12, 12, 12};
    default:
        break;
    }
    return {10, 3, 10, 3};
}
