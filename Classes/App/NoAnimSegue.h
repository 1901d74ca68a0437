#pragma once

#include "platform/ui/Storyboard.h"

// A segue that pushes its destination onto the source's navigation stack without animation (the
// detail page opens the reader this way when it should appear at once).
class NoAnimSegue final {
public:
    NoAnimSegue() = delete;
    // The performer to register the segue with (Storyboard::registerCustomSegue).
    static void perform(const platform::ui::StoryboardSegue& segue);
};
