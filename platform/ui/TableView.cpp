/*
 * Shows rows in sections on a scroll view. Counts are read lazily from the data source.
 * Per-section geometry (header, rows, footer, as y and height) is laid out top to bottom whenever
 * it is marked dirty. Cells and header/footer views exist only for items that intersect the
 * current bounds, and are pooled by reuse identifier when they leave. Each rect query first runs
 * ensureLoaded and then recomputes dirty geometry. Row and section edits collect in m_pending
 * while beginUpdates is nested, and are checked against fresh counts at the outermost endUpdates.
 * Selection is a set of index paths that is pushed onto the visible cells.
 */
#include "platform/ui/TableView.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/ui/Nib.h"
#include "platform/ui/RefreshControl.h"

namespace platform::ui {

// Grouped tables use 18-point section headers and footers instead of the 28-point defaults.
TableView::TableView(TableViewStyle style) : m_style(style) {
    if (style == TableViewStyle::Grouped) m_headerHeight = m_footerHeight = 18;
}
TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), m_style(style) {
    if (style == TableViewStyle::Grouped) m_headerHeight = m_footerHeight = 18;
}
TableView::~TableView() = default;

// The same object also becomes the scroll view's delegate. If d has already expired, the scroll
// view receives an empty delegate.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
    m_tableDelegate = d;
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

// Marks geometry dirty because computeGeometry starts the first section at the header view's own
// frame height.
void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    setNeedsDisplay();
    if (m_tableHeader) m_tableHeader->removeFromSuperview();
    m_tableHeader = std::move(v);
    if (m_tableHeader) addSubview(m_tableHeader);
    invalidateGeometry();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    setNeedsDisplay();
    if (m_tableFooter) m_tableFooter->removeFromSuperview();
    m_tableFooter = std::move(v);
    if (m_tableFooter) addSubview(m_tableFooter);
    invalidateGeometry();
}

void TableView::registerCell(const std::string& id, CellFactory factory) {
    registerCellFactory(id, std::move(factory));
}

void TableView::registerNib(const std::string& nibName, const std::string& id) {
    registerCellNib(nibName, id);
}

void TableView::registerHeaderFooter(const std::string& id, HeaderFactory factory) {
    m_headerFactories[id] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& id) {
    return dequeuePooledCell(id);
}

// Never returns null: an identifier with no pooled cell and no registration is logged and gets a
// default-style cell.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& id, IndexPath) {
    if (auto cell = dequeueReusableCell(id)) return cell;
    platform::log("unable to dequeue a cell with identifier %s - register a class or nib for it", id.c_str());
    return std::make_shared<TableViewCell>(TableViewCellStyle::Default, id);
}

// Pooled views come back last-in first-out and get prepareForReuse; otherwise the registered
// factory makes one and is stamped with the identifier. Returns null when neither exists. Looking
// up an unknown id leaves an empty pool entry for it.
std::shared_ptr<TableViewHeaderFooterView> TableView::dequeueReusableHeaderFooter(const std::string& id) {
    auto& pool = m_headerPool[id];
    if (!pool.empty()) {
        auto v = pool.back();
        pool.pop_back();
        v->prepareForReuse();
        return v;
    }
    if (auto it = m_headerFactories.find(id); it != m_headerFactories.end() && it->second) {
        auto v = it->second();
        if (v) v->setReuseIdentifier(id);
        return v;
    }
    return nullptr;
}

// With no data source the table has zero sections. The per-section row callback is handed to
// readCounts, which fills out.
void TableView::loadCounts(std::vector<int>& out) {
    auto ds = dataSource();
    readCounts(out, ds ? ds->numberOfSections(*this) : 0, [&](int s) { return ds->numberOfRows(*this, s); });
}

// Runs the data source only on first use; reloadData sets m_loaded itself and rereads counts every
// time.
void TableView::ensureLoaded() {
    if (m_loaded) return;
    m_loaded = true;
    loadCounts(m_counts);
    m_geometryDirty = true;
}

int TableView::numberOfSections() {
    ensureLoaded();
    return static_cast<int>(m_counts.size());
}

int TableView::numberOfRows(int section) {
    ensureLoaded();
    return countInSection(section);
}

// Before the first load this only marks the geometry dirty, so setters called early never query
// the data source. After loading, updateVisible recomputes at once and refreshes the visible
// views.
void TableView::invalidateGeometry() {
    m_geometryDirty = true;
    if (m_loaded) updateVisible();
}

