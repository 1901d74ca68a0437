#pragma once

#include <memory>
#include <optional>

#include "platform/ui/TableView.h"

namespace platform::ui {

class ReorderTableView;

// What a table reordered by dragging asks of its owner.
class ReorderTableViewDelegate {
public:
    virtual ~ReorderTableViewDelegate() = default;
    // Whether the row may be lifted.
    virtual bool canMoveRow(ReorderTableView&, IndexPath) { return false; }
    // Where a row dropped at `proposed` really goes (the proposal itself by default).
    virtual IndexPath targetForMove(ReorderTableView&, IndexPath /*from*/, IndexPath proposed) {
        return proposed;
    }
    // The model moves the row; the table shows the new order afterwards.
    virtual void moveRow(ReorderTableView&, IndexPath /*from*/, IndexPath /*to*/) {}
    // The drag is over (moved or not).
    virtual void dragEnded(ReorderTableView&) {}
    // Whether a row may be dropped below the last section, starting a new one.
    virtual bool mayCreateSection(ReorderTableView&) { return false; }
};

// A table whose rows are reordered by a long press and a drag: the long press lifts the row under the
// finger (it floats with a light shadow) and the drag, or the next tap, drops it on the row under its
// end point. A tap on a row reaches the row first: an owner whose rows select should end the drag from
// its didSelectRow while isDragging() (endDrag with that row).
class ReorderTableView : public TableView {
public:
    static constexpr double kFloatingShadowOpacity = 0.3;
    static constexpr double kFloatingShadowRadius = 1;

    explicit ReorderTableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);

    std::shared_ptr<ReorderTableViewDelegate> reorderDelegate() const { return m_reorderDelegate.lock(); }
    void setReorderDelegate(std::weak_ptr<ReorderTableViewDelegate> d) { m_reorderDelegate = std::move(d); }

    // Lifts the row when its delegate agrees.
    bool beginDrag(IndexPath row);
    // Drops the lifted row at `proposed` (the delegate may redirect it) and ends the drag.
    void endDrag(std::optional<IndexPath> proposed);
    bool isDragging() const { return m_dragged.has_value(); }
    std::optional<IndexPath> draggedRow() const { return m_dragged; }

    // The person's gestures, in this table's coordinates.
    bool userLongPress(Point p);
    void userDrop(Point p);

    void didMoveToSuperview() override { installGestures(); }

private:
    void installGestures();
    void setFloating(IndexPath row, bool floating);
    std::optional<IndexPath> dropTargetAt(Point p);

    std::weak_ptr<ReorderTableViewDelegate> m_reorderDelegate;
    std::optional<IndexPath> m_dragged;
    bool m_gesturesInstalled = false;
};

} // namespace platform::ui
