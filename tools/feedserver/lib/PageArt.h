#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace feedserver {

enum class ImageFormat { Jpeg, Webp };

// An RGB picture drawn in memory before it is encoded.
class Canvas final {
public:
    Canvas(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const std::vector<uint8_t>& rgb() const { return m_rgb; }

    void fillGradient(uint32_t topColor, uint32_t bottomColor);
    // Grain so the encoded sizes resemble scanned pages rather than flat art.
    void addGrain(uint64_t seed, int amplitude);
    void fillRect(int x, int y, int w, int h, uint32_t color);
    void frameRect(int x, int y, int w, int h, int thickness, uint32_t color);
    // Draws text with the built-in 5x7 font (digits and a few capitals); each font
    // pixel becomes a scale x scale block.
    void drawText(int x, int y, std::string_view text, int scale, uint32_t color);
    static int textWidth(std::string_view text, int scale);

private:
    void setPixel(int x, int y, uint32_t color);

    int m_width;
    int m_height;
    std::vector<uint8_t> m_rgb;
};

std::string encodeJpeg(const Canvas& canvas, int quality);
std::string encodeWebp(const Canvas& canvas, float quality);

// A page of a chapter: the chapter number and the page number are printed large on it.
std::string renderPage(uint64_t seed, int website, int comic, int chapter, int page, ImageFormat format);
// A cover: the website and comic numbers printed on a coloured card.
std::string renderCover(uint64_t seed, int website, int comic);

} // namespace feedserver
