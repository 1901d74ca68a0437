#include "platform/media/ImageCodec.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/BitmapBudget.h"
#include "platform/media/ImageTransform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include <gif_lib.h>

#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>

namespace platform::media {

namespace {

std::atomic<int64_t> g_maxPixels{DecodeLimits{}.maxPixels};
std::atomic<int> g_maxDimension{DecodeLimits{}.maxDimension};

const unsigned char* bytePointer(std::string_view bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

bool startsWith(std::string_view bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && bytes.substr(0, magic.size()) == magic;
}

// The header's size against the limits and against the data it came in (`dataBytes`, the whole file).
bool withinLimits(int64_t width, int64_t height, size_t dataBytes) {
    const DecodeLimits limits = decodeLimits();
    if (width <= 0 || height <= 0 || width > limits.maxDimension || height > limits.maxDimension ||
        width * height > limits.maxPixels)
        return false;
    const int64_t pixels = width * height;
    if (pixels > kFlatPictureFloorPixels &&
        pixels / std::max<int64_t>(static_cast<int64_t>(dataBytes), 1) > kMaxPixelsPerByte) {
        platform::log("image refused: %lld x %lld pixels declared in %zu bytes",
                      static_cast<long long>(width), static_cast<long long>(height), dataBytes);
        return false;
    }
    return true;
}

// The pixel buffer for a size already checked against the limits, its pixels not set: the decoder writes
// each row as its data arrives, so data far shorter than its header declares fails having touched only the
// rows it held. nullopt when memory runs out.
std::optional<Image> allocate(int width, int height, double scale) {
    try {
        Image image = Image::unset(width, height);
        image.scale = scale > 0 ? scale : 1;
        return image;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// The size a decode comes out at: the codec's own output when it lies within the fit's slack of the
// fitted size (no second pass), the fitted size otherwise.
ImageSize keptSize(ImageSize codecOutput, ImageSize fitted, const DecodeFit& fit) {
    const double slack = std::max(fit.codecSlack, 1.0);
    if (codecOutput.width <= fitted.width * slack && codecOutput.height <= fitted.height * slack)
        return codecOutput;
    return fitted;
}

// What a decode of `declared` into `target` pixels holds while it runs: the codec's working memory, its
// output at `decoded` and, when that is still larger than the target, the reduced copy. More than one
// picture may take is refused, whatever the budget holds.
std::optional<BitmapBudget::Reservation> reserveDecode(ImageSize declared, ImageSize decoded,
                                                       ImageSize target, int64_t workingBytes) {
    int64_t bytes = workingBytes + bitmapBytes(decoded.width, decoded.height);
    if (!(decoded == target)) bytes += bitmapBytes(target.width, target.height);
    if (bytes > BitmapBudget::kPictureLimit) {
        platform::log("image refused: decoding %d x %d pixels takes %lld MB", declared.width, declared.height,
                      static_cast<long long>(bytes >> 20));
        return std::nullopt;
    }
    // Workers take turns while the budget is short; the main thread is never held.
    if (platform::isMainThread()) return BitmapBudget::reserve(bytes);
    return BitmapBudget::reserveWaiting(bytes, BitmapBudget::kWorkerWaitSeconds);
}

// The decoded bitmap brought down to the target size, its scale set so that its size in points stays the
// one the header declares.
std::optional<Image> finishReduced(std::optional<Image> decoded, ImageSize declared, ImageSize target,
                                   double scale) {
    if (!decoded) return std::nullopt;
    if (decoded->width != target.width || decoded->height != target.height) {
        decoded = scaleImage(*decoded, target.width, target.height);
        if (!decoded) return std::nullopt;
    }
    const double base = scale > 0 ? scale : 1;
    decoded->scale = base * target.width / declared.width;
    return decoded;
}

struct TurboJpegHandle {
    void operator()(tjhandle handle) const { tjDestroy(handle); }
};
using TurboJpeg = std::unique_ptr<void, TurboJpegHandle>;

std::optional<ImageSize> jpegHeader(tjhandle decoder, std::string_view bytes) {
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder, bytePointer(bytes), bytes.size(), &width, &height, &subsampling,
                            &colorspace) != 0)
        return std::nullopt;
    // A stream of tables alone "succeeds" with a size of zero.
    if (width < 1 || height < 1) return std::nullopt;
    return ImageSize{width, height};
}

std::optional<ImageSize> jpegSize(std::string_view bytes) {
    TurboJpeg decoder(tjInitDecompress());
    if (!decoder) return std::nullopt;
    return jpegHeader(decoder.get(), bytes);
}

// The decoder's own reduction (eighths) for a fitted size: of those that cover it and lie within the fit's
// slack, the smallest of the ones libjpeg-turbo transforms with SIMD (1, 1/2, 1/4, 1/8: its other eighths
// run in plain C, slower than the whole picture); with none of those, the smallest that covers it (the
// full size when none does), brought down by a second pass when beyond the slack.
ImageSize jpegDecodedSize(ImageSize declared, ImageSize fitted, const DecodeFit& fit) {
    const auto pixels = [](ImageSize size) { return static_cast<int64_t>(size.width) * size.height; };
    ImageSize smallest = declared;
    std::optional<ImageSize> fast;
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    for (int i = 0; factors && i < count; ++i) {
        const tjscalingfactor factor = factors[i];
        if (factor.num > factor.denom) continue;
        const ImageSize scaled{TJSCALED(declared.width, factor), TJSCALED(declared.height, factor)};
        if (scaled.width < fitted.width || scaled.height < fitted.height) continue;
        if (pixels(scaled) < pixels(smallest)) smallest = scaled;
        const bool simd = factor.num == 1 &&
                          (factor.denom == 1 || factor.denom == 2 || factor.denom == 4 || factor.denom == 8);
        if (simd && keptSize(scaled, fitted, fit) == scaled && (!fast || pixels(scaled) < pixels(*fast)))
            fast = scaled;
    }
    return fast ? *fast : smallest;
}

// A JPEG whose components arrive in more than one scan (progressive, or baseline with the components
// apart) is decoded through a buffer of all its DCT coefficients at the declared size, two bytes a sample,
// whatever the output's size; one interleaved scan needs only a row of blocks. The markers up to the first
// scan tell; data that does not parse is counted as the worst case of three full components.
int64_t jpegWorkingBytes(std::string_view bytes, ImageSize declared) {
    const auto worst = 6 * static_cast<int64_t>(declared.width) * declared.height;
    const auto at = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    struct Component {
        int h = 1, v = 1;
    };
    std::vector<Component> components;
    bool progressive = false;
    size_t i = 2;
    while (i + 4 <= bytes.size()) {
        if (at(i) != 0xFF) return worst;
        const unsigned marker = at(i + 1);
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
            i += 2;
            continue;
        }
        const size_t length = (at(i + 2) << 8) | at(i + 3);
        if (length < 2 || i + 2 + length > bytes.size()) return worst;
        const size_t body = i + 4;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8) return worst;
            const unsigned count = at(body + 5);
            if (count == 0 || length < 8 + 3 * count) return worst;
            progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            components.clear();
            for (unsigned c = 0; c < count; ++c) {
                const int sampling = static_cast<int>(at(body + 7 + 3 * c));
                components.push_back({std::max(1, sampling >> 4), std::max(1, sampling & 15)});
            }
        } else if (marker == 0xDA) { // the first scan
            if (components.empty() || length < 3) return worst;
            if (!progressive && at(body) >= components.size()) return 0;
            int maxH = 1, maxV = 1;
            for (const auto& c : components) {
                maxH = std::max(maxH, c.h);
                maxV = std::max(maxV, c.v);
            }
            int64_t total = 0;
            for (const auto& c : components) {
                // Blocks of the component's samples, rounded up to whole units of its sampling.
                const int64_t w = (static_cast<int64_t>(declared.width) * c.h + maxH - 1) / maxH;
                const int64_t h = (static_cast<int64_t>(declared.height) * c.v + maxV - 1) / maxV;
                const int64_t blocksW = ((w + 7) / 8 + c.h - 1) / c.h * c.h;
                const int64_t blocksH = ((h + 7) / 8 + c.v - 1) / c.v * c.v;
                total += blocksW * blocksH * 64 * 2;
            }
            return total;
        }
        i += 2 + length;
    }
    return worst;
}

