/*
 * Tints a copy of an image pixel by pixel. Each colour channel moves toward the resolved colour in
 * proportion to the colour's alpha, and only the first three bytes of each pixel change.
 */
#include "Classes/App/UIImage+ColorImage.h"

#include <algorithm>
#include <cmath>

platform::media::Image colorImageWithColor(const platform::media::Image& image,
                                           const platform::ui::Color& colour) {
    if (!image.isValid()) return {};
    platform::media::Image out = image;
    const platform::ui::Rgba tint = colour.resolved();
    const double tintAlpha = std::clamp(tint.a, 0.0, 1.0);
    const double tintRgb[3] = {tint.r, tint.g, tint.b};
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            uint8_t* p = out.pixelAt(x, y);
            // Source-atop keeps the destination's alpha and mixes the colour in by its own alpha.
            for (int c = 0; c < 3; ++c) {
                // Example: a tint red of 1.0 at alpha 0.5 over a channel of 51 (0.2) gives 0.5 +
                // 0.1 = 0.6, stored as 153.
                const double mixed = tintRgb[c] * tintAlpha + (p[c] / 255.0) * (1 - tintAlpha);
                p[c] = static_cast<uint8_t>(std::lround(std::clamp(mixed, 0.0, 1.0) * 255));
            }
        }
    }
    return out;
}
