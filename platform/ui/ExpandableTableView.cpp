#include "platform/ui/ExpandableTableView.h"

namespace platform::ui {

std::shared_ptr<TableViewCell> ExpandableTableViewDelegate::cellForRow(TableView& table, IndexPath ip) {
    auto& e = static_cast<ExpandableTableView&>(table);
    return cellForRow(e, ip, e.isExpanded(ip));
}

double ExpandableTableViewDelegate::heightForRow(TableView& table, IndexPath ip) {
    auto& e = static_cast<ExpandableTableView&>(table);
    return heightForRow(e, ip, e.isExpanded(ip));
}

void ExpandableTableView::setExpandableDelegate(std::weak_ptr<ExpandableTableViewDelegate> d) {
    m_expandable = d;
    auto strong = d.lock();
    setDataSource(std::weak_ptr<TableViewDataSource>(strong));
    setDelegate(std::weak_ptr<TableViewDelegate>(strong));
}

void ExpandableTableView::reloadData() {
    m_open.clear();
    TableView::reloadData();
}

void ExpandableTableView::toggleRow(IndexPath ip) {
    if (isExpanded(ip))
        collapseRow(ip);
    else
        expandRow(ip);
}

void ExpandableTableView::expandRow(IndexPath ip) {
    if (!isValid(ip) || isExpanded(ip)) return;
    if (!m_multiple) {
        auto open = m_open;
        for (auto& o : open)
            collapseRow(o);
    }
    m_open.insert(ip);
    changed(ip, true);
    if (m_autoScroll) scrollToRow(ip, TableViewScrollPosition::Middle, true);
}

void ExpandableTableView::collapseRow(IndexPath ip) {
    if (!m_open.erase(ip)) return;
    changed(ip, false);
}

void ExpandableTableView::changed(IndexPath ip, bool open) {
    auto keep = shared_from_this();
    reloadRows({ip});
    auto d = m_expandable.lock();
    auto cell = cellForRow(ip);
    if (d && cell) {
        if (open)
            d->expandCell(*this, *cell, ip);
        else
            d->collapseCell(*this, *cell, ip);
    }
}

} // namespace platform::ui
