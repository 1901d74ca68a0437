/*
 * Checks scaleImage and cropImage from outside. One-row grey bitmaps pin down the resampling
 * weights, and transposing them repeats every check on the vertical axis. Other tests cover block
 * averaging, alpha weighting, rejection of malformed bitmaps and oversized targets, the scale
 * field being kept, and crop rectangles clipped to the bitmap, including 64-bit coordinates far
 * outside it.
 */
#include "MediaFixtures.h"

#include "platform/media/ImageCodec.h"
#include "platform/media/ImageTransform.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

using namespace platform::media;
using namespace mediatest;

namespace {

// A one-row bitmap of opaque greys, handy for checking weights along one axis.
Image greyRow(std::vector<int> values) {
    Image image = Image::blank(static_cast<int>(values.size()), 1);
    for (size_t i = 0; i < values.size(); ++i) {
        uint8_t* p = image.pixelAt(static_cast<int>(i), 0);
        p[0] = p[1] = p[2] = static_cast<uint8_t>(values[i]);
        p[3] = 255;
    }
    return image;
}

// Reads only the red channel of row 0. greyRow sets all three colour channels equal, so red stands
// for the grey.
std::vector<int> greys(const Image& image) {
    std::vector<int> out;
    for (int x = 0; x < image.width; ++x)
        out.push_back(image.pixelAt(x, 0)[0]);
    return out;
}

// Swaps rows and columns. Scaling the resulting column and transposing it back runs the vertical
// filter against the same expected numbers.
Image transposed(const Image& image) {
    Image out = Image::blank(image.height, image.width);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            std::copy_n(image.pixelAt(x, y), 4, out.pixelAt(y, x));
    return out;
}

} // namespace

TEST(ImageTransform, ResamplingWeightsAlongEachAxis) {
    // Shrinking averages areas. For 3 to 2, each output spans 1.5 inputs: (0 + 90·0.5)/1.5 = 30
    // and (90·0.5 + 180)/1.5 = 150. Growing samples bilinearly. Doubling puts the output centres
    // at source positions −0.25, 0.25, 0.75 and 1.25; the outer two clamp to the edge pixels. For
    // 2 to 3, the centres fall at −1/6, 0.5 and 7/6.
    const struct {
        const char* name;
        std::vector<int> source;
        std::vector<int> expected;
    } cases[] = {
        {"halve: pairs averaged", {0, 100, 200, 250}, {50, 225}},
        {"3 to 2: a middle pixel shared half and half", {0, 90, 180}, {30, 150}},
        {"to one pixel: the mean of all", {10, 20, 30, 40, 50}, {30}},
        {"double: bilinear between centres, edges held", {0, 200}, {0, 50, 150, 200}},
        {"2 to 3", {0, 240}, {0, 120, 240}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int length = static_cast<int>(c.expected.size());
        const auto wide = scaleImage(greyRow(c.source), length, 1);
        ASSERT_TRUE(wide);
        EXPECT_EQ(greys(*wide), c.expected);
        // The same along the other axis.
        const auto tall = scaleImage(transposed(greyRow(c.source)), 1, length);
        ASSERT_TRUE(tall);
        EXPECT_EQ(greys(transposed(*tall)), c.expected);
    }
}

TEST(ImageTransform, ShrinkingAveragesBlocksInBothDirections) {
    // 4 × 4 made of four 2 × 2 blocks of different colours comes back as those four colours.
    const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 99, 199, 255}};
    Image source = Image::blank(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            std::copy_n(colours[(y / 2) * 2 + x / 2], 4, source.pixelAt(x, y));
    source.scale = 3;
    const auto shrunk = scaleImage(source, 2, 2);
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(shrunk->scale, 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::vector<uint8_t>(shrunk->pixelAt(i % 2, i / 2), shrunk->pixelAt(i % 2, i / 2) + 4),
                  std::vector<uint8_t>(colours[i], colours[i] + 4));
}

TEST(ImageTransform, TransparentPixelsLeaveNoFringe) {
    // Opaque red next to transparent black: averaging straight colour would darken the red.
    Image source = Image::blank(2, 1);
    const uint8_t red[4] = {255, 0, 0, 255};
    std::copy_n(red, 4, source.pixelAt(0, 0));
    // Colour is weighted by alpha, so the transparent black adds nothing to red. Red stays 255
    // while alpha averages to 127.5, hence the tolerance.
    const auto shrunk = scaleImage(source, 1, 1);
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(shrunk->pixelAt(0, 0)[0], 255);
    EXPECT_NEAR(shrunk->pixelAt(0, 0)[3], 128, 1);

    const auto grown = scaleImage(source, 4, 1);
    ASSERT_TRUE(grown);
    // Pixel 1 samples source position 0.25, giving alpha 0.75·255 = 191.25. Pixel 3 samples 1.25,
    // which clamps to the transparent pixel.
    EXPECT_EQ(grown->pixelAt(1, 0)[0], 255); // three quarters red: still pure red, less opaque
    EXPECT_NEAR(grown->pixelAt(1, 0)[3], 191, 1);
    EXPECT_EQ(grown->pixelAt(3, 0)[3], 0);
}

