#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/media/Image.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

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

// The strip's thumbnails by strip index: those rendered, up to a byte budget (the least recently used go
// first once it is full), and one shared placeholder for every other index. Keeping one costs the same
// whatever the chapter's length: nothing else is copied or moved. Used on the main thread.
class ThumbnailSet final {
public:
    // Over a hundred thumbnails drawn at scale 2: several screenfuls of the strip, and every thumbnail of
    // any ordinary chapter.
    static constexpr size_t kBudgetBytes = 8u << 20;

    ThumbnailSet() = default;
    ThumbnailSet(int64_t count, platform::ui::Image placeholder, size_t budgetBytes = kBudgetBytes);
    ThumbnailSet(const ThumbnailSet&) = delete;
    ThumbnailSet& operator=(const ThumbnailSet&) = delete;

    int64_t count() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // The thumbnail of `index`, the placeholder while none is kept; nothing outside 0 … count − 1.
    std::optional<platform::ui::Image> at(int64_t index) const;
    bool holds(int64_t index) const { return m_entries.count(index) != 0; }
    // Marks `index` as just used: the last to go when room is needed.
    void touch(int64_t index);
    // Keeps `image` for `index` (ignored outside the count), letting the least recently used go past the
    // budget.
    void put(int64_t index, platform::ui::Image image);
    // Whether one more thumbnail as large as the placeholder fits without letting another go.
    bool hasRoomForAnother() const { return m_bytes + costOf(m_placeholder) <= m_budget; }
    // How many thumbnails as large as the placeholder the budget holds.
    size_t room() const { return m_budget / costOf(m_placeholder); }
    // A reading-direction switch: what index i held, count − 1 − i holds now.
    void mirror();

    size_t bytes() const { return m_bytes; }
    size_t budget() const { return m_budget; }
    size_t kept() const { return m_entries.size(); }
    // What a thumbnail costs against the budget: its pixels, or a token for an image without a bitmap.
    static size_t costOf(const platform::ui::Image& image);

private:
    struct Entry {
        platform::ui::Image image;
        size_t cost = 0;
        std::list<int64_t>::iterator use;
    };
    void letGo(int64_t index);

    int64_t m_count = 0;
    platform::ui::Image m_placeholder;
    size_t m_budget = kBudgetBytes;
    size_t m_bytes = 0;
    std::list<int64_t> m_uses; // most recently used first
    std::unordered_map<int64_t, Entry> m_entries;
};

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
