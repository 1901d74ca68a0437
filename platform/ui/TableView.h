#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ListUpdates.h"
#include "platform/ui/ReusableCellList.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"

namespace platform::ui {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) = 0;
    virtual std::optional<std::string> titleForHeader(TableView&, int /*section*/) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooter(TableView&, int /*section*/) { return std::nullopt; }
    virtual bool canEditRow(TableView&, IndexPath) { return true; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}
    virtual bool canMoveRow(TableView&, IndexPath) { return false; }
    virtual void moveRow(TableView&, IndexPath /*from*/, IndexPath /*to*/) {}
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    static constexpr double kAutomatic = -1;

    // kAutomatic: the table's rowHeight.
    virtual double heightForRow(TableView&, IndexPath) { return kAutomatic; }
    // kAutomatic: the table's section header height when the section has a title or header view, else 0.
    virtual double heightForHeader(TableView&, int /*section*/) { return kAutomatic; }
    virtual double heightForFooter(TableView&, int /*section*/) { return kAutomatic; }
    virtual std::shared_ptr<View> viewForHeader(TableView&, int /*section*/) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooter(TableView&, int /*section*/) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, IndexPath) {}
    // The row to select instead, or nullopt to select none.
    virtual std::optional<IndexPath> willSelectRow(TableView&, IndexPath ip) { return ip; }
    virtual void didSelectRow(TableView&, IndexPath) {}
    virtual void didDeselectRow(TableView&, IndexPath) {}
    virtual TableViewCellEditingStyle editingStyleForRow(TableView&, IndexPath) {
        return TableViewCellEditingStyle::Delete;
    }
};

// Rows in sections, with cells made for the visible rows only (from the content offset and the frame)
// and reused by identifier. Row and section changes are checked against the data source's new counts;
// a batch that does not add up is logged and the table reloads instead of crashing.
class TableView : public ScrollView, protected ReusableCellList<TableViewCell> {
public:
    using CellFactory = ReusableCellList<TableViewCell>::CellFactory;
    using HeaderFactory = std::function<std::shared_ptr<TableViewHeaderFooterView>()>;

    // Where a grouped table without a table header view starts its first section, so that section does
    // not sit against the bar above the table.
    static constexpr double kGroupedTopSpacing = 35;

