/*
 * Draws synthetic comic pages and covers into an in-memory RGB buffer and encodes them as JPEG
 * with libjpeg-turbo or WebP with libwebp. Colours and grain come from the seed and the website,
 * comic, chapter and page numbers through mix, so the same arguments give the same picture.
 * renderPage and renderCover each fill a Canvas with a gradient, add grain, then draw frames and
 * 5x7-font text, clipped to the canvas, before encoding.
 */
#include "tools/feedserver/lib/PageArt.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <turbojpeg.h>
#include <webp/encode.h>

namespace feedserver {
namespace {

// One font character: seven rows, each using the low five bits, with bit 0x10 as the leftmost
// column.
struct Glyph {
    char ch;
    std::array<uint8_t, 7> rows; // 5 bits per row, most significant bit on the left
};

constexpr std::array<Glyph, 17> kFont{{
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'/', {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
}};

// Returns nullptr for a character the font lacks; drawText leaves that cell blank.
const Glyph* glyphFor(char ch) {
    for (const auto& g : kFont)
        if (g.ch == ch) return &g;
    return nullptr;
}

// Scrambles all 64 bits, so nearby inputs such as consecutive comic numbers give unrelated
// outputs.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Packs 6-bit slices of h (bits 0, 8 and 16) as 0xRRGGBB, each channel lightness plus 0..63;
// lightness 170 gives channels in 170..233.
uint32_t colorFrom(uint64_t h, int lightness) {
    auto channel = [&](int shift) {
        return static_cast<uint32_t>(lightness + static_cast<int>((h >> shift) & 0x3F));
    };
    return (channel(0) << 16) | (channel(8) << 8) | channel(16);
}

} // namespace

Canvas::Canvas(int width, int height)
    : m_width(width), m_height(height), m_rgb(static_cast<size_t>(width) * height * 3, 0xFF) {}

void Canvas::setPixel(int x, int y, uint32_t color) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
    auto* p = &m_rgb[(static_cast<size_t>(y) * m_width + x) * 3];
    p[0] = static_cast<uint8_t>(color >> 16);
    p[1] = static_cast<uint8_t>(color >> 8);
    p[2] = static_cast<uint8_t>(color);
}

// Interpolates each channel from the top row (t = 0) to the bottom (t = 1): top 200, bottom 100,
// height 3 gives 150 in the middle row; a one-row canvas gets the top colour.
void Canvas::fillGradient(uint32_t top, uint32_t bottom) {
    for (int y = 0; y < m_height; ++y) {
        double t = m_height > 1 ? static_cast<double>(y) / (m_height - 1) : 0;
        auto lerp = [&](int shift) {
            double a = (top >> shift) & 0xFF, b = (bottom >> shift) & 0xFF;
            return static_cast<uint32_t>(a + (b - a) * t) & 0xFF;
        };
        uint32_t c = (lerp(16) << 16) | (lerp(8) << 8) | lerp(0);
        for (int x = 0; x < m_width; ++x)
            setPixel(x, y, c);
    }
}

// Steps a xorshift state once per byte, so each channel gets its own offset in
// -amplitude..amplitude (21 values for 10), clamped to 0..255.
void Canvas::addGrain(uint64_t seed, int amplitude) {
    uint64_t state = mix(seed);
    for (auto& v : m_rgb) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        int delta = static_cast<int>(state % static_cast<uint64_t>(2 * amplitude + 1)) - amplitude;
        v = static_cast<uint8_t>(std::clamp(static_cast<int>(v) + delta, 0, 255));
    }
}

// Clips to the canvas first, so overhanging rectangles cost nothing outside it.
void Canvas::fillRect(int x, int y, int w, int h, uint32_t color) {
    for (int yy = std::max(0, y); yy < std::min(m_height, y + h); ++yy)
        for (int xx = std::max(0, x); xx < std::min(m_width, x + w); ++xx)
            setPixel(xx, yy, color);
}

// Four strips of thickness t inside the w x h rectangle.
void Canvas::frameRect(int x, int y, int w, int h, int t, uint32_t color) {
    fillRect(x, y, w, t, color);
    fillRect(x, y + h - t, w, t, color);
    fillRect(x, y, t, h, color);
    fillRect(x + w - t, y, t, h, color);
}

// Each glyph is 5 columns plus a one-column gap, less the trailing gap: "CH 1" at scale 16 is 4 *
// 96 - 16 = 368.
int Canvas::textWidth(std::string_view text, int scale) {
    return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * scale - scale;
}

void Canvas::drawText(int x, int y, std::string_view text, int scale, uint32_t color) {
    for (char ch : text) {
        if (const Glyph* g = glyphFor(ch)) {
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g->rows[row] & (0x10 >> col))
                        fillRect(x + col * scale, y + row * scale, scale, scale, color);
        }
        // Advances even without a glyph, so unknown characters take a blank cell.
        x += 6 * scale;
    }
}

