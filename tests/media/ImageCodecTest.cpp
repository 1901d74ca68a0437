#include "MediaFixtures.h"

#include "platform/media/ImageCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gif_lib.h>

using namespace platform::media;
using namespace mediatest;

namespace {

struct PixelError {
    double mean = 0;
    int max = 0;
};

PixelError colourError(const Image& a, const Image& b) {
    PixelError error;
    long total = 0, count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        if (i % 4 == 3) continue;
        const int d = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
        total += d;
        ++count;
        error.max = std::max(error.max, d);
    }
    error.mean = double(total) / double(count);
    return error;
}

std::string rgba(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// The first luminance quantiser of the file: 16 in the standard table at quality 50, scaled by quality.
int firstQuantiser(const std::string& jpeg) {
    const size_t dqt = jpeg.find("\xFF\xDB");
    // FF DB, length (2), precision and table id (1), then 64 entries in zigzag order.
    return dqt == std::string::npos ? -1 : static_cast<uint8_t>(jpeg[dqt + 5]);
}

class DecodeLimitsTest : public ::testing::Test {
protected:
    void TearDown() override { setDecodeLimits(m_saved); }

private:
    DecodeLimits m_saved = decodeLimits();
};

} // namespace

TEST(ImageCodec, JpegRoundTripKeepsSizeAndColours) {
    const Image source = gradient(64, 48);
    const auto jpeg = encodeJpeg(source, 0.9);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(imageFormatOf(*jpeg), ImageFormat::Jpeg);
    EXPECT_EQ(imageSizeOf(*jpeg), (ImageSize{64, 48}));

    const auto decoded = decodeImage(*jpeg, 2);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width, 64);
    ASSERT_EQ(decoded->height, 48);
    EXPECT_EQ(decoded->scale, 2);
    EXPECT_EQ(decoded->pointHeight(), 24);
    const PixelError error = colourError(source, *decoded);
    EXPECT_LT(error.mean, 2.0);
    EXPECT_LT(error.max, 16);
    EXPECT_EQ(decoded->pixels[3], 255);
}

TEST(ImageCodec, JpegQualityMapsOntoOneToHundred) {
    // libjpeg's scaling of the standard table: quality q < 50 → 5000 / q %, else (200 − 2q) %, at least 1,
    // at most 255 for baseline files.
    struct Case {
        double quality;
        int quantiser;
    } cases[] = {{0.7, 10}, {1.0, 1}, {0.5, 16}, {0.25, 32}, {0.0, 255}, {-3, 255}, {1.7, 1}};
    const Image source = gradient(16, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        const auto jpeg = encodeJpeg(source, c.quality);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(firstQuantiser(*jpeg), c.quantiser);
    }
}

TEST(ImageCodec, JpegEncodingCompositesTranslucencyOntoBlack) {
    struct Case {
        uint8_t alpha;
        int expectedGrey;
    } cases[] = {{255, 255}, {128, 128}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.alpha));
        const auto jpeg = encodeJpeg(filled(16, 16, 255, 255, 255, c.alpha), 0.9);
        ASSERT_TRUE(jpeg);
        const auto decoded = decodeImage(*jpeg);
        ASSERT_TRUE(decoded);
        EXPECT_NEAR(decoded->pixelAt(8, 8)[0], c.expectedGrey, 2);
        EXPECT_EQ(decoded->pixelAt(8, 8)[3], 255);
    }
}

TEST(ImageCodec, EncodersRefuseInvalidImages) {
    Image shortBuffer = Image::blank(4, 4);
    shortBuffer.pixels.pop_back();
    for (const Image& image : {Image{}, Image::blank(0, 3), shortBuffer}) {
        EXPECT_FALSE(encodeJpeg(image, 0.7));
        EXPECT_FALSE(encodePng(image));
    }
}

TEST(ImageCodec, JpegFromAnotherEncoderDecodes) {
    const Image source = gradient(33, 17); // odd sizes cross the 4:2:0 block edges
    const auto decoded = decodeImage(turboJpeg(source));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 33);
    EXPECT_EQ(decoded->height, 17);
    EXPECT_LT(colourError(source, *decoded).mean, 3.0);
}

TEST(ImageCodec, WebPDecodes) {
    // Lossless keeps every pixel, translucent ones included (alpha is never 0: the encoder may rewrite
    // the colour of fully transparent pixels).
    Image source = gradient(24, 10);
    for (int x = 0; x < 24; ++x)
        source.pixelAt(x, 3)[3] = static_cast<uint8_t>(1 + x * 10);
    for (const auto& decode : {std::function(decodeImage), std::function(decodeWebP)}) {
        const auto lossless = decode(webpLossless(source), 1, {});
        ASSERT_TRUE(lossless);
        EXPECT_EQ(lossless->width, 24);
        EXPECT_EQ(lossless->height, 10);
        EXPECT_EQ(lossless->pixels, source.pixels);

        const auto lossy = decode(webpLossy(gradient(40, 30)), 3, {});
        ASSERT_TRUE(lossy);
        EXPECT_EQ(lossy->width, 40);
        EXPECT_EQ(lossy->height, 30);
        EXPECT_EQ(lossy->scale, 3);
        EXPECT_LT(colourError(gradient(40, 30), *lossy).mean, 4.0);
    }
}