// Any negative delegate height means automatic and maps to m_rowHeight. For example, −1 gives 44
// by default, while 0 gives a row that never intersects the bounds and so never gets a cell.
double TableView::heightOfRow(IndexPath ip) {
    auto d = tableDelegate();
    double h = d ? d->heightForRow(*this, ip) : TableViewDelegate::kAutomatic;
    return h < 0 ? m_rowHeight : h;
}

// Walks the sections and accumulates y. Example: a plain table with no header view and one section
// that has a header title, two default rows and no footer gives a header over 0–28, rows at 28 and
// 72, a zero-height footer at 116, and a content height of 116. Automatic header and footer
// heights test for presence by calling viewForHeader/viewForFooter, and the view returned is
// discarded here.
void TableView::computeGeometry() {
    m_geometryDirty = false;
    auto d = tableDelegate();
    auto ds = dataSource();
    double y = m_tableHeader ? m_tableHeader->frame().height()
                             : (m_style == TableViewStyle::Grouped ? kGroupedTopSpacing : 0);
    if (m_tableHeader) m_tableHeader->setFrame({0, 0, bounds().width(), m_tableHeader->frame().height()});
    m_geometry.assign(m_counts.size(), {});
    for (int s = 0; s < static_cast<int>(m_counts.size()); ++s) {
        auto& g = m_geometry[s];
        double hh = d ? d->heightForHeader(*this, s) : TableViewDelegate::kAutomatic;
        if (hh < 0) {
            bool has = (ds && ds->titleForHeader(*this, s)) || (d && d->viewForHeader(*this, s));
            hh = has ? m_headerHeight : (m_style == TableViewStyle::Grouped ? m_headerHeight : 0);
        }
        g.headerY = y;
        g.headerH = hh;
        y += hh;
        for (int r = 0; r < m_counts[s]; ++r) {
            // Negative heights become 0, which covers a negative m_rowHeight as well.
            double h = std::max(0.0, heightOfRow({s, r}));
            g.rowY.push_back(y);
            g.rowH.push_back(h);
            y += h;
        }
        double fh = d ? d->heightForFooter(*this, s) : TableViewDelegate::kAutomatic;
        if (fh < 0) {
            bool has = (ds && ds->titleForFooter(*this, s)) || (d && d->viewForFooter(*this, s));
            fh = has ? m_footerHeight : (m_style == TableViewStyle::Grouped ? m_footerHeight : 0);
        }
        g.footerY = y;
        g.footerH = fh;
        y += fh;
    }
    if (m_tableFooter) {
        m_tableFooter->setFrame({0, y, bounds().width(), m_tableFooter->frame().height()});
        y += m_tableFooter->frame().height();
    }
    m_contentHeight = y;
    // Content width follows the bounds, so there is no horizontal scrolling past the rows.
    setContentSize({bounds().width(), y});
}

Rect TableView::rectForRow(IndexPath ip) {
    ensureLoaded();
    if (m_geometryDirty) computeGeometry();
    // A path that isValid rejects yields an empty Rect rather than an index into m_geometry.
    if (!isValid(ip)) return {};
    auto& g = m_geometry[ip.section];
    return {0, g.rowY[ip.row], bounds().width(), g.rowH[ip.row]};
}

Rect TableView::rectForHeader(int section) {
    ensureLoaded();
    if (m_geometryDirty) computeGeometry();
    if (section < 0 || section >= static_cast<int>(m_geometry.size())) return {};
    return {0, m_geometry[section].headerY, bounds().width(), m_geometry[section].headerH};
}

Rect TableView::rectForFooter(int section) {
    ensureLoaded();
    if (m_geometryDirty) computeGeometry();
    if (section < 0 || section >= static_cast<int>(m_geometry.size())) return {};
    return {0, m_geometry[section].footerY, bounds().width(), m_geometry[section].footerH};
}

// The rect spans from the header's top to the footer's bottom. For an out-of-range section both
// rects are empty, so the result is {0, 0, width, 0}.
Rect TableView::rectForSection(int section) {
    Rect h = rectForHeader(section), f = rectForFooter(section);
    return {0, h.y(), bounds().width(), f.maxY() - h.y()};
}

