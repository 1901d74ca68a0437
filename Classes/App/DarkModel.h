#pragma once

#include "platform/ui/Color.h"

// The dark-appearance test and light/dark colour pairs.
class DarkModel final {
public:
    DarkModel() = delete;

    // YES only on a system with a dark appearance (13 or later) that is currently dark.
    static bool isDarkMode();
    // From system 13 on a colour that resolves to `dark` in the dark appearance and to `light` otherwise;
    // before that the light colour itself.
    static platform::ui::Color adaptColor(const platform::ui::Color& light, const platform::ui::Color& dark);
};
