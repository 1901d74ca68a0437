#include "platform/ui/Screen.h"

namespace platform::ui {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const {
    Size p = Device::current().portraitScreenSize();
    if (isLandscape(m_interfaceOrientation)) return {0, 0, p.height, p.width};
    return {0, 0, p.width, p.height};
}

EdgeInsets Screen::safeAreaInsets() const {
    EdgeInsets p = Device::current().portraitSafeAreaInsets();
    if (!isLandscape(m_interfaceOrientation)) return p;
    // In landscape the notch side and the home indicator trade places.
    double side = p.top;
    return {0, side, p.bottom > 0 ? 21.0 : 0.0, side};
}

} // namespace platform::ui
