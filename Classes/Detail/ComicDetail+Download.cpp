// The detail screen's download selection: select all, order, estimate, enqueue and deletion.
#include "Classes/Detail/ComicDetail.h"

#include <algorithm>

#include "Classes/Model/DetailJson.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"

using namespace platform::ui;

namespace {
constexpr const char* kSelectAllKey = "selectAll";
constexpr const char* kNonSelectKey = "nonSelect";
} // namespace

void ComicDetail::selectAllClicked() {
    const std::string selectAll = platform::localizedString(kSelectAllKey);
    const std::string current = m_selectAllNoneBtn
                                    ? m_selectAllNoneBtn->title().value_or("")
                                    : (m_selectAllBtn ? m_selectAllBtn->title().value_or("") : "");
    m_selectedItems.clear();
    m_selectedItems4Delete.clear();
    std::string next;
    if (current == selectAll) {
        for (int64_t i = 0; i < countOfVols(); ++i)
            if (!isDownloadedIndex(i)) m_selectedItems.push_back(i);
        m_selectedItems4Delete = m_downloadedIndexes;
        next = platform::localizedString(kNonSelectKey);
    } else {
        next = selectAll;
    }
    if (m_selectAllNoneBtn) m_selectAllNoneBtn->setTitle(next);
    if (m_selectAllBtn) m_selectAllBtn->setTitle(next);
    reloadGrid();
}

void ComicDetail::sortBtn4DownloadClicked() {
    m_isDescendingOrder = !m_isDescendingOrder;
    reloadGrid();
}

void ComicDetail::beginDownloadClicked() {}

void ComicDetail::deleteSelectedVolsBtnClicked() {}
