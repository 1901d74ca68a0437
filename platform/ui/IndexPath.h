/*
 * A section and row pair whose item() reads row. The factories take the row or item first,
 * ordering compares section then row (so {0,5} < {1,0}), and JSON is [section, row].
 */
#pragma once

#include <compare>
#include <functional>

#include <nlohmann/json.hpp>

namespace platform::ui {

// A section and a row (tables) or item (collections).
struct IndexPath {
    int section = 0;
    int row = 0;

    int item() const { return row; }
    static IndexPath forItem(int item, int section) { return {section, item}; }
    static IndexPath forRow(int row, int section) { return {section, row}; }
    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

inline void to_json(nlohmann::json& j, const IndexPath& ip) {
    j = nlohmann::json::array({ip.section, ip.row});
}

} // namespace platform::ui
