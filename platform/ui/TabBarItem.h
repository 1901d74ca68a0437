#pragma once

#include <optional>
#include <string>

#include "platform/ui/Image.h"

namespace platform::ui {

// What a controller shows in a tab bar.
struct TabBarItem {
    std::optional<std::string> title;
    std::optional<Image> image;
    std::optional<Image> selectedImage;
    std::optional<std::string> badgeValue;
    int tag = 0;
};

} // namespace platform::ui
