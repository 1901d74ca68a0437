#pragma once

#include <cstdint>

// What the reader's settings panel asks of the reader. Every operation but reloadClicked must be
// answered; the panel asks respondsToReloadClicked first.
class PopViewDelegate {
public:
    virtual ~PopViewDelegate() = default;
    // mode: 0 page curl, 1 page scroll.
    virtual void switchPageMode(int64_t mode, bool isTwoPage, bool isScrollDirectionChanged) = 0;
    virtual void switchPageScrollDirection() = 0;
    virtual void switchToOneOrTwoPagesInLandscapIpad() = 0;
    virtual void switchToNightModeOrNot() = 0;
    virtual void removeCollectionView() = 0;
    virtual void switchToContinualReadMode() = 0;
    virtual void adjustDimInNightMode(double alpha) = 0;
    virtual bool respondsToReloadClicked() const { return true; }
    virtual void reloadClicked() = 0;
    virtual void moreSetting() = 0;
    virtual void lockTypeClicked() = 0;
};
