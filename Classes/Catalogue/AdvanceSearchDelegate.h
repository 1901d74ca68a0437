#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Told by the advanced-search popover's confirm button: the genres to include (in the order they were
// included), the genres to exclude, the sort index and the status index.
class AdvanceSearchDelegate {
public:
    virtual ~AdvanceSearchDelegate() = default;
    virtual void advanceSearchBySelectedGenres(const std::vector<std::string>& selectedGenres,
                                               const std::vector<std::string>& filteredGenres,
                                               int64_t sortIndex, int64_t statusIndex) = 0;
};