TEST(ImageTransform, ScaleKeepsSizeAndRefusesBadTargets) {
    const Image page = gradient(100, 300);
    const auto downsized = scaleImage(page, 50, 150);
    ASSERT_TRUE(downsized);
    EXPECT_EQ(downsized->width, 50);
    EXPECT_EQ(downsized->height, 150);
    const auto same = scaleImage(page, 100, 300);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->pixels, page.pixels);

    Image broken = page;
    // A pixel buffer shorter than width × height × 4 bytes must be refused rather than read past.
    broken.pixels.resize(10);
    EXPECT_FALSE(scaleImage(broken, 10, 10));
    EXPECT_FALSE(scaleImage(Image{}, 10, 10));
    EXPECT_FALSE(scaleImage(page, 0, 10));
    EXPECT_FALSE(scaleImage(page, 10, -1));
    // The result is held to the same limits as a decoded picture.
    EXPECT_FALSE(scaleImage(page, 40000, 1));
    // Each side alone is under 40000, but together they make 400 million pixels, 1.6 GB at four
    // bytes each.
    EXPECT_FALSE(scaleImage(page, 20000, 20000));
}

TEST(ImageTransform, CropClipsToTheBitmap) {
    Image source = gradient(5, 4); // odd width, as a half cut meets it
    source.scale = 2;
    // The kept rectangle is the intersection with the 5 × 4 bitmap. Over the top-left corner, x
    // runs from −3 to 2 and y from −2 to 2, leaving 2 × 2 at the origin. Since 5 / 2 = 2, column 4
    // falls in neither half. In the last case, x plus width would exceed INT64_MAX, and the crop
    // must yield nothing.
    const struct {
        const char* name;
        PixelRect rect;
        std::optional<PixelRect> kept; // what of the bitmap comes back
    } cases[] = {
        {"inside", {1, 1, 2, 2}, PixelRect{1, 1, 2, 2}},
        {"whole", {0, 0, 5, 4}, PixelRect{0, 0, 5, 4}},
        {"left half", {0, 0, 5 / 2, 4}, PixelRect{0, 0, 2, 4}},
        {"right half", {5 / 2, 0, 5 / 2, 4}, PixelRect{2, 0, 2, 4}},
        {"over the top-left corner", {-3, -2, 5, 4}, PixelRect{0, 0, 2, 2}},
        {"over the bottom-right corner", {3, 2, 10, 10}, PixelRect{3, 2, 2, 2}},
        {"larger on every side", {-1, -1, 7, 6}, PixelRect{0, 0, 5, 4}},
        {"far out values", {INT64_MIN / 2, 1, INT64_MAX, 1}, PixelRect{0, 1, 5, 1}},
        {"touching the right edge only", {5, 0, 3, 4}, std::nullopt},
        {"left of the bitmap", {-4, 0, 4, 4}, std::nullopt},
        {"zero width", {1, 1, 0, 2}, std::nullopt},
        {"zero height", {1, 1, 2, 0}, std::nullopt},
        {"negative size", {3, 3, -2, -2}, std::nullopt},
        {"beyond INT64_MAX", {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cropped = cropImage(source, c.rect);
        ASSERT_EQ(cropped.has_value(), c.kept.has_value());
        if (!cropped) continue;
        ASSERT_EQ(cropped->width, c.kept->width);
        ASSERT_EQ(cropped->height, c.kept->height);
        EXPECT_EQ(cropped->scale, 2);
        for (int y = 0; y < cropped->height; ++y)
            for (int x = 0; x < cropped->width; ++x)
                ASSERT_EQ(0, std::memcmp(cropped->pixelAt(x, y),
                                         source.pixelAt(int(c.kept->x) + x, int(c.kept->y) + y), 4))
                    << x << "," << y;
    }
    EXPECT_FALSE(cropImage(Image{}, {0, 0, 1, 1}));
}

TEST(ImageTransform, ShrinkingOneAxisWhileGrowingTheOther) {
    // Each axis takes its own filter: pairs averaged across, rows repeated (edges held) down.
    Image source = greyRow({0, 100, 200, 250});
    // Grey 100 is left in place, so any leak of its colour would show in output pixel 0.
    source.pixelAt(1, 0)[3] = 0; // a transparent pixel counts for nothing in its pair
    const auto scaled = scaleImage(source, 2, 3);
    ASSERT_TRUE(scaled);
    // Across, the pair (0, transparent) gives colour 0 with alpha 127.5, and (200, 250) gives 225,
    // opaque. Down, every sample clamps to the single source row.
    for (int y = 0; y < 3; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(scaled->pixelAt(0, y)[0], 0);
        EXPECT_NEAR(scaled->pixelAt(0, y)[3], 128, 1);
        EXPECT_EQ(scaled->pixelAt(1, y)[0], 225);
        EXPECT_EQ(scaled->pixelAt(1, y)[3], 255);
    }
}
