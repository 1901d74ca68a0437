#include "MediaFixtures.h"

#include "platform/foundation/Log.h"
#include "platform/media/BitmapBudget.h"
#include "platform/media/ImageCodec.h"
#include "support/HostileImages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace platform::media;
using namespace mediatest;

namespace {

// The budget as it was, put back after each test.
class BitmapBudgetTest : public ::testing::Test {
protected:
    void TearDown() override { BitmapBudget::setCapacity(m_saved); }

private:
    int64_t m_saved = BitmapBudget::capacity();
};

// The mean difference of the colour channels between a reduced decode and the source sampled at the same
// places: a reduction that picked the wrong rows or columns shows as a large difference.
double meanDifferenceFromSource(const Image& reduced, const Image& source) {
    long total = 0, count = 0;
    for (int y = 0; y < reduced.height; y += 7)
        for (int x = 0; x < reduced.width; x += 7) {
            const int sx = static_cast<int>((x + 0.5) * source.width / reduced.width);
            const int sy = static_cast<int>((y + 0.5) * source.height / reduced.height);
            for (int c = 0; c < 3; ++c) {
                total += std::abs(int(reduced.pixelAt(x, y)[c]) - int(source.pixelAt(sx, sy)[c]));
                ++count;
            }
        }
    return double(total) / double(count);
}

} // namespace

TEST(ReducedDecode, FittedSizeKeepsTheShapeWithinEveryBound) {
    const struct {
        ImageSize size;
        DecodeFit fit;
        ImageSize expected;
    } cases[] = {
        {{1000, 1500}, {}, {1000, 1500}},
        {{1000, 1500}, {.maxWidth = 1334}, {1000, 1500}},
        {{10000, 10000}, {.maxWidth = 1334}, {1334, 1334}},
        {{10000, 5000}, {.maxWidth = 2000, .maxHeight = 400}, {800, 400}},
        // A tall strip keeps its width when only the pixels bound it less.
        {{800, 12000}, {.maxWidth = 1334, .maxPixels = 20'000'000}, {800, 12000}},
        {{3052, 32768}, {.maxWidth = 1334, .maxPixels = 16'000'000}, {1220, 13106}},
        {{5, 40000}, {.maxWidth = 1, .maxHeight = 10}, {1, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.width << "x" << c.size.height);
        const ImageSize fitted = fittedImageSize(c.size, c.fit);
        EXPECT_EQ(fitted, c.expected);
        EXPECT_LE(int64_t(fitted.width) * fitted.height, c.fit.maxPixels);
    }
}

// Each format brought down to the fit: the size asked for, the size in points the header declares, the
// picture itself, and never a buffer of the full size.
TEST(ReducedDecode, EveryFormatComesOutWithinTheFit) {
    const Image source = gradient(1600, 1200);
    const size_t fullBytes = source.pixels.size();
    const struct {
        const char* name;
        std::string bytes;
        bool reducedByTheCodec;
    } formats[] = {
        {"jpeg", turboJpeg(source), true},
        {"webp lossy", webpLossy(source), true},
        {"webp lossless", webpLossless(source), true},
        {"png", *encodePng(source), false},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        resetLargestAllocation();
        auto image = decodeImage(format.bytes, 2, {.maxWidth = 500});
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 500);
        EXPECT_EQ(image->height, 375);
        EXPECT_DOUBLE_EQ(image->pointWidth(), 800);
        EXPECT_NEAR(image->pointHeight(), 600, 1);
        EXPECT_LT(meanDifferenceFromSource(*image, source), 6);
        if (format.reducedByTheCodec) {
            EXPECT_LT(largestAllocation(), fullBytes / 2);
        }
    }
}

