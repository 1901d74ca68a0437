/*
 * Base screen for a grid of comic tiles: viewDidLoad sets the identifiers, the background, a
 * collection view filling the root, the cached then online data and pull-to-refresh, in that
 * order. Rows are read through comicCoverUrl, comicName, comicLatestVol, comicDetailJsonUrl,
 * comicIsOn and comicItemsNumber; here they return none, true and 0, so without other values the
 * grid stays empty. Each cell reuses one ComicItemView, and choosing a tile pushes the detail
 * scene filled from the same row values. Colours follow dark mode when a cell is configured, and a
 * trait change reloads the grid to repaint them.
 */
#include "Classes/Catalogue/ComicCollectionViewController.h"

#include "Classes/App/ComicDetailOpening.h"
#include "Classes/App/DarkModel.h"
#include "Classes/Catalogue/ComicItemView.h"
#include "Classes/Catalogue/ComicTileLayout.h"
#include "Classes/Catalogue/TouchableUICollectionView.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/LayoutView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"

using namespace platform::ui;

namespace {
const Color kScreenBackground = Color::rgb255(255, 248, 250);
const Color kTextGrey = Color::rgb255(100, 100, 100);
const Color kHighlight = Color::rgb255(250, 154, 79);
} // namespace

void ComicCollectionViewController::loadView() {
    // The layout closure is owned by the view, so a weak capture avoids a cycle with the
    // controller.
    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    setView(std::make_shared<LayoutView>(Screen::main().bounds(), [weakSelf](View& root) {
        auto self = std::dynamic_pointer_cast<ComicCollectionViewController>(weakSelf.lock());
        // The grid is resized only when its frame differs from the root's bounds, so an unchanged
        // layout pass does nothing.
        if (self && self->m_gridView && self->m_gridView->frame() != root.bounds())
            self->m_gridView->setFrame(root.bounds());
    }));
}

void ComicCollectionViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // initModel must run before createGridView, which registers cells under the identifiers it
    // sets, and addPullToRefresh needs the grid to exist.
    initModel();
    initNavigation();
    createGridView();
    loadDataFromCache();
    loadDataFromInternet();
    addPullToRefresh();
}

void ComicCollectionViewController::initModel() {
    m_cellIdentifier = kCellIdentifier;
    m_headerIdentifier = kHeaderIdentifier;
}

void ComicCollectionViewController::initNavigation() {
    setAutomaticallyAdjustsScrollViewInsets(true);
    view()->setBackgroundColor(DarkModel::isDarkMode() ? Color::system(SystemColor::SystemBackground)
                                                       : kScreenBackground);
}

void ComicCollectionViewController::createGridView() {
    auto layout = std::make_shared<CollectionViewFlowLayout>();
    layout->headerReferenceSize = headerSize();
    // Pads get 20 points between rows.
    if (Device::current().isPad()) layout->minimumLineSpacing = 20;
    auto root = view();
    m_gridView = std::make_shared<TouchableUICollectionView>(root->bounds(), layout);
    m_gridView->setDelegate(sharedAs<CollectionViewDelegate>());
    m_gridView->setDataSource(sharedAs<CollectionViewDataSource>());
    m_gridView->setBackgroundColor(Color::clear());
    // Touches go through at once so a tile highlights without delay.
    m_gridView->setDelaysContentTouches(false);
    // Bouncing even when the content is short lets pull-to-refresh work on a nearly empty grid.
    m_gridView->setAlwaysBounceVertical(true);
    m_gridView->registerCell(m_cellIdentifier, [] { return std::make_shared<CollectionViewCell>(); });
    m_gridView->registerSupplementaryView(kCollectionElementKindSectionHeader, m_headerIdentifier,
                                          [] { return std::make_shared<CollectionReusableView>(); });
    root->addSubview(m_gridView);
}

void ComicCollectionViewController::addPullToRefresh() {
    auto control = std::make_shared<RefreshControl>();
    control->setTintColor(Color::gray());
    control->setTitle(platform::localizedString(kPullToRefreshKey));
    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    // The weak capture keeps the refresh control from holding the controller alive.
    control->addAction(ControlEvent::ValueChanged, "refreshView:", [weakSelf](Control&) {
        if (auto self = std::dynamic_pointer_cast<ComicCollectionViewController>(weakSelf.lock()))
            self->refreshView();
    });
    m_gridView->setRefreshControl(control);
    m_refreshControl = control;
}

void ComicCollectionViewController::refreshView() {
    loadDataFromInternet();
    // The title changes to the refreshing text after the load starts; refreshGridView ends the
    // spinner once the data has been reloaded.
    if (auto control = refreshControl()) control->setTitle(platform::localizedString(kRefreshingKey));
}

void ComicCollectionViewController::refreshGridView() {
    if (m_gridView) m_gridView->reloadData();
    if (auto control = refreshControl()) control->endRefreshing();
}

void ComicCollectionViewController::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    if (!m_gridView) return;
    // adaptColor chooses the light screen colour or the system background for the appearance now.
    m_gridView->setBackgroundColor(
        DarkModel::adaptColor(kScreenBackground, Color::system(SystemColor::SystemBackground)));
    m_gridView->reloadData();
}

