#pragma once

#include "platform/ui/IndexPath.h"

class ButtonInCell;

// The chapter row's restore button, with the index path the button carries.
class DownalodCellDelegate {
public:
    virtual ~DownalodCellDelegate() = default;
    virtual void restoreBtnClicked(ButtonInCell& button, platform::ui::IndexPath indexPath) = 0;
};
