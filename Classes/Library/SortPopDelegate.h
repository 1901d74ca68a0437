#pragma once

// What the shelf's sort popover tells the shelf.
class SortPopDelegate {
public:
    virtual ~SortPopDelegate() = default;
    virtual void stickySwitchValueChanged(bool on) = 0;
    virtual void shelfSortTypeChanged(int type) = 0;
};
