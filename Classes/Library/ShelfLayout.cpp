/*
 * Gives the favourites shelf's fixed cell sizes, insets and search bar width for each device
 * class.
 */
#include "Classes/Library/ShelfLayout.h"

#include <algorithm>

using platform::ui::EdgeInsets;
using platform::ui::Size;
using DC = ShelfLayout::DeviceClass;

Size ShelfLayout::cellSize(DeviceClass c) {
    switch (c) {
    case DC::Tablet129:
        // The tablet base of 160 × 278 is scaled by 1366/1024, giving about 213.4 × 350.8 after
        // the 20 taken off the height.
        return {160.0 * 1366 / 1024, 278.0 * 1366 / 1024 - 20};
    case DC::Tablet11:
        return {160.0 * 1194 / 1024 - 10, 278.0 * 1194 / 1024 - 5};
    case DC::Tablet:
        return {160, 278};
    case DC::LargePhone:
        return {114, 214};
    case DC::TallPhone:
        return {110, 206};
    case DC::SmallPhone:
        break;
    }
    // SmallPhone, and any value the switch does not list, ends here.
    return {98, 188};
}

EdgeInsets ShelfLayout::sectionInsets(DeviceClass c) {
    if (isTablet(c)) return {18, 30, 18, 30};
    switch (c) {
    case DC::LargePhone:
        return {18, 18, 18, 18};
    case DC::TallPhone:
        return {10, 10, 10, 10};
    default:
        return {10, 3, 10, 3};
    }
}

double ShelfLayout::searchBarWidth(DeviceClass c, double containerWidth) {
    if (isTablet(c)) return 300;
    const double width = containerWidth - 80;
    // A container of 414 gives 334, capped to 274 on a large phone; other phones keep the full
    // 334.
    return c == DC::LargePhone ? std::min(width, kLargePhoneSearchBarCap) : width;
}
