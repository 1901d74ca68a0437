/*
 * Moves a row when it is long-pressed and then dropped with a pan or a tap. beginDrag marks the
 * row as dragged and gives its cell a floating shadow. endDrag clears that, asks the reorder
 * delegate for the final target, applies a valid move, reloads and reports the end. The gestures
 * are added once, on the first beginDrag call, and the drop gestures begin only while a drag is
 * active.
 */
#include "platform/ui/ReorderTableView.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TableViewCell.h"

namespace platform::ui {

ReorderTableView::ReorderTableView(Rect frame, TableViewStyle style) : TableView(frame, style) {}

void ReorderTableView::installGestures() {
    // The guard stops repeated drags from adding duplicate recognisers.
    if (m_gesturesInstalled) return;
    m_gesturesInstalled = true;
    // Gestures hold the table weakly: the table owns them.
    std::weak_ptr<View> weakSelf = weak_from_this();
    auto self = [weakSelf] { return std::static_pointer_cast<ReorderTableView>(weakSelf.lock()); };
    addGestureRecognizer(
        GestureRecognizer::longPress("longPressGestureRecognized:", [self](GestureRecognizer& g) {
            auto table = self();
            // Only the start of the press counts, and never during a drag.
            if (table && g.state() == GestureState::Began && !table->isDragging())
                table->userLongPress(g.locationInView(table.get()));
        }));
    auto drop = GestureRecognizer::pan("dragRow:", [self](GestureRecognizer& g) {
        auto table = self();
        if (table && g.state() == GestureState::Ended) table->userDrop(g.locationInView(table.get()));
    });
    // Drops begin only while a row is dragged, so ordinary pans and taps are left alone.
    drop->shouldBegin = [self](GestureRecognizer&) {
        auto table = self();
        return table && table->isDragging();
    };
    addGestureRecognizer(drop);
    auto tap = GestureRecognizer::tap("dropRow:", [self](GestureRecognizer& g) {
        auto table = self();
        if (table) table->userDrop(g.locationInView(table.get()));
    });
    tap->shouldBegin = drop->shouldBegin;
    addGestureRecognizer(tap);
}

bool ReorderTableView::beginDrag(IndexPath row) {
    installGestures();
    auto d = reorderDelegate();
    // No drag starts without a reorder delegate that allows this row, or while another drag is
    // running.
    if (!d || isDragging() || !d->canMoveRow(*this, row)) return false;
    m_dragged = row;
    setFloating(row, true);
    return true;
}

void ReorderTableView::endDrag(std::optional<IndexPath> proposed) {
    if (!m_dragged) return;
    const IndexPath from = *m_dragged;
    // Drag state and shadow are cleared first, so the row stops floating even with no delegate or
    // no move.
    m_dragged.reset();
    setFloating(from, false);
    auto d = reorderDelegate();
    if (!d) return;
    if (proposed) {
        // The delegate may redirect the drop; the move applies only if the result is an existing
        // row other than the source.
        IndexPath to = d->targetForMove(*this, from, *proposed);
        if (to.section >= 0 && to.section < numberOfSections() && to.row >= 0 &&
            to.row < numberOfRows(to.section) && !(to == from)) {
            d->moveRow(*this, from, to);
            reloadData();
        }
    }
    // Reported after every ended drag that has a delegate, whether or not a row moved.
    d->dragEnded(*this);
}

bool ReorderTableView::userLongPress(Point p) {
    auto row = indexPathForRowAtPoint(p);
    return row && beginDrag(*row);
}

void ReorderTableView::userDrop(Point p) {
    endDrag(dropTargetAt(p));
}

std::optional<IndexPath> ReorderTableView::dropTargetAt(Point p) {
    if (auto row = indexPathForRowAtPoint(p)) return row;
    // Below the last row of a section: its last row.
    for (int s = numberOfSections() - 1; s >= 0; --s) {
        const int rows = numberOfRows(s);
        if (rows > 0 && p.y >= rectForRow({s, rows - 1}).maxY()) return IndexPath{s, rows - 1};
        if (rows > 0 && p.y >= rectForHeader(s).y()) return IndexPath{s, 0};
    }
    return std::nullopt;
}

void ReorderTableView::setFloating(IndexPath row, bool floating) {
    auto cell = cellForRow(row);
    // A cell that is not loaded gets no shadow change.
    if (!cell) return;
    Shadow shadow;
    if (floating) {
        shadow.color = Color::black();
        shadow.opacity = kFloatingShadowOpacity;
        shadow.radius = kFloatingShadowRadius;
        shadow.offset = {0, 0};
    }
    cell->setShadow(shadow);
}

} // namespace platform::ui
