/*
 * Lays out and recycles the thumbnails of a strip that scrolls sideways. The slot size comes from
 * the bounds' height, and frameOfThumbnail and rangeInView turn indexes into positions and into
 * the visible window. placeThumbnails keeps m_first, m_images and m_views aligned so that view k
 * shows index m_first + k. Layout, scrolling, reload and selection all lead to placeThumbnails,
 * which asks the data source only for indexes entering the window unless it is told to ask again.
 * Taps map back to an index through indexAtPoint and reach the delegate through
 * userSelectThumbnail.
 */
#include "platform/ui/ThumbnailStripView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ImageView.h"

namespace platform::ui {

namespace {

const Color kSlotColour = Color::white(1, 0.08);
const Color kSelectedBorder = Color::rgb255(0, 178, 238);

} // namespace

ThumbnailStripView::ThumbnailStripView() {
    setShowsVerticalScrollIndicator(false);
    setShowsHorizontalScrollIndicator(false);
}

ThumbnailStripView::ThumbnailStripView(Rect frame) : ScrollView(frame) {
    setShowsVerticalScrollIndicator(false);
    setShowsHorizontalScrollIndicator(false);
}

ThumbnailStripView::~ThumbnailStripView() = default;

const std::optional<Image>& ThumbnailStripView::imageAtIndex(size_t index) const {
    // A static empty image gives indexes outside the window a reference that stays valid after
    // return.
    static const std::optional<Image> none;
    return index >= m_first && index - m_first < m_images.size() ? m_images[index - m_first] : none;
}

std::shared_ptr<ImageView> ThumbnailStripView::viewOfThumbnail(size_t index) const {
    return index >= m_first && index - m_first < m_views.size() ? m_views[index - m_first] : nullptr;
}

// A 3 : 4 slot that leaves room above and below for the enlarged thumbnail.
Size ThumbnailStripView::slotSize() const {
    // The slot height is what remains after the top and bottom spacing, divided so the enlarged
    // thumbnail still fits, and never below 1. A 100-point-high strip gives (100 - 8) / 1.4 =
    // 65.7, so the slot is 49 x 66.
    const double height = std::max(1.0, (bounds().height() - 2 * kSpacing) / kEnlargement);
    return {std::round(height * 3 / 4), std::round(height)};
}

Rect ThumbnailStripView::frameOfThumbnail(size_t index) const {
    const Size slot = slotSize();
    const double x = kSpacing + static_cast<double>(index) * (slot.width + kSpacing);
    const double bottom = bounds().height() - kSpacing;
    // The selected thumbnail grows about its slot's centre and keeps the same bottom line: index 2
    // with a 49 x 66 slot at x 110 becomes 69 x 92 at x 100, with its top at 4.
    if (m_selected && *m_selected == index) {
        const Size big{std::round(slot.width * kEnlargement), std::round(slot.height * kEnlargement)};
        return {x + (slot.width - big.width) / 2, bottom - big.height, big.width, big.height};
    }
    return {x, bottom - slot.height, slot.width, slot.height};
}

std::pair<size_t, size_t> ThumbnailStripView::rangeInView() const {
    if (m_count == 0) return {0, 0};
    const double step = slotSize().width + kSpacing;
    const double left = contentOffset().x, right = left + bounds().width();
    // The slot under each edge, and one more beyond it (the enlarged thumbnail reaches past its slot).
    const double from = std::floor((left - kSpacing) / step) - 1;
    const double to = std::ceil((right - kSpacing) / step) + 1;
    // Negative ends clamp to 0 and both ends clamp to the count. At offset 0, with 320 points
    // visible and a 53-point step, from is -2 and to is 7, so the range is [0, 7).
    const size_t first = from <= 0 ? 0 : static_cast<size_t>(std::min(from, static_cast<double>(m_count)));
    const size_t end = to <= 0 ? 0 : static_cast<size_t>(std::min(to, static_cast<double>(m_count)));
    return {first, std::max(first, end)};
}

std::optional<size_t> ThumbnailStripView::indexAtPoint(Point p) const {
    if (m_count == 0) return std::nullopt;
    // The enlarged one reaches over its neighbours' edges: it wins there.
    if (m_selected && frameOfThumbnail(*m_selected).contains(p)) return m_selected;
    const Size slot = slotSize();
    const double step = slot.width + kSpacing;
    // Shifting by half a gap gives each slot the half gaps on either side, so a point in a gap
    // maps to the nearer thumbnail. Only x counts, and points before the row or past the last slot
    // give nothing.
    const double at = (p.x - kSpacing / 2) / step;
    if (at < 0) return std::nullopt;
    const auto index = static_cast<size_t>(std::floor(at));
    if (index >= m_count) return std::nullopt;
    return index;
}

void ThumbnailStripView::styleThumbnail(ImageView& view, bool selected) const {
    view.setContentMode(ContentMode::ScaleAspectFit);
    view.setBackgroundColor(kSlotColour);
    view.setBorderWidth(selected ? 2 : 0);
    view.setBorderColor(kSelectedBorder);
}

void ThumbnailStripView::reloadData() {
    auto source = m_dataSource.lock();
    m_count = source ? source->numberOfImagesForThumbStripView(*this) : 0;
    // A selection past the new count is dropped before layout, so no view is enlarged for it.
    if (m_selected && *m_selected >= m_count) m_selected.reset();
    placeThumbnails(true);
    // A shorter row than before is not left scrolled past its end.
    const double maxX = std::max(0.0, contentSize().width - bounds().width());
    if (contentOffset().x > maxX) setContentOffset({maxX, contentOffset().y});
    setNeedsDisplay();
}

void ThumbnailStripView::reloadImageAtIndex(size_t index) {
    auto view = viewOfThumbnail(index);
    if (!view) return;
    auto source = m_dataSource.lock();
    auto& image = m_images[index - m_first];
    image = source ? source->thumbStripViewImageAtIndex(*this, index) : std::nullopt;
    view->setImage(image);
}

void ThumbnailStripView::placeThumbnails(bool askAll) {
    const Size slot = slotSize();
    const double width = kSpacing + static_cast<double>(m_count) * (slot.width + kSpacing);
    // The content is one spacing plus a slot and a spacing per thumbnail, so 10 thumbnails with
    // 49-point slots give 4 + 10 * 53 = 534.
    if (contentSize() != Size{width, bounds().height()}) setContentSize({width, bounds().height()});
    const auto [first, end] = rangeInView();
    // The image and view lists are rebuilt only when askAll is set or when the window moved or
    // changed size; otherwise only the styles and frames below are refreshed.
    if (askAll || first != m_first || end - first != m_views.size()) {
        // What stays in view keeps its image; only what comes into view is asked for.
        auto source = m_dataSource.lock();
        std::vector<std::optional<Image>> images(end - first);
        for (size_t i = first; i < end; ++i) {
            if (!askAll && i >= m_first && i - m_first < m_images.size())
                images[i - first] = std::move(m_images[i - m_first]);
            else if (source)
                images[i - first] = source->thumbStripViewImageAtIndex(*this, i);
        }
        m_first = first;
        m_images = std::move(images);
        // Surplus views leave from the back and missing ones are appended. Views are reused by
        // position, so after a shift a view can show a different index, which is why every view's
        // image is set again.
        while (m_views.size() > m_images.size()) {
            m_views.back()->removeFromSuperview();
            m_views.pop_back();
        }
        while (m_views.size() < m_images.size()) {
            auto view = std::make_shared<ImageView>();
            view->setAccessibilityIdentifier("thumbnail");
            addSubview(view);
            m_views.push_back(std::move(view));
        }
        for (size_t k = 0; k < m_views.size(); ++k)
            m_views[k]->setImage(m_images[k]);
    }
    // Every pass restyles and reframes every view, and this is how a selection change reaches the
    // views without a rebuild.
    for (size_t k = 0; k < m_views.size(); ++k) {
        const size_t index = m_first + k;
        styleThumbnail(*m_views[k], m_selected && *m_selected == index);
        m_views[k]->setFrame(frameOfThumbnail(index));
    }
}

void ThumbnailStripView::setSelectedIndex(size_t index, bool animated) {
    std::optional<size_t> selected;
    if (index < m_count) selected = index;
    // Choosing the current selection again, or clearing an empty one, only scrolls the current
    // selection into the middle.
    if (selected == m_selected) return scrollSelectedIntoMiddle(animated);
    m_selected = selected;
    if (animated)
        View::animate(kAnimationDuration, [this] { placeThumbnails(); });
    else
        placeThumbnails();
    scrollSelectedIntoMiddle(animated);
    setNeedsDisplay();
}

void ThumbnailStripView::repositionEnlargedThumbnail() {
    // It grows into the gaps beside it, never over its neighbours, so the row keeps its order.
    if (auto view = m_selected ? viewOfThumbnail(*m_selected) : nullptr)
        view->setFrame(frameOfThumbnail(*m_selected));
}

void ThumbnailStripView::contentOffsetChanged() {
    ScrollView::contentOffsetChanged();
    placeThumbnails(false);
}

void ThumbnailStripView::scrollSelectedIntoMiddle(bool animated) {
    if (!m_selected) return;
    const Rect frame = frameOfThumbnail(*m_selected);
    const double maxX = std::max(0.0, contentSize().width - bounds().width());
    // Centres the selected frame in the bounds, clamped to the scrollable range: index 2's centre
    // at 134.5 in a 320-wide view gives -25.5, which clamps to 0.
    const double x = std::clamp(frame.midX() - bounds().width() / 2, 0.0, maxX);
    setContentOffset({x, 0}, animated);
}

bool ThumbnailStripView::userSelectThumbnail(size_t index) {
    if (index >= m_count) return false;
    setSelectedIndex(index, true);
    // The delegate is told after the selection has been applied, and only while it is still alive.
    if (auto delegate = m_stripDelegate.lock()) delegate->thumbStripViewDidSelectImageWithIndex(*this, index);
    return true;
}

bool ThumbnailStripView::performTap(Point p) {
    auto index = indexAtPoint(p);
    // A tap between or beside the thumbnails is still the strip's: it must not reach the page below.
    if (index) userSelectThumbnail(*index);
    return true;
}

Point ThumbnailStripView::wheelDelta(Point delta) const {
    // The axis with the larger movement drives horizontal scrolling. A tie goes to x, and the
    // vertical part is always zero.
    return {std::abs(delta.x) >= std::abs(delta.y) ? delta.x : delta.y, 0};
}

void ThumbnailStripView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The bounds' height decides the slot size, so every layout repositions the thumbnails.
    placeThumbnails();
}

void ThumbnailStripView::encode(nlohmann::json& j) const {
    ScrollView::encode(j);
    j["thumbnailCount"] = m_count;
    if (m_selected) j["selectedThumbnail"] = *m_selected;
}

} // namespace platform::ui
