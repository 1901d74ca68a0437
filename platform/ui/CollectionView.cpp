/*
 * Shows data-source items in sections placed by a flow layout, with cells only for items whose
 * layout frame meets the bounds. Counts are cached on first use, and the layout is rebuilt lazily
 * whenever m_layoutDirty is set. updateVisible pools cells, headers and footers that leave the
 * bounds. Edits collect in m_pending and the outermost performBatchUpdates applies them, falling
 * back to a full reload when they disagree with the data source's counts.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>

#include "platform/foundation/Log.h"
#include "platform/ui/Nib.h"
#include "platform/ui/RefreshControl.h"

namespace platform::ui {

// A null layout becomes a default flow layout; setLayout ignores null too, so m_layout is never
// null.
CollectionView::CollectionView(Rect frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame), m_layout(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()) {
}

CollectionView::~CollectionView() = default;

void CollectionView::setLayout(std::shared_ptr<CollectionViewFlowLayout> layout) {
    setNeedsDisplay();
    if (!layout) return;
    m_layout = std::move(layout);
    m_layoutDirty = true;
    if (m_loaded) updateVisible();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> d) {
    m_collectionDelegate = d;
    // The same object also becomes the scroll delegate; one that has already expired leaves that
    // delegate empty.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(d.lock()));
}

void CollectionView::registerCell(const std::string& id, CellFactory factory) {
    registerCellFactory(id, std::move(factory));
}

void CollectionView::registerNib(const std::string& nibName, const std::string& id) {
    registerCellNib(nibName, id);
}

void CollectionView::registerSupplementaryView(const std::string& kind, const std::string& id,
                                               ViewFactory factory) {
    // Keys join kind and identifier with a slash, e.g. "SectionHeader/title"; registering the same
    // pair again replaces the factory.
    m_viewFactories[kind + "/" + id] = std::move(factory);
}

// Never null: a pool miss is logged and yields a plain cell tagged with the identifier. The index
// path is unused.
std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& id, IndexPath) {
    if (auto cell = dequeuePooledCell(id)) return cell;
    platform::log("could not dequeue a cell with identifier %s - register a class or nib for it", id.c_str());
    auto cell = std::make_shared<CollectionViewCell>();
    cell->setReuseIdentifier(id);
    return cell;
}

std::shared_ptr<CollectionReusableView>
CollectionView::dequeueReusableSupplementaryView(const std::string& kind, const std::string& id, IndexPath) {
    const std::string key = kind + "/" + id;
    auto& pool = m_viewPool[key];
    if (!pool.empty()) {
        // Pooled views come back last-in first-out and keep the identifier they were pooled under.
        auto v = pool.back();
        pool.pop_back();
        v->prepareForReuse();
        return v;
    }
    std::shared_ptr<CollectionReusableView> v;
    if (auto it = m_viewFactories.find(key); it != m_viewFactories.end() && it->second) v = it->second();
    if (!v) {
        platform::log("could not dequeue a view of kind %s with identifier %s", kind.c_str(), id.c_str());
        v = std::make_shared<CollectionReusableView>();
    }
    v->setReuseIdentifier(id);
    return v;
}

void CollectionView::loadCounts(std::vector<int>& out) {
    auto ds = dataSource();
    readCounts(out, ds ? ds->numberOfSections(*this) : 0, [&](int s) { return ds->numberOfItems(*this, s); });
}

void CollectionView::ensureLoaded() {
    if (m_loaded) return;
    // Set before calling the data source, so a data source that calls numberOfSections or
    // numberOfItems back does not load again.
    m_loaded = true;
    loadCounts(m_counts);
    m_layoutDirty = true;
}

int CollectionView::numberOfSections() {
    ensureLoaded();
    return static_cast<int>(m_counts.size());
}

int CollectionView::numberOfItems(int section) {
    ensureLoaded();
    return countInSection(section);
}

void CollectionView::prepareLayout() {
    // Cleared first, so a delegate that queries frameForItem from inside prepare does not re-enter
    // prepareLayout.
    m_layoutDirty = false;
    m_layout->prepare(*this);
    setContentSize(m_layout->contentSize());
}

std::optional<Rect> CollectionView::frameForItem(IndexPath ip) {
    ensureLoaded();
    if (m_layoutDirty) prepareLayout();
    if (!isValid(ip)) return std::nullopt;
    return m_layout->sections()[ip.section].items[ip.row];
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) {
    ensureLoaded();
    if (m_layoutDirty) prepareLayout();
    // Returns the first item frame containing the point, in section then item order; points on
    // headers, footers or spacing give nullopt.
    auto& secs = m_layout->sections();
    for (int s = 0; s < static_cast<int>(secs.size()); ++s)
        for (int i = 0; i < static_cast<int>(secs[s].items.size()); ++i)
            if (secs[s].items[i].contains(p)) return IndexPath{s, i};
    return std::nullopt;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(IndexPath ip) const {
    return visibleCellAt(ip);
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    return visibleCellList();
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    return visibleIndexPathList();
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
    return indexPathOfVisibleCell(cell);
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryView(const std::string& kind,
                                                                          int section) const {
    auto it = m_visibleSupplementary.find({kind, section});
    return it == m_visibleSupplementary.end() ? nullptr : it->second;
}

void CollectionView::scrollToItem(IndexPath ip, ScrollPosition position, bool animated) {
    auto f = frameForItem(ip);
    if (!f) return;
    Point o = contentOffset();
    Size b = bounds().size;
    // Each position moves one axis and keeps the other. Example: an item spanning y 500 to 600 in
    // bounds 300 high gives Top 500, CenteredVertically 550 - 150 = 400, Bottom 600 - 300 = 300;
    // the result is then clamped.
    switch (position) {
    case ScrollPosition::Top:
        o.y = f->y();
        break;
    case ScrollPosition::CenteredVertically:
        o.y = f->midY() - b.height / 2;
        break;
    case ScrollPosition::Bottom:
        o.y = f->maxY() - b.height;
        break;
    case ScrollPosition::Left:
        o.x = f->x();
        break;
    case ScrollPosition::CenteredHorizontally:
        o.x = f->midX() - b.width / 2;
        break;
    case ScrollPosition::Right:
        o.x = f->maxX() - b.width;
        break;
    }
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    setContentOffset({std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)}, animated);
}

void CollectionView::recycle(IndexPath ip, const std::shared_ptr<CollectionViewCell>& cell) {
    // Callers remove the cell from m_visible first, so didEndDisplayingCell already sees it gone.
    poolCell(cell);
    if (auto d = collectionDelegate()) d->didEndDisplayingCell(*this, *cell, ip);
}

void CollectionView::recycleSupplementary() {
    for (auto& [key, v] : m_visibleSupplementary) {
        v->removeFromSuperview();
        // Views without a reuse identifier are dropped instead of pooled.
        if (!v->reuseIdentifier().empty()) m_viewPool[key.first + "/" + v->reuseIdentifier()].push_back(v);
    }
    m_visibleSupplementary.clear();
}

void CollectionView::updateVisible() {
    // Re-entry guard: the data source and delegate calls below may change bounds or offset and
    // call back here.
    if (m_updatingVisible) return;
    m_updatingVisible = true;
    // Keeps this view alive if a callback drops its last shared_ptr owner.
    auto keep = shared_from_this();
    ensureLoaded();
    if (m_layoutDirty) prepareLayout();
    const Rect vis = bounds();
    auto& secs = m_layout->sections();
    std::set<IndexPath> wanted;
    for (int s = 0; s < static_cast<int>(secs.size()); ++s)
        for (int i = 0; i < static_cast<int>(secs[s].items.size()); ++i)
            if (secs[s].items[i].intersects(vis)) wanted.insert({s, i});
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        auto ip = it->first;
        auto cell = it->second;
        // Erase before recycling and continue from the returned iterator, so the loop stays valid.
        it = m_visible.erase(it);
        recycle(ip, cell);
    }
    auto ds = dataSource();
    for (auto& ip : wanted) {
        Rect f = secs[ip.section].items[ip.row];
        if (auto it = m_visible.find(ip); it != m_visible.end()) {
            it->second->setFrame(f);
            continue;
        }
        // A missing data source or a null cell is logged, and the slot is filled with a plain
        // cell.
        std::shared_ptr<CollectionViewCell> cell = ds ? ds->cellForItem(*this, ip) : nullptr;
        if (!cell) {
            platform::log("The collection's data source returned no cell for item %d in section %d", ip.row,
                          ip.section);
            cell = std::make_shared<CollectionViewCell>();
        }
        cell->setFrame(f);
        // The weak back-pointer lets the cell reach this view on tap; its selection state comes
        // from m_selected.
        cell->m_collection = weak_from_this();
        cell->setSelected(m_selected.count(ip) > 0);
        m_visible[ip] = cell;
        addSubview(cell);
        if (auto d = collectionDelegate()) d->willDisplayCell(*this, *cell, ip);
    }
    // Section headers and footers.
    for (int s = 0; s < static_cast<int>(secs.size()); ++s) {
        for (const char* kind : {kCollectionElementKindSectionHeader, kCollectionElementKindSectionFooter}) {
            // Pointer comparison is enough because kind only holds one of these two constants.
            Rect f = kind == kCollectionElementKindSectionHeader ? secs[s].header : secs[s].footer;
            auto key = std::make_pair(std::string(kind), s);
            auto it = m_visibleSupplementary.find(key);
            bool show = f.intersects(vis);
            if (!show) {
                if (it != m_visibleSupplementary.end()) {
                    auto v = it->second;
                    m_visibleSupplementary.erase(it);
                    v->removeFromSuperview();
                    if (!v->reuseIdentifier().empty())
                        m_viewPool[std::string(kind) + "/" + v->reuseIdentifier()].push_back(v);
                }
                continue;
            }
            // A view already shown is kept; otherwise the data source is asked with item 0 of the
            // section, and null leaves the slot empty.
            std::shared_ptr<CollectionReusableView> v =
                it != m_visibleSupplementary.end()
                    ? it->second
                    : (ds ? ds->viewForSupplementaryElement(*this, kind, {s, 0}) : nullptr);
            if (!v) continue;
            v->setFrame(f);
            m_visibleSupplementary[key] = v;
            addSubview(v);
        }
    }
    m_updatingVisible = false;
}

void CollectionView::reloadData() {
    auto keep = shared_from_this();
    m_loaded = true;
    loadCounts(m_counts);
    // Old index paths may not survive a reload, so the selection is dropped.
    m_selected.clear();
    // Iterates over a copy so delegate calls made while recycling cannot break the loop.
    for (auto& [ip, cell] : std::map<IndexPath, std::shared_ptr<CollectionViewCell>>(m_visible))
        recycle(ip, cell);
    m_visible.clear();
    recycleSupplementary();
    m_layoutDirty = true;
    updateVisible();
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates,
                                         std::function<void(bool)> completion) {
    auto keep = shared_from_this();
    // Nested calls only deepen the count, and edits accumulate until it returns to 0. Example:
    // insertItems inside an updates block runs at depth 2, returns to 1, and is applied with the
    // rest when the outer call ends.
    ++m_batchDepth;
    if (updates) updates();
    if (--m_batchDepth == 0) {
        // Reset before applying, so edits made from callbacks during the apply form a new batch.
        ListUpdates u = std::move(m_pending);
        m_pending = {};
        applyUpdates(std::move(u));
    }
    // Completion always runs synchronously with true, even for nested calls.
    if (completion) completion(true);
}

// Each single edit is its own batch: applied at once when called alone, only recorded inside an
// outer batch.
#define COLLECTION_BATCH(body) performBatchUpdates([&] { body; })

void CollectionView::insertItems(const std::vector<IndexPath>& ips) {
    COLLECTION_BATCH(m_pending.insertedRows.insert(ips.begin(), ips.end()));
}
void CollectionView::deleteItems(const std::vector<IndexPath>& ips) {
    COLLECTION_BATCH(m_pending.deletedRows.insert(ips.begin(), ips.end()));
}
void CollectionView::reloadItems(const std::vector<IndexPath>& ips) {
    COLLECTION_BATCH(m_pending.reloadedRows.insert(ips.begin(), ips.end()));
}
void CollectionView::moveItem(IndexPath from, IndexPath to) {
    COLLECTION_BATCH(m_pending.moves.push_back({from, to}));
}
void CollectionView::insertSections(const std::set<int>& s) {
    COLLECTION_BATCH(m_pending.insertedSections.insert(s.begin(), s.end()));
}
void CollectionView::deleteSections(const std::set<int>& s) {
    COLLECTION_BATCH(m_pending.deletedSections.insert(s.begin(), s.end()));
}
void CollectionView::reloadSections(const std::set<int>& s) {
    COLLECTION_BATCH(m_pending.reloadedSections.insert(s.begin(), s.end()));
}

void CollectionView::applyUpdates(ListUpdates updates) {
    // Before the first load there is nothing to update from; fresh counts already include the
    // edits, so the edits are dropped.
    if (!m_loaded) {
        ensureLoaded();
        updateVisible();
        return;
    }
    std::vector<int> newCounts;
    loadCounts(newCounts);
    // validate checks the edits against the old and new counts; any message forces a full reload.
    if (std::string why = updates.validate(m_counts, newCounts); !why.empty()) {
        platform::log("Invalid collection update: %s; reloading the collection instead", why.c_str());
        reloadData();
        return;
    }
    remapAfterUpdates(
        updates, std::move(newCounts),
        [this](IndexPath ip, const std::shared_ptr<CollectionViewCell>& cell) { recycle(ip, cell); });
    // Section indices may have shifted, so all headers and footers are pooled and requested again.
    recycleSupplementary();
    m_layoutDirty = true;
    updateVisible();
    updateSelectedCells();
}

void CollectionView::selectItem(std::optional<IndexPath> ip, bool) {
    ensureLoaded();
    // nullopt clears all; an invalid path changes nothing; single selection replaces and multiple
    // selection adds. No delegate calls are made.
    if (!ip) {
        m_selected.clear();
    } else if (isValid(*ip)) {
        if (!m_allowsMultiple) m_selected.clear();
        m_selected.insert(*ip);
    }
    updateSelectedCells();
}

void CollectionView::deselectItem(IndexPath ip, bool) {
    m_selected.erase(ip);
    updateSelectedCells();
}

bool CollectionView::userSelectItem(IndexPath ip) {
    ensureLoaded();
    // Returns false only for an invalid path or disabled selection; a delegate veto still returns
    // true.
    if (!isValid(ip) || !m_allowsSelection) return false;
    auto keep = shared_from_this();
    auto d = collectionDelegate();
    // With multiple selection, tapping a selected item deselects it without asking
    // shouldSelectItem.
    if (m_allowsMultiple && m_selected.count(ip)) {
        m_selected.erase(ip);
        updateSelectedCells();
        if (d) d->didDeselectItem(*this, ip);
        return true;
    }
    if (d && !d->shouldSelectItem(*this, ip)) return true;
    // Single selection reports each old item's deselect before the new didSelectItem; re-tapping
    // the selected item skips its deselect and reports didSelectItem again.
    if (!m_allowsMultiple) {
        auto previous = m_selected;
        m_selected.clear();
        updateSelectedCells();
        for (auto& p : previous)
            if (p != ip && d) d->didDeselectItem(*this, p);
    }
    m_selected.insert(ip);
    updateSelectedCells();
    if (d) d->didSelectItem(*this, ip);
    return true;
}

bool CollectionView::userHighlightItem(IndexPath ip, bool highlighted) {
    ensureLoaded();
    if (!isValid(ip)) return false;
    auto d = collectionDelegate();
    // Only turning a highlight on can be vetoed, and only a visible cell is updated.
    if (highlighted && d && !d->shouldHighlightItem(*this, ip)) return false;
    if (auto c = cellForItem(ip)) c->setHighlighted(highlighted);
    if (d) {
        if (highlighted)
            d->didHighlightItem(*this, ip);
        else
            d->didUnhighlightItem(*this, ip);
    }
    return true;
}

bool CollectionView::userMoveItem(IndexPath from, IndexPath to) {
    ensureLoaded();
    auto ds = dataSource();
    if (!ds || !isValid(from) || !ds->canMoveItem(*this, from)) return false;
    auto keep = shared_from_this();
    ds->moveItem(*this, from, to);
    // After the data source reorders its items, counts are re-read and all visible cells are
    // rebuilt, bypassing ListUpdates validation.
    loadCounts(m_counts);
    for (auto& [ip, cell] : std::map<IndexPath, std::shared_ptr<CollectionViewCell>>(m_visible))
        recycle(ip, cell);
    m_visible.clear();
    m_layoutDirty = true;
    updateVisible();
    return true;
}

void CollectionView::setFrame(Rect frame) {
    setNeedsDisplay();
    // Compared before the base call changes frame(); only a size change re-lays out, since line
    // widths follow the bounds.
    bool resized = frame.size != this->frame().size;
    ScrollView::setFrame(frame);
    if (resized && m_loaded) {
        m_layoutDirty = true;
        updateVisible();
    }
}

void CollectionView::layoutSubviews() {
    ensureLoaded();
    updateVisible();
    // The refresh control occupies a 60-point strip just above the content origin.
    if (auto r = refreshControl()) r->setFrame({0, -60, bounds().width(), 60});
}

void CollectionView::contentOffsetChanged() {
    // Scrolling never triggers the first load of counts.
    if (m_loaded) updateVisible();
}

void CollectionView::encode(nlohmann::json& j) const {
    ScrollView::encode(j);
    nlohmann::json counts = nlohmann::json::array();
    for (int c : m_counts)
        counts.push_back(c);
    j["itemCounts"] = std::move(counts);
    nlohmann::json sel = nlohmann::json::array();
    for (auto& ip : m_selected)
        sel.push_back(ip);
    j["selectedItems"] = std::move(sel);
}

} // namespace platform::ui
