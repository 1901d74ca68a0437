/*
 * Declares the collection view and the two protocols it calls. The data source supplies counts,
 * cells, optional headers and footers, and item moves. The delegate receives selection, highlight
 * and display events, and it may override the flow layout's sizes and spacings per section or
 * item. The view holds both by weak_ptr, so their owners must keep them alive, and it inherits a
 * reusable-cell list that it does not expose publicly.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ListUpdates.h"
#include "platform/ui/ReusableCellList.h"
#include "platform/ui/ScrollView.h"

namespace platform::ui {

class CollectionView;

// Kinds of supplementary views.
inline constexpr const char* kCollectionElementKindSectionHeader = "SectionHeader";
inline constexpr const char* kCollectionElementKindSectionFooter = "SectionFooter";

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    // The default is one section; numberOfItems and cellForItem are the only required answers.
    virtual int numberOfSections(CollectionView&) { return 1; }
    virtual int numberOfItems(CollectionView&, int section) = 0;
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath) = 0;
    // Null, the default, leaves that header or footer slot empty; no placeholder is made.
    virtual std::shared_ptr<CollectionReusableView>
    viewForSupplementaryElement(CollectionView&, const std::string& /*kind*/, IndexPath) {
        return nullptr;
    }
    // userMoveItem asks this first; the default false refuses every move, so moveItem is never
    // reached.
    virtual bool canMoveItem(CollectionView&, IndexPath) { return false; }
    virtual void moveItem(CollectionView&, IndexPath /*from*/, IndexPath /*to*/) {}
};

// Selection and display call-backs, plus the flow layout's per-section and per-item answers (absent:
// the layout's own values).
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    // Returning false makes userSelectItem leave the selection unchanged, though it still returns
    // true.
    virtual bool shouldSelectItem(CollectionView&, IndexPath) { return true; }
    virtual void didSelectItem(CollectionView&, IndexPath) {}
    virtual void didDeselectItem(CollectionView&, IndexPath) {}
    // Consulted only when a highlight is turned on.
    virtual bool shouldHighlightItem(CollectionView&, IndexPath) { return true; }
    virtual void didHighlightItem(CollectionView&, IndexPath) {}
    virtual void didUnhighlightItem(CollectionView&, IndexPath) {}
    // Called after the cell is framed and added; didEndDisplayingCell is called after it is
    // pooled.
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, IndexPath) {}
    virtual void didEndDisplayingCell(CollectionView&, CollectionViewCell&, IndexPath) {}

    // The flow layout falls back to its own property for each nullopt, e.g. itemSize for
    // sizeForItem.
    virtual std::optional<Size> sizeForItem(CollectionView&, IndexPath) { return std::nullopt; }
    virtual std::optional<EdgeInsets> insetForSection(CollectionView&, int) { return std::nullopt; }
    virtual std::optional<double> minimumLineSpacingForSection(CollectionView&, int) { return std::nullopt; }
    virtual std::optional<double> minimumInteritemSpacingForSection(CollectionView&, int) {
        return std::nullopt;
    }
    // Only the main-axis extent is used; headers and footers span the full cross extent.
    virtual std::optional<Size> referenceSizeForHeader(CollectionView&, int) { return std::nullopt; }
    virtual std::optional<Size> referenceSizeForFooter(CollectionView&, int) { return std::nullopt; }
};

// Items in sections laid out by a flow layout; cells exist for the visible items only and are reused by
// identifier. Batch changes are checked against the data source as in TableView.
class CollectionView : public ScrollView, protected ReusableCellList<CollectionViewCell> {
public:
    using CellFactory = ReusableCellList<CollectionViewCell>::CellFactory;
    using ViewFactory = std::function<std::shared_ptr<CollectionReusableView>()>;

    // A null layout is replaced by a default flow layout.
    explicit CollectionView(Rect frame = {}, std::shared_ptr<CollectionViewFlowLayout> layout = nullptr);
    ~CollectionView() override;

