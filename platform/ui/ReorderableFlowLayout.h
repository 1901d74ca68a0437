#pragma once

#include <memory>
#include <optional>

#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/IndexPath.h"

namespace platform::ui {

class CollectionView;
class GestureRecognizer;

// What the owner of a reorderable grid decides and hears. Every call is optional.
class ReorderableFlowLayoutDelegate {
public:
    virtual ~ReorderableFlowLayoutDelegate() = default;
    virtual bool canMoveItem(CollectionView&, IndexPath) { return true; }
    virtual bool canMoveItemTo(CollectionView&, IndexPath /*from*/, IndexPath /*to*/) { return true; }
    // The data must follow before this returns: the grid reloads right after it.
    virtual void willMoveItem(CollectionView&, IndexPath /*from*/, IndexPath /*to*/) {}
    virtual void didBeginDragging(CollectionView&, IndexPath) {}
    virtual void didEndDragging(CollectionView&, IndexPath) {}
};

// A flow layout whose items the person drags to new places: a long press on an item picks it up
// (did-begin-dragging), moving over another item asks can-move-to and reports will-move, lifting the
// finger ends the drag. attach() puts a long-press recogniser on a grid that uses this layout (a press
// that moves before it lifts reports Changed); tests may drive beginDrag / dragTo / endDrag directly
// (points in the grid's content coordinates).
class ReorderableFlowLayout : public CollectionViewFlowLayout {
public:
    std::shared_ptr<ReorderableFlowLayoutDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ReorderableFlowLayoutDelegate> d) { m_delegate = std::move(d); }

    void attach(CollectionView& collection);

    // Picks up the item under the point; false when there is none or it may not move.
    bool beginDrag(CollectionView& collection, Point p);
    // Moves the picked-up item to the place of the item under the point; true when it moved.
    bool dragTo(CollectionView& collection, Point p);
    void endDrag(CollectionView& collection);
    const std::optional<IndexPath>& draggedItem() const { return m_dragged; }

private:
    std::weak_ptr<ReorderableFlowLayoutDelegate> m_delegate;
    std::optional<IndexPath> m_dragged;
};

} // namespace platform::ui