// Pictures of a few bytes declaring many megapixels are refused from the header, before any pixel is
// decoded; large real pictures, and flat ones too small to cost much, still decode within the fit.
TEST(ReducedDecode, DecompressionBombsAreRefusedFromTheHeaderAndRealLargePicturesStillDecode) {
    const std::string bomb = hostile::losslessWebPBomb(10000, 10000);
    ASSERT_EQ(bomb.size(), 38u);
    EXPECT_EQ(imageSizeOf(bomb), (ImageSize{10000, 10000}));
    const Image large = gradient(3200, 3000); // 9.6 megapixels, past the floor
    const struct {
        const char* name;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"lossless webp bomb", bomb, false},
        // Padded with zeros past the pixels-per-byte rule: libwebp would still hold every declared pixel.
        {"padded lossless webp bomb", bomb + std::string(12'000 - bomb.size(), '\0'), false},
        {"padded wide lossless webp bomb",
         hostile::losslessWebPBomb(16383, 6000) + std::string(11'000 - bomb.size(), '\0'), false},
        {"lossless webp bomb at the floor's side", hostile::losslessWebPBomb(2900, 2900), false},
        {"flat lossless webp below the floor", hostile::losslessWebPBomb(2000, 2000), true},
        {"png declaring more than its data holds", pngFile(10000, 10000, 8, 6, ""), false},
        {"jpeg declaring more than its data holds", jpegClaiming(10000, 10000), false},
        {"large jpeg", turboJpeg(large), true},
        {"large lossy webp", webpLossy(large), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Log::Capture log;
        resetLargestAllocation();
        auto image = decodeImage(c.bytes, 2, {.maxWidth = 1334, .maxPixels = 20'000'000});
        ASSERT_EQ(image.has_value(), c.decodes);
        if (c.decodes) {
            EXPECT_LE(image->width, 2000);
            EXPECT_LE(largestAllocation(), size_t(2000) * 2000 * 4) << "decoded no larger than the fit";
        } else {
            EXPECT_TRUE(log.contains("image refused")) << "refused from the header";
            EXPECT_LT(largestAllocation(), size_t(1) << 20) << "nothing of the picture's size was made";
        }
    }
}

TEST_F(BitmapBudgetTest, DecodesBeyondTheBudgetAreRefusedAndKeptBitmapsCountUntilReleased) {
    const Image source = gradient(100, 100); // 40,000 bytes decoded
    const std::string jpeg = turboJpeg(source);
    BitmapBudget::setCapacity(BitmapBudget::inUse() + 50'000);

    auto first = keepWithinBudget(*decodeImage(jpeg));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 100);
    // What is held now leaves no room for a second page: neither decoding nor keeping it.
    EXPECT_FALSE(decodeImage(jpeg));
    EXPECT_FALSE(keepWithinBudget(gradient(100, 100)));
    // A reduced decode of the same page fits beside it.
    auto reduced = decodeImage(jpeg, 1, {.maxWidth = 50});
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->width, 50);

    auto copy = first;
    first.reset();
    EXPECT_FALSE(decodeImage(jpeg)) << "a second holder keeps the bytes counted";
    copy.reset();
    EXPECT_TRUE(decodeImage(jpeg));
    EXPECT_TRUE(keepWithinBudget(*decodeImage(jpeg)));
}

// The codec's own buffers count with the bitmaps: lossless WebP and WebP's alpha are decoded whole at the
// declared size and progressive JPEG keeps every coefficient, however small the picture comes out, while
// baseline JPEG and lossy WebP work a few rows at a time.
TEST_F(BitmapBudgetTest, TheCodecsOwnBuffersCountWhateverSizeThePictureComesOutAt) {
    const Image source = gradient(2000, 2000);
    Image translucent = source;
    for (size_t i = 3; i < translucent.pixels.size(); i += 4)
        translucent.pixels[i] = 128;
    const struct {
        const char* name;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"baseline jpeg", turboJpeg(source), true},
        {"progressive jpeg", progressiveJpeg(source), false},
        {"lossy webp", webpLossy(source), true},
        {"lossy webp with alpha", webpLossy(translucent), false},
        {"lossless webp", webpLossless(source), false},
    };
    // Room for the reduced pictures (250 × 250, a quarter of a megabyte) and a few rows; not for the 16 MB
    // a whole picture of 2000 × 2000 takes.
    BitmapBudget::setCapacity(BitmapBudget::inUse() + (4 << 20));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Log::Capture log;
        auto image = decodeImage(c.bytes, 1, {.maxWidth = 250});
        ASSERT_EQ(image.has_value(), c.decodes);
        if (image) {
            EXPECT_EQ(image->width, 250);
        }
    }
    // With the budget back, each decodes; a picture needing more than one picture may take never does.
    BitmapBudget::setCapacity(BitmapBudget::kDefaultCapacity);
    for (const auto& c : cases)
        EXPECT_TRUE(decodeImage(c.bytes, 1, {.maxWidth = 250})) << c.name;
    platform::Log::Capture log;
    EXPECT_FALSE(decodeImage(webpLosslessClaiming(8000, 8000), 1, {.maxWidth = 250}));
    EXPECT_TRUE(log.contains("image refused"));
}

// Within the fit's slack the codec's own size comes out as it is (JPEG's eighths, the whole picture),
// its size in points unchanged; beyond it, or with no slack, the fitted size.
TEST(ReducedDecode, TheCodecsOwnSizeIsKeptWithinTheSlack) {
    const Image page = gradient(1600, 2400);
    const Image small = gradient(800, 1200);
    const Image large = gradient(4000, 6000);
    const struct {
        const char* name;
        std::string bytes;
        const Image& source;
        double slack;
        ImageSize expected;
    } cases[] = {
        {"jpeg by eighths", turboJpeg(page), page, 1.25, {800, 1200}},
        {"jpeg exactly", turboJpeg(page), page, 1, {750, 1125}},
        {"webp whole", webpLossy(small), small, 1.25, {800, 1200}},
        {"webp reduced", webpLossy(page), page, 1.25, {750, 1125}},
        {"png whole", *encodePng(small), small, 1.25, {800, 1200}},
        {"png reduced", *encodePng(page), page, 1.25, {750, 1125}},
        {"jpeg beyond the slack", turboJpeg(large), large, 1.25, {750, 1125}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decodeImage(c.bytes, 2, {.maxWidth = 750, .codecSlack = c.slack});
        ASSERT_TRUE(image);
        EXPECT_EQ((ImageSize{image->width, image->height}), c.expected);
        EXPECT_NEAR(image->pointWidth(), c.source.width / 2.0, 0.01);
        EXPECT_LT(meanDifferenceFromSource(*image, c.source), 6);
    }
}
