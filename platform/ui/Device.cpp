#include "platform/ui/Device.h"

#include <algorithm>
#include <cstdlib>

namespace platform::ui {

Device& Device::current() {
    static Device device;
    return device;
}

void Device::reset() {
    setDeviceClass(DeviceClass::Phone47);
    m_orientation = Orientation::Portrait;
    m_systemVersion = "13.0";
    m_dark = false;
    m_windowStyle = UserInterfaceStyle::Unspecified;
    m_memory = 2ull << 30;
}

DeviceProfile Device::profileOf(DeviceClass deviceClass) {
    switch (deviceClass) {
    case DeviceClass::Phone35:
        return {Idiom::Phone, {320, 480}, 2, {}};
    case DeviceClass::Phone40:
        return {Idiom::Phone, {320, 568}, 2, {}};
    case DeviceClass::Phone47:
        return {Idiom::Phone, {375, 667}, 2, {}};
    case DeviceClass::Phone55:
        return {Idiom::Phone, {414, 736}, 3, {}};
    case DeviceClass::Phone58:
        return {Idiom::Phone, {375, 812}, 3, {44, 0, 34, 0}};
    case DeviceClass::Phone65:
        return {Idiom::Phone, {414, 896}, 3, {44, 0, 34, 0}};
    case DeviceClass::Pad97:
        return {Idiom::Pad, {768, 1024}, 2, {}};
    case DeviceClass::Pad105:
        return {Idiom::Pad, {834, 1112}, 2, {}};
    case DeviceClass::Pad11:
        return {Idiom::Pad, {834, 1194}, 2, {24, 0, 20, 0}};
    case DeviceClass::Pad129:
        return {Idiom::Pad, {1024, 1366}, 2, {}};
    }
    return {Idiom::Phone, {375, 667}, 2, {}};
}

void Device::setDeviceClass(DeviceClass deviceClass) {
    const DeviceProfile p = profileOf(deviceClass);
    m_class = deviceClass;
    m_idiom = p.idiom;
    m_portraitSize = p.portraitSize;
    m_scale = p.scale;
    m_safeArea = p.portraitSafeArea;
}

double Device::longSide() const {
    return std::max(m_portraitSize.width, m_portraitSize.height);
}
double Device::shortSide() const {
    return std::min(m_portraitSize.width, m_portraitSize.height);
}

int Device::systemMajorVersion() const {
    return std::atoi(m_systemVersion.c_str());
}

std::string Device::modelName() const {
    return m_idiom == Idiom::Pad ? "iPad" : "iPhone";
}

} // namespace platform::ui