std::optional<std::string> ComicCollectionViewController::comicCoverUrl(int64_t) {
    return std::nullopt;
}
std::optional<std::string> ComicCollectionViewController::comicName(int64_t) {
    return std::nullopt;
}
std::optional<std::string> ComicCollectionViewController::comicLatestVol(int64_t) {
    return std::nullopt;
}
std::optional<std::string> ComicCollectionViewController::comicDetailJsonUrl(int64_t) {
    return std::nullopt;
}
bool ComicCollectionViewController::comicIsOn(int64_t) {
    return true;
}
int64_t ComicCollectionViewController::comicItemsNumber() {
    return 0;
}
Size ComicCollectionViewController::headerSize() {
    return {0, 0};
}

Size ComicCollectionViewController::gridCellSize() {
    return ComicTileLayout::cellSize(ComicTileLayout::current());
}

int ComicCollectionViewController::numberOfItems(CollectionView&, int) {
    // A negative count is shown as zero items.
    return static_cast<int>(std::max<int64_t>(0, comicItemsNumber()));
}

std::optional<Size> ComicCollectionViewController::sizeForItem(CollectionView&, IndexPath) {
    return gridCellSize();
}

std::optional<EdgeInsets> ComicCollectionViewController::insetForSection(CollectionView&, int) {
    return ComicTileLayout::sectionInsets(ComicTileLayout::current());
}

std::optional<Size> ComicCollectionViewController::referenceSizeForHeader(CollectionView&, int) {
    return headerSize();
}

std::shared_ptr<ComicItemView>
ComicCollectionViewController::tileOfCell(CollectionViewCell& cell, const std::optional<std::string>& cover,
                                          const std::optional<std::string>& name,
                                          const std::optional<std::string>& latest) {
    auto& content = cell.contentView();
    // A reused cell already holds its tile as the first subview, so it is returned without
    // building a new one.
    if (!content.subviews().empty()) {
        if (auto tile = std::dynamic_pointer_cast<ComicItemView>(content.subviews().front())) return tile;
    }
    // The caller requests the cover next, with the request headers it sets for it.
    (void)cover;
    auto tile = ComicItemView::initWithCoverUrl(std::nullopt, name, latest, std::nullopt, false);
    // Before layout the content width can be 0, so the grid cell width is used instead; the tile
    // is centred, e.g. width 100 and tile 80 give x = 10.
    double width = content.bounds().width() > 0 ? content.bounds().width() : gridCellSize().width;
    Rect frame = tile->frame();
    frame.origin.x = width / 2 - frame.width() / 2;
    tile->setFrame(frame);
    content.addSubview(tile);
    return tile;
}

std::shared_ptr<CollectionViewCell> ComicCollectionViewController::cellForItem(CollectionView& collection,
                                                                               IndexPath ip) {
    const int64_t row = ip.row;
    auto cell = collection.dequeueReusableCell(m_cellIdentifier, ip);
    const auto cover = comicCoverUrl(row);
    auto tile = tileOfCell(*cell, cover, comicName(row), comicLatestVol(row));
    tile->loadCover(cover);
    tile->comicNameLabel()->setText(comicName(row).value_or(""));
    tile->latestVolLabel()->setText(comicLatestVol(row).value_or(""));

    const bool dark = DarkModel::isDarkMode();
    auto& latest = *tile->latestVolLabel();
    // A comic that is off gets a white chip behind its latest volume; one that is on has a clear
    // background.
    if (comicIsOn(row)) {
        latest.setTextColor(dark ? Color::system(SystemColor::SecondaryLabel) : kTextGrey);
        latest.setBackgroundColor(Color::clear());
    } else {
        latest.setBackgroundColor(Color::white(dark ? 0.25 : 0.5));
        latest.setTextColor(dark ? Color::system(SystemColor::SecondaryLabel) : Color::white(1));
    }
    tile->comicNameLabel()->setTextColor(dark ? Color::system(SystemColor::Label) : kTextGrey);
    cell->setBackgroundColor(Color::clear());
    return cell;
}

void ComicCollectionViewController::didHighlightItem(CollectionView& collection, IndexPath ip) {
    if (auto cell = collection.cellForItem(ip)) cell->setBackgroundColor(kHighlight);
}

void ComicCollectionViewController::didUnhighlightItem(CollectionView& collection, IndexPath ip) {
    if (auto cell = collection.cellForItem(ip)) cell->setBackgroundColor(Color::clear());
}

std::shared_ptr<Storyboard> ComicCollectionViewController::applicationStoryboard() const {
    // The tab bar controller's storyboard is preferred; the main storyboard is the fallback.
    if (auto* tabs = tabBarController(); tabs && tabs->storyboard()) return tabs->storyboard();
    return Storyboard::main();
}

void ComicCollectionViewController::didSelectItem(CollectionView&, IndexPath ip) {
    auto storyboard = applicationStoryboard();
    if (!storyboard) return;
    auto detail = storyboard->instantiateViewController(ComicDetailOpening::kSceneIdentifier);
    auto* opening = dynamic_cast<ComicDetailOpening*>(detail.get());
    // If the scene is not a ComicDetailOpening, nothing is pushed.
    if (!opening) return;
    const int64_t row = ip.row;
    opening->setComicCoverUrl(comicCoverUrl(row).value_or(""));
    opening->setComicName(comicName(row).value_or(""));
    opening->setComicDetailUrl(comicDetailJsonUrl(row).value_or(""));
    opening->setLatestUpdateVolumeName(comicLatestVol(row).value_or(""));
    // Without a navigation controller the detail screen is built but never shown.
    detail->setHidesBottomBarWhenPushed(true);
    if (auto* navigation = navigationController()) navigation->pushViewController(detail, true);
}
