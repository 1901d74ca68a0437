#pragma once

// What a person reads or taps on a platform screen lies inside the device's safe area: clear of the sensor
// housing, the rounded corners and the home indicator, and inside the screen.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

namespace safearea {

using platform::ui::Rect;
using platform::ui::View;

inline std::string describe(const View& v, Rect r) {
    std::ostringstream s;
    s << v.typeName();
    if (!v.accessibilityIdentifier().empty()) s << "#" << v.accessibilityIdentifier();
    if (auto* label = dynamic_cast<const platform::ui::Label*>(&v)) s << " \"" << label->text() << "\"";
    if (auto* button = dynamic_cast<const platform::ui::Button*>(&v))
        s << " \"" << button->currentTitle().value_or("") << "\"";
    s << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    return s.str();
}

// Every button, text field and text view, and every label with a text, under `root` that shows and does not
// lie inside the screen's safe area (in window terms).
inline std::vector<std::string> outsideSafeArea(const View& root) {
    const auto safe = platform::ui::Screen::main().safeAreaInsets();
    const Rect screen = platform::ui::Screen::main().bounds();
    const Rect room{safe.left, safe.top, screen.width() - safe.left - safe.right,
                    screen.height() - safe.top - safe.bottom};
    std::vector<std::string> problems;
    std::function<void(const View&)> walk = [&](const View& v) {
        if (v.isHidden() || v.alpha() < 0.02) return;
        const auto* label = dynamic_cast<const platform::ui::Label*>(&v);
        const bool tapped = dynamic_cast<const platform::ui::Button*>(&v) ||
                            dynamic_cast<const platform::ui::TextField*>(&v) ||
                            dynamic_cast<const platform::ui::TextView*>(&v);
        if ((label && !label->text().empty()) || tapped) {
            const Rect r = v.convertRectTo(v.bounds(), nullptr);
            const double slack = 0.5;
            if (r.x() < room.x() - slack || r.y() < room.y() - slack || r.maxX() > room.maxX() + slack ||
                r.maxY() > room.maxY() + slack)
                problems.push_back(describe(v, r));
        }
        for (const auto& s : v.subviews())
            walk(*s);
    };
    walk(root);
    return problems;
}

// The view shown upright, then the screen turned (when the screen showing allows it): nothing outside the
// safe area either way.
inline void expectInsideBothWays(const View& view) {
    auto& app = platform::ui::Application::shared();
    for (auto o : {platform::ui::Orientation::Portrait, platform::ui::Orientation::LandscapeLeft}) {
        SCOPED_TRACE(platform::ui::isLandscape(o) ? "turned" : "upright");
        if (o != platform::ui::Orientation::Portrait) {
            ASSERT_TRUE(app.rotate(o)) << "the screen turns";
        }
        app.layoutIfNeeded();
        ASSERT_TRUE(view.window()) << "shown";
        EXPECT_EQ(outsideSafeArea(view), std::vector<std::string>{});
    }
}

} // namespace safearea
