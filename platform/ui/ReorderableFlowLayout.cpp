/*
 * Runs drag-to-reorder for a grid. attach() puts a long-press recogniser on the grid whose handler
 * turns gesture states into beginDrag, dragTo and endDrag, and each of these asks or tells the
 * delegate. m_dragged holds the index path the lifted item occupies now: beginDrag sets it, each
 * accepted dragTo moves it to the target after willMoveItem and then reloads the grid, and endDrag
 * clears it before didEndDragging.
 */
#include "platform/ui/ReorderableFlowLayout.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/GestureRecognizer.h"

namespace platform::ui {

namespace {
Point contentPoint(const GestureRecognizer& g, const CollectionView& collection) {
    Point p = g.locationInView(&collection);
    return p;
}
} // namespace

void ReorderableFlowLayout::attach(CollectionView& collection) {
    CollectionView* raw = &collection;
    auto weakGrid = std::weak_ptr<View>(collection.shared_from_this());
    // The recogniser stays on the grid; it acts only while this layout is still the grid's.
    std::weak_ptr<CollectionViewFlowLayout> weakLayout = collection.layoutPtr();
    collection.addGestureRecognizer(GestureRecognizer::longPress(
        "handleLongPress:", [this, weakGrid, weakLayout, raw](GestureRecognizer& g) {
            auto layout = weakLayout.lock();
            // The handler holds `this` and a raw grid pointer, so it does nothing unless the grid
            // still exists and its layout is still this very object.
            if (weakGrid.expired() || !layout || layout.get() != this || raw->layoutPtr() != layout) return;
            switch (g.state()) {
            case GestureState::Began:
                beginDrag(*raw, contentPoint(g, *raw));
                break;
            case GestureState::Changed: {
                // A drag that goes on from an earlier press picks the item up where the press began.
                const Point at = contentPoint(g, *raw);
                if (!m_dragged) {
                    const Point moved = g.translationInView(raw);
                    // Changed with nothing lifted: subtracting the translation gives the point
                    // where the press began. Finger at (120, 40) after moving (20, -10) lifts the
                    // item at (100, 50).
                    beginDrag(*raw, {at.x - moved.x, at.y - moved.y});
                }
                dragTo(*raw, at);
                break;
            }
            case GestureState::Ended:
            case GestureState::Cancelled:
            case GestureState::Failed:
                endDrag(*raw);
                break;
            default:
                break;
            }
        }));
}

bool ReorderableFlowLayout::beginDrag(CollectionView& collection, Point p) {
    auto ip = collection.indexPathForItemAtPoint(p);
    if (!ip) return false;
    auto d = delegate();
    if (d && !d->canMoveItem(collection, *ip)) return false;
    m_dragged = ip;
    if (d) d->didBeginDragging(collection, *ip);
    return true;
}

bool ReorderableFlowLayout::dragTo(CollectionView& collection, Point p) {
    if (!m_dragged) return false;
    auto to = collection.indexPathForItemAtPoint(p);
    // A point over empty space or over the item's own place is not a move.
    if (!to || *to == *m_dragged) return false;
    auto d = delegate();
    if (d && !d->canMoveItemTo(collection, *m_dragged, *to)) return false;
    const IndexPath from = *m_dragged;
    if (d) d->willMoveItem(collection, from, *to);
    // The lifted item now sits at `to`, so the next dragTo measures from there.
    m_dragged = to;
    collection.reloadData();
    return true;
}

void ReorderableFlowLayout::endDrag(CollectionView& collection) {
    if (!m_dragged) return;
    const IndexPath ip = *m_dragged;
    // Cleared before the delegate hears, so draggedItem() reads empty inside didEndDragging.
    m_dragged.reset();
    if (auto d = delegate()) d->didEndDragging(collection, ip);
}

} // namespace platform::ui
