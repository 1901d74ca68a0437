#pragma once

#include <memory>
#include <set>

#include "platform/ui/TableView.h"

namespace platform::ui {

class ExpandableTableView;

// The data source and delegate of a table whose rows open in place: asked for a row's cell and height
// knowing whether it is open, and told when a row opens or closes.
class ExpandableTableViewDelegate : public TableViewDataSource, public TableViewDelegate {
public:
    virtual std::shared_ptr<TableViewCell> cellForRow(ExpandableTableView&, IndexPath, bool expanded) = 0;
    virtual double heightForRow(ExpandableTableView&, IndexPath, bool /*expanded*/) { return kAutomatic; }
    virtual void expandCell(ExpandableTableView&, TableViewCell&, IndexPath) {}
    virtual void collapseCell(ExpandableTableView&, TableViewCell&, IndexPath) {}

    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath ip) final;
    double heightForRow(TableView& table, IndexPath ip) final;
};

class ExpandableTableView : public TableView {
public:
    using TableView::TableView;

    // Sets both the data source and the delegate.
    void setExpandableDelegate(std::weak_ptr<ExpandableTableViewDelegate> d);

    bool isExpanded(IndexPath ip) const { return m_open.count(ip) > 0; }
    // Opens or closes the row: redraws it, tells the delegate and, when opening with automatic
    // scrolling, scrolls it to the middle.
    void toggleRow(IndexPath ip);
    void expandRow(IndexPath ip);
    void collapseRow(IndexPath ip);
    bool allowsMultipleExpanded() const { return m_multiple; }
    void setAllowsMultipleExpanded(bool m) {
        m_multiple = m;
        setNeedsDisplay();
    }
    bool scrollsToExpandedRow() const { return m_autoScroll; }
    void setScrollsToExpandedRow(bool s) {
        m_autoScroll = s;
        setNeedsDisplay();
    }

    void reloadData();

private:
    void changed(IndexPath ip, bool open);

    std::weak_ptr<ExpandableTableViewDelegate> m_expandable;
    std::set<IndexPath> m_open;
    bool m_multiple = true;
    bool m_autoScroll = true;
};

} // namespace platform::ui
