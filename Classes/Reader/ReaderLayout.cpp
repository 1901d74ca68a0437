#include "Classes/Reader/ReaderLayout.h"

#include <algorithm>

using platform::ui::Rect;

bool ReaderLayout::hasLandscapeSideInsets(const Screen& screen) {
    const double longSide = std::max(screen.portraitSize.width, screen.portraitSize.height);
    return !screen.isPad && (longSide == 812 || longSide == 896);
}

Rect ReaderLayout::setUpContainerFrame(const Screen& screen, bool twoPages) {
    const double shortSide = std::min(screen.portraitSize.width, screen.portraitSize.height);
    const double longSide = std::max(screen.portraitSize.width, screen.portraitSize.height);
    const double w = screen.landscape ? longSide : shortSide;
    const double h = screen.landscape ? shortSide : longSide;
    if (screen.isPad && screen.landscape && twoPages) return {10, 0, w - 20, h};
    if (screen.landscape && hasLandscapeSideInsets(screen)) return {44, 0, w - 88, h};
    return {0, 0, w, h};
}

Rect ReaderLayout::rebuiltContainerFrame(const Screen& screen, bool singlePageInLandscape) {
    const double W = std::min(screen.portraitSize.width, screen.portraitSize.height);
    const double H = std::max(screen.portraitSize.width, screen.portraitSize.height);
    if (!screen.landscape) return {0, 0, W, H};
    if (!screen.isPad) return hasLandscapeSideInsets(screen) ? Rect{44, 0, H - 88, W} : Rect{0, 0, H, W};
    if (singlePageInLandscape) return {0, 0, H, W};
    return {24, 10, H - 48, W - 20};
}
