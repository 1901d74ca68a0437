#pragma once

#include "platform/ui/Geometry.h"

// Where the reader puts its page container, by device, orientation and layout. Pure; any thread.
class ReaderLayout final {
public:
    ReaderLayout() = delete;

    struct Screen {
        bool isPad = false;
        bool landscape = false;          // the status bar's orientation
        platform::ui::Size portraitSize; // the screen's portrait size in points
    };

    // A container built at a chapter's set-up. A tablet spread sits 10 points in from either side.
    static platform::ui::Rect setUpContainerFrame(const Screen& screen, bool twoPages);
    // A container rebuilt while reading (mode, direction or layout changed). A tablet spread sits 24 points
    // in and 10 down, 20 points shorter than the screen.
    static platform::ui::Rect rebuiltContainerFrame(const Screen& screen, bool singlePageInLandscape);
    // Phones whose long side is 812 or 896 points keep 44 points clear on either side in landscape.
    static bool hasLandscapeSideInsets(const Screen& screen);
};
