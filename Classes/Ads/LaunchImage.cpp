/*
 * Draws the launch placeholder into a raw RGBA bitmap in three passes. The first is a vertical
 * gradient from kTop to kBottom, the second a wooden board near the foot of the bottom fifth, and
 * the third a row of spines that stand on the board until the next would cross the inner right
 * margin. All drawing goes through fill, which clips every rectangle to the image. backgroundColor
 * returns the gradient's top colour so that what surrounds the image matches its top edge.
 */
#include "Classes/Ads/LaunchImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/media/Image.h"

namespace {

// Opaque colour; fill always writes alpha as 255.
struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb kTop{18, 26, 54};
constexpr Rgb kBottom{42, 58, 104};
constexpr Rgb kBoard{128, 86, 50};
constexpr Rgb kBoardEdge{92, 60, 34};
// The spines, in turn along the shelf.
constexpr std::array<Rgb, 6> kSpines{{
    {196, 58, 62},   // crimson
    {38, 150, 150},  // teal
    {232, 176, 64},  // amber
    {236, 228, 208}, // ivory
    {0, 178, 238},   // sky blue
    {120, 84, 160},  // violet
}};
// Width and height of each spine, as shares of the shelf band's height, repeating.
constexpr std::array<std::pair<double, double>, 7> kShapes{
    {{0.16, 0.62}, {0.12, 0.72}, {0.2, 0.56}, {0.1, 0.68}, {0.14, 0.6}, {0.18, 0.74}, {0.11, 0.52}}};

// Fills the half-open rectangle [x0, x1) by [y0, y1). Clamping first means a rectangle partly
// outside is clipped, and one wholly outside draws nothing.
void fill(platform::media::Image& image, int x0, int y0, int x1, int y1, Rgb c) {
    x0 = std::clamp(x0, 0, image.width);
    x1 = std::clamp(x1, 0, image.width);
    y0 = std::clamp(y0, 0, image.height);
    y1 = std::clamp(y1, 0, image.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            uint8_t* p = image.pixelAt(x, y);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
        }
}

// Linear blend from a at t = 0 to b at t = 1, rounded. b - a is computed as int, so a falling
// channel works; mix(18, 42, 0.5) = lround(18 + 24 * 0.5) = 30.
uint8_t mix(uint8_t a, uint8_t b, double t) {
    return static_cast<uint8_t>(std::lround(a + (b - a) * t));
}

} // namespace

platform::ui::Color LaunchImage::backgroundColor() {
    return platform::ui::Color::rgb255(kTop.r, kTop.g, kTop.b);
}

platform::ui::Image LaunchImage::make(platform::ui::Size size) {
    // Sizes under one pixel are raised to 1, so the bitmap is never empty.
    const int width = std::max(1, static_cast<int>(std::lround(size.width)));
    const int height = std::max(1, static_cast<int>(std::lround(size.height)));
    auto image = std::make_shared<platform::media::Image>(platform::media::Image::blank(width, height));

    for (int y = 0; y < height; ++y) {
        // t runs from 0 on the top row to 1 on the bottom row; a one-row image uses t = 0 rather
        // than divide by zero.
        const double t = height > 1 ? static_cast<double>(y) / (height - 1) : 0;
        fill(*image, 0, y, width, y + 1,
             {mix(kTop.r, kBottom.r, t), mix(kTop.g, kBottom.g, t), mix(kTop.b, kBottom.b, t)});
    }

    // The shelf band: the bottom fifth. The board lies near its foot; the spines stand on it.
    const int band = std::max(1, height / 5);
    // Example for height 1000: band 200, boardHeight max(2, 20) = 20, and boardTop = 1000 - 50 -
    // 20 = 930.
    const int boardHeight = std::max(2, band / 10);
    const int boardTop = height - band / 4 - boardHeight;
    const int margin = width / 10;
    fill(*image, margin, boardTop, width - margin, boardTop + boardHeight, kBoard);
    // The darker edge is the board's lowest third, at least one row.
    fill(*image, margin, boardTop + boardHeight - std::max(1, boardHeight / 3), width - margin,
         boardTop + boardHeight, kBoardEdge);

    // With the numbers above, room = 200 - 50 - 20 = 130 rows above the board.
    const int room = band - band / 4 - boardHeight; // from the band's top to the board
    int x = margin + width / 40;
    // Shape and colour indices cycle separately (7 and 6 entries), so a given shape-colour pairing
    // repeats only every 42 spines.
    for (size_t i = 0; x < width - margin - width / 40; ++i) {
        const auto [w, h] = kShapes[i % kShapes.size()];
        // With room 130, shape {0.16, 0.62} gives a spine 20 wide and 80 tall (130 * 0.62 = 80.6,
        // truncated); both are kept at least 2.
        const int spineWidth = std::max(2, static_cast<int>(room * w));
        const int spineHeight = std::max(2, static_cast<int>(room * h));
        // Stops before a spine that would cross the inner right margin, so no spine is ever cut
        // off.
        if (x + spineWidth > width - margin - width / 40) break;
        const Rgb colour = kSpines[i % kSpines.size()];
        fill(*image, x, boardTop - spineHeight, x + spineWidth, boardTop, colour);
        // A band across each spine, as its title label.
        const int label = boardTop - spineHeight + spineHeight / 4;
        fill(*image, x + spineWidth / 5, label, x + spineWidth - spineWidth / 5,
             label + std::max(1, spineHeight / 10),
             {mix(colour.r, 255, 0.6), mix(colour.g, 255, 0.6), mix(colour.b, 255, 0.6)});
        // The gap between spines is room / 40, at least 1, so the loop always advances.
        x += spineWidth + std::max(1, room / 40);
    }
    return platform::ui::Image::fromBitmap(std::move(image));
}