    explicit TableView(TableViewStyle style = TableViewStyle::Plain);
    TableView(Rect frame, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    TableViewStyle style() const { return m_style; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> ds) { m_dataSource = std::move(ds); }
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return m_tableDelegate.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> d);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double h) {
        m_rowHeight = h;
        invalidateGeometry();
    }
    double sectionHeaderHeight() const { return m_headerHeight; }
    void setSectionHeaderHeight(double h) {
        m_headerHeight = h;
        invalidateGeometry();
    }
    double sectionFooterHeight() const { return m_footerHeight; }
    void setSectionFooterHeight(double h) {
        m_footerHeight = h;
        invalidateGeometry();
    }
    const std::shared_ptr<View>& tableHeaderView() const { return m_tableHeader; }
    void setTableHeaderView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& tableFooterView() const { return m_tableFooter; }
    void setTableFooterView(std::shared_ptr<View> v);
    const std::optional<Color>& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(std::optional<Color> c) {
        m_separatorColor = std::move(c);
        setNeedsDisplay();
    }
    bool showsSeparators() const { return m_separators; }
    void setShowsSeparators(bool s) {
        m_separators = s;
        setNeedsDisplay();
    }

    // Reuse.
    void registerCell(const std::string& reuseIdentifier, CellFactory factory);
    // The nib's first object must be a TableViewCell.
    void registerNib(const std::string& nibName, const std::string& reuseIdentifier);
    void registerHeaderFooter(const std::string& reuseIdentifier, HeaderFactory factory);
    // A pooled cell (after prepareForReuse) or a new one from the registration; null when neither.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier);
    // As above, but never null: an unregistered identifier is logged and gets a plain cell.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier, IndexPath ip);
    std::shared_ptr<TableViewHeaderFooterView>
    dequeueReusableHeaderFooter(const std::string& reuseIdentifier);

    // Data.
    void reloadData();
    int numberOfSections();
    int numberOfRows(int section);
    void beginUpdates();
    void endUpdates();
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {});
    void insertRows(const std::vector<IndexPath>& ips,
                    TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    void deleteRows(const std::vector<IndexPath>& ips,
                    TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    void reloadRows(const std::vector<IndexPath>& ips,
                    TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    void moveRow(IndexPath from, IndexPath to);
    void insertSections(const std::set<int>& sections,
                        TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    void deleteSections(const std::set<int>& sections,
                        TableViewRowAnimation a = TableViewRowAnimation::Automatic);
    void reloadSections(const std::set<int>& sections,
                        TableViewRowAnimation a = TableViewRowAnimation::Automatic);

    // Geometry and visible rows.
    Rect rectForRow(IndexPath ip);
    Rect rectForHeader(int section);
    Rect rectForFooter(int section);
    Rect rectForSection(int section);
    std::optional<IndexPath> indexPathForRowAtPoint(Point p);
    // Visible rows only: null for a row off screen.
    std::shared_ptr<TableViewCell> cellForRow(IndexPath ip) const;
    std::shared_ptr<View> headerView(int section) const;
    std::shared_ptr<View> footerView(int section) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    void scrollToRow(IndexPath ip, TableViewScrollPosition position, bool animated = false);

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
    bool allowsSelectionDuringEditing() const { return m_allowsSelectionEditing; }
    void setAllowsSelectionDuringEditing(bool a) {
        m_allowsSelectionEditing = a;
        setNeedsDisplay();
    }
    bool allowsMultipleSelectionDuringEditing() const { return m_allowsMultipleEditing; }
    void setAllowsMultipleSelectionDuringEditing(bool a) {
        m_allowsMultipleEditing = a;
        setNeedsDisplay();
    }
    // Programmatic: the delegate is not told.
    void selectRow(std::optional<IndexPath> ip, bool animated = false,
                   TableViewScrollPosition position = TableViewScrollPosition::None);
    void deselectRow(IndexPath ip, bool animated = false);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const {
        return {m_selected.begin(), m_selected.end()};
    }

    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);

    // User actions: a tap on a row (select, or toggle in multiple selection), a swipe-to-delete or
    // editing-control press, and a drag of a row to another place.
    bool userSelectRow(IndexPath ip);
    bool userCommitEditing(IndexPath ip, TableViewCellEditingStyle style = TableViewCellEditingStyle::Delete);
    bool userMoveRow(IndexPath from, IndexPath to);

    void setFrame(Rect frame) override;
    void layoutSubviews() override;

protected:
    void contentOffsetChanged() override;
    void encode(nlohmann::json& j) const override;
    virtual std::shared_ptr<TableViewCell> makeCell(IndexPath ip);
    virtual double heightOfRow(IndexPath ip);
    void invalidateGeometry();
    void updateVisible();
    using ReusableCellList::isValid;

private:
    struct SectionGeometry {
        double headerY = 0, headerH = 0;
        std::vector<double> rowY, rowH;
        double footerY = 0, footerH = 0;
    };
    void ensureLoaded();
    void loadCounts(std::vector<int>& out);
    void computeGeometry();
    void recycle(IndexPath ip, const std::shared_ptr<TableViewCell>& cell);
    void recycleHeaders();
    std::shared_ptr<View> makeSupplementary(int section, bool header);
    void applyUpdates();

    TableViewStyle m_style;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_tableDelegate;
    double m_rowHeight = 44, m_headerHeight = 28, m_footerHeight = 28;
    std::shared_ptr<View> m_tableHeader, m_tableFooter;
    std::optional<Color> m_separatorColor;
    bool m_separators = true;

    std::map<std::string, HeaderFactory> m_headerFactories;
    std::map<std::string, std::vector<std::shared_ptr<TableViewHeaderFooterView>>> m_headerPool;

    bool m_geometryDirty = true;
    std::vector<SectionGeometry> m_geometry;
    double m_contentHeight = 0;
    std::map<int, std::shared_ptr<View>> m_visibleHeaders, m_visibleFooters;
    bool m_updatingVisible = false;

    bool m_allowsSelection = true, m_allowsMultiple = false;
    bool m_allowsSelectionEditing = false, m_allowsMultipleEditing = false;
    bool m_editing = false;

    int m_updateDepth = 0;
    ListUpdates m_pending;
};

} // namespace platform::ui
