#pragma once

#include <cstdint>

// Told when a half of a search result row is tapped: the row (the half button's tag) and the cell's
// section index.
class SearchCellDelegate {
public:
    virtual ~SearchCellDelegate() = default;
    virtual void leftButtonClicked(int64_t row, int64_t section) = 0;
    virtual void rightButtonClicked(int64_t row, int64_t section) = 0;
};