// Linear scan over half-open row ranges: a point exactly on a boundary belongs to the lower row.
// Zero-height rows and points inside headers or footers return nullopt.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
    ensureLoaded();
    if (m_geometryDirty) computeGeometry();
    for (int s = 0; s < static_cast<int>(m_geometry.size()); ++s) {
        auto& g = m_geometry[s];
        for (size_t r = 0; r < g.rowY.size(); ++r)
            if (p.y >= g.rowY[r] && p.y < g.rowY[r] + g.rowH[r]) return IndexPath{s, static_cast<int>(r)};
    }
    return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath ip) const {
    return visibleCellAt(ip);
}

std::shared_ptr<View> TableView::headerView(int section) const {
    auto it = m_visibleHeaders.find(section);
    return it == m_visibleHeaders.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerView(int section) const {
    auto it = m_visibleFooters.find(section);
    return it == m_visibleFooters.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    return visibleCellList();
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    return visibleIndexPathList();
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    return indexPathOfVisibleCell(cell);
}

void TableView::scrollToRow(IndexPath ip, TableViewScrollPosition position, bool animated) {
    Rect r = rectForRow(ip);
    // Only a zero-height rect for an invalid path stops here; a valid zero-height row still
    // scrolls.
    if (r.height() <= 0 && !isValid(ip)) return;
    // The rows show between the bars: the visible band starts below the top inset and ends above the
    // bottom one, so a row scrolled to the top stands just below a navigation bar, not under it.
    const EdgeInsets inset = adjustedContentInset();
    const double h = bounds().height();
    const double band = h - inset.top - inset.bottom;
    double y = contentOffset().y;
    // Example: bounds height 600, insets 100 top and 50 bottom, and a row at y 1000 that is 44
    // high. Top gives 900, Bottom gives 1044 − 600 + 50 = 494, and Middle gives 1022 − 100 − 225 =
    // 697. None moves only when the row pokes out of the band between the insets.
    switch (position) {
    case TableViewScrollPosition::Top:
        y = r.y() - inset.top;
        break;
    case TableViewScrollPosition::Middle:
        y = r.midY() - inset.top - band / 2;
        break;
    case TableViewScrollPosition::Bottom:
        y = r.maxY() - h + inset.bottom;
        break;
    case TableViewScrollPosition::None:
        if (r.y() < y + inset.top)
            y = r.y() - inset.top;
        else if (r.maxY() > y + h - inset.bottom)
            y = r.maxY() - h + inset.bottom;
        break;
    }
    // Clamped so that no scroll position lands past either end of the content.
    y = std::clamp(y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// A missing cell is logged and replaced, so updateVisible always has a cell to place.
std::shared_ptr<TableViewCell> TableView::makeCell(IndexPath ip) {
    auto ds = dataSource();
    std::shared_ptr<TableViewCell> cell = ds ? ds->cellForRow(*this, ip) : nullptr;
    if (!cell) {
        platform::log("The table's data source returned no cell for row %d in section %d", ip.row,
                      ip.section);
        cell = std::make_shared<TableViewCell>();
    }
    return cell;
}

void TableView::recycle(IndexPath ip, const std::shared_ptr<TableViewCell>& cell) {
    poolCell(cell);
    if (auto d = tableDelegate()) d->didEndDisplayingCell(*this, *cell, ip);
}

// Empties both visible maps. Only TableViewHeaderFooterViews with a non-empty reuse identifier go
// to the pool; delegate views and the title views built by makeSupplementary, which get no
// identifier, are simply dropped.
void TableView::recycleHeaders() {
    for (auto* map : {&m_visibleHeaders, &m_visibleFooters}) {
        for (auto& [s, v] : *map) {
            v->removeFromSuperview();
            if (auto h = std::dynamic_pointer_cast<TableViewHeaderFooterView>(v);
                h && !h->reuseIdentifier().empty())
                m_headerPool[h->reuseIdentifier()].push_back(h);
        }
        map->clear();
    }
}

// A delegate view wins over a data-source title. With neither, the section shows no view, even
// when grouped style gives it a nonzero height.
std::shared_ptr<View> TableView::makeSupplementary(int section, bool header) {
    auto d = tableDelegate();
    auto ds = dataSource();
    std::shared_ptr<View> v =
        d ? (header ? d->viewForHeader(*this, section) : d->viewForFooter(*this, section)) : nullptr;
    if (v) return v;
    auto title = ds ? (header ? ds->titleForHeader(*this, section) : ds->titleForFooter(*this, section))
                    : std::nullopt;
    if (!title) return nullptr;
    auto h = std::make_shared<TableViewHeaderFooterView>();
    h->textLabel().setText(*title);
    return h;
}

// A nested call during a pass returns at once. keep holds the table alive while delegate callbacks
// run.
void TableView::updateVisible() {
    if (m_updatingVisible) return;
    m_updatingVisible = true;
    auto keep = shared_from_this();
    ensureLoaded();
    if (m_geometryDirty) computeGeometry();
    Rect vis = bounds();
    const double width = vis.width();
    // Items with zero height are never visible; the comparisons are strict, so an item that only
    // touches the edge of the bounds does not count.
    auto intersects = [&](double y, double h) { return h > 0 && y < vis.maxY() && y + h > vis.minY(); };

    std::set<IndexPath> wanted;
    for (int s = 0; s < static_cast<int>(m_geometry.size()); ++s) {
        auto& g = m_geometry[s];
        for (size_t r = 0; r < g.rowY.size(); ++r)
            if (intersects(g.rowY[r], g.rowH[r])) wanted.insert({s, static_cast<int>(r)});
    }
    // Each entry is erased before recycle, so didEndDisplayingCell sees a map without that cell.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (!wanted.count(it->first)) {
            auto ip = it->first;
            auto cell = it->second;
            it = m_visible.erase(it);
            recycle(ip, cell);
        } else {
            ++it;
        }
    }
    // Cells that are still visible are only moved to their new frames. New ones get a weak
    // back-link, the current selection and editing state, a place in m_visible and a subview slot
    // before willDisplayCell runs.
    for (auto& ip : wanted) {
        Rect f{0, m_geometry[ip.section].rowY[ip.row], width, m_geometry[ip.section].rowH[ip.row]};
        if (auto it = m_visible.find(ip); it != m_visible.end()) {
            it->second->setFrame(f);
            continue;
        }
        auto cell = makeCell(ip);
        cell->setFrame(f);
        cell->m_table = weak_from_this();
        cell->setSelected(m_selected.count(ip) > 0);
        cell->setEditing(m_editing);
        m_visible[ip] = cell;
        addSubview(cell);
        if (auto d = tableDelegate()) d->willDisplayCell(*this, *cell, ip);
    }
    // Headers and footers above the cells.
    for (int pass = 0; pass < 2; ++pass) {
        bool header = pass == 0;
        auto& map = header ? m_visibleHeaders : m_visibleFooters;
        for (auto it = map.begin(); it != map.end();) {
            int s = it->first;
            bool keepIt = s < static_cast<int>(m_geometry.size()) &&
                          (header ? intersects(m_geometry[s].headerY, m_geometry[s].headerH)
                                  : intersects(m_geometry[s].footerY, m_geometry[s].footerH));
            if (keepIt) {
                ++it;
                continue;
            }
            it->second->removeFromSuperview();
            if (auto h = std::dynamic_pointer_cast<TableViewHeaderFooterView>(it->second);
                h && !h->reuseIdentifier().empty())
                m_headerPool[h->reuseIdentifier()].push_back(h);
            it = map.erase(it);
        }
        // Views already kept are reused. New ones come from makeSupplementary, and a section
        // without one is skipped.
        for (int s = 0; s < static_cast<int>(m_geometry.size()); ++s) {
            double y = header ? m_geometry[s].headerY : m_geometry[s].footerY;
            double h = header ? m_geometry[s].headerH : m_geometry[s].footerH;
            if (!intersects(y, h)) continue;
            auto it = map.find(s);
            std::shared_ptr<View> v = it != map.end() ? it->second : makeSupplementary(s, header);
            if (!v) continue;
            v->setFrame({0, y, width, h});
            map[s] = v;
            addSubview(v);
        }
    }
    m_updatingVisible = false;
}

// Discards any pending batch and the selection, then recycles every visible cell. It iterates a
// copy, so a delegate callback that changes m_visible cannot break the loop.
void TableView::reloadData() {
    auto keep = shared_from_this();
    m_loaded = true;
    loadCounts(m_counts);
    m_pending = {};
    m_selected.clear();
    for (auto& [ip, cell] : std::map<IndexPath, std::shared_ptr<TableViewCell>>(m_visible))
        recycle(ip, cell);
    m_visible.clear();
    recycleHeaders();
    m_geometryDirty = true;
    updateVisible();
}

void TableView::beginUpdates() {
    ++m_updateDepth;
}

// An unmatched endUpdates is ignored; only the outermost call applies the batch.
void TableView::endUpdates() {
    if (m_updateDepth == 0) return;
    if (--m_updateDepth == 0) applyUpdates();
}

// The completion runs synchronously and always receives true.
void TableView::performBatchUpdates(const std::function<void()>& updates,
                                    std::function<void(bool)> completion) {
    beginUpdates();
    if (updates) updates();
    endUpdates();
    if (completion) completion(true);
}

// Outside a beginUpdates block, each single edit call is a batch of its own and is applied
// immediately. Inside one, the edits accumulate in m_pending.
#define TABLE_BATCH(body)                                                                                    \
    do {                                                                                                     \
        beginUpdates();                                                                                      \
        body;                                                                                                \
        endUpdates();                                                                                        \
    } while (0)

void TableView::insertRows(const std::vector<IndexPath>& ips, TableViewRowAnimation) {
    TABLE_BATCH(m_pending.insertedRows.insert(ips.begin(), ips.end()));
}
void TableView::deleteRows(const std::vector<IndexPath>& ips, TableViewRowAnimation) {
    TABLE_BATCH(m_pending.deletedRows.insert(ips.begin(), ips.end()));
}
void TableView::reloadRows(const std::vector<IndexPath>& ips, TableViewRowAnimation) {
    TABLE_BATCH(m_pending.reloadedRows.insert(ips.begin(), ips.end()));
}
void TableView::moveRow(IndexPath from, IndexPath to) {
    TABLE_BATCH(m_pending.moves.push_back({from, to}));
}
void TableView::insertSections(const std::set<int>& s, TableViewRowAnimation) {
    TABLE_BATCH(m_pending.insertedSections.insert(s.begin(), s.end()));
}
void TableView::deleteSections(const std::set<int>& s, TableViewRowAnimation) {
    TABLE_BATCH(m_pending.deletedSections.insert(s.begin(), s.end()));
}
void TableView::reloadSections(const std::set<int>& s, TableViewRowAnimation) {
    TABLE_BATCH(m_pending.reloadedSections.insert(s.begin(), s.end()));
}

void TableView::applyUpdates() {
    auto keep = shared_from_this();
    // m_pending is reset after the move, so new edits made during the callbacks below start a
    // fresh batch.
    ListUpdates updates = std::move(m_pending);
    m_pending = {};
    // Before the first load there is nothing on screen to reconcile, so the counts are simply
    // read.
    if (!m_loaded) {
        // Nothing was shown yet: the next layout reads the data afresh.
        ensureLoaded();
        updateVisible();
        return;
    }
    std::vector<int> newCounts;
    loadCounts(newCounts);
    // A non-empty string from validate means the old counts plus the batch do not match the new
    // counts, and a full reload replaces the update.
    if (std::string why = updates.validate(m_counts, newCounts); !why.empty()) {
        platform::log("Invalid table update: %s; reloading the table instead", why.c_str());
        reloadData();
        return;
    }
    // Moves surviving cells to their new index paths; any cell it drops goes through recycle and
    // its delegate callback.
    remapAfterUpdates(
        updates, std::move(newCounts),
        [this](IndexPath ip, const std::shared_ptr<TableViewCell>& cell) { recycle(ip, cell); });
    // Every header and footer is rebuilt, since section indexes may have shifted.
    recycleHeaders();
    m_geometryDirty = true;
    updateVisible();
    updateSelectedCells();
    // Rows that went away or grew shorter leave no blank past the end: the list settles onto its last row.
    if (const double limit = maximumContentOffset().y; contentOffset().y > limit)
        setContentOffset({contentOffset().x, limit}, true);
}

// nullopt clears everything. An invalid path changes nothing but still refreshes the cells. Which
// multiple-selection flag applies depends on editing mode, and the table scrolls only for a
// position other than None.
void TableView::selectRow(std::optional<IndexPath> ip, bool, TableViewScrollPosition position) {
    ensureLoaded();
    bool multiple = m_editing ? m_allowsMultipleEditing : m_allowsMultiple;
    if (!ip) {
        m_selected.clear();
    } else if (isValid(*ip)) {
        if (!multiple) m_selected.clear();
        m_selected.insert(*ip);
        if (position != TableViewScrollPosition::None) scrollToRow(*ip, position);
    }
    updateSelectedCells();
}

void TableView::deselectRow(IndexPath ip, bool) {
    m_selected.erase(ip);
    updateSelectedCells();
}

// Returns the first selected path in the set's order.
std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (m_selected.empty()) return std::nullopt;
    return *m_selected.begin();
}