TEST(ImageCodec, DecodeWebPTakesOnlyWebP) {
    const Image source = gradient(8, 8);
    EXPECT_FALSE(decodeWebP(turboJpeg(source)));
    EXPECT_FALSE(decodeWebP(*encodePng(source)));
    EXPECT_TRUE(decodeImage(*encodePng(source)));
}

TEST(ImageCodec, PngColourTypesDecodeToRgba) {
    struct Case {
        const char* name;
        uint32_t width;
        uint8_t bitDepth, colorType;
        std::string raw, extraChunks, expected;
    } cases[] = {
        {"rgba8", 2, 8, 6, rgba({0, 255, 0, 0, 255, 0, 0, 255, 128}), "",
         rgba({255, 0, 0, 255, 0, 0, 255, 128})},
        {"grey8", 2, 8, 0, rgba({0, 0, 200}), "", rgba({0, 0, 0, 255, 200, 200, 200, 255})},
        {"greyAlpha8", 1, 8, 4, rgba({0, 90, 60}), "", rgba({90, 90, 90, 60})},
        // Untagged 16-bit samples are sRGB: 0x8080 becomes 0x80, not a gamma-brightened value.
        {"rgb16", 1, 16, 2, rgba({0, 0x80, 0x80, 0x00, 0x00, 0xFF, 0xFF}), "", rgba({128, 0, 255, 255})},
        {"palette with transparency", 2, 8, 3, rgba({0, 1, 0}),
         pngChunk("PLTE", rgba({10, 20, 30, 40, 50, 60})) + pngChunk("tRNS", rgba({128, 255})),
         rgba({40, 50, 60, 255, 10, 20, 30, 128})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = pngFile(c.width, 1, c.bitDepth, c.colorType, c.raw, c.extraChunks);
        EXPECT_EQ(imageSizeOf(png), (ImageSize{int(c.width), 1}));
        const auto decoded = decodeImage(png);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, int(c.width));
        EXPECT_EQ(decoded->height, 1);
        EXPECT_EQ(std::string(decoded->pixels.begin(), decoded->pixels.end()), c.expected);
    }
}

TEST(ImageCodec, PngRoundTripIsExact) {
    Image source = gradient(19, 7);
    source.pixelAt(3, 4)[3] = 0;
    source.pixelAt(5, 1)[3] = 77;
    const auto png = encodePng(source);
    ASSERT_TRUE(png);
    const auto decoded = decodeImage(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 19);
    EXPECT_EQ(decoded->height, 7);
    EXPECT_EQ(decoded->pixels, source.pixels);
}

TEST(ImageCodec, BadInputGivesNoImageAndNoLargeAllocation) {
    const Image source = gradient(64, 64);
    const std::string jpeg = turboJpeg(source);
    const std::string png = *encodePng(source);
    const std::string webp = webpLossy(source);
    std::string badCrc = png;
    badCrc[badCrc.find("IDAT") + 6] ^= 0x55; // inside the compressed data, so its CRC no longer matches
    std::string corruptJpeg = jpeg;
    for (size_t i = corruptJpeg.size() / 2; i < corruptJpeg.size() - 2; i += 7)
        corruptJpeg[i] = '\xFF';

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"garbage", "<html><body>404 Not Found</body></html>"},
        {"jpeg magic only", "\xFF\xD8\xFF"},
        {"png signature only", std::string("\x89PNG\r\n\x1A\n", 8)},
        {"webp container only", std::string("RIFF\x04\0\0\0WEBP", 12)},
        {"gif without a frame", "GIF89a\x01\0\x01\0\0\0\0"},
        {"truncated jpeg", jpeg.substr(0, jpeg.size() * 6 / 10)},
        {"jpeg without end marker", jpeg.substr(0, jpeg.size() - 2)},
        {"corrupt jpeg data", corruptJpeg},
        {"truncated png", png.substr(0, png.size() / 2)},
        {"png with bad data checksum", badCrc},
        {"truncated webp", webp.substr(0, webp.size() / 2)},
        {"png claiming 100000 x 100000", pngFile(100000, 100000, 8, 6, std::string(16, '\0'))},
        {"jpeg claiming 65500 x 65500", jpegClaiming(65500, 65500)},
        {"lossy webp claiming 16383 x 16383", webpLossyClaiming(16383, 16383)},
        {"lossless webp claiming 16384 x 16384", webpLosslessClaiming(16384, 16384)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetLargestAllocation();
        EXPECT_FALSE(decodeImage(c.bytes));
        EXPECT_FALSE(decodeWebP(c.bytes));
        EXPECT_LT(largestAllocation(), size_t{1} << 20);
    }
}

