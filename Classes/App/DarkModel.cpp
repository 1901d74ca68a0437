/*
 * Reads the dark appearance from the current device and builds light/dark colour pairs, returning
 * the light colour alone on systems older than 13.
 */
#include "Classes/App/DarkModel.h"

#include "platform/ui/Device.h"

namespace {
constexpr int kFirstSystemWithDarkAppearance = 13;
}

bool DarkModel::isDarkMode() {
    return platform::ui::Device::current().isDarkMode();
}

platform::ui::Color DarkModel::adaptColor(const platform::ui::Color& light, const platform::ui::Color& dark) {
    if (platform::ui::Device::current().systemMajorVersion() < kFirstSystemWithDarkAppearance) return light;
    return platform::ui::Color::adaptive(light, dark);
}
