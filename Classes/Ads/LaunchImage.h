#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

// The application's launch image, drawn for a screen of the given size (points, one pixel each): a
// deep ink-blue night falling from the top, and along the bottom fifth a shelf of comic spines standing
// on a wooden board. The launch ad covers all but that bottom fifth.
class LaunchImage final {
public:
    LaunchImage() = delete;
    static platform::ui::Image make(platform::ui::Size size);
    // The colour the image shows at the top, for what lies around it.
    static platform::ui::Color backgroundColor();
};
