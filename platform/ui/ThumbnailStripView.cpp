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
    static const std::optional<Image> none;
    return index < m_images.size() ? m_images[index] : none;
}

// A 3 : 4 slot that leaves room above and below for the enlarged thumbnail.
Size ThumbnailStripView::slotSize() const {
    const double height = std::max(1.0, (bounds().height() - 2 * kSpacing) / kEnlargement);
    return {std::round(height * 3 / 4), std::round(height)};
}

Rect ThumbnailStripView::frameOfThumbnail(size_t index) const {
    const Size slot = slotSize();
    const double x = kSpacing + static_cast<double>(index) * (slot.width + kSpacing);
    const double bottom = bounds().height() - kSpacing;
    if (m_selected && *m_selected == index) {
        const Size big{std::round(slot.width * kEnlargement), std::round(slot.height * kEnlargement)};
        return {x + (slot.width - big.width) / 2, bottom - big.height, big.width, big.height};
    }
    return {x, bottom - slot.height, slot.width, slot.height};
}

std::optional<size_t> ThumbnailStripView::indexAtPoint(Point p) const {
    if (m_images.empty()) return std::nullopt;
    // The enlarged one reaches over its neighbours' edges: it wins there.
    if (m_selected && frameOfThumbnail(*m_selected).contains(p)) return m_selected;
    const Size slot = slotSize();
    const double step = slot.width + kSpacing;
    const double at = (p.x - kSpacing / 2) / step;
    if (at < 0) return std::nullopt;
    const auto index = static_cast<size_t>(std::floor(at));
    if (index >= m_images.size()) return std::nullopt;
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
    const size_t count = source ? source->numberOfImagesForThumbStripView(*this) : 0;
    m_images.assign(count, std::nullopt);
    for (size_t i = 0; i < count; ++i)
        m_images[i] = source->thumbStripViewImageAtIndex(*this, i);
    while (m_views.size() > count) {
        m_views.back()->removeFromSuperview();
        m_views.pop_back();
    }
    while (m_views.size() < count) {
        auto view = std::make_shared<ImageView>();
        view->setAccessibilityIdentifier("thumbnail");
        addSubview(view);
        m_views.push_back(std::move(view));
    }
    for (size_t i = 0; i < count; ++i)
        m_views[i]->setImage(m_images[i]);
    if (m_selected && *m_selected >= count) m_selected.reset();
    placeThumbnails();
    setNeedsDisplay();
}

void ThumbnailStripView::reloadImageAtIndex(size_t index) {
    if (index >= m_images.size()) return;
    auto source = m_dataSource.lock();
    m_images[index] = source ? source->thumbStripViewImageAtIndex(*this, index) : std::nullopt;
    m_views[index]->setImage(m_images[index]);
}

void ThumbnailStripView::setSelectedIndex(size_t index, bool animated) {
    std::optional<size_t> selected;
    if (index < m_images.size()) selected = index;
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
    if (!m_selected || *m_selected >= m_views.size()) return;
    // It grows into the gaps beside it, never over its neighbours, so the row keeps its order.
    m_views[*m_selected]->setFrame(frameOfThumbnail(*m_selected));
}

void ThumbnailStripView::placeThumbnails() {
    const Size slot = slotSize();
    const double width = kSpacing + static_cast<double>(m_images.size()) * (slot.width + kSpacing);
    if (contentSize() != Size{width, bounds().height()}) setContentSize({width, bounds().height()});
    for (size_t i = 0; i < m_views.size(); ++i) {
        const bool selected = m_selected && *m_selected == i;
        styleThumbnail(*m_views[i], selected);
        m_views[i]->setFrame(frameOfThumbnail(i));
    }
    repositionEnlargedThumbnail();
}

void ThumbnailStripView::scrollSelectedIntoMiddle(bool animated) {
    if (!m_selected) return;
    const Rect frame = frameOfThumbnail(*m_selected);
    const double maxX = std::max(0.0, contentSize().width - bounds().width());
    const double x = std::clamp(frame.midX() - bounds().width() / 2, 0.0, maxX);
    setContentOffset({x, 0}, animated);
}

bool ThumbnailStripView::userSelectThumbnail(size_t index) {
    if (index >= m_images.size()) return false;
    setSelectedIndex(index, true);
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
    return {std::abs(delta.x) >= std::abs(delta.y) ? delta.x : delta.y, 0};
}

void ThumbnailStripView::layoutSubviews() {
    ScrollView::layoutSubviews();
    placeThumbnails();
}

void ThumbnailStripView::encode(nlohmann::json& j) const {
    ScrollView::encode(j);
    j["thumbnailCount"] = m_images.size();
    if (m_selected) j["selectedThumbnail"] = *m_selected;
}

} // namespace platform::ui
