#include "Classes/Reader/ReaderThumbnails.h"

#include <cmath>

#include "platform/media/ImageTransform.h"

namespace ReaderThumbnails {

platform::ui::Size thumbnailSize(bool pad) {
    return pad ? platform::ui::Size{60, 80} : platform::ui::Size{54, 72};
}

std::optional<platform::media::ImageSize> drawSize(int imageWidth, int imageHeight, platform::ui::Size box,
                                                   double screenScale) {
    if (imageWidth <= 0 || imageHeight <= 0) return std::nullopt;
    double w = box.width, h = box.height;
    if (imageHeight <= imageWidth) h = w * imageHeight / imageWidth;
    if (screenScale == 2) {
        w *= 2;
        h *= 2;
    }
    const int pw = static_cast<int>(std::lround(w)), ph = static_cast<int>(std::lround(h));
    if (pw < 1 || ph < 1) return std::nullopt;
    return platform::media::ImageSize{pw, ph};
}

std::optional<platform::media::Image> render(const platform::media::Image& page, platform::ui::Size box,
                                             double screenScale) {
    if (!page.isValid()) return std::nullopt;
    auto size = drawSize(page.width, page.height, box, screenScale);
    if (!size) return std::nullopt;
    auto thumbnail = platform::media::scaleImage(page, size->width, size->height);
    if (thumbnail) thumbnail->scale = 1;
    return thumbnail;
}

int64_t imageOfStripIndex(int64_t index, int64_t count, bool rightToLeft) {
    return rightToLeft ? count - 1 - index : index;
}

std::vector<int64_t> walkOrder(int64_t count, bool rightToLeft) {
    std::vector<int64_t> order;
    for (int64_t k = 0; k < count; ++k)
        order.push_back(rightToLeft ? count - 1 - k : k);
    return order;
}

int64_t stripIndexOfDisplay(int64_t display, bool split) {
    return split ? display / 2 : display;
}

Selection selection(int64_t index, int64_t count, bool rightToLeft, bool split) {
    // Right to left, an image's first half is the later of its two display pages.
    const int64_t display = split ? 2 * index + (rightToLeft ? 1 : 0) : index;
    return {imageOfStripIndex(index, count, rightToLeft), display};
}

} // namespace ReaderThumbnails
