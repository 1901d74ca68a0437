#pragma once

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/Color.h"
#include "platform/ui/Device.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "support/Contrast.h"

namespace platform::ui {

// Test failures name a colour by its components.
inline void PrintTo(const Rgba& c, std::ostream* out) {
    *out << "rgba(" << c.r * 255 << ", " << c.g * 255 << ", " << c.b * 255 << ", " << c.a << ")";
}

} // namespace platform::ui

namespace testsupport {

// The opaque colour drawn at a point of the window (window coordinates), as the display lays the views'
// grounds over each other: every shown view under the point, in drawing order, lays its ground (a
// navigation bar its bar colour, reaching up by its extension over the status bar) at its alpha times its
// ancestors', each resolved in the appearance now and at its view's level (a presented sheet's elevated
// colours).
inline platform::ui::Rgba groundAt(const platform::ui::View& window, platform::ui::Point p) {
    using namespace platform::ui;
    const bool dark = Device::current().isDarkMode();
    Rgba out{0, 0, 0, 1};
    auto lay = [&](const Color& colour, const View& view, double alpha) {
        const Rgba c = colour.resolved(dark, view.isAtElevatedLevel());
        const double a = c.a * alpha;
        out = {c.r * a + out.r * (1 - a), c.g * a + out.g * (1 - a), c.b * a + out.b * (1 - a), 1};
    };
    auto visit = [&](auto& self, const View& v, double alpha) -> void {
        if (v.isHidden()) return;
        alpha *= v.alpha();
        Rect frame = v.convertRectTo(v.bounds(), nullptr);
        std::optional<Color> ground = v.backgroundColor();
        if (const auto* bar = dynamic_cast<const NavigationBar*>(&v)) {
            frame = {frame.minX(), frame.minY() - bar->backgroundExtensionAbove(), frame.width(),
                     frame.height() + bar->backgroundExtensionAbove()};
            if (bar->barTintColor()) ground = bar->barTintColor();
        }
        if (ground && frame.contains(p)) lay(*ground, v, alpha);
        for (const auto& child : v.subviews())
            self(self, *child, alpha);
    };
    visit(visit, window, 1);
    return out;
}

// A device as a test's trace names it: its screen, upright.
inline std::string deviceLabel() {
    const auto size = platform::ui::Device::current().portraitScreenSize();
    return std::to_string(static_cast<int>(size.width)) + "x" + std::to_string(static_cast<int>(size.height));
}

// The lower contrast of the status bar's clock (the middle) and battery (the right end), white or black as
// the status bar draws them now, over the window's ground under each.
inline double statusTextContrast(const platform::ui::View& window) {
    using namespace platform::ui;
    auto& app = Application::shared();
    const Rgba text = app.isStatusBarTextWhite() ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
    const double width = Screen::main().bounds().width();
    const double y = app.statusBarHeight() / 2;
    return std::min(contrastRatio(text, groundAt(window, {width / 2, y})),
                    contrastRatio(text, groundAt(window, {width - 20, y})));
}

} // namespace testsupport
