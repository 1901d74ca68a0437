#pragma once

#include "platform/ui/Device.h"
#include "platform/ui/Geometry.h"

// The fixed sizes of the cover grids. They depend on the device class alone, which comes from the idiom
// and the screen's long and short sides, never from the orientation: a grid keeps its tiles when the
// device turns.
class ComicTileLayout final {
public:
    enum class DeviceClass { Tablet129, Tablet11, Tablet, LargePhone, TallPhone, SmallPhone };

    ComicTileLayout() = delete;

    static DeviceClass deviceClass(platform::ui::Idiom idiom, double longSide, double shortSide);
    // The class of the device the process runs on.
    static DeviceClass current();
    static bool isTablet(DeviceClass c) {
        return c == DeviceClass::Tablet129 || c == DeviceClass::Tablet11 || c == DeviceClass::Tablet;
    }

    // The cover inside the card, and the tile without a website line.
    static platform::ui::Rect coverRect(DeviceClass c);
    static platform::ui::Rect tileRect(DeviceClass c);
    // What a website line adds to the tile's height.
    static double websiteLineHeight(DeviceClass c) { return isTablet(c) ? 24 : 20; }
    static platform::ui::Size cellSize(DeviceClass c);
    static platform::ui::EdgeInsets sectionInsets(DeviceClass c);
};
