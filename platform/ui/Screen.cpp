#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

media::DecodeFit Screen::decodeFit() const {
    const int side = std::max(1, static_cast<int>(std::ceil(longSide() * std::max(scale(), 1.0))));
    return {.maxWidth = side, .maxHeight = side, .codecSlack = media::kScreenCodecSlack};
}

Rect Screen::bounds() const {
    Size p = Device::current().portraitScreenSize();
    if (isLandscape(m_interfaceOrientation)) return {0, 0, p.height, p.width};
    return {0, 0, p.width, p.height};
}

EdgeInsets Screen::safeAreaInsets() const {
    EdgeInsets p = Device::current().portraitSafeAreaInsets();
    // A tablet's insets are its status bar and home indicator, the same either way up.
    if (!isLandscape(m_interfaceOrientation) || Device::current().isPad()) return p;
    // A phone's sensor housing goes to one side in landscape: both sides keep clear of it, and the home
    // indicator needs less room below.
    double side = p.top;
    return {0, side, p.bottom > 0 ? 21.0 : 0.0, side};
}

Rect Screen::sensorHousing() const {
    const Device& device = Device::current();
    if (device.isPad() || device.portraitSafeAreaInsets().top < 44) return {};
    const Rect b = bounds();
    const double along = kSensorHousingLength, deep = kSensorHousingDepth;
    switch (m_interfaceOrientation) {
    case Orientation::PortraitUpsideDown:
        return {(b.width() - along) / 2, b.height() - deep, along, deep};
    case Orientation::LandscapeRight: // the device's top edge on the left
        return {0, (b.height() - along) / 2, deep, along};
    case Orientation::LandscapeLeft:
        return {b.width() - deep, (b.height() - along) / 2, deep, along};
    default:
        return {(b.width() - along) / 2, 0, along, deep};
    }
}

void Screen::awaitViewer() {
    m_awaitingViewer = true;
}

void Screen::viewerArrived() {
    if (!m_awaitingViewer) return;
    m_awaitingViewer = false;
    auto waiting = std::move(m_untilSeen);
    m_untilSeen.clear();
    for (auto& work : waiting)
        work();
}

void Screen::whenSeen(std::function<void()> work) {
    if (m_awaitingViewer)
        m_untilSeen.push_back(std::move(work));
    else
        work();
}

} // namespace platform::ui