std::string encodeJpeg(const Canvas& canvas, int quality) {
    tjhandle handle = tjInitCompress();
    if (!handle) throw std::runtime_error("tjInitCompress failed");
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Rows are packed RGB, so the pitch is width * 3; chroma is subsampled 4:2:0. The buffer and
    // handle are released before any throw.
    int rc = tjCompress2(handle, canvas.rgb().data(), canvas.width(), canvas.width() * 3, canvas.height(),
                         TJPF_RGB, &out, &size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
    std::string bytes;
    if (rc == 0) bytes.assign(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    tjDestroy(handle);
    if (rc != 0) throw std::runtime_error("tjCompress2 failed");
    return bytes;
}

std::string encodeWebp(const Canvas& canvas, float quality) {
    uint8_t* out = nullptr;
    size_t size = WebPEncodeRGB(canvas.rgb().data(), canvas.width(), canvas.height(), canvas.width() * 3,
                                quality, &out);
    if (size == 0) throw std::runtime_error("WebPEncodeRGB failed");
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

std::string renderPage(uint64_t seed, int website, int comic, int chapter, int page, ImageFormat format) {
    // The first page of every comic's first chapter is a two-page spread, twice as wide as tall pages.
    const bool spread = chapter == 0 && page == 1;
    const int kWidth = spread ? 1280 : 640, kHeight = 920;
    // Only website (from bit 40), comic (from bit 20) and chapter feed this hash, so every page of
    // a chapter shares its top colour; the page number changes only the bottom colour and the
    // grain.
    uint64_t h = mix(seed ^ mix(static_cast<uint64_t>(website) << 40 ^ static_cast<uint64_t>(comic) << 20 ^
                                static_cast<uint64_t>(chapter)));
    Canvas canvas(kWidth, kHeight);
    canvas.fillGradient(colorFrom(h, 170), colorFrom(mix(h + static_cast<uint64_t>(page)), 120));
    canvas.addGrain(h ^ static_cast<uint64_t>(page), 10);

    // Three panels, like a page of a comic.
    const uint32_t ink = 0x101010;
    // For width 640: a top panel 592 wide, two middle panels of (640 - 60) / 2 = 290 at x 24 and
    // 326 with a 12-pixel gutter, and a bottom panel from y 616 to 896.
    canvas.frameRect(24, 24, kWidth - 48, 260, 6, ink);
    canvas.frameRect(24, 300, (kWidth - 60) / 2, 300, 6, ink);
    canvas.frameRect(36 + (kWidth - 60) / 2, 300, (kWidth - 60) / 2, 300, 6, ink);
    canvas.frameRect(24, 616, kWidth - 48, 280, 6, ink);

    const int scale = 16;
    std::string chapterText = "CH " + std::to_string(chapter + 1); // numbered as the chapter names are
    std::string pageText = "P " + std::to_string(page);
    // Each label sits centred on a white box with 20 pixels of margin, 7 * 16 + 40 = 152 tall, so
    // it stays readable over the gradient.
    for (auto [text, y] : {std::pair{chapterText, 60}, std::pair{pageText, 680}}) {
        int w = Canvas::textWidth(text, scale);
        int x = (kWidth - w) / 2;
        canvas.fillRect(x - 20, y - 20, w + 40, 7 * scale + 40, 0xFFFFFF);
        canvas.drawText(x, y, text, scale, ink);
    }
    std::string idText = "S" + std::to_string(website) + " C" + std::to_string(comic);
    canvas.drawText(60, 420, idText, 6, ink);
    if (spread) canvas.fillRect(kWidth / 2 - 3, 0, 6, kHeight, ink); // the fold between its two pages

    return format == ImageFormat::Jpeg ? encodeJpeg(canvas, 85) : encodeWebp(canvas, 80.0f);
}

std::string renderCover(uint64_t seed, int website, int comic) {
    constexpr int kWidth = 240, kHeight = 320;
    uint64_t h = mix(seed ^ mix(static_cast<uint64_t>(website) << 32 ^ static_cast<uint64_t>(comic)));
    Canvas canvas(kWidth, kHeight);
    canvas.fillGradient(colorFrom(h, 120), colorFrom(mix(h), 60));
    canvas.addGrain(h, 6);
    canvas.frameRect(8, 8, kWidth - 16, kHeight - 16, 4, 0xFFFFFF);
    std::string siteText = "S" + std::to_string(website);
    std::string comicText = std::to_string(comic);
    canvas.drawText((kWidth - Canvas::textWidth(siteText, 6)) / 2, 60, siteText, 6, 0xFFFFFF);
    // Largest scale fitting the 216 pixels inside the frame, kept within 2..8: comic 7 gives 216 /
    // 6 = 36, clamped to 8; comic 12345 gives 216 / 30 = 7.
    int scale = std::clamp((kWidth - 24) / (6 * static_cast<int>(comicText.size())), 2, 8);
    canvas.drawText((kWidth - Canvas::textWidth(comicText, scale)) / 2, 170, comicText, scale, 0xFFFFFF);
    return encodeJpeg(canvas, 80);
}

} // namespace feedserver
