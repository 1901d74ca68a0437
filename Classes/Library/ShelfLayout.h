#pragma once

#include "Classes/Catalogue/ComicTileLayout.h"
#include "platform/ui/Geometry.h"

// The favourites shelf's fixed sizes by device class (idiom plus the screen's long and short sides;
// never the orientation). Its tiles carry a website line, so they are taller than the home grid's.
class ShelfLayout final {
public:
    using DeviceClass = ComicTileLayout::DeviceClass;
    ShelfLayout() = delete;

    static DeviceClass current() { return ComicTileLayout::current(); }
    static bool isTablet(DeviceClass c) { return ComicTileLayout::isTablet(c); }

    static platform::ui::Size cellSize(DeviceClass c);
    static platform::ui::EdgeInsets sectionInsets(DeviceClass c);
    static double headerHeight(DeviceClass c) { return isTablet(c) ? 60 : 50; }
    static double headerMargin(DeviceClass c) { return isTablet(c) ? 200 : 30; }
    // The search bar in a header container of the given width.
    static double searchBarWidth(DeviceClass c, double containerWidth);
    static platform::ui::Size sortButtonSize(DeviceClass c) {
        return isTablet(c) ? platform::ui::Size{100, 36} : platform::ui::Size{80, 33};
    }
    static double searchFieldBackgroundHeight(DeviceClass c) { return isTablet(c) ? 33 : 30; }
    static constexpr double kInteritemSpacing = 10;
    static constexpr double kTabletLineSpacing = 20;
    static constexpr double kLargePhoneSearchBarCap = 274;
};
