#pragma once

#include <algorithm>
#include <cmath>

#include "platform/ui/Color.h"

namespace testsupport {

// The contrast of a text colour drawn over an opaque ground, as the browser suites' screen check reckons
// it: the text's alpha laid over the ground, then the ratio of the two relative luminances (1 to 21).
inline double contrastRatio(platform::ui::Rgba text, platform::ui::Rgba ground) {
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    auto luminance = [&](double r, double g, double b) {
        return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    auto over = [&](double t, double g) { return t * text.a + g * (1 - text.a); };
    const double a = luminance(over(text.r, ground.r), over(text.g, ground.g), over(text.b, ground.b));
    const double b = luminance(ground.r, ground.g, ground.b);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace testsupport
