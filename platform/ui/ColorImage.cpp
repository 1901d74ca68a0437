/*
 * Tints an image in its own colour while keeping its shape. A bitmap image gets a copied pixel
 * buffer, leaving the caller's shared bitmap untouched. Images without a bitmap go to
 * Image::tinted instead.
 */
#include "platform/ui/ColorImage.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace platform::ui {

Image colorImageWithColor(const Image& image, const Color& colour) {
    if (image.kind != Image::Kind::Bitmap || !image.bitmap) return image.tinted(colour);
    const Rgba c = colour.resolved();
    auto channel = [](double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    auto tinted = std::make_shared<media::Image>(*image.bitmap);
    // Steps over four-byte pixels, with alpha at offset 3; the i + 3 bound skips a trailing
    // partial pixel. Fully transparent pixels stay untouched. Otherwise the alpha is scaled: 200
    // with colour alpha 0.5 becomes 100.
    for (size_t i = 0; i + 3 < tinted->pixels.size(); i += 4) {
        const uint8_t alpha = tinted->pixels[i + 3];
        if (alpha == 0) continue;
        tinted->pixels[i] = channel(c.r);
        tinted->pixels[i + 1] = channel(c.g);
        tinted->pixels[i + 2] = channel(c.b);
        tinted->pixels[i + 3] = static_cast<uint8_t>(std::lround(alpha * std::clamp(c.a, 0.0, 1.0)));
    }
    Image out = image;
    out.bitmap = std::move(tinted);
    return out;
}

} // namespace platform::ui