std::optional<Image> decodeJpeg(std::string_view bytes, double scale, const DecodeFit& fit) {
    TurboJpeg decoder(tjInitDecompress());
    if (!decoder) return std::nullopt;
    const auto size = jpegHeader(decoder.get(), bytes);
    if (!size || !withinLimits(size->width, size->height, bytes.size())) return std::nullopt;
    const ImageSize fitted = fittedImageSize(*size, fit);
    const ImageSize decoded = jpegDecodedSize(*size, fitted, fit);
    const ImageSize target = keptSize(decoded, fitted, fit);
    auto reservation = reserveDecode(*size, decoded, target, jpegWorkingBytes(bytes, *size));
    if (!reservation) return std::nullopt;
    auto image = allocate(decoded.width, decoded.height, scale);
    if (!image) return std::nullopt;
    // A warning (most often data cut short) already fails the decode; stopping at it saves the wasted rows.
    if (tjDecompress2(decoder.get(), bytePointer(bytes), bytes.size(), image->pixels.data(), decoded.width, 0,
                      decoded.height, TJPF_RGBA, TJFLAG_STOPONWARNING) != 0)
        return std::nullopt;
    return finishReduced(std::move(image), *size, target, scale);
}

// The simplified API keeps libpng's longjmp error handling inside libpng and reports plain failures.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;

    bool begin(std::string_view bytes) {
        return png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) != 0;
    }
};

