#pragma once

#include <cstdint>

// Told by a tag drawer row when its add button was pressed.
class TagCellDelegate {
public:
    virtual ~TagCellDelegate() = default;
    // `index`: the tag's position in the website's "allTags".
    virtual void didAddToFavoritsTagIndex(int64_t index) = 0;
};