// A header may declare a picture hundreds of times larger than its data holds, within every limit; the
// decode then fails where the data ends. What it costs is the rows the data held: the bitmap the header
// declares is allocated (and counted against the budget) but never filled before the decoder writes into it.
TEST(ImageCodec, DataEndingEarlyCostsTheRowsItHeldNotTheDeclaredPicture) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer writes the shadow of every block it hands out, whatever the program then touches.
    GTEST_SKIP() << "ThreadSanitizer touches the shadow of every allocation";
#endif
    constexpr uint16_t kSide = 4000; // 64 MB as RGBA: past the floor of the pixels-per-byte rule
    uint32_t seed = 1;
    const auto noise = [&seed](size_t length) {
        std::string out(length, '\0');
        for (auto& c : out) {
            seed = seed * 1664525u + 1013904223u;
            c = static_cast<char>(seed >> 24);
        }
        return out;
    };
    // Padding keeps the data within the pixels-per-byte rule; every decoder stops before reading it. A new
    // string, not the parameter returned: GCC 12 takes that move into the table for a copy past it
    // (-Warray-bounds).
    const auto padded = [](const std::string& bytes) {
        std::string out(std::max<size_t>(bytes.size(), 4096), '\0');
        out.replace(0, bytes.size(), bytes);
        return out;
    };
    // Canvas and frame of kSide with a 4-colour palette, then LZW data that ends in a few thousand bytes.
    std::string gif = "GIF89a";
    const std::string side{static_cast<char>(kSide & 0xFF), static_cast<char>(kSide >> 8)};
    gif += side + side + std::string("\x81\0\0", 3) + std::string(12, '\x7F');
    // Appended: GCC 12 at -O3 takes a literal + text for an overlapping copy (-Wrestrict).
    gif.append("\x2C").append(4, '\0') += side + side + std::string("\0\x02", 2);
    for (int block = 0; block < 16; ++block)
        gif.append("\xFF").append(noise(255));

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"baseline jpeg", padded(jpegClaiming(kSide, kSide))},
        {"progressive jpeg", padded(progressiveJpegClaiming(kSide, kSide))},
        {"png",
         pngFile(kSide, kSide, 8, 6, "\0" + noise(size_t{4} * kSide) + "\0" + noise(size_t{4} * kSide))},
        {"lossless webp", padded(webpLosslessClaiming(kSide, kSide))},
        {"lossy webp", padded(webpLossyClaiming(kSide, kSide))},
        {"gif", gif},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(imageSizeOf(c.bytes), (ImageSize{kSide, kSide}));
        bool decoded = true;
        const auto growth = residentGrowthOf([&] { decoded = decodeImage(c.bytes).has_value(); });
        if (!growth) GTEST_SKIP() << "the resident high-water mark cannot be reset here";

        EXPECT_FALSE(decoded);
        // Filling the declared bitmap alone would touch 64 MB.
        EXPECT_LT(*growth, int64_t{16} << 20);
    }
}

namespace {

// A GIF written by giflib's own encoder: a canvas, a palette of red, green, blue and white, and frames of
// palette indexes given row by row (top to bottom; interlaced frames are written in their pass order).
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::vector<int>> rows;
    bool interlace = false;
    int transparent = NO_TRANSPARENT_COLOR;
};
std::string gifFile(int width, int height, const std::vector<GifFrame>& frames) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* bytes, int length) {
            static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(bytes), length);
            return length;
        },
        &error);
    EXPECT_TRUE(gif);
    const GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    ColorMapObject* palette = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 2, 0, palette), GIF_OK);
    for (const auto& frame : frames) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.TransparentColor = frame.transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), GIF_OK);
        EXPECT_EQ(
            EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlace, nullptr),
            GIF_OK);
        std::vector<int> order;
        if (frame.interlace) {
            for (auto [first, step] :
                 std::initializer_list<std::pair<int, int>>{{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int y = first; y < frame.height; y += step)
                    order.push_back(y);
        } else {
            for (int y = 0; y < frame.height; ++y)
                order.push_back(y);
        }
        for (int y : order) {
            std::vector<GifPixelType> line(frame.rows[static_cast<size_t>(y)].begin(),
                                           frame.rows[static_cast<size_t>(y)].end());
            EXPECT_EQ(EGifPutLine(gif, line.data(), frame.width), GIF_OK);
        }
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(palette);
    return out;
}

// The colour of a decoded pixel as a palette index (0 red, 1 green, 2 blue, 3 white), -1 for transparent.
int paletteIndexAt(const Image& image, int x, int y) {
    const uint8_t* p = image.pixelAt(x, y);
    if (p[3] == 0) return -1;
    if (p[0] == 255 && p[1] == 255 && p[2] == 255) return 3;
    if (p[0] == 255) return 0;
    if (p[1] == 255) return 1;
    return 2;
}

} // namespace

