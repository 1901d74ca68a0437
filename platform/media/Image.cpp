#include "platform/media/Image.h"

namespace platform::media {

Image Image::blank(int width, int height) {
    Image image;
    if (width < 1 || height < 1) return image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    return image;
}

Image Image::unset(int width, int height) {
    Image image;
    if (width < 1 || height < 1) return image;
    image.width = width;
    image.height = height;
    image.pixels = PixelBuffer(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return image;
}

bool Image::isValid() const {
    return width > 0 && height > 0 &&
           pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

} // namespace platform::media
