#pragma once

#include "platform/ui/IndexPath.h"

// What a source row's controls report to the list, each with the row they stand for.
class MangaSourceCellDelegate {
public:
    virtual ~MangaSourceCellDelegate() = default;
    virtual void expandButtonClicked(platform::ui::IndexPath indexPath) = 0;
    virtual void checkboxValueChanged(platform::ui::IndexPath indexPath) = 0;
    virtual void deleteBtnClicked(platform::ui::IndexPath indexPath) = 0;
};
