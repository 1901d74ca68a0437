#include "platform/ui/ListUpdates.h"

#include <algorithm>

namespace platform::ui {

std::optional<int> ListUpdates::mapSection(int s) const {
    if (deletedSections.count(s)) return std::nullopt;
    int n = s - static_cast<int>(std::count_if(deletedSections.begin(), deletedSections.end(),
                                               [&](int d) { return d < s; }));
    for (int ins : insertedSections)
        if (ins <= n) ++n;
    return n;
}

std::optional<IndexPath> ListUpdates::map(IndexPath old) const {
    auto ns = mapSection(old.section);
    if (!ns || reloadedSections.count(old.section)) return std::nullopt;
    if (deletedRows.count(old) || reloadedRows.count(old)) return std::nullopt;
    for (auto& [from, to] : moves)
        if (from == old) return to;
    int r = old.row;
    for (auto& d : deletedRows)
        if (d.section == old.section && d.row < old.row) --r;
    for (auto& [from, to] : moves)
        if (from.section == old.section && from.row < old.row) --r;
    std::vector<int> arriving;
    for (auto& i : insertedRows)
        if (i.section == *ns) arriving.push_back(i.row);
    for (auto& [from, to] : moves)
        if (to.section == *ns) arriving.push_back(to.row);
    std::sort(arriving.begin(), arriving.end());
    for (int a : arriving)
        if (a <= r) ++r;
    return IndexPath{*ns, r};
}

std::string ListUpdates::validate(const std::vector<int>& oldCounts,
                                  const std::vector<int>& newCounts) const {
    int expectedSections = static_cast<int>(oldCounts.size()) - static_cast<int>(deletedSections.size()) +
                           static_cast<int>(insertedSections.size());
    if (expectedSections != static_cast<int>(newCounts.size()))
        return "the number of sections after the update (" + std::to_string(newCounts.size()) +
               ") must equal the number before (" + std::to_string(oldCounts.size()) +
               ") plus inserted minus deleted";
    for (auto& ip : deletedRows)
        if (ip.section < 0 || ip.section >= static_cast<int>(oldCounts.size()) || ip.row < 0 ||
            ip.row >= oldCounts[ip.section])
            return "attempt to delete row " + std::to_string(ip.row) + " from section " +
                   std::to_string(ip.section) + " which holds only " +
                   std::to_string(ip.section >= 0 && ip.section < static_cast<int>(oldCounts.size())
                                      ? oldCounts[ip.section]
                                      : 0);
    for (int n = 0; n < static_cast<int>(newCounts.size()); ++n) {
        if (insertedSections.count(n)) continue;
        int o = -1;
        for (int s = 0; s < static_cast<int>(oldCounts.size()); ++s)
            if (mapSection(s) == n) o = s;
        if (o < 0 || reloadedSections.count(o)) continue;
        int expected = oldCounts[o];
        for (auto& d : deletedRows)
            if (d.section == o) --expected;
        for (auto& i : insertedRows)
            if (i.section == n) ++expected;
        for (auto& [from, to] : moves) {
            if (from.section == o) --expected;
            if (to.section == n) ++expected;
        }
        if (expected != newCounts[n])
            return "the number of rows in section " + std::to_string(n) + " after the update (" +
                   std::to_string(newCounts[n]) + ") must equal the number before (" +
                   std::to_string(oldCounts[o]) + ") plus inserted minus deleted (" +
                   std::to_string(expected) + ")";
    }
    return {};
}

} // namespace platform::ui
