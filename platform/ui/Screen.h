#pragma once

#include "platform/media/ImageCodec.h"
#include "platform/ui/Device.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <vector>

namespace platform::ui {

// The main screen. Its bounds follow the interface orientation (the status bar's), as on the platform
// since system 8: a 375 × 667 phone in landscape has bounds 667 × 375.
class Screen final {
public:
    static Screen& main();

    Rect bounds() const;
    double scale() const { return Device::current().scale(); }
    double longSide() const { return Device::current().longSide(); }
    double shortSide() const { return Device::current().shortSide(); }

    // The status bar's orientation. Application::rotate changes it through the screens' rules;
    // setting it here only moves the value (tests that need a starting state).
    Orientation interfaceOrientation() const { return m_interfaceOrientation; }
    void setInterfaceOrientation(Orientation o) { m_interfaceOrientation = o; }

    // The most a picture shown on this screen needs decoded: the long side in pixels either way. A
    // picture declaring more is decoded brought down to it. Main thread.
    media::DecodeFit decodeFit() const;

    // Safe-area insets in the current interface orientation.
    EdgeInsets safeAreaInsets() const;

    // The sensor housing of a phone without a home button, in screen coordinates in the current interface
    // orientation: 210 points long and 30 deep, in the middle of the device's top edge (the screen's top
    // upright, its left or right side turned). Empty on the devices without one.
    Rect sensorHousing() const;
    static constexpr double kSensorHousingLength = 210;
    static constexpr double kSensorHousingDepth = 30;

    // Whether anyone sees the screen yet. A device's screen is lit from launch; the browser display is
    // seen only once its page has drawn a first picture, which may be seconds after the process started.
    // The display says it awaits its page when it starts, and that the page is there at its first
    // snapshot; `whenSeen` runs its work at once when the screen is seen (or nothing awaits a page),
    // otherwise at the first snapshot. Main thread.
    void awaitViewer();
    void viewerArrived();
    void whenSeen(std::function<void()> work);
    bool isSeen() const { return !m_awaitingViewer; }

private:
    Orientation m_interfaceOrientation = Orientation::Portrait;
    bool m_awaitingViewer = false;
    std::vector<std::function<void()>> m_untilSeen;
};

} // namespace platform::ui
