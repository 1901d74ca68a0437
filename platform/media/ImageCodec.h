#pragma once

#include "platform/media/Image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::media {

enum class ImageFormat { Jpeg, Png, WebP, Gif };

// What a decode may allocate. The header is read first and anything larger is refused, so a few bytes
// claiming a huge picture never cost gigabytes.
struct DecodeLimits {
    int64_t maxPixels = 100'000'000;
    int maxDimension = 32768;
};

// A picture past kFlatPictureFloorPixels (about a tenth of a second of decoding, whatever its bytes) that
// declares more than kMaxPixelsPerByte pixels per byte of its data is refused from its header, before any
// decoding: its data cannot hold that picture, or holds one flat colour, the recipe of a decompression bomb.
// No real page comes near: Huffman-coded JPEG needs a bit or more per 8 × 8 block (at most 512 pixels a
// byte), deflate stops at 1032:1 (PNG at most about 8,300 pixels a byte, at one bit a pixel), GIF's LZW
// at about 2,700; only WebP (or an arithmetic-coded JPEG) of one flat colour goes further.
inline constexpr int64_t kFlatPictureFloorPixels = 8'000'000;
inline constexpr int64_t kMaxPixelsPerByte = 10'000;

// Process-wide; safe to read and change from any thread.
DecodeLimits decodeLimits();
void setDecodeLimits(DecodeLimits limits);

// The format named by the leading magic bytes; nullopt for anything else (TIFF, BMP, text).
std::optional<ImageFormat> imageFormatOf(std::string_view bytes);

// The size the header declares, without decoding the pixels and without applying the limits.
std::optional<ImageSize> imageSizeOf(std::string_view bytes);

// How large a decoded picture may come out, in pixels: one wider, taller or of more pixels than this is
// brought down by one factor, its shape kept. The default bounds nothing.
struct DecodeFit {
    int maxWidth = INT32_MAX;
    int maxHeight = INT32_MAX;
    int64_t maxPixels = INT64_MAX;
    // A size the codec reaches by itself (the whole picture, or JPEG's eighths) is kept as it comes when
    // neither side is more than this factor beyond the fitted size: a second pass over the pixels costs
    // more than the few extra pixels. 1 asks for the fitted size exactly.
    double codecSlack = 1;
};

// The slack of fits at the screen's size (the page view, the strip, thumbnails, pictures of the screens):
// whenever a JPEG is shown at half its size or more, the codec's eighths land within it and the page is
// decoded in one pass.
inline constexpr double kScreenCodecSlack = 1.25;

// The size an image of `size` takes under the fit (never larger than `size`).
ImageSize fittedImageSize(ImageSize size, const DecodeFit& fit);

// Decodes JPEG, PNG, WebP or GIF (told apart by magic bytes) into RGBA with the given scale (pixels per
// point); of an animated GIF, its first frame on the GIF's canvas.
// Empty, unknown, damaged or truncated data, or an image beyond the limits (or the pixels-per-byte bound
// above, with a log line), gives nullopt. A JPEG that
// decodes only with a warning (typically cut short) counts as damaged, so half a page never passes as one.
// A larger image than `fit` allows comes out at fittedImageSize (or the codec's own size within the fit's
// slack): JPEG and WebP are decoded reduced by the codec itself, PNG and GIF decoded whole and then reduced;
// its scale grows so that its size in points stays what the header declares. Every buffer a decode holds,
// the codec's own working memory included (lossless WebP and alpha keep the whole declared picture,
// progressive JPEG its coefficients), counts against the bitmap budget (BitmapBudget.h); a decode the
// budget cannot take, or one needing more than BitmapBudget::kPictureLimit, gives nullopt.
std::optional<Image> decodeImage(std::string_view bytes, double scale = 1, const DecodeFit& fit = {});
// As decodeImage, but only WebP data is accepted.
std::optional<Image> decodeWebP(std::string_view bytes, double scale = 1, const DecodeFit& fit = {});

// JPEG at the platform's compression quality 0..1 (mapped to 1..100, out-of-range values clamped), 4:2:0.
// JPEG has no alpha: translucent pixels are composited onto black, as the platform's encoder does.
std::optional<std::string> encodeJpeg(const Image& image, double quality);
// Lossless PNG with alpha.
std::optional<std::string> encodePng(const Image& image);

} // namespace platform::media