TEST(ImageCodec, GifDecodesItsFirstFrameOnItsCanvas) {
    const std::vector<std::vector<int>> stripes = {{0, 1, 2}, {3, 0, 1}, {2, 3, 0}, {1, 2, 3}, {0, 0, 0},
                                                   {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 1, 0}, {2, 3, 2}};
    const struct {
        const char* name;
        std::string bytes;
        int width, height;
        std::vector<std::vector<int>> expected; // palette indexes, -1 transparent
    } cases[] = {
        {"still", gifFile(3, 2, {{0, 0, 3, 2, {{0, 1, 2}, {3, 2, 1}}}}), 3, 2, {{0, 1, 2}, {3, 2, 1}}},
        {"transparent index", gifFile(3, 1, {{0, 0, 3, 1, {{0, 1, 2}}, false, 1}}), 3, 1, {{0, -1, 2}}},
        {"interlaced rows", gifFile(3, 10, {{0, 0, 3, 10, stripes, true}}), 3, 10, stripes},
        {"a frame smaller than the canvas",
         gifFile(3, 3, {{1, 1, 2, 1, {{3, 2}}}}),
         3,
         3,
         {{-1, -1, -1}, {-1, 3, 2}, {-1, -1, -1}}},
        {"animated: the first frame",
         gifFile(2, 1, {{0, 0, 2, 1, {{1, 1}}}, {0, 0, 2, 1, {{2, 2}}}}),
         2,
         1,
         {{1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imageFormatOf(c.bytes), ImageFormat::Gif);
        EXPECT_EQ(imageSizeOf(c.bytes), (ImageSize{c.width, c.height}));
        auto image = decodeImage(c.bytes, 2);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        EXPECT_EQ(image->scale, 2);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(paletteIndexAt(*image, x, y), c.expected[y][x]) << x << "," << y;
    }
    const std::string still =
        gifFile(40, 40, {{0, 0, 40, 40, std::vector<std::vector<int>>(40, std::vector<int>(40, 3))}});
    EXPECT_FALSE(decodeImage(still.substr(0, still.size() / 2))) << "cut short";
    EXPECT_FALSE(decodeWebP(still));
}

TEST(ImageCodec, SizeComesFromTheHeaderAlone) {
    const std::string jpeg = turboJpeg(gradient(300, 200));
    const struct {
        const char* name;
        std::string bytes;
        std::optional<ImageSize> size;
    } cases[] = {
        {"truncated jpeg", jpeg.substr(0, jpeg.size() / 2), ImageSize{300, 200}},
        {"png header", pngFile(100000, 100000, 8, 6, ""), ImageSize{100000, 100000}},
        {"jpeg header", jpegClaiming(65500, 40000), ImageSize{65500, 40000}},
        {"lossy webp header", webpLossyClaiming(16383, 1200), ImageSize{16383, 1200}},
        {"lossless webp header", webpLosslessClaiming(900, 16384), ImageSize{900, 16384}},
        {"garbage", "not an image", std::nullopt},
        {"jpeg magic only", "\xFF\xD8\xFF", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imageSizeOf(c.bytes), c.size);
    }
}

TEST_F(DecodeLimitsTest, LimitsApplyToEveryFormatAtTheBoundary) {
    setDecodeLimits({.maxPixels = 200, .maxDimension = 20});
    const struct {
        const char* name;
        std::function<std::string(const Image&)> encode;
    } formats[] = {
        {"jpeg", turboJpeg},
        {"png", [](const Image& image) { return *encodePng(image); }},
        {"webp", webpLossless},
        {"gif",
         [](const Image& image) {
             return gifFile(
                 image.width, image.height,
                 {{0, 0, image.width, image.height,
                   std::vector<std::vector<int>>(image.height, std::vector<int>(image.width, 1))}});
         }},
    };
    const struct {
        int width, height;
        bool decodes;
    } sizes[] = {{20, 10, true}, {10, 20, true}, {20, 11, false},
                 {21, 1, false}, {1, 21, false}, {1, 1, true}};
    for (const auto& format : formats)
        for (const auto& size : sizes) {
            SCOPED_TRACE(::testing::Message() << format.name << " " << size.width << "x" << size.height);
            const std::string bytes = format.encode(gradient(size.width, size.height));
            EXPECT_EQ(decodeImage(bytes).has_value(), size.decodes);
            EXPECT_EQ(imageSizeOf(bytes), (ImageSize{size.width, size.height}));
        }
}
