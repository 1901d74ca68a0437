#include "Classes/Detail/ChapterGrid.h"

#include <algorithm>

#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/Model/DetailJson.h"

namespace ChapterGrid {

using platform::ui::Color;

int64_t indexForPosition(int64_t position, bool descending, int64_t countOfChs,
                         const std::vector<int64_t>* searchResults) {
    const int64_t n = searchResults ? static_cast<int64_t>(searchResults->size()) : countOfChs;
    const int64_t k = descending ? position : n - 1 - position;
    if (!searchResults) return k;
    if (position >= 0 && position < n && k >= 0 && k < n) return (*searchResults)[static_cast<size_t>(k)];
    return k;
}

int64_t positionForIndex(int64_t index, bool descending, int64_t countOfChs) {
    return descending ? index : countOfChs - 1 - index;
}

std::vector<int64_t> search(const DetailJson& document, const std::string& text, bool descending) {
    std::vector<int64_t> found;
    if (text.empty()) return found;
    const int64_t count = document.countOfChs();
    for (int64_t i = 0; i < count; ++i) {
        auto name = document.chNameByChIndex(i);
        if (name && name->find(text) != std::string::npos) found.push_back(i);
    }
    if (descending) Common::sortArrayByInvert(found);
    return found;
}

std::optional<RangeFill> rangeSelect(const std::vector<int64_t>& downloadSelection,
                                     const std::vector<int64_t>& deleteSelection,
                                     const std::vector<int64_t>& downloadedIndexes) {
    std::vector<int64_t> both = downloadSelection;
    both.insert(both.end(), deleteSelection.begin(), deleteSelection.end());
    if (both.size() != 2) return std::nullopt;
    const int64_t a = std::min(both[0], both[1]);
    const int64_t b = std::max(both[0], both[1]);
    RangeFill fill;
    for (int64_t i = a + 1; i < b; ++i) {
        const bool downloaded =
            std::find(downloadedIndexes.begin(), downloadedIndexes.end(), i) != downloadedIndexes.end();
        (downloaded ? fill.toDelete : fill.toDownload).push_back(i);
    }
    return fill;
}

CellLook cellLook(bool selectMode, bool selected, bool downloaded, bool readed, bool isLastRead) {
    if (selectMode && selected) return downloaded ? CellLook::MarkedForDeletion : CellLook::MarkedForDownload;
    if (isLastRead) return CellLook::LastRead;
    if (downloaded && (selectMode || !readed)) return CellLook::Downloaded;
    if (readed && !selectMode) return CellLook::Read;
    return CellLook::Plain;
}

Color fillColor(CellLook look) {
    switch (look) {
    case CellLook::MarkedForDeletion:
        return Color::red();
    case CellLook::MarkedForDownload:
        return Color::rgb255(20, 111, 154);
    case CellLook::LastRead:
        return Color::rgb255(0, 178, 238);
    case CellLook::Downloaded:
        return Color::rgb255(41, 163, 107);
    case CellLook::Read:
        return DarkModel::adaptColor(Color::white(0.75), Color::white(0.3));
    case CellLook::New:
        return Color::rgb255(242, 71, 63);
    case CellLook::Plain:
        break;
    }
    return DarkModel::adaptColor(Color::rgb255(255, 248, 246),
                                 Color::system(platform::ui::SystemColor::SecondarySystemBackground));
}

Color titleColor(CellLook look) {
    const Color grey = Color::rgb255(60, 60, 60);
    switch (look) {
    case CellLook::Read:
        // Grey 60 cannot be read on the dark read fill (white 0.3, 1.3:1): there a read title is the
        // light read fill's grey, 4.6:1, still dimmed beside the white of an unread one.
        return DarkModel::adaptColor(grey, Color::white(0.75));
    case CellLook::Plain:
        return DarkModel::adaptColor(grey, Color::white(1));
    default:
        return Color::white(1);
    }
}

} // namespace ChapterGrid