std::optional<ImageSize> pngSize(std::string_view bytes) {
    PngImage png;
    if (!png.begin(bytes)) return std::nullopt;
    if (png.image.width > static_cast<png_uint_32>(INT32_MAX) ||
        png.image.height > static_cast<png_uint_32>(INT32_MAX))
        return std::nullopt;
    return ImageSize{static_cast<int>(png.image.width), static_cast<int>(png.image.height)};
}

// libpng has no reduced decode: a larger picture is decoded whole (within the limits and the budget) and
// then reduced.
std::optional<Image> decodePng(std::string_view bytes, double scale, const DecodeFit& fit) {
    PngImage png;
    if (!png.begin(bytes) || !withinLimits(png.image.width, png.image.height, bytes.size()))
        return std::nullopt;
    const ImageSize declared{static_cast<int>(png.image.width), static_cast<int>(png.image.height)};
    const ImageSize target = keptSize(declared, fittedImageSize(declared, fit), fit);
    auto reservation = reserveDecode(declared, declared, target, 0);
    if (!reservation) return std::nullopt;
    png.image.format = PNG_FORMAT_RGBA;
    // Untagged 16-bit files are sRGB like every other picture; libpng would otherwise take them as linear
    // light and brighten them.
    png.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    auto image = allocate(static_cast<int>(png.image.width), static_cast<int>(png.image.height), scale);
    if (!image) return std::nullopt;
    if (!png_image_finish_read(&png.image, nullptr, image->pixels.data(), 0, nullptr)) return std::nullopt;
    return finishReduced(std::move(image), declared, target, scale);
}

std::optional<ImageSize> webpSize(std::string_view bytes) {
    int width = 0, height = 0;
    if (!WebPGetInfo(bytePointer(bytes), bytes.size(), &width, &height)) return std::nullopt;
    return ImageSize{width, height};
}

// What libwebp holds besides the output: lossless data is decoded whole into 32-bit pixels at the declared
// size, then reduced; lossy data row by row, but its alpha plane whole (a byte a pixel, and 32-bit pixels
// while its lossless coding is undone). A few rows of blocks beside that.
int64_t webpWorkingBytes(std::string_view bytes, ImageSize declared) {
    const int64_t pixels = static_cast<int64_t>(declared.width) * declared.height;
    const int64_t rows = static_cast<int64_t>(declared.width) * 256;
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytePointer(bytes), bytes.size(), &features) != VP8_STATUS_OK)
        return pixels * 5 + rows;
    if (features.format == 1) return (features.has_alpha ? pixels * 5 : 0) + rows; // lossy
    return pixels * (features.has_alpha ? 5 : 4) + rows;
}

// libwebp reduces while it decodes, row by row, to exactly the size asked.
std::optional<Image> decodeWebPData(std::string_view bytes, double scale, const DecodeFit& fit) {
    auto size = webpSize(bytes);
    if (!size || !withinLimits(size->width, size->height, bytes.size())) return std::nullopt;
    const ImageSize target = keptSize(*size, fittedImageSize(*size, fit), fit);
    auto reservation = reserveDecode(*size, target, target, webpWorkingBytes(bytes, *size));
    if (!reservation) return std::nullopt;
    auto image = allocate(target.width, target.height, scale);
    if (!image) return std::nullopt;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return std::nullopt;
    if (!(target == *size)) {
        config.options.use_scaling = 1;
        config.options.scaled_width = target.width;
        config.options.scaled_height = target.height;
    }
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image->pixels.data();
    config.output.u.RGBA.stride = target.width * 4;
    config.output.u.RGBA.size = image->pixels.size();
    const VP8StatusCode status = WebPDecode(bytePointer(bytes), bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) return std::nullopt;
    return finishReduced(std::move(image), *size, target, scale);
}

