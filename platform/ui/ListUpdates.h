#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/IndexPath.h"

namespace platform::ui {

// One batch of row/item and section changes, as tables and collections take them: deletions and
// reloads name old positions, insertions new ones. Maps old positions to new ones and checks the data
// source's new counts against the changes, as the platform does before it animates.
struct ListUpdates {
    std::set<int> deletedSections, insertedSections, reloadedSections;
    std::set<IndexPath> deletedRows, insertedRows, reloadedRows;
    std::vector<std::pair<IndexPath, IndexPath>> moves;

    bool empty() const {
        return deletedSections.empty() && insertedSections.empty() && reloadedSections.empty() &&
               deletedRows.empty() && insertedRows.empty() && reloadedRows.empty() && moves.empty();
    }
    // The section's new index; nullopt when it was deleted.
    std::optional<int> mapSection(int oldSection) const;
    // The row's new position; nullopt when it was deleted or reloaded (or its section was).
    std::optional<IndexPath> map(IndexPath old) const;
    // Why the new counts cannot follow from the old ones and these changes; empty when they can.
    std::string validate(const std::vector<int>& oldCounts, const std::vector<int>& newCounts) const;
};

} // namespace platform::ui
