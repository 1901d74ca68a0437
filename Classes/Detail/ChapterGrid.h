#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"

class DetailJson;

// The chapter grid's pure rules: which chapter stands at which grid position, the chapter-name search,
// range selection and the colour of a chapter button. The detail document lists chapters newest first
// ("chs" index 0 = newest); the grid shows them newest first (descending) or oldest first.
namespace ChapterGrid {

// The "chs" index shown at grid position p. N is the number of search results in search mode
// (`searchResults` given) and the chapter count otherwise; positions outside 0..N-1 map as if in range.
int64_t indexForPosition(int64_t position, bool descending, int64_t countOfChs,
                         const std::vector<int64_t>* searchResults);
// The position of a "chs" index in the full grid (search mode not considered).
int64_t positionForIndex(int64_t index, bool descending, int64_t countOfChs);

// "chs" indexes whose name contains the text (case-sensitive), in "chs" order, reversed while the
// grid is descending, so that the grid lists the matches oldest first when descending. Empty text:
// no results.
std::vector<int64_t> search(const DetailJson& document, const std::string& text, bool descending);

// Range selection over both selection lists. Exactly two chapters a < b with b - a >= 2 fill in every
// index strictly between them (into `toDelete` when downloaded, else `toDownload`); two adjacent
// chapters add nothing. Any other count answers nothing: the caller explains range selection.
struct RangeFill {
    std::vector<int64_t> toDownload;
    std::vector<int64_t> toDelete;
};
std::optional<RangeFill> rangeSelect(const std::vector<int64_t>& downloadSelection,
                                     const std::vector<int64_t>& deleteSelection,
                                     const std::vector<int64_t>& downloadedIndexes);

// The look of a chapter button, tested in this order.
enum class CellLook {
    MarkedForDeletion, // select mode, selected, downloaded
    MarkedForDownload, // select mode, selected, not downloaded
    LastRead,
    Downloaded, // downloaded, and select mode or not read
    Read,       // read, outside select mode
    Plain,
    New, // a new chapter outside select mode (decided before the table)
};
CellLook cellLook(bool selectMode, bool selected, bool downloaded, bool readed, bool isLastRead);
// The fill and title of a look, as light/dark pairs where the two appearances differ, so a button
// follows the appearance in force without being coloured again.
platform::ui::Color fillColor(CellLook look);
platform::ui::Color titleColor(CellLook look);

} // namespace ChapterGrid