// giflib reads through a callback; this one hands it the bytes in memory.
struct GifSource {
    std::string_view bytes;
    size_t position = 0;
};

int readGifBytes(GifFileType* gif, GifByteType* out, int wanted) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    const size_t count =
        std::min(static_cast<size_t>(std::max(wanted, 0)), source->bytes.size() - source->position);
    std::memcpy(out, source->bytes.data() + source->position, count);
    source->position += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

GifFile openGif(GifSource& source) {
    int error = 0;
    return GifFile(DGifOpen(&source, readGifBytes, &error));
}

std::optional<ImageSize> gifSize(std::string_view bytes) {
    GifSource source{bytes};
    auto gif = openGif(source);
    if (!gif || gif->SWidth < 1 || gif->SHeight < 1) return std::nullopt;
    return ImageSize{gif->SWidth, gif->SHeight};
}

// The first frame, drawn where it stands on the GIF's canvas (the rest of the canvas transparent). Only
// that frame is read, however many follow.
// giflib has no reduced decode: as PNG, a larger picture is decoded whole (within the limits and the
// budget) and then reduced.
std::optional<Image> decodeGifData(std::string_view bytes, double scale, const DecodeFit& fit) {
    GifSource source{bytes};
    auto gif = openGif(source);
    if (!gif || !withinLimits(gif->SWidth, gif->SHeight, bytes.size())) return std::nullopt;
    const ImageSize declared{gif->SWidth, gif->SHeight};
    const ImageSize target = keptSize(declared, fittedImageSize(declared, fit), fit);
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return std::nullopt;
        if (type == TERMINATE_RECORD_TYPE) return std::nullopt; // no frame at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return std::nullopt;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            while (block)
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return std::nullopt;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::nullopt;
        const GifImageDesc& frame = gif->Image;
        const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (!colours || frame.Width < 1 || frame.Height < 1 ||
            !withinLimits(frame.Width, frame.Height, bytes.size()))
            return std::nullopt;
        auto reservation = reserveDecode(declared, declared, target, 0);
        if (!reservation) return std::nullopt;
        auto image = allocate(gif->SWidth, gif->SHeight, scale);
        if (!image) return std::nullopt;
        // The canvas is cleared a row at a time as the frame's lines reach it, and the rows no line reaches
        // once the frame is whole.
        const auto clearRow = [&](int y) { std::fill_n(image->pixelAt(0, y), size_t{4} * image->width, 0); };
        // Interlaced frames arrive in four passes over the rows.
        static constexpr std::pair<int, int> kInterlaced[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
        static constexpr std::pair<int, int> kInOrder[] = {{0, 1}};
        using Passes = std::span<const std::pair<int, int>>;
        const Passes passes = frame.Interlace ? Passes(kInterlaced) : Passes(kInOrder);
        std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
        for (const auto& [first, step] : passes)
            for (int row = first; row < frame.Height; row += step) {
                if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) return std::nullopt;
                const int y = frame.Top + row;
                if (y < 0 || y >= image->height) continue;
                clearRow(y);
                for (int x = 0; x < frame.Width; ++x) {
                    const int index = line[static_cast<size_t>(x)];
                    const int cx = frame.Left + x;
                    if (cx < 0 || cx >= image->width || index == transparent || index >= colours->ColorCount)
                        continue;
                    const GifColorType& c = colours->Colors[index];
                    uint8_t* pixel = image->pixelAt(cx, y);
                    pixel[0] = c.Red;
                    pixel[1] = c.Green;
                    pixel[2] = c.Blue;
                    pixel[3] = 255;
                }
            }
        for (int y = 0; y < image->height; ++y)
            if (y < frame.Top || y - frame.Top >= frame.Height) clearRow(y);
        return finishReduced(std::move(image), declared, target, scale);
    }
}

} // namespace

DecodeLimits decodeLimits() {
    return DecodeLimits{g_maxPixels.load(std::memory_order_relaxed),
                        g_maxDimension.load(std::memory_order_relaxed)};
}

void setDecodeLimits(DecodeLimits limits) {
    g_maxPixels.store(limits.maxPixels, std::memory_order_relaxed);
    g_maxDimension.store(limits.maxDimension, std::memory_order_relaxed);
}