// Toggling editing clears the selection and unselects the visible cells; cells made later pick up
// m_editing in updateVisible.
void TableView::setEditing(bool editing, bool) {
    setNeedsDisplay();
    if (editing == m_editing) return;
    m_editing = editing;
    m_selected.clear();
    for (auto& [ip, cell] : m_visible) {
        cell->setEditing(editing);
        cell->setSelected(false);
    }
}

// Returns false only for an invalid path or when selection is not allowed; a delegate redirect to
// nothing still returns true. In multiple mode, tapping a selected row deselects it without asking
// willSelectRow. Example in single mode with {0,1} selected: a tap on {0,2} sends didDeselect for
// {0,1} and then didSelect for {0,2}; a second tap on {0,2} sends only didSelect.
bool TableView::userSelectRow(IndexPath ip) {
    ensureLoaded();
    if (!isValid(ip)) return false;
    // Multiple selection while editing implies selection while editing, as on the platform.
    if (m_editing ? !(m_allowsSelectionEditing || m_allowsMultipleEditing) : !m_allowsSelection) return false;
    auto keep = shared_from_this();
    auto d = tableDelegate();
    bool multiple = m_editing ? m_allowsMultipleEditing : m_allowsMultiple;
    if (multiple && m_selected.count(ip)) {
        m_selected.erase(ip);
        updateSelectedCells();
        if (d) d->didDeselectRow(*this, ip);
        return true;
    }
    std::optional<IndexPath> target = d ? d->willSelectRow(*this, ip) : std::optional<IndexPath>(ip);
    if (!target || !isValid(*target)) return true;
    if (!multiple) {
        auto previous = m_selected;
        m_selected.clear();
        updateSelectedCells();
        for (auto& p : previous)
            if (p != *target && d) d->didDeselectRow(*this, p);
    }
    m_selected.insert(*target);
    updateSelectedCells();
    if (d) d->didSelectRow(*this, *target);
    return true;
}