    // Dereferenced without a check because the layout is never null.
    CollectionViewFlowLayout& layout() { return *m_layout; }
    const std::shared_ptr<CollectionViewFlowLayout>& layoutPtr() const { return m_layout; }
    void setLayout(std::shared_ptr<CollectionViewFlowLayout> layout);
    // Null once the owner drops it; the next count read then sees zero sections.
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> ds) { m_dataSource = std::move(ds); }
    std::shared_ptr<CollectionViewDelegate> collectionDelegate() const { return m_collectionDelegate.lock(); }
    // Also installs the same object as the scroll view's delegate.
    void setDelegate(std::weak_ptr<CollectionViewDelegate> d);

    void registerCell(const std::string& reuseIdentifier, CellFactory factory);
    void registerNib(const std::string& nibName, const std::string& reuseIdentifier);
    void registerSupplementaryView(const std::string& kind, const std::string& reuseIdentifier,
                                   ViewFactory factory);
    // Never null: an unregistered identifier is logged and gets a plain cell.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier, IndexPath ip);
    // Pooled views are handed out after prepareForReuse; a miss uses the registered factory or a
    // plain view.
    std::shared_ptr<CollectionReusableView>
    dequeueReusableSupplementaryView(const std::string& kind, const std::string& reuseIdentifier,
                                     IndexPath ip);

    void reloadData();
    int numberOfSections();
    int numberOfItems(int section);
    // Edits made inside updates are applied together; completion runs synchronously with true.
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {});
    // Each of these is applied immediately unless called inside a performBatchUpdates block.
    void insertItems(const std::vector<IndexPath>& ips);
    void deleteItems(const std::vector<IndexPath>& ips);
    void reloadItems(const std::vector<IndexPath>& ips);
    void moveItem(IndexPath from, IndexPath to);
    void insertSections(const std::set<int>& s);
    void deleteSections(const std::set<int>& s);
    void reloadSections(const std::set<int>& s);

    // Layout queries.
    std::optional<Rect> frameForItem(IndexPath ip);
    std::optional<IndexPath> indexPathForItemAtPoint(Point p);
    // Returns only visible cells; an off-screen item gives null.
    std::shared_ptr<CollectionViewCell> cellForItem(IndexPath ip) const;
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    std::shared_ptr<CollectionReusableView> supplementaryView(const std::string& kind, int section) const;
    enum class ScrollPosition { Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };
    // Does nothing for an invalid item; the offset is clamped to the scrollable range.
    void scrollToItem(IndexPath ip, ScrollPosition position, bool animated = false);

    // Selection.
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool a) {
        m_allowsSelection = a;
        setNeedsDisplay();
    }
    bool allowsMultipleSelection() const { return m_allowsMultiple; }
    void setAllowsMultipleSelection(bool a) {
        m_allowsMultiple = a;
        setNeedsDisplay();
    }
    // Programmatic selection makes no delegate calls, unlike userSelectItem.
    void selectItem(std::optional<IndexPath> ip, bool animated = false);
    void deselectItem(IndexPath ip, bool animated = false);
    std::vector<IndexPath> indexPathsForSelectedItems() const {
        return {m_selected.begin(), m_selected.end()};
    }

    // User actions.
    bool userSelectItem(IndexPath ip);
    bool userHighlightItem(IndexPath ip, bool highlighted);
    bool userMoveItem(IndexPath from, IndexPath to);

    void setFrame(Rect frame) override;
    void layoutSubviews() override;

protected:
    void contentOffsetChanged() override;
    void encode(nlohmann::json& j) const override;

private:
    void ensureLoaded();
    void loadCounts(std::vector<int>& out);
    void prepareLayout();
    void updateVisible();
    void recycle(IndexPath ip, const std::shared_ptr<CollectionViewCell>& cell);
    void recycleSupplementary();
    void applyUpdates(ListUpdates updates);

    std::shared_ptr<CollectionViewFlowLayout> m_layout;
    std::weak_ptr<CollectionViewDataSource> m_dataSource;
    std::weak_ptr<CollectionViewDelegate> m_collectionDelegate;
    std::map<std::string, ViewFactory> m_viewFactories; // kind + "/" + id
    // Idle supplementary views, keyed like m_viewFactories.
    std::map<std::string, std::vector<std::shared_ptr<CollectionReusableView>>> m_viewPool;

    // Set whenever counts, layout or size change; cleared by prepareLayout.
    bool m_layoutDirty = true;
    // On-screen headers and footers by kind and section.
    std::map<std::pair<std::string, int>, std::shared_ptr<CollectionReusableView>> m_visibleSupplementary;
    // Re-entry guard for updateVisible.
    bool m_updatingVisible = false;
    bool m_allowsSelection = true, m_allowsMultiple = false;
    // Nesting depth of performBatchUpdates; m_pending is applied when it returns to 0.
    int m_batchDepth = 0;
    ListUpdates m_pending;
};

} // namespace platform::ui
