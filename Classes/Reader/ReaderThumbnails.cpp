/*
 * Carries out the thumbnail strip's rules: it sizes and renders pages, maps strip indexes to image
 * and display indexes, and keeps the ThumbnailSet cache. The set pairs a use list of indexes, most
 * recent first, with a map from index to its image, cost and list position. touch and eviction
 * therefore splice or erase in constant time, and m_bytes stays the sum of the kept costs.
 */
#include "Classes/Reader/ReaderThumbnails.h"

#include <algorithm>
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
    // Example: a 1200 × 800 page in a 54 × 72 box draws at 54 × 36, or 108 × 72 at scale 2. A
    // portrait page keeps the box's full 54 × 72.
    if (imageHeight <= imageWidth) h = w * imageHeight / imageWidth;
    // Only a scale of exactly 2 doubles; any other scale draws at the point size.
    if (screenScale == 2) {
        w *= 2;
        h *= 2;
    }
    const int pw = static_cast<int>(std::lround(w)), ph = static_cast<int>(std::lround(h));
    // Rounding can bring a very wide page's height to 0, which yields nothing rather than an empty
    // bitmap.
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

ThumbnailSet::ThumbnailSet(int64_t count, platform::ui::Image placeholder, size_t budgetBytes)
    : m_count(std::max<int64_t>(count, 0)), m_placeholder(std::move(placeholder)), m_budget(budgetBytes) {}

size_t ThumbnailSet::costOf(const platform::ui::Image& image) {
    constexpr size_t kToken = 64;
    // The token floor keeps an image without pixels from costing nothing, so room() never divides
    // by zero.
    return image.bitmap ? std::max(image.bitmap->pixels.size(), kToken) : kToken;
}

std::optional<platform::ui::Image> ThumbnailSet::at(int64_t index) const {
    if (index < 0 || index >= m_count) return std::nullopt;
    auto it = m_entries.find(index);
    return it != m_entries.end() ? it->second.image : m_placeholder;
}

void ThumbnailSet::touch(int64_t index) {
    auto it = m_entries.find(index);
    if (it != m_entries.end()) m_uses.splice(m_uses.begin(), m_uses, it->second.use);
}

void ThumbnailSet::letGo(int64_t index) {
    auto it = m_entries.find(index);
    if (it == m_entries.end()) return;
    // The byte count, list and map change together, so they stay in step.
    m_bytes -= it->second.cost;
    m_uses.erase(it->second.use);
    m_entries.erase(it);
}

void ThumbnailSet::put(int64_t index, platform::ui::Image image) {
    if (index < 0 || index >= m_count) return;
    // An earlier image at the same index is dropped first, so a replacement is never counted
    // twice.
    letGo(index);
    // One larger than the whole budget is not kept at all; otherwise the oldest go first.
    const size_t cost = costOf(image);
    if (cost > m_budget) return;
    while (!m_uses.empty() && m_bytes + cost > m_budget)
        letGo(m_uses.back());
    m_uses.push_front(index);
    m_entries.emplace(index, Entry{std::move(image), cost, m_uses.begin()});
    m_bytes += cost;
}

void ThumbnailSet::mirror() {
    std::unordered_map<int64_t, Entry> mirrored;
    mirrored.reserve(m_entries.size());
    // The list holds indexes, so mirroring them in place keeps the use order, and the entries'
    // list iterators stay valid because no node moves.
    for (auto& use : m_uses)
        use = m_count - 1 - use;
    for (auto& [index, entry] : m_entries)
        mirrored.emplace(m_count - 1 - index, std::move(entry));
    m_entries = std::move(mirrored);
}

} // namespace ReaderThumbnails
