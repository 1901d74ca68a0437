#include "platform/media/ImageTransform.h"

#include "platform/media/ImageCodec.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace platform::media {

namespace {

// A valid source and a target size of at least a pixel within the decode limits.
bool resizable(const Image& image, int width, int height) {
    if (!image.isValid() || width < 1 || height < 1) return false;
    const DecodeLimits limits = decodeLimits();
    return width <= limits.maxDimension && height <= limits.maxDimension &&
           static_cast<int64_t>(width) * height <= limits.maxPixels;
}

// OpenCV would otherwise start a pool of its own threads for large pictures; scaling runs on the worker
// that asked for it, whose count and memory the application already bounds.
void keepOpenCvOnTheCallingThread() {
    static std::once_flag once;
    std::call_once(once, [] { cv::setNumThreads(0); });
}

cv::Mat matOver(int width, int height, const uint8_t* pixels) {
    // OpenCV's header takes a mutable pointer; a source's pixels are only read through it.
    return cv::Mat(height, width, CV_8UC4, const_cast<uint8_t*>(pixels));
}

bool opaque(const Image& image) {
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 255) return false;
    return true;
}

// Area averaging along an axis that shrinks, bilinear between pixel centres along one that grows (edges
// held). OpenCV takes one interpolation for both axes, so a picture shrunk along one and grown along the
// other goes in two steps, the shrinking one first.
void resample(const cv::Mat& source, cv::Mat& target) {
    const bool shrinksX = target.cols < source.cols, shrinksY = target.rows < source.rows;
    const bool growsX = target.cols > source.cols, growsY = target.rows > source.rows;
    if ((shrinksX && growsY) || (growsX && shrinksY)) {
        cv::Mat across;
        const cv::Size shrunk =
            shrinksX ? cv::Size(target.cols, source.rows) : cv::Size(source.cols, target.rows);
        cv::resize(source, across, shrunk, 0, 0, cv::INTER_AREA);
        cv::resize(across, target, target.size(), 0, 0, cv::INTER_LINEAR);
        return;
    }
    cv::resize(source, target, target.size(), 0, 0,
               (shrinksX || shrinksY) ? cv::INTER_AREA : cv::INTER_LINEAR);
}

// Colours are averaged premultiplied by their alpha, so transparent pixels leave no dark fringe.
Image scaled(const Image& image, int width, int height) {
    keepOpenCvOnTheCallingThread();
    Image result = Image::unset(width, height); // every pixel is written
    result.scale = image.scale;
    cv::Mat target = matOver(width, height, result.pixels.data());
    const cv::Mat source = matOver(image.width, image.height, image.pixels.data());
    if (opaque(image)) {
        resample(source, target);
        return result;
    }
    cv::Mat premultiplied;
    cv::cvtColor(source, premultiplied, cv::COLOR_RGBA2mRGBA);
    resample(premultiplied, target);
    cv::cvtColor(target, target, cv::COLOR_mRGBA2RGBA);
    return result;
}

} // namespace

std::optional<Image> scaleImage(const Image& image, int width, int height) {
    if (!resizable(image, width, height)) return std::nullopt;
    if (width == image.width && height == image.height) return image;
    try {
        return scaled(image, width, height);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

std::optional<Image> cropImage(const Image& image, const PixelRect& rect) {
    if (!image.isValid() || rect.width <= 0 || rect.height <= 0) return std::nullopt;
    // Far-out edges saturate instead of overflowing; the bitmap bounds clamp them anyway.
    const auto edge = [](int64_t origin, int64_t length, int64_t limit) {
        int64_t end = 0;
        if (__builtin_add_overflow(origin, length, &end)) end = limit;
        return std::pair{std::clamp<int64_t>(origin, 0, limit), std::clamp<int64_t>(end, 0, limit)};
    };
    const auto [left, right] = edge(rect.x, rect.width, image.width);
    const auto [top, bottom] = edge(rect.y, rect.height, image.height);
    if (right <= left || bottom <= top) return std::nullopt;

    Image result = Image::blank(static_cast<int>(right - left), static_cast<int>(bottom - top));
    result.scale = image.scale;
    const size_t rowBytes = static_cast<size_t>(result.width) * 4;
    for (int y = 0; y < result.height; ++y)
        std::copy_n(image.pixelAt(static_cast<int>(left), static_cast<int>(top) + y), rowBytes,
                    result.pixelAt(0, y));
    return result;
}

} // namespace platform::media