// The table changes nothing itself here; any row change must come from the data source's own
// update calls.
bool TableView::userCommitEditing(IndexPath ip, TableViewCellEditingStyle style) {
    ensureLoaded();
    auto ds = dataSource();
    if (!ds || !isValid(ip) || !ds->canEditRow(*this, ip)) return false;
    auto keep = shared_from_this();
    ds->commitEditingStyle(*this, style, ip);
    return true;
}

// Only from is checked against isValid and canMoveRow. Afterwards the counts are reread and every
// visible cell is rebuilt, while the selection set is left as it was.
bool TableView::userMoveRow(IndexPath from, IndexPath to) {
    ensureLoaded();
    auto ds = dataSource();
    if (!ds || !isValid(from) || !ds->canMoveRow(*this, from)) return false;
    auto keep = shared_from_this();
    ds->moveRow(*this, from, to);
    // The user already moved the row on screen: take the data as it is now.
    loadCounts(m_counts);
    for (auto& [ip, cell] : std::map<IndexPath, std::shared_ptr<TableViewCell>>(m_visible))
        recycle(ip, cell);
    m_visible.clear();
    m_geometryDirty = true;
    updateVisible();
    return true;
}

// Geometry is invalidated only on a size change, because row and header frames take their width
// from the bounds; a move alone keeps it.
void TableView::setFrame(Rect frame) {
    setNeedsDisplay();
    bool resized = frame.size != this->frame().size;
    ScrollView::setFrame(frame);
    if (resized && m_loaded) invalidateGeometry();
}

void TableView::layoutSubviews() {
    ensureLoaded();
    updateVisible();
    // The refresh control sits in the 60 points just above the content's top edge.
    if (auto r = refreshControl()) r->setFrame({0, -60, bounds().width(), 60});
}

// Scrolling drives cell creation and reuse once the data is loaded.
void TableView::contentOffsetChanged() {
    if (m_loaded) updateVisible();
}

// Writes the style, editing flag, per-section row counts and selected paths on top of the scroll
// view's fields.
void TableView::encode(nlohmann::json& j) const {
    ScrollView::encode(j);
    j["style"] = m_style == TableViewStyle::Plain ? "plain" : "grouped";
    j["editing"] = m_editing;
    nlohmann::json counts = nlohmann::json::array();
    for (int c : m_counts)
        counts.push_back(c);
    j["rowCounts"] = std::move(counts);
    nlohmann::json sel = nlohmann::json::array();
    for (auto& ip : m_selected)
        sel.push_back(ip);
    j["selectedRows"] = std::move(sel);
}

} // namespace platform::ui
