#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/media/Image.h"
#include "platform/ui/Geometry.h"

// The thumbnail strip's rules, without a screen: sizes, the index order and where a tap leads. One strip
// index stands for one image of the page list; right-to-left reading runs the strip right to left too.
namespace ReaderThumbnails {

// The box of one thumbnail, in points: 60 × 80 on tablets, 54 × 72 on phones.
platform::ui::Size thumbnailSize(bool pad);

// The pixel size a page of imageWidth × imageHeight is drawn at in `box`: a page at most as tall as it is
// wide keeps its proportions at the box's width, a taller one fills the box; doubled at scale 2. Nothing
// for an empty image.
std::optional<platform::media::ImageSize> drawSize(int imageWidth, int imageHeight, platform::ui::Size box,
                                                   double screenScale);
// The page drawn at drawSize (scale 1); nothing for an invalid image.
std::optional<platform::media::Image> render(const platform::media::Image& page, platform::ui::Size box,
                                             double screenScale);

// Strip index ↔ image index: the same in left-to-right reading, mirrored over `count` right to left.
int64_t imageOfStripIndex(int64_t index, int64_t count, bool rightToLeft);

// The strip indexes in the order the loader renders them: both orders start with the chapter's first
// page (strip index count − 1 when reading right to left).
std::vector<int64_t> walkOrder(int64_t count, bool rightToLeft);

// The thumbnail a display page selects: its image's strip position (halved in a split chapter).
int64_t stripIndexOfDisplay(int64_t display, bool split);

// Where a tap on strip index `index` leads.
struct Selection {
    int64_t historyPage; // the image index the opener records
    int64_t displayPage; // the display index of the image's first page (its first half when split)
    friend bool operator==(const Selection&, const Selection&) = default;
};
Selection selection(int64_t index, int64_t count, bool rightToLeft, bool split);

// The loader's stop request, shared with loaders running off the main thread. Set by leaving the reader,
// by a chapter change in place and by a direction switch; a loader that sees it clears it and stops.
class StopFlag final {
public:
    StopFlag() = default;
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;
    StopFlag& operator=(bool stop) {
        m_flag->store(stop);
        return *this;
    }
    operator bool() const { return m_flag->load(); }
    const std::shared_ptr<std::atomic<bool>>& shared() const { return m_flag; }

private:
    std::shared_ptr<std::atomic<bool>> m_flag = std::make_shared<std::atomic<bool>>(false);
};

} // namespace ReaderThumbnails