std::optional<ImageFormat> imageFormatOf(std::string_view bytes) {
    if (startsWith(bytes, "\xFF\xD8\xFF")) return ImageFormat::Jpeg;
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n")) return ImageFormat::Png;
    if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP")
        return ImageFormat::WebP;
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return ImageFormat::Gif;
    return std::nullopt;
}

std::optional<ImageSize> imageSizeOf(std::string_view bytes) {
    const auto format = imageFormatOf(bytes);
    if (!format) return std::nullopt;
    switch (*format) {
    case ImageFormat::Jpeg:
        return jpegSize(bytes);
    case ImageFormat::Png:
        return pngSize(bytes);
    case ImageFormat::WebP:
        return webpSize(bytes);
    case ImageFormat::Gif:
        return gifSize(bytes);
    }
    return std::nullopt;
}

ImageSize fittedImageSize(ImageSize size, const DecodeFit& fit) {
    if (size.width < 1 || size.height < 1) return size;
    const double pixels = static_cast<double>(size.width) * size.height;
    double factor = 1;
    factor = std::min(factor, static_cast<double>(std::max(fit.maxWidth, 1)) / size.width);
    factor = std::min(factor, static_cast<double>(std::max(fit.maxHeight, 1)) / size.height);
    factor = std::min(factor, std::sqrt(static_cast<double>(std::max<int64_t>(fit.maxPixels, 1)) / pixels));
    if (factor >= 1) return size;
    // Rounded down, so that the product stays within the pixel bound.
    return ImageSize{std::clamp(static_cast<int>(size.width * factor), 1, size.width),
                     std::clamp(static_cast<int>(size.height * factor), 1, size.height)};
}

std::optional<Image> decodeImage(std::string_view bytes, double scale, const DecodeFit& fit) {
    const auto format = imageFormatOf(bytes);
    if (!format) return std::nullopt;
    switch (*format) {
    case ImageFormat::Jpeg:
        return decodeJpeg(bytes, scale, fit);
    case ImageFormat::Png:
        return decodePng(bytes, scale, fit);
    case ImageFormat::WebP:
        return decodeWebPData(bytes, scale, fit);
    case ImageFormat::Gif:
        return decodeGifData(bytes, scale, fit);
    }
    return std::nullopt;
}

std::optional<Image> decodeWebP(std::string_view bytes, double scale, const DecodeFit& fit) {
    if (imageFormatOf(bytes) != ImageFormat::WebP) return std::nullopt;
    return decodeWebPData(bytes, scale, fit);
}

std::optional<std::string> encodeJpeg(const Image& image, double quality) {
    if (!image.isValid()) return std::nullopt;
    const int jpegQuality =
        std::isnan(quality) ? 1 : static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
    const uint8_t* source = image.pixels.data();
    std::vector<uint8_t> composited;
    bool opaque = true;
    for (size_t i = 3; i < image.pixels.size() && opaque; i += 4)
        opaque = image.pixels[i] == 255;
    if (!opaque) {
        // Premultiplying is compositing onto black.
        composited.assign(image.pixels.begin(), image.pixels.end());
        for (size_t p = 0; p < composited.size(); p += 4) {
            const unsigned alpha = composited[p + 3];
            for (size_t c = 0; c < 3; ++c)
                composited[p + c] = static_cast<uint8_t>((composited[p + c] * alpha + 127) / 255);
        }
        source = composited.data();
    }

    TurboJpeg encoder(tjInitCompress());
    if (!encoder) return std::nullopt;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int status = tjCompress2(encoder.get(), source, image.width, 0, image.height, TJPF_RGBA, &buffer,
                                   &size, TJSAMP_420, std::clamp(jpegQuality, 1, 100), 0);
    std::optional<std::string> result;
    if (status == 0 && buffer) result.emplace(reinterpret_cast<const char*>(buffer), size);
    tjFree(buffer);
    return result;
}

std::optional<std::string> encodePng(const Image& image) {
    if (!image.isValid()) return std::nullopt;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    // One pass into a buffer of the largest size the image can take, and speed before size: the display
    // sends every page it shows this way, and a page picture waited for is a blank page.
    png.flags = PNG_IMAGE_FLAG_FAST;
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    std::string out(size, '\0');
    const bool ok =
        png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    if (!ok) return std::nullopt;
    out.resize(size);
    return out;
}

} // namespace platform::media
