/*
 * Builds a cell around a content view with an optional background view behind it, and turns taps
 * into selections on the owning collection view. The weak back-pointer that the collection sets is
 * cast back to CollectionView; when it is gone, taps are ignored and encoding omits the index
 * path.
 */
#include "platform/ui/CollectionViewCell.h"

#include "platform/ui/CollectionView.h"

namespace platform::ui {

CollectionViewCell::CollectionViewCell() : m_contentView(std::make_shared<View>()) {
    addSubview(m_contentView);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> v) {
    setNeedsDisplay();
    if (m_backgroundView) m_backgroundView->removeFromSuperview();
    m_backgroundView = std::move(v);
    if (m_backgroundView) {
        m_backgroundView->setFrame(bounds());
        // Index 0 keeps the background behind the content view.
        insertSubview(m_backgroundView, 0);
    }
}

CollectionView* CollectionViewCell::collectionView() const {
    return dynamic_cast<CollectionView*>(m_collection.lock().get());
}

void CollectionViewCell::layoutSubviews() {
    m_contentView->setFrame(bounds());
    if (m_backgroundView) m_backgroundView->setFrame(bounds());
}

bool CollectionViewCell::performTap(Point) {
    auto* cv = collectionView();
    if (!cv) return false;
    auto ip = cv->indexPathForCell(this);
    // False when the cell is not visible in its collection or the tap is rejected.
    return ip && cv->userSelectItem(*ip);
}

void CollectionViewCell::encode(nlohmann::json& j) const {
    View::encode(j);
    if (!reuseIdentifier().empty()) j["reuseIdentifier"] = reuseIdentifier();
    j["selected"] = m_selected;
    if (auto* cv = collectionView())
        if (auto ip = cv->indexPathForCell(this)) j["indexPath"] = *ip;
}

} // namespace platform::ui
