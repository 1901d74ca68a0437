#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/ListUpdates.h"
#include "platform/ui/Nib.h"

namespace platform::ui {

// What tables and collections share: cells made by reuse identifier and pooled when they leave the
// screen, the counts of the sections as the data source last gave them, the cells on screen by index
// path, and the selection, carried across batch updates.
template <class Cell> class ReusableCellList {
public:
    using CellFactory = std::function<std::shared_ptr<Cell>()>;

protected:
    void registerCellFactory(const std::string& id, CellFactory factory) {
        m_cellFactories[id] = std::move(factory);
    }
    void registerCellNib(const std::string& nibName, const std::string& id) {
        m_cellFactories[id] = [nibName] {
            return std::dynamic_pointer_cast<Cell>(Nib::instantiate(nibName));
        };
    }

    // A pooled cell reset for reuse, or a new one from the identifier's factory; null when the identifier
    // has neither.
    std::shared_ptr<Cell> dequeuePooledCell(const std::string& id) {
        auto& pool = m_cellPool[id];
        if (!pool.empty()) {
            auto cell = pool.back();
            pool.pop_back();
            cell->setSelected(false);
            cell->setHighlighted(false);
            cell->prepareForReuse();
            return cell;
        }
        std::shared_ptr<Cell> cell;
        if (auto it = m_cellFactories.find(id); it != m_cellFactories.end() && it->second)
            cell = it->second();
        if (cell) cell->setReuseIdentifier(id);
        return cell;
    }

    // Takes the cell off the screen and keeps it for its identifier.
    void poolCell(const std::shared_ptr<Cell>& cell) {
        cell->removeFromSuperview();
        if (!cell->reuseIdentifier().empty()) m_cellPool[cell->reuseIdentifier()].push_back(cell);
    }

    // The counts from a data source: `sections` sections, `items(s)` in each (negatives read as 0).
    static void readCounts(std::vector<int>& out, int sections, const std::function<int(int)>& items) {
        out.clear();
        for (int s = 0; s < std::max(0, sections); ++s)
            out.push_back(std::max(0, items(s)));
    }
    int countInSection(int section) const {
        return section >= 0 && section < static_cast<int>(m_counts.size()) ? m_counts[section] : 0;
    }
    bool isValid(IndexPath ip) const {
        return ip.section >= 0 && ip.section < static_cast<int>(m_counts.size()) && ip.row >= 0 &&
               ip.row < m_counts[ip.section];
    }

    std::shared_ptr<Cell> visibleCellAt(IndexPath ip) const {
        auto it = m_visible.find(ip);
        return it == m_visible.end() ? nullptr : it->second;
    }
    std::vector<std::shared_ptr<Cell>> visibleCellList() const {
        std::vector<std::shared_ptr<Cell>> out;
        for (auto& [ip, c] : m_visible)
            out.push_back(c);
        return out;
    }
    std::vector<IndexPath> visibleIndexPathList() const {
        std::vector<IndexPath> out;
        for (auto& [ip, c] : m_visible)
            out.push_back(ip);
        return out;
    }
    std::optional<IndexPath> indexPathOfVisibleCell(const Cell* cell) const {
        for (auto& [ip, c] : m_visible)
            if (c.get() == cell) return ip;
        return std::nullopt;
    }

    // After a valid batch: visible cells and the selection move to their new index paths; cells whose
    // rows went away are handed to `recycle`; the counts become `newCounts`.
    void remapAfterUpdates(const ListUpdates& updates, std::vector<int> newCounts,
                           const std::function<void(IndexPath, const std::shared_ptr<Cell>&)>& recycle) {
        std::map<IndexPath, std::shared_ptr<Cell>> moved;
        for (auto& [ip, cell] : m_visible) {
            if (auto n = updates.map(ip))
                moved[*n] = cell;
            else
                recycle(ip, cell);
        }
        m_visible = std::move(moved);
        std::set<IndexPath> selected;
        for (auto& ip : m_selected)
            if (auto n = updates.map(ip)) selected.insert(*n);
        m_selected = std::move(selected);
        m_counts = std::move(newCounts);
    }

    void updateSelectedCells() {
        for (auto& [ip, cell] : m_visible)
            cell->setSelected(m_selected.count(ip) > 0);
    }

    std::map<std::string, CellFactory> m_cellFactories;
    std::map<std::string, std::vector<std::shared_ptr<Cell>>> m_cellPool;
    bool m_loaded = false;
    std::vector<int> m_counts;
    std::map<IndexPath, std::shared_ptr<Cell>> m_visible;
    std::set<IndexPath> m_selected;
};

} // namespace platform::ui
