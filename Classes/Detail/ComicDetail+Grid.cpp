// The detail screen's chapter grid: mapping, buttons and their colours, taps, select and search modes,
// read marks, range selection and the list look.
#include "Classes/Detail/ComicDetail.h"

#include <algorithm>

#include "Classes/App/Common.h"
#include "Classes/Catalogue/TouchableUICollectionView.h"
#include "Classes/Detail/ChapterGrid.h"
#include "Classes/Detail/DetailLayout.h"
#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/DetailJson.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/VerticalScrollBar.h"

using namespace platform::ui;

namespace {

// Height of the chapter search bar row. referenceSizeForHeader adds it below the comic header, and
// viewForSupplementaryElement uses it as the bar's frame height.
constexpr double kSearchBarHeight = 44;
// The duration passed to showToast after chapters are marked read or unread.
constexpr double kMarkToastDuration = 0.5;
// The duration passed to showToast for the range-select guide, which stays up longer than the mark
// toasts.
constexpr double kRangeGuideToastDuration = 3;
// The delay given to asyncAfter between scrolling the grid to its top and switching between the
// list and grid looks.
constexpr double kGridSwitchDelay = 0.2;

// The device check that picks the title font size and the navigation title key.
bool isPad() {
    return Device::current().isPad();
}

// A chapter button given its size for the grid's width; one already that wide keeps its frame.
void fitButton(Button& button, Size size) {
    // Only the width is compared, so a button whose height alone differs keeps its frame. A width
    // change resets the origin to 0,0. For example, a 100-wide button in a 120-wide layout becomes
    // {0, 0, 120, h}.
    if (button.frame().size.width != size.width) button.setFrame({0, 0, size.width, size.height});
}

// A linear search, used on the small selection and download lists.
bool contains(const std::vector<int64_t>& list, int64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Remove-then-erase drops every copy of the value, so a duplicated index leaves the list
// completely.
void erase(std::vector<int64_t>& list, int64_t value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

// The header of the grid: the comic's header content above a chapter-name search bar, each as wide as
// the header, which the grid resizes on a rotation. Their widths are set, not grown by the change: a new
// header is zero wide when the data source fills it with rows already as wide as the grid, and the grid
// gives it its frame only then.
class GridHeaderView final : public CollectionReusableView {
public:
    // The type name this header view reports to the platform.
    std::string typeName() const override { return "ComicIntroHeaderView"; }
    // The base class sets the header's own frame first. Then each direct subview whose width
    // differs from the new width is given that width, keeping its origin and height. Subviews
    // already that wide are left untouched.
    void setFrame(Rect frame) override {
        CollectionReusableView::setFrame(frame);
        for (const auto& subview : subviews()) {
            const Rect row = subview->frame();
            if (row.size.width != frame.size.width)
                subview->setFrame({row.origin, {frame.size.width, row.size.height}});
        }
    }
};

} // namespace

// Without a loaded data source the grid has no chapters, so every count and mapping below works on
// zero items.
int64_t ComicDetail::countOfVols() const {
    return m_detailJsonDataSource ? m_detailJsonDataSource->countOfChs() : 0;
}

// In search mode the section holds only the matches. Otherwise it holds every chapter.
int64_t ComicDetail::numberOfVolsInSection() const {
    return m_searchMode ? static_cast<int64_t>(m_searchResults.size()) : countOfVols();
}

// Grid positions and chapter indexes differ. ChapterGrid maps between them from the sort order and
// the chapter count, and in search mode also from the result list, so a position picks the n-th
// match.
int64_t ComicDetail::getVolJsonIndexFromItemPositionInView(int64_t position) const {
    return ChapterGrid::indexForPosition(position, m_isDescendingOrder, countOfVols(),
                                         m_searchMode ? &m_searchResults : nullptr);
}

// The reverse mapping passes no search list, so it gives the position in the full list. Select
// mode clears search mode, so rangeSelect's positions match what the grid shows.
int64_t ComicDetail::getItemPositionFromVolJsonIndex(int64_t index) const {
    return ChapterGrid::positionForIndex(index, m_isDescendingOrder, countOfVols());
}

bool ComicDetail::isDownloadedIndex(int64_t index) const {
    return contains(m_downloadedIndexes, index);
}

// A chapter counts as selected if it is in either list: the download list holds chapters not yet
// downloaded, and the delete list holds downloaded ones.
bool ComicDetail::isSelectedIndex(int64_t index) const {
    return contains(m_selectedItems, index) || contains(m_selectedItems4Delete, index);
}

// Does nothing before createGridView has run.
void ComicDetail::reloadGrid() {
    if (m_gridView) m_gridView->reloadData();
}

// ---- Layout ----------------------------------------------------------------------------------------

// A row on screen keeps the button it was filled with when the grid changes width: the grid moves its
// cells to the new layout without filling them again. Rows filled at another width (a reload on a turn,
// which comes before the grid takes the turned size; a turn while the page was covered, which it meets
// only when shown again) take the width the grid has now.
void ComicDetail::fitRowsToGridWidth() {
    // Before the grid exists there are no rows to fit.
    if (!m_gridView) return;
    // The target button size comes from the grid's current bounds, not from the size the row was
    // filled at.
    const Size size = DetailLayout::buttonSize(m_fullChapterNameMode, m_gridView->bounds().size.width);
    for (const auto& cell : m_gridView->visibleCells()) {
        // A cell not yet filled has no subviews and is skipped. Otherwise its first subview is
        // taken as the chapter button, which is how cellForItem builds it.
        if (cell->contentView().subviews().empty()) continue;
        if (auto button = std::dynamic_pointer_cast<Button>(cell->contentView().subviews().front()))
            fitButton(*button, size);
    }
}

// The grid fills the view's width. Its height is the view's height minus the toolbar height and
// m_tabBarCover. With no loaded view it is a zero rect with a negative height.
Rect ComicDetail::gridViewFrame() const {
    const Rect bounds = viewIfLoaded() ? viewIfLoaded()->bounds() : Rect{};
    return {0, 0, bounds.size.width, bounds.size.height - DetailLayout::kToolbarHeight - m_tabBarCover};
}

// The header grows by m_changedHeaderHeight only while the synopsis is exposed. Collapsed, it is
// exactly DetailLayout::headerHeight().
Size ComicDetail::headerSize() const {
    const double width = viewIfLoaded() ? viewIfLoaded()->bounds().size.width : 0;
    return {width, DetailLayout::headerHeight() + (m_introTextExposed ? m_changedHeaderHeight : 0)};
}

// Builds the grid with a fresh flow layout whose header starts at headerSize(). exposeComicIntro,
// collapseComicIntro and the mode switches later overwrite that reference size.
void ComicDetail::createGridView() {
    auto root = view();
    const Rect bounds = root->bounds();
    m_collectionViewLayout = std::make_shared<CollectionViewFlowLayout>();
    m_collectionViewLayout->headerReferenceSize = headerSize();
    // The same height rule as gridViewFrame, except that with m_needSafeArea another 20 points
    // come off.
    double height = bounds.size.height - DetailLayout::kToolbarHeight - m_tabBarCover;
    if (m_needSafeArea) height -= 20;
    // A drag that starts on a chapter button still scrolls the grid.
    m_gridView = std::make_shared<TouchableUICollectionView>(Rect{0, 0, bounds.size.width, height},
                                                             m_collectionViewLayout);
    m_gridView->setBackgroundColor(Color::clear());
    // This controller is both data source and delegate, so numberOfItems, cellForItem, sizeForItem
    // and the other callbacks in this file drive the grid.
    m_gridView->setDataSource(sharedAs<CollectionViewDataSource>());
    m_gridView->setDelegate(sharedAs<CollectionViewDelegate>());
    // Touches reach the chapter buttons at once instead of waiting to see whether a scroll starts.
    m_gridView->setDelaysContentTouches(false);
    m_gridView->setAccessibilityIdentifier("chapterGrid");
    // Cells are registered empty. cellForItem adds the chapter button the first time a cell is
    // filled.
    m_gridView->registerCell(kGridCellIdentifier, [] { return std::make_shared<CollectionViewCell>(); });
    // Headers are GridHeaderView, so the comic header and search bar moved into one are widened
    // with it.
    m_gridView->registerSupplementaryView(kCollectionElementKindSectionHeader, kHeaderIdentifier,
                                          [] { return std::make_shared<GridHeaderView>(); });
    // Index 0 puts the grid under the view's other subviews. The toolbars are then raised so they
    // stay drawn over it.
    root->insertSubview(m_gridView, 0);
    setAutoresizing(*m_gridView, Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    if (m_toolBar) root->bringSubviewToFront(m_toolBar.get());
    if (m_toolBar4Download) root->bringSubviewToFront(m_toolBar4Download.get());
}

// Item size depends on the list or grid look and on the grid's current width, so a width change
// gives a new size on the next layout pass.
std::optional<Size> ComicDetail::sizeForItem(CollectionView& grid, IndexPath) {
    return DetailLayout::itemSize(m_fullChapterNameMode, grid.bounds().size.width);
}

// The inset depends on whether the controller's view is wider than it is tall, that is, on
// landscape, not on the grid's own width.
std::optional<EdgeInsets> ComicDetail::insetForSection(CollectionView&, int) {
    const Size screen = viewIfLoaded() ? viewIfLoaded()->bounds().size : Size{};
    return DetailLayout::sectionInset(m_fullChapterNameMode, screen.width > screen.height);
}

std::optional<Size> ComicDetail::referenceSizeForHeader(CollectionView&, int) {
    // Select mode hides the comic header and search bar by giving the section a zero header,
    // matching the zero headerReferenceSize set in multiSelectBtnClicked.
    if (m_selectDownloadMode) return Size{0, 0};
    const Size header = headerSize();
    // The header reserves room for the comic header plus the search bar row placed under it in
    // viewForSupplementaryElement.
    return Size{header.width, header.height + kSearchBarHeight};
}

// ---- Cells -----------------------------------------------------------------------------------------

int ComicDetail::numberOfItems(CollectionView&, int) {
    // While m_isLisened is set the grid reports no chapters at all.
    if (m_isLisened) return 0;
    return static_cast<int>(numberOfVolsInSection());
}

// Fills one chapter cell. A reused cell keeps its button, which is resized and retitled. A new
// cell gets a button built once. The look is then chosen by mode, new-chapter status and read
// marks.
std::shared_ptr<CollectionViewCell> ComicDetail::cellForItem(CollectionView& grid, IndexPath ip) {
    auto cell = grid.dequeueReusableCell(kGridCellIdentifier, ip);
    const int64_t position = ip.item();
    const int64_t index = getVolJsonIndexFromItemPositionInView(position);
    const Size size = DetailLayout::buttonSize(m_fullChapterNameMode, grid.bounds().size.width);
    std::string title;
    if (m_detailJsonDataSource) {
        // In full-name mode the full title is used when it is present and non-empty. Otherwise the
        // short chapter name is used, or "" if even that is missing.
        auto full = m_fullChapterNameMode ? m_detailJsonDataSource->cTitleByChIndex(index) : std::nullopt;
        title = full && !full->empty() ? *full : m_detailJsonDataSource->chNameByChIndex(index).value_or("");
    }
    std::shared_ptr<Button> button;
    if (!cell->contentView().subviews().empty())
        button = std::dynamic_pointer_cast<Button>(cell->contentView().subviews().front());
    if (button) {
        fitButton(*button, size);
        // The tag stores the grid position, not the chapter index. cellButtonClicked maps it back
        // with the order and search state at tap time, so it must be rewritten on every reuse.
        button->setTag(static_cast<int>(position));
        button->setTitle(title);
    } else {
        button = std::make_shared<Button>(Rect{0, 0, size.width, size.height});
        button->setBackgroundColor(Color::rgb255(255, 238, 240));
        button->setTitle(title);
        button->setTitleFont(Font::system(isPad() ? 17 : 14));
        button->setTitleColor(Color::rgb255(60, 60, 60));
        button->setTitleLineBreakMode(LineBreakMode::TruncateTail);
        button->setTag(static_cast<int>(position));
        button->setCornerRadius(4);
        // The action holds only a weak reference, so buttons kept by reused cells do not keep the
        // controller alive. weak_from_this yields ViewController, hence the cast back.
        std::weak_ptr<ViewController> weakSelf = weak_from_this();
        button->addAction(ControlEvent::TouchUpInside, "cellButtonClicked:", [weakSelf](Control& control) {
            if (auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock()))
                self->cellButtonClicked(static_cast<Button&>(control));
        });
        cell->contentView().addSubview(button);
        // A newly built cell starts unselected. Select mode sets its real state below.
        cell->setSelected(false);
    }
    // The identifier always uses the short chapter name, even when the full title is shown.
    if (m_detailJsonDataSource)
        button->setAccessibilityIdentifier("chapter:" +
                                           m_detailJsonDataSource->chNameByChIndex(index).value_or(""));
    // The list look left-aligns titles with a 10-point left inset. The grid look centres them with
    // no inset. Both branches set the values, because a reused button may come from the other
    // look.
    if (m_fullChapterNameMode) {
        button->setTitleAlignment(TextAlignment::Left);
        button->setContentEdgeInsets({0, 10, 0, 0});
    } else {
        button->setTitleAlignment(TextAlignment::Center);
        button->setContentEdgeInsets({});
    }

    const bool downloaded = isDownloadedIndex(index);
    auto chapterName = m_detailJsonDataSource ? m_detailJsonDataSource->chNameByChIndex(index) : std::nullopt;
    const auto& record = m_comicItemForContinueRead;
    // Last-read means the reading record's chapter name is present and equal to this chapter's
    // name.
    const bool lastRead = record && chapterName && record->recordChapterName() == chapterName;
    // Look precedence: in select mode, selection wins over last-read and read marks are ignored.
    // Outside it, a chapter in m_newChNames takes the new-chapter colours. Everything else gets
    // the normal read, downloaded and last-read look.
    if (m_selectDownloadMode) {
        const bool selected = isSelectedIndex(index);
        cell->setSelected(selected);
        setCellButton(*button, selected, downloaded, false, selected ? false : lastRead);
    } else if (m_hasNewCh && chapterName && m_newChNames.count(*chapterName)) {
        // The new-chapter colours are set directly, bypassing setCellButton's fill check and
        // leaving the cell's selected state as it was.
        button->setBackgroundColor(ChapterGrid::fillColor(ChapterGrid::CellLook::New));
        button->setTitleColor(ChapterGrid::titleColor(ChapterGrid::CellLook::New));
    } else {
        const bool readed = chapterName && isMarkedRead(*chapterName);
        cell->setSelected(false);
        setCellButton(*button, false, downloaded, readed, lastRead);
    }
    return cell;
}

void ComicDetail::setCellButton(Button& button, bool selected, bool downloaded, bool readed,
                                bool isLastRead) {
    // ChapterGrid chooses one look from the mode and flags, and the fill and title colours both
    // come from that look.
    const auto look = ChapterGrid::cellLook(m_selectDownloadMode, selected, downloaded, readed, isLastRead);
    const Color fill = ChapterGrid::fillColor(look);
    // If the button already has the look's fill, it returns early and the title colour is left as
    // it is.
    if (button.backgroundColor() == fill) return;
    button.setBackgroundColor(fill);
    button.setTitleColor(ChapterGrid::titleColor(look));
}

// Returns the button shown at a grid position, or null if the grid exists but gives no cell there
// or the cell has not been filled.
std::shared_ptr<Button> ComicDetail::buttonAtPosition(int64_t position) const {
    if (!m_gridView) return nullptr;
    auto cell = m_gridView->cellForItem({0, static_cast<int>(position)});
    if (!cell || cell->contentView().subviews().empty()) return nullptr;
    return std::dynamic_pointer_cast<Button>(cell->contentView().subviews().front());
}

std::shared_ptr<CollectionReusableView>
ComicDetail::viewForSupplementaryElement(CollectionView& grid, const std::string& kind, IndexPath ip) {
    // The grid may dequeue a different header object each time. The single comic header view and
    // search bar are moved into whichever one comes back.
    auto header = grid.dequeueReusableSupplementaryView(kind, kHeaderIdentifier, ip);
    header->setBackgroundColor(Color::clear());
    if (m_comicInfoContentView) {
        // The header follows the grid's width (a rotation); its rows follow by their masks.
        const Rect frame = m_comicInfoContentView->frame();
        if (frame.size.width != grid.bounds().size.width)
            m_comicInfoContentView->setFrame({frame.origin, {grid.bounds().size.width, frame.size.height}});
        // addSubview is only called when the view is not already in this header. A view held by an
        // older header is moved across.
        if (m_comicInfoContentView->superview() != header.get()) header->addSubview(m_comicInfoContentView);
    }
    if (m_searchBar) {
        // The search bar sits directly under the comic header, at headerSize().height, which
        // includes any expanded synopsis, and spans the grid's width.
        m_searchBar->setFrame({0, headerSize().height, grid.bounds().size.width, kSearchBarHeight});
        if (m_searchBar->superview() != header.get()) header->addSubview(m_searchBar);
    }
    // Each time the header is supplied, the continue button's title and width are brought up to
    // date with the reading record.
    updateContinueReadBtn();
    return header;
}

// ---- Taps ------------------------------------------------------------------------------------------

void ComicDetail::cellButtonClicked(Button& button) {
    // The tag holds the grid position, mapped here to a chapter index with the current order and
    // search state.
    const int64_t index = getVolJsonIndexFromItemPositionInView(button.tag());
    if (m_selectDownloadMode) {
        // The button lives in the cell's content view, so the cell is two levels up. If it is not
        // found, the selection state comes from the lists instead.
        auto* cell =
            button.superview() ? dynamic_cast<CollectionViewCell*>(button.superview()->superview()) : nullptr;
        const bool downloaded = isDownloadedIndex(index);
        // A downloaded chapter toggles in the delete list and any other chapter in the download
        // list, so one tap never touches both lists.
        auto& list = downloaded ? m_selectedItems4Delete : m_selectedItems;
        const bool selected = cell ? cell->isSelected() : isSelectedIndex(index);
        if (selected) {
            if (cell) cell->setSelected(false);
            erase(list, index);
        } else {
            if (cell) cell->setSelected(true);
            list.push_back(index);
        }
        // Repaints this one button without a reload. Read and last-read are passed as false, so
        // the select-mode look shows only selection and download state.
        setCellButton(button, !selected, downloaded, false, false);
        return;
    }
    // Opens at page 0 unless the tapped chapter is the one in the reading record, in which case
    // the recorded page is used.
    int64_t page = 0;
    const auto& record = m_comicItemForContinueRead;
    if (record && m_detailJsonDataSource && record->recordChapterName() &&
        record->recordChapterName() == m_detailJsonDataSource->chNameByChIndex(index))
        page = record->recordPage();
    goToVolume(index, page);
}

// ---- Select mode -----------------------------------------------------------------------------------

void ComicDetail::multiSelectBtnClicked() {
    // Scrolls to the top first, since the header is about to shrink to zero height.
    if (m_gridView) {
        m_gridView->setContentOffset({0, m_gridView->minimumContentOffset().y});
    }
    // Entering select mode also leaves search mode and clears both selections, so the grid shows
    // every chapter unselected.
    m_selectDownloadMode = true;
    m_searchMode = false;
    m_selectedItems.clear();
    m_selectedItems4Delete.clear();
    // The zero header matches referenceSizeForHeader's select-mode answer.
    if (m_collectionViewLayout) m_collectionViewLayout->headerReferenceSize = {0, 0};
    if (m_searchBar) {
        m_searchBar->setText("");
        m_searchBar->resignFirstResponder();
    }
    // The reload comes after the flags change, so each cell is repainted with the select-mode
    // look.
    reloadGrid();
    if (m_toolBar) m_toolBar->setHidden(true);
    if (m_toolBar4Download) m_toolBar4Download->setHidden(false);
    auto& item = navigationItem();
    item.setHidesBackButton(true);
    item.setLeftBarButtonItems({m_cancelMutiSelectBtn, m_sortBtn4Download});
    item.setRightBarButtonItems({m_rangeSelectBarbutton, m_markAsReadBarbutton});
    // In Russian the title is cleared rather than set to the localized select title.
    setTitle(Common::isRussian() ? std::optional<std::string>()
                                 : platform::localizedString(kSelectNavTitleKey));
}

void ComicDetail::cancelMutiSelectBtnClicked() {
    backToNormalMode();
}

// Undoes multiSelectBtnClicked: clears the flags and selections, restores the header size, swaps
// the toolbars back and restores the normal bar items and title.
void ComicDetail::backToNormalMode() {
    m_selectDownloadMode = false;
    m_searchMode = false;
    m_selectedItems.clear();
    m_selectedItems4Delete.clear();
    if (m_collectionViewLayout) m_collectionViewLayout->headerReferenceSize = headerSize();
    if (m_searchBar) {
        m_searchBar->setText("");
        m_searchBar->resignFirstResponder();
    }
    if (m_gridView) m_gridView->setContentOffset({0, m_gridView->minimumContentOffset().y});
    reloadGrid();
    if (m_toolBar) m_toolBar->setHidden(false);
    if (m_toolBar4Download) m_toolBar4Download->setHidden(true);
    auto& item = navigationItem();
    item.setHidesBackButton(false);
    item.setLeftBarButtonItems({});
    item.setRightBarButtonItems({m_relatedMoreBarItem, m_mutiSelectBtn});
    setTitle(platform::localizedString(isPad() ? kComicDetailTitleKey : kComicDetailPhoneTitleKey));
}

// ---- Read marks and range ----------------------------------------------------------------------------

void ComicDetail::markAsReadOrUnRead() {
    // The alert's button indexes as handled here are: 1 marks the selection read, 2 marks it
    // unread, and any other index does nothing.
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    auto alert = AlertController::alertView(
        std::nullopt, std::nullopt, platform::localizedString(kCancelButtonKey),
        {platform::localizedString(kMarkAsReadKey), platform::localizedString(kMarkAsUnReadKey)}, 0,
        [weakSelf](AlertController&, int index) {
            auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock());
            if (!self) return;
            if (index == 1) self->markAsRead();
            if (index == 2) self->markAsUnRead();
        });
    Presenter::shared().show(alert, this);
}

// Creates an empty reading record if none exists, so marks have a set to go into.
void ComicDetail::markAsRead() {
    if (!m_comicItemForContinueRead) m_comicItemForContinueRead = std::make_shared<ComicBookItem>();
    // Only m_selectedItems is walked. Downloaded chapters, which select mode puts in
    // m_selectedItems4Delete, are not marked. Chapters with no name are skipped.
    for (int64_t index : m_selectedItems)
        if (auto name =
                m_detailJsonDataSource ? m_detailJsonDataSource->chNameByChIndex(index) : std::nullopt) {
            m_comicItemForContinueRead->readedChSet().insert(*name);
            // A pending mark for the same chapter in m_readMarkOfUnshownChapter is dropped once
            // the chapter is marked here.
            if (m_readMarkOfUnshownChapter == name) m_readMarkOfUnshownChapter.reset();
        }
    showToast(platform::localizedString(kMarkAsReadKey), kMarkToastDuration, true, 25, 30);
}

void ComicDetail::markAsUnRead() {
    if (!m_comicItemForContinueRead) m_comicItemForContinueRead = std::make_shared<ComicBookItem>();
    // Mirrors markAsRead: it removes the selected chapters' names from the read set and walks the
    // same list.
    for (int64_t index : m_selectedItems)
        if (auto name =
                m_detailJsonDataSource ? m_detailJsonDataSource->chNameByChIndex(index) : std::nullopt) {
            m_comicItemForContinueRead->readedChSet().erase(*name);
            if (m_readMarkOfUnshownChapter == name) m_readMarkOfUnshownChapter.reset();
        }
    showToast(platform::localizedString(kMarkAsUnReadKey), kMarkToastDuration, true, 25, 30);
}

void ComicDetail::rangeSelect() {
    // ChapterGrid works out from the two selections and the downloaded list which chapters fill
    // the range. With no range it returns nothing, and the guide toast explains how to use it.
    auto fill = ChapterGrid::rangeSelect(m_selectedItems, m_selectedItems4Delete, m_downloadedIndexes);
    if (!fill) {
        showToast(platform::localizedString(kRangeSelectGuideKey), kRangeGuideToastDuration, true, 17, 22);
        return;
    }
    std::vector<IndexPath> changed;
    // Each filled chapter joins its list only if it is not already there, so repeated range
    // selects add no duplicates. Every filled chapter is still reloaded.
    for (int64_t index : fill->toDownload) {
        if (!contains(m_selectedItems, index)) m_selectedItems.push_back(index);
        // Positions come from the full-list mapping. That is valid here because select mode has
        // cleared search mode.
        changed.push_back({0, static_cast<int>(getItemPositionFromVolJsonIndex(index))});
    }
    for (int64_t index : fill->toDelete) {
        if (!contains(m_selectedItems4Delete, index)) m_selectedItems4Delete.push_back(index);
        changed.push_back({0, static_cast<int>(getItemPositionFromVolJsonIndex(index))});
    }
    // Only the changed items are reloaded, keeping the scroll position and the other cells.
    if (m_gridView && !changed.empty()) m_gridView->reloadItems(changed);
}

// ---- Search ----------------------------------------------------------------------------------------

void ComicDetail::doSearch(const std::string& text) {
    // The results are cleared first, so with no data source a search leaves an empty result list.
    m_searchResults.clear();
    if (m_detailJsonDataSource)
        m_searchResults = ChapterGrid::search(*m_detailJsonDataSource, text, m_isDescendingOrder);
}

void ComicDetail::searchBarTextDidChange(SearchBar&, const std::string& text) {
    // Non-empty text turns search mode on, but empty text does not turn it off here. Deleting the
    // text while editing keeps search mode with whatever the empty search returns, until editing
    // ends or cancel is tapped.
    if (!text.empty()) m_searchMode = true;
    doSearch(text);
    reloadGrid();
}

void ComicDetail::searchBarCancelButtonClicked(SearchBar& bar) {
    m_searchMode = false;
    bar.setText("");
    bar.resignFirstResponder();
    reloadGrid();
}

// Ending editing with an empty bar leaves search mode. Ending it with text keeps the filtered
// grid.
void ComicDetail::searchBarTextDidEndEditing(SearchBar& bar) {
    if (bar.text().empty()) {
        m_searchMode = false;
        reloadGrid();
    }
}

void ComicDetail::searchBarSearchButtonClicked(SearchBar& bar) {
    bar.resignFirstResponder();
}

// Any scroll dismisses the search keyboard and moves the custom scroll bar.
void ComicDetail::scrollViewDidScroll(ScrollView&) {
    if (m_searchBar && m_searchBar->isFirstResponder()) m_searchBar->resignFirstResponder();
    if (m_verticalScrollBar) m_verticalScrollBar->update();
}

void ComicDetail::sortComicVols() {
    // The position-to-index mappings read this flag, so the reload redraws every cell in the new
    // order.
    m_isDescendingOrder = !m_isDescendingOrder;
    reloadGrid();
}

// ---- List look -------------------------------------------------------------------------------------

void ComicDetail::updateGrid() {
    // Flips between the list and grid looks, updates the toolbar icon, relays the cells, and saves
    // the choice under kShowFullChNameKey.
    m_fullChapterNameMode = !m_fullChapterNameMode;
    applyListOrGridFace();
    reloadGrid();
    auto& preferences = platform::Preferences::standard();
    preferences.setBool(kShowFullChNameKey, m_fullChapterNameMode);
    preferences.synchronize();
}

void ComicDetail::categorySegmentValueChanged() {
    // Scrolls to the top first, then switches the look after kGridSwitchDelay. The weak reference
    // skips the switch if the screen has gone by then.
    if (m_gridView) m_gridView->setContentOffset({0, m_gridView->minimumContentOffset().y});
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    platform::DispatchQueue::main()->asyncAfter(kGridSwitchDelay, [weakSelf] {
        if (auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock())) self->updateGrid();
    });
}

void ComicDetail::tapOnSearchView(Point pointInView) {
    // Taps are ignored in select mode, where the header is hidden, and before the synopsis, grid
    // and arrow exist.
    if (m_selectDownloadMode || !m_comicIntroTextView || !m_gridView || !m_arrow) return;
    // The tap is taken into the synopsis's own header, wherever the grid holding it starts on the page
    // (below the status bar) and however far it has scrolled; a header the grid does not show is missed.
    auto own = viewIfLoaded();
    const View* holder = m_comicIntroTextView->superview();
    if (!own || !holder || !holder->isDescendantOf(own.get())) return;
    // The tappable box is the synopsis frame extended downward by the arrow's height, so a tap on
    // the arrow under the text also counts.
    Rect box = m_comicIntroTextView->frame();
    box.size.height += m_arrow->frame().size.height;
    if (!box.contains(holder->convertPointFrom(pointInView, own.get()))) return;
    // Expands only when the text can grow and is collapsed. Any other hit collapses, which does
    // nothing when nothing was expanded.
    if (comicIntroCanExpand() && !m_introTextExposed)
        exposeComicIntro();
    else
        collapseComicIntro();
}
