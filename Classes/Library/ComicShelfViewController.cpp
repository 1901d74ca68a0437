/*
 * Drives the favourites shelf: a grid of comic tiles over the shared books store, a floating
 * header with a search bar and a sort button, pull-to-refresh, edit mode with delete-by-tap and
 * drag reordering, a one-time hint overlay and a share prompt. Rows come from the store, or from
 * m_searchResult while the search text is non-empty. Sort changes, the new-chapter posting and
 * deletes therefore bring m_searchResult back in step with the store before the grid reloads.
 * Sorting rewrites the store through rearrangeStore, and the new-chapter notification is bounced
 * to the main thread before it touches any view. Callbacks capture a weak pointer, so closures
 * left in controls, timers and alerts do nothing once the controller is gone.
 */
#include "Classes/Library/ComicShelfViewController.h"

#include <ctime>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/ComicDetailOpening.h"
#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/Catalogue/ComicItemView.h"
#include "Classes/Catalogue/TouchableUICollectionView.h"
#include "Classes/Library/More.h"
#include "Classes/Library/SearchPresenting.h"
#include "Classes/Library/ShelfLayout.h"
#include "Classes/Library/ShelfPageFolder.h"
#include "Classes/Library/ShelfSearchBar.h"
#include "Classes/Library/ShelfSortSettingVC.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/services/Analytics.h"
#include "platform/services/RatingPrompt.h"
#include "platform/services/SocialComposer.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/FlatButton.h"
#include "platform/ui/Font.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"

using namespace platform::ui;

namespace {

// Localization keys handed to platform::localizedString or localizedFormat, not text shown as it
// stands.
constexpr const char* kTitleKey = "myComic";
constexpr const char* kEditKey = "edit";
constexpr const char* kEditDoneKey = "editDone";
constexpr const char* kContinueReadKey = "continueRead";
constexpr const char* kPullToRefreshKey = "Pull to refresh...";
constexpr const char* kLastUpdateKey = "lastUpdate";
constexpr const char* kNoFavKey = "noFavManga";
constexpr const char* kGuideTextKey = "guide_mycomic";
constexpr const char* kSearchPlaceholderKey = "favSearchPlaceholder";
constexpr const char* kSortKey = "favSort";
constexpr const char* kClickToDeleteKey = "clickToDelete4Pad";
constexpr const char* kDeleteTitleKey = "deleteComicItem";
constexpr const char* kCancelKey = "cancel";
constexpr const char* kConfirmKey = "confirm";
constexpr const char* kShareTitleKey = "shareAppAlertTitle";
constexpr const char* kShareMessageKey = "shareAppAlertMsg";
// Icon-font glyph names: the first for the search bar item, the second for the sort button.
constexpr const char* kSearchGlyph = "ion-ios-search";
constexpr const char* kSortGlyph = "fa-sort-amount-asc";
constexpr double kSearchGlyphSize = 22;
// The finished check's posting carries this key; every other posting carries none.

const Color kNewChapterRed = Color::rgb(242.0 / 255, 71.0 / 255, 63.0 / 255);
// The first three colours are used by the tile badge (radiusBackground) and the cell highlight;
// the grey is the light-mode name colour and the last is the light-mode navigation bar tint.
const Color kOngoingBlue = Color::rgb(23.0 / 255, 137.0 / 255, 155.0 / 255);
const Color kHighlightOrange = Color::rgb(250.0 / 255, 154.0 / 255, 79.0 / 255);
const Color kNameGrey = Color::rgb(100.0 / 255, 100.0 / 255, 100.0 / 255);
const Color kBarTint = Color::rgb(228.0 / 255, 45.0 / 255, 88.0 / 255);

bool isPad() {
    return Device::current().isPad();
}

// "MMM d, h:mm a" of now, in local time.
std::string refreshDateText() {
    // Turns the shared clock's epoch seconds into local broken-down time. localtime_r writes into
    // local rather than into a shared static buffer.
    const auto seconds = static_cast<std::time_t>(platform::Clock::shared().date().timeIntervalSince1970());
    std::tm local{};
    localtime_r(&seconds, &local);
    char month[16] = {};
    std::strftime(month, sizeof month, "%b", &local);
    // Converts to a 12-hour clock: hour 0 gives 12 AM, 12 gives 12 PM and 13 gives 1 PM.
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char out[64] = {};
    // For example 14:05 on the 3rd of March gives "Mar 3, 2:05 PM"; the minute is zero-padded and
    // the day is not.
    std::snprintf(out, sizeof out, "%s %d, %d:%02d %s", month, local.tm_mday, hour, local.tm_min,
                  local.tm_hour < 12 ? "AM" : "PM");
    return out;
}

} // namespace

ComicShelfViewController::ComicShelfViewController() = default;
ComicShelfViewController::~ComicShelfViewController() = default; // the observer token goes with it

void ComicShelfViewController::registerScenes() {
    // Registers the same factory under both storyboard names, so either storyboard creates this
    // class for the scene identifier.
    for (const char* storyboard : {"Main_iPhone", "Main_iPad"})
        Storyboard::registerScene(storyboard, kSceneIdentifier,
                                  [] { return std::make_shared<ComicShelfViewController>(); });
}

// latestUpdated uses this test to tell the finished check apart from intermediate postings.
bool ComicShelfViewController::isFinishedCheck(const platform::Notification& notification) {
    // Only the finished new-chapter check posts an object (an empty text); every other poster sends none.
    return notification.object.has_value();
}

// The shared manager is fetched on every call rather than cached in the controller.
std::shared_ptr<ComicBooksManager> ComicShelfViewController::store() const {
    return ComicBooksManager::shareBooksManager();
}

// The light colour is the same one the grid is given in createGridView and
// traitCollectionDidChange.
Color ComicShelfViewController::shelfBackground() const {
    return DarkModel::isDarkMode() ? Color::system(SystemColor::SystemBackground)
                                   : Color::rgb(1.0, 248.0 / 255, 250.0 / 255);
}

// Works on a snapshot: order rearranges the copy, and the store is written only once, after order
// has finished.
template <class F> void ComicShelfViewController::rearrangeStore(F&& order) {
    auto manager = store();
    auto items = manager->booksArraySnapshot();
    order(items);
    manager->setComicBooksArray(std::move(items));
}

// ---- Screen ----------------------------------------------------------------------------------

void ComicShelfViewController::loadView() {
    ViewController::loadView();
}

void ComicShelfViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // The weak pointer keeps the bar items, the observer and the control closures from holding the
    // controller alive.
    std::weak_ptr<ComicShelfViewController> weakSelf =
        std::static_pointer_cast<ComicShelfViewController>(shared_from_this());
    setAutomaticallyAdjustsScrollViewInsets(true);
    m_isEditMode = false;

    // Sorts the store before the grid is built, so the first load already shows the chosen order.
    sortFavoritesManga();
    createGridView();

    // The edit item is built here but shown only while in edit mode; the left side starts out with
    // the continue-read item.
    m_editBarItem = BarButtonItem::withTitle(platform::localizedString(kEditKey), BarButtonStyle::Plain,
                                             "edit:", [weakSelf](BarButtonItem&) {
                                                 if (auto self = weakSelf.lock()) self->edit(true);
                                             });
    m_continueReadBarItem =
        BarButtonItem::withTitle(platform::localizedString(kContinueReadKey), BarButtonStyle::Plain,
                                 "continueRead:", [weakSelf](BarButtonItem&) {
                                     if (auto self = weakSelf.lock()) self->continueRead();
                                 });
    // One action is shared by both forms of the search item.
    auto searchAction = [weakSelf](BarButtonItem&) {
        if (auto self = weakSelf.lock()) self->searchClicked();
    };
    // Falls back to a titled item when the icon font yields no image for the glyph.
    if (auto glyph = IconFont::image(kSearchGlyph, kSearchGlyphSize, Color::white(1),
                                     {kSearchGlyphSize, kSearchGlyphSize}))
        m_searchBarItem =
            BarButtonItem::withImage(*glyph, BarButtonStyle::Plain, "searchClicked:", searchAction);
    else
        m_searchBarItem = BarButtonItem::withTitle(platform::localizedString("searchvc"),
                                                   BarButtonStyle::Plain, "searchClicked:", searchAction);
    navigationItem().setLeftBarButtonItems({m_continueReadBarItem});
    navigationItem().setRightBarButtonItems({m_searchBarItem});
    setTitle(platform::localizedString(kTitleKey));

    // The new-chapter check posts from its own thread; latestUpdated goes over to the main queue.
    m_latestObserver = platform::NotificationCenter::defaultCenter().addObserver(
        kUpdatedLatestNotification, [weakSelf](const platform::Notification& n) {
            if (auto self = weakSelf.lock()) self->latestUpdated(n);
        });

    // The control is attached to the grid, so pulling the grid down fires refreshView.
    m_refreshControl = std::make_shared<RefreshControl>();
    m_refreshControl->setTintColor(Color::gray());
    m_refreshControl->setTitle(platform::localizedString(kPullToRefreshKey));
    m_refreshControl->addAction(ControlEvent::ValueChanged, "refreshView:", [weakSelf](Control&) {
        if (auto self = weakSelf.lock()) self->refreshView();
    });
    m_collectionView->setRefreshControl(m_refreshControl);
    m_collectionView->setAlwaysBounceVertical(true);

    // The header is a sibling laid over the grid rather than part of it; scrollViewDidScroll moves
    // it to follow the content offset.
    m_headerView = buildHeaderView();
    view()->addSubview(m_headerView);

    // ShelfOrder supplies the highest system version that is offered the prompt; on later systems
    // showShareAlert is never called.
    if (Device::current().systemMajorVersion() <= ShelfOrder::kSharePromptLastSystemVersion) showShareAlert();
    // Loads the More tab's view ahead of time.
    preLoadMoreViewController();
}

void ComicShelfViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    auto root = viewIfLoaded();
    if (!root || !m_collectionView) return;
    // The rebuild runs only when the grid's frame has changed, so repeated layout passes leave the
    // header alone.
    if (m_collectionView->frame() != root->bounds()) {
        m_collectionView->setFrame(root->bounds());
        // The header's width follows the grid's.
        auto old = m_headerView;
        // buildHeaderView reuses the same search bar and sort button and moves them into a new
        // container. The old container's hidden state and scrolled y are copied over before it is
        // removed.
        m_headerView = buildHeaderView();
        if (old) {
            m_headerView->setHidden(old->isHidden());
            Rect f = m_headerView->frame();
            f.origin.y = old->frame().origin.y;
            m_headerView->setFrame(f);
            old->removeFromSuperview();
        }
        root->addSubview(m_headerView);
    }
    // Keeps the empty-state label at one third of the height after a size change.
    if (m_emptyInfoLabel && m_emptyInfoLabel->superview())
        m_emptyInfoLabel->setCenter({root->bounds().width() / 2, root->bounds().height() / 3});
    // Keeps the hint overlay fitted to the view it covers.
    if (m_hint) m_hint->fitHost();
}

void ComicShelfViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    centerHeaderView(Application::shared().statusBarOrientation());
    // Re-runs the search against the store as it stands now, then reloads every tile.
    if (!m_searText.empty()) doSearch(m_searText);
    if (m_collectionView) m_collectionView->reloadData();
}

void ComicShelfViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Reloads only the tile tapped last, then forgets it.
    refreshClickedItem();
    showEmptyInfoIfNeeded();
    showHintIfNeeded();
}

bool ComicShelfViewController::shouldAutorotate() const {
    return shouldAutorotateToInterfaceOrientation(Application::shared().statusBarOrientation());
}

// Tablets always rotate. Phones answer true only when the current status-bar orientation is not
// portrait.
bool ComicShelfViewController::shouldAutorotateToInterfaceOrientation(Orientation) const {
    if (isPad()) return true;
    return !isPortrait(Application::shared().statusBarOrientation());
}

void ComicShelfViewController::willAnimateRotationToInterfaceOrientation(Orientation orientation) {
    centerHeaderView(orientation);
}

void ComicShelfViewController::viewWillTransitionToSize(Size size) {
    ViewController::viewWillTransitionToSize(size);
    // Derives an orientation from the target size: wider than tall counts as landscape-left,
    // anything else as portrait. For example 812×375 is landscape and 375×812 is portrait.
    willAnimateRotationToInterfaceOrientation(size.width > size.height ? Orientation::LandscapeLeft
                                                                       : Orientation::Portrait);
}

void ComicShelfViewController::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    // On systems before major version 13, and before the grid exists, nothing is recoloured.
    if (Device::current().systemMajorVersion() < 13 || !m_collectionView) return;
    // Recolours each view that holds a scheme-dependent colour, then reloads so that cellForItem
    // recolours the tiles.
    m_collectionView->setBackgroundColor(DarkModel::adaptColor(Color::rgb(1.0, 248.0 / 255, 250.0 / 255),
                                                               Color::system(SystemColor::SystemBackground)));
    if (m_searchBar) m_searchBar->setTextColor(DarkModel::isDarkMode() ? Color::white(0.9) : Color::black());
    layoutSearchFieldBackground();
    if (m_headerView) m_headerView->setBackgroundColor(shelfBackground());
    m_collectionView->reloadData();
    if (auto* navigation = navigationController())
        navigation->navigationBar().setBarTintColor(
            DarkModel::adaptColor(kBarTint, Color::system(SystemColor::SystemGroupedBackground)));
}

// ---- Grid and header -------------------------------------------------------------------------

Size ComicShelfViewController::gridCellSize() const {
    return ShelfLayout::cellSize(ShelfLayout::current());
}

Size ComicShelfViewController::headerSize() const {
    const auto root = viewIfLoaded();
    // The width comes from the grid when it exists, else from the root view, else 0 before the
    // view has loaded.
    const double width = m_collectionView ? m_collectionView->frame().width()
                         : root           ? root->bounds().width()
                                          : 0;
    return {width, ShelfLayout::headerHeight(ShelfLayout::current())};
}

void ComicShelfViewController::createGridView() {
    m_layout = std::make_shared<ReorderableFlowLayout>();
    // The width given here is 0; referenceSizeForHeader supplies the real width.
    m_layout->headerReferenceSize = {0, ShelfLayout::headerHeight(ShelfLayout::current())};
    if (isPad()) m_layout->minimumLineSpacing = ShelfLayout::kTabletLineSpacing;
    // sharedAs hands the layout and the grid shared pointers to this controller for their delegate
    // and data-source slots.
    m_layout->setDelegate(sharedAs<ReorderableFlowLayoutDelegate>());
    m_collectionView = std::make_shared<TouchableUICollectionView>(view()->bounds(), m_layout);
    m_collectionView->setDelegate(sharedAs<CollectionViewDelegate>());
    m_collectionView->setDataSource(sharedAs<CollectionViewDataSource>());
    m_collectionView->setDelaysContentTouches(false);
    m_collectionView->registerCell(kCollectionViewCellIdentifier,
                                   [] { return std::make_shared<CollectionViewCell>(); });
    m_collectionView->registerSupplementaryView(kCollectionElementKindSectionHeader,
                                                kCollectionViewHeaderIdentifier,
                                                [] { return std::make_shared<CollectionReusableView>(); });
    m_collectionView->setBackgroundColor(DarkModel::adaptColor(Color::rgb(1.0, 248.0 / 255, 250.0 / 255),
                                                               Color::system(SystemColor::SystemBackground)));
    // The layout is attached only after the grid that uses it has been created.
    m_layout->attach(*m_collectionView);
    view()->addSubview(m_collectionView);
}

std::shared_ptr<View> ComicShelfViewController::buildHeaderView() {
    const auto device = ShelfLayout::current();
    const auto [width, height] = headerSize();
    const double margin = ShelfLayout::headerMargin(device);
    // The container is inset by the margin on both sides. For example a width of 768 and a margin
    // of 20 give a container 728 wide at x = 20.
    const double containerWidth = std::max(0.0, width - 2 * margin);
    auto container = std::make_shared<View>(Rect{margin, 0, containerWidth, height});
    container->setAccessibilityIdentifier("shelfHeader");

    const Size buttonSize = ShelfLayout::sortButtonSize(device);
    // On these devices the sort button is pinned to the right edge and the search bar takes the
    // rest of the width.
    const bool constrained = device == ShelfLayout::DeviceClass::Tablet129 ||
                             device == ShelfLayout::DeviceClass::Tablet11 ||
                             (isPad() && Device::current().longSide() == 1112);
    // On the large tablets the search bar fills what the button leaves.
    const double barWidth =
        constrained ? containerWidth - buttonSize.width : ShelfLayout::searchBarWidth(device, containerWidth);

    // The bar and the button are made once and kept; later calls only re-frame them and move them
    // into the new container.
    if (!m_searchBar) {
        m_searchBar = std::make_shared<ShelfSearchBar>();
        m_searchBar->setAccessibilityIdentifier("shelfSearchBar");
        m_searchBar->setPlaceholder(platform::localizedString(kSearchPlaceholderKey));
        m_searchBar->setDelegate(sharedAs<SearchBarDelegate>());
        if (Device::current().systemMajorVersion() >= 13)
            m_searchBar->setTextColor(DarkModel::isDarkMode() ? Color::white(0.9) : Color::white(0.25));
    }
    m_searchBar->setFrame({0, 0, barWidth, height});
    transparentBgSearchBar(*m_searchBar);
    // The field background is sized from the bar's new width, so it has to be redrawn after every
    // re-frame.
    layoutSearchFieldBackground();

    if (!m_sortSettingBtn) {
        m_sortSettingBtn = std::make_shared<FlatButton>();
        m_sortSettingBtn->setAccessibilityIdentifier("shelfSortButton");
        m_sortSettingBtn->setButtonColor(DarkModel::isDarkMode() ? Color::white(0.25) : Color::white(0.5));
        m_sortSettingBtn->setFixedTitleColor(Color::white(1));
        m_sortSettingBtn->setGlyph(std::string(kSortGlyph));
        m_sortSettingBtn->setPlainTitle(platform::localizedString(kSortKey));
        std::weak_ptr<ComicShelfViewController> weakSelf =
            std::static_pointer_cast<ComicShelfViewController>(shared_from_this());
        m_sortSettingBtn->addAction(ControlEvent::TouchUpInside,
                                    "sortSettingBtnClicked:", [weakSelf](Control&) {
                                        if (auto self = weakSelf.lock()) self->sortSettingBtnClicked();
                                    });
    }
    // In the constrained layout the button is centred vertically at the right edge; otherwise it
    // sits right after the bar, 10 points down.
    if (constrained)
        m_sortSettingBtn->setFrame({containerWidth - buttonSize.width, (height - buttonSize.height) / 2,
                                    buttonSize.width, buttonSize.height});
    else
        m_sortSettingBtn->setFrame({barWidth, 10, buttonSize.width, buttonSize.height});
    // Aligns the bar's vertical centre with the button's.
    m_searchBar->setCenter({m_searchBar->center().x, m_sortSettingBtn->center().y});
    container->addSubview(m_searchBar);
    container->addSubview(m_sortSettingBtn);

    // In landscape the pair is centred in the container. For example a container of 728, a bar of
    // 400 and a button of 100 shift both by (728 − 400 − 100) / 2 = 114.
    if (!constrained && isLandscape(Application::shared().statusBarOrientation())) {
        const double shift = (containerWidth - barWidth - buttonSize.width) / 2;
        for (View* v : {static_cast<View*>(m_searchBar.get()), static_cast<View*>(m_sortSettingBtn.get())}) {
            Rect f = v->frame();
            f.origin.x += shift;
            v->setFrame(f);
        }
    }
    container->setBackgroundColor(shelfBackground());
    return container;
}

// An empty view of the header's size, placed in the grid's own header slot to keep room under the
// floating header.
std::shared_ptr<View> ComicShelfViewController::sectionView() const {
    const auto size = headerSize();
    return std::make_shared<View>(Rect{0, 0, size.width, size.height});
}

void ComicShelfViewController::transparentBgSearchBar(SearchBar& bar) {
    // Our search bar draws no background of its own besides the field.
    bar.setBarTintColor(Color::clear());
    bar.setBackgroundColor(Color::clear());
}

void ComicShelfViewController::layoutSearchFieldBackground() {
    if (!m_searchBar) return;
    const auto device = ShelfLayout::current();
    // The field is 20 points narrower than the bar and never narrower than 1 point, so the image
    // always has some width.
    const double width = std::max(1.0, m_searchBar->frame().width() - 20);
    auto fill = Common::imageWithColor(DarkModel::isDarkMode() ? Color::white(0.25) : Color::white(0.9),
                                       {0, 0, width, ShelfLayout::searchFieldBackgroundHeight(device)});
    m_searchBar->setSearchFieldBackgroundImage(Image::fromBitmap(
        std::make_shared<const platform::media::Image>(Common::makeRoundCornersWithRadius(4, fill))));
}

void ComicShelfViewController::centerHeaderView(Orientation orientation) {
    if (!m_headerView) return;
    const Size portrait = Common::screenSize();
    // Uses the screen's portrait size. Portrait or unknown centres at half its width; landscape
    // centres at half its height, since the sides swap. On 375×812 that is 187.5 or 406.
    const double x = isPortrait(orientation) || orientation == Orientation::Unknown ? portrait.width / 2
                                                                                    : portrait.height / 2;
    m_headerView->setCenter({x, m_headerView->center().y});
}

void ComicShelfViewController::scrollViewDidScroll(ScrollView& scroll) {
    if (!m_headerView) return;
    // The header moves up with the content until its full height has passed. With an offset of 30
    // and a height of 60 it sits at y −30, and from an offset of 60 it is hidden. A negative
    // offset during a pull moves it down by the same amount.
    const double offset = scroll.contentOffset().y;
    const double height = ShelfLayout::headerHeight(ShelfLayout::current());
    if (offset < height) {
        Rect f = m_headerView->frame();
        f.origin.y = -offset;
        f.size.height = height;
        m_headerView->setFrame(f);
        m_headerView->setHidden(false);
    } else {
        m_headerView->setHidden(true);
    }
}

void ComicShelfViewController::scrollViewWillBeginDragging(ScrollView&) {
    // Starting to drag the grid dismisses the search keyboard.
    hideKeyboard();
}

void ComicShelfViewController::hideKeyboard() {
    if (m_searchBar && m_searchBar->isFirstResponder()) m_searchBar->resignFirstResponder();
}

// ---- Cells -----------------------------------------------------------------------------------

ComicBooksManager::Item ComicShelfViewController::itemForRow(int64_t row) const {
    // While searching, rows index m_searchResult. A row outside the matches, or no search at all,
    // falls through to the store's own index.
    if (!m_searText.empty() && row >= 0 && row < static_cast<int64_t>(m_searchResult.size()))
        return m_searchResult[row];
    return store()->comicBookAtIndex(row);
}

int ComicShelfViewController::numberOfItems(CollectionView&, int) {
    // The count has to come from the same source that itemForRow reads.
    if (!m_searText.empty()) return static_cast<int>(m_searchResult.size());
    return static_cast<int>(store()->countOfBooks());
}

std::optional<Size> ComicShelfViewController::sizeForItem(CollectionView&, IndexPath) {
    return gridCellSize();
}

std::optional<EdgeInsets> ComicShelfViewController::insetForSection(CollectionView&, int) {
    return ShelfLayout::sectionInsets(ShelfLayout::current());
}

std::optional<double> ComicShelfViewController::minimumInteritemSpacingForSection(CollectionView&, int) {
    return ShelfLayout::kInteritemSpacing;
}

std::optional<Size> ComicShelfViewController::referenceSizeForHeader(CollectionView&, int) {
    return headerSize();
}

std::shared_ptr<CollectionReusableView>
ComicShelfViewController::viewForSupplementaryElement(CollectionView& collection, const std::string& kind,
                                                      IndexPath ip) {
    // Only section headers are supplied; any other kind gets nothing.
    if (kind != kCollectionElementKindSectionHeader) return nullptr;
    auto header = collection.dequeueReusableSupplementaryView(kind, kCollectionViewHeaderIdentifier, ip);
    // The placeholder is added once; a reused header already has it.
    if (header && header->subviews().empty()) header->addSubview(sectionView());
    if (header) header->setBackgroundColor(shelfBackground());
    if (m_headerView) m_headerView->setBackgroundColor(shelfBackground());
    return header;
}

std::shared_ptr<CollectionViewCell> ComicShelfViewController::cellForItem(CollectionView& collection,
                                                                          IndexPath ip) {
    const int64_t row = ip.row;
    auto cell = collection.dequeueReusableCell(kCollectionViewCellIdentifier, ip);
    auto item = itemForRow(row);
    // A row without an item gets the dequeued cell back untouched.
    if (!item) return cell;

    auto& content = cell->contentView();
    std::shared_ptr<ComicItemView> tile;
    // The tile is the content view's first subview; a reused cell keeps its tile and is only bound
    // again below.
    if (!content.subviews().empty())
        tile = std::dynamic_pointer_cast<ComicItemView>(content.subviews().front());
    if (!tile) {
        // The cover is requested below, after the request headers are set for it.
        tile = ComicItemView::initWithCoverUrl(std::nullopt, item->comicName(), item->comicRecentUpdate(),
                                               item->website(), true);
        // The content view can be 0 wide before its first layout, so the tile is centred on the
        // grid cell width instead.
        const double width = content.bounds().width() > 0 ? content.bounds().width() : gridCellSize().width;
        Rect frame = tile->frame();
        frame.origin.x = width / 2 - frame.width() / 2;
        tile->setFrame(frame);
        tile->setBackgroundColor(Color::clear());
        content.addSubview(tile);
        if (auto button = tile->coverButton()) {
            std::weak_ptr<ComicShelfViewController> weakSelf =
                std::static_pointer_cast<ComicShelfViewController>(shared_from_this());
            // A cover tap opens the comic with isContinueRead false, while selecting the cell
            // opens it with true.
            button->addAction(ControlEvent::TouchUpInside, "coverImageViewClicked:", [weakSelf](Control& c) {
                if (auto self = weakSelf.lock()) self->coverImageViewClicked(static_cast<Button&>(c));
            });
        }
    }
    // Row 0's badge label is kept for the hint's spotlight.
    if (row == 0) m_firstUpdatedLabel = tile->latestVolLabel();

    // The loader's request header is set for all requests just before loadCover, so it has to
    // precede that call. Each cell sets it for its own website, and passes nothing when no referer
    // is found.
    std::optional<std::string> referer;
    if (auto configuration = AppDelegate::sharedAppEntranceJson(); configuration && item->website())
        referer = configuration->coverRefByWebsite(*item->website());
    AppDelegate::setImageLoaderHeader(referer);
    tile->loadCover(item->comicCoverUrl());

    const bool dark = DarkModel::isDarkMode();
    const Color background = shelfBackground();
    cell->setBackgroundColor(background);
    tile->comicNameLabel()->setText(item->comicName().value_or(""));
    tile->latestVolLabel()->setText(item->comicRecentUpdate().value_or(""));
    if (tile->websitLabel()) tile->websitLabel()->setText(item->website().value_or(""));
    if (auto button = tile->coverButton()) {
        // The tag carries the row so that coverImageViewClicked can find the item; while searching
        // it is the row among the matches.
        button->setTag(static_cast<int>(row));
        button->setBackgroundColor(dark ? Color::white(0.25) : Color::white(0.9));
    }
    tile->comicNameLabel()->setBackgroundColor(background);
    if (tile->websitLabel()) tile->websitLabel()->setBackgroundColor(background);
    tile->setBackgroundColor(background);
    if (tile->imageViewContainer()) tile->imageViewContainer()->setBackgroundColor(background);
    tile->comicNameLabel()->setTextColor(dark ? Color::system(SystemColor::Label) : kNameGrey);

    // In edit mode a touch on the cover selects the cell (and so asks to delete).
    if (m_isEditMode) {
        // The delete badge is added or removed only when its state changes, so reused tiles never
        // get two.
        if (!tile->deleteImageView()) tile->addDeleteView();
        if (tile->coverButton()) tile->coverButton()->setUserInteractionEnabled(false);
    } else {
        if (tile->deleteImageView()) tile->removeDeleteView();
        if (tile->coverButton()) tile->coverButton()->setUserInteractionEnabled(true);
    }
    if (item->hasNew()) {
        if (!tile->tipView()) tile->addTipView();
    } else if (tile->tipView()) {
        tile->removeTipView();
    }
    // isOnGoing is passed as radiusBackground's isEnd.
    radiusBackground(*tile->latestVolLabel(), item->isOnGoing(), item->hasNew());
    return cell;
}

// Order of precedence: a new chapter gives red, then the isEnd flag gives blue, otherwise grey.
// The text is always white.
void ComicShelfViewController::radiusBackground(Label& label, bool isEnd, bool hasNew) {
    if (hasNew)
        label.setBackgroundColor(kNewChapterRed);
    else if (isEnd)
        label.setBackgroundColor(kOngoingBlue);
    else
        label.setBackgroundColor(DarkModel::isDarkMode() ? Color::white(0.25) : Color::white(0.5));
    label.setTextColor(Color::white(1));
}

void ComicShelfViewController::didHighlightItem(CollectionView& collection, IndexPath ip) {
    // Highlighting paints the cell orange; un-highlighting sets it to clear.
    if (auto cell = collection.cellForItem(ip)) cell->setBackgroundColor(kHighlightOrange);
}

void ComicShelfViewController::didUnhighlightItem(CollectionView& collection, IndexPath ip) {
    if (auto cell = collection.cellForItem(ip)) cell->setBackgroundColor(Color::clear());
}

// ---- Opening a comic -------------------------------------------------------------------------

void ComicShelfViewController::didSelectItem(CollectionView&, IndexPath ip) {
    // Selecting a cell opens the comic in continue-read mode.
    itemClickedByIndex(ip.row, true);
}

void ComicShelfViewController::coverImageViewClicked(Button& sender) {
    // The tag is the row that cellForItem set.
    itemClickedByIndex(sender.tag(), false);
}

void ComicShelfViewController::itemClickedByIndex(int64_t index, bool isContinueRead) {
    auto item = itemForRow(index);
    // In edit mode a tap asks to delete. The comic's identity is saved instead of its row, so that
    // deleteConfirmed can find the comic even if the rows shift while the alert is open. The
    // alert's tag carries the index.
    if (m_isEditMode) {
        if (item) {
            m_pendingDelete = ShelfOrder::Identity::of(item);
            std::weak_ptr<ComicShelfViewController> weakSelf =
                std::static_pointer_cast<ComicShelfViewController>(shared_from_this());
            m_alert = AlertController::alertView(
                platform::localizedFormat(kDeleteTitleKey, item->comicName().value_or("")), std::nullopt,
                platform::localizedString(kCancelKey), {platform::localizedString(kConfirmKey)},
                static_cast<int>(index), [weakSelf](AlertController& alert, int buttonIndex) {
                    if (auto self = weakSelf.lock()) self->alertViewClickedButtonAtIndex(alert, buttonIndex);
                });
            Presenter::shared().show(m_alert, this);
        }
    } else if (item) {
        goToDetail(isContinueRead, item);
    }
    // Remembered even in edit mode or when there is no item; refreshClickedItem checks the range
    // before it reloads.
    m_clickedItemIndexPath = IndexPath{0, static_cast<int>(index)};
}

void ComicShelfViewController::goToDetail(bool isContinueRead, const ComicBooksManager::Item& item) {
    // A null item opens nothing.
    if (!item) return;
    std::shared_ptr<Storyboard> storyboard;
    // Looks for a storyboard in this order: the tab bar's, this controller's own, then the main
    // one. Nothing opens when none of them has the detail scene.
    if (auto* tabs = tabBarController()) storyboard = tabs->storyboard();
    if (!storyboard) storyboard = this->storyboard() ? this->storyboard() : Storyboard::main();
    if (!storyboard || !storyboard->hasScene(ComicDetailOpening::kSceneIdentifier)) return;
    auto detail = storyboard->instantiateViewController(ComicDetailOpening::kSceneIdentifier);
    auto* opening = dynamic_cast<ComicDetailOpening*>(detail.get());
    if (!opening) return;
    if (item->comicCoverUrl()) opening->setComicCoverUrl(*item->comicCoverUrl());
    if (item->comicUrl()) opening->setComicDetailUrl(*item->comicUrl());
    if (item->comicName()) opening->setComicName(*item->comicName());
    if (item->comicRecentUpdate()) opening->setLatestUpdateVolumeName(*item->comicRecentUpdate());
    if (item->website()) opening->setComicWebsite(*item->website());
    // Set to true for cell selection and continue-read, and false for a cover tap.
    opening->setIsFromComicShelf(isContinueRead);
    opening->setComicItem(item);
    detail->setHidesBottomBarWhenPushed(true);
    if (auto* navigation = navigationController()) navigation->pushViewController(detail, true);
}

void ComicShelfViewController::continueRead() {
    auto history = ComicHistroyManager::shareHisManager();
    // Opens the history's entry at index 0, and nothing when the history is empty.
    if (!history || history->countOfBooks() == 0) return;
    goToDetail(true, history->comicBookAtIndex(0));
}

void ComicShelfViewController::refreshClickedItem() {
    // The row is checked against the grid's current count, since the grid can have shrunk since
    // the tap.
    if (m_clickedItemIndexPath && m_collectionView && m_collectionView->numberOfSections() > 0 &&
        m_clickedItemIndexPath->row >= 0 && m_clickedItemIndexPath->row < m_collectionView->numberOfItems(0))
        m_collectionView->reloadItems({*m_clickedItemIndexPath});
    m_clickedItemIndexPath.reset();
}

// ---- Refresh ---------------------------------------------------------------------------------

void ComicShelfViewController::setRefreshStarter(std::function<void()> starter) {
    // Replaces what pull-to-refresh starts; when it is empty, refreshView falls back to
    // AppDelegate::refreshInShelf.
    m_refreshStarter = std::move(starter);
}

void ComicShelfViewController::refreshView() {
    if (m_refreshStarter)
        m_refreshStarter();
    else
        AppDelegate::refreshInShelf();
    if (m_refreshControl)
        m_refreshControl->setTitle(platform::localizedFormat(kLastUpdateKey, refreshDateText()));
    std::weak_ptr<ComicShelfViewController> weakSelf =
        std::static_pointer_cast<ComicShelfViewController>(shared_from_this());
    // Backstop timer: after kRefreshTimeout the spinner is ended unless the finished check has
    // already ended it.
    platform::RunLoop::main().schedule(kRefreshTimeout, [weakSelf] {
        auto self = weakSelf.lock();
        if (self && self->m_refreshControl && self->m_refreshControl->isRefreshing())
            self->m_refreshControl->endRefreshing();
    });
}

void ComicShelfViewController::latestUpdated(const platform::Notification& notification) {
    // A posting from another thread re-enters on the main queue with a copy of the notification;
    // if the controller is gone by then, it is dropped.
    if (!platform::isMainThread()) {
        std::weak_ptr<ComicShelfViewController> weakSelf =
            std::static_pointer_cast<ComicShelfViewController>(shared_from_this());
        platform::dispatchMain([weakSelf, notification] {
            if (auto self = weakSelf.lock()) self->latestUpdated(notification);
        });
        return;
    }
    // Only the finished check re-sorts and ends the spinner; intermediate postings just refresh
    // the search and the grid.
    if (isFinishedCheck(notification)) {
        makeUpdatedMangaTop();
        if (m_refreshControl && m_refreshControl->isRefreshing()) m_refreshControl->endRefreshing();
    }
    // The matches shown must stay favourites after a restore or a removal elsewhere.
    if (!m_searText.empty()) doSearch(m_searText);
    if (m_collectionView) m_collectionView->reloadData();
    // A restore while the shelf is shown must not leave "no favourites" over its tiles.
    if (isViewLoaded() && view()->window()) showEmptyInfoIfNeeded();
}

// ---- Empty state and hint --------------------------------------------------------------------

void ComicShelfViewController::showEmptyInfoIfNeeded() {
    // A non-empty store takes the label off the screen and stops.
    if (store()->countOfBooks() > 0) {
        if (m_emptyInfoLabel) m_emptyInfoLabel->removeFromSuperview();
        return;
    }
    auto root = view();
    if (!m_emptyInfoLabel) {
        m_emptyInfoLabel = std::make_shared<Label>(Rect{0, 0, 200, 40});
        m_emptyInfoLabel->setAccessibilityIdentifier("shelfEmptyInfo");
        m_emptyInfoLabel->setText(platform::localizedString(kNoFavKey));
        m_emptyInfoLabel->setFont(Font::boldSystem(isPad() ? 30 : 17));
        m_emptyInfoLabel->setTextAlignment(TextAlignment::Center);
        m_emptyInfoLabel->setTextColor(Color::gray());
        m_emptyInfoLabel->setBackgroundColor(Color::clear());
        m_emptyInfoLabel->sizeToFit();
        if (isPad()) {
            // Held centred with 20 points on either side.
            m_emptyInfoLabel->setNumberOfLines(0);
            // The width is capped at the root's width minus 40.
            m_emptyInfoLabel->setSize(
                {std::min(m_emptyInfoLabel->frame().width(), root->bounds().width() - 40),
                 m_emptyInfoLabel->frame().height()});
        }
    }
    m_emptyInfoLabel->setCenter({root->bounds().width() / 2, root->bounds().height() / 3});
    if (!m_emptyInfoLabel->superview()) root->addSubview(m_emptyInfoLabel);
}

void ComicShelfViewController::showHintIfNeeded() {
    // Shown at most once per controller (m_hintShown) and once per install (the preference).
    if (m_hint || m_hintShown) return;
    if (store()->countOfBooks() < 1) return;
    auto& preferences = platform::Preferences::standard();
    // Needs row 0's tile to have been built, so that there is a label to spotlight.
    if (preferences.boolForKey(kGuideMycomicKey) || !m_firstUpdatedLabel) return;
    auto* navigation = navigationController();
    if (!navigation) return;
    m_hintShown = true;
    // Lays the navigation view out first, so that the spotlight is computed from final frames.
    navigation->view()->layoutIfNeeded();
    m_hint = HintOverlay::show(*navigation->view(), {platform::localizedString(kGuideTextKey)},
                               sharedAs<HintOverlayDelegate>());
    // The preference is written as soon as the hint is shown, so it is not offered again even if
    // it is closed early.
    preferences.setBool(kGuideMycomicKey, true);
    preferences.synchronize();
}

std::vector<Rect> ComicShelfViewController::hintOverlaySpotlights(HintOverlay& overlay, int) {
    if (!m_firstUpdatedLabel || !m_firstUpdatedLabel->superview()) return {};
    // Around the newest-chapter label of the first tile, wherever the overlay sits.
    const Rect frame = m_firstUpdatedLabel->frame();
    // Converts the label's centre from its tile's coordinates into the overlay's.
    const Point centre = m_firstUpdatedLabel->superview()->convertPointTo(
        {frame.origin.x + frame.width() / 2, frame.origin.y + frame.height() / 2}, &overlay);
    // The radius is 50 on a tablet and 40 on a phone. The rect carries the centre in its origin
    // and the radius in both size fields.
    const double radius = (isPad() ? 100 : 80) / 2.0;
    return {Rect{centre.x, centre.y, radius, radius}};
}

void ComicShelfViewController::hintOverlayDidClose(HintOverlay&) {
    // Dropping the overlay does not bring the hint back, because m_hintShown stays set.
    m_hint.reset();
}

// ---- Search, sort and more -------------------------------------------------------------------

void ComicShelfViewController::searchClicked() {
    presentSearchScreen(*this);
}

void ComicShelfViewController::preLoadMoreViewController() {
    // Finds the first tab whose navigation controller has More on top, forces its view to load and
    // stops there.
    auto* tabs = tabBarController();
    if (!tabs) return;
    for (const auto& controller : tabs->viewControllers()) {
        auto* navigation = dynamic_cast<NavigationController*>(controller.get());
        if (!navigation) continue;
        if (auto* more = dynamic_cast<More*>(navigation->topViewController())) {
            more->view();
            return;
        }
    }
}

std::shared_ptr<ShelfSortSettingVC> ComicShelfViewController::pop() const {
    auto container = m_popContainer.lock();
    // Both references are weak; the popover counts as open only while its container is still being
    // presented.
    return container && container->presentingViewController() ? m_pop.lock() : nullptr;
}

void ComicShelfViewController::sortSettingBtnClicked() {
    // A second tap while the popover is open does nothing.
    if (pop()) return;
    auto popover = std::make_shared<ShelfSortSettingVC>();
    popover->setSortDelegate(sharedAs<SortPopDelegate>());
    popover->view()->setFrame({0, 0, ShelfSortSettingVC::kWidth, ShelfSortSettingVC::kHeight});
    popover->view()->setBackgroundColor(shelfBackground());
    // The popover is its own container.
    auto container = popover;
    container->setPreferredContentSize({ShelfSortSettingVC::kWidth, ShelfSortSettingVC::kHeight});
    container->setModalPresentationStyle(ModalPresentationStyle::Popover);
    auto& presentation = container->popoverPresentation();
    presentation.sourceView = m_sortSettingBtn;
    if (m_sortSettingBtn) presentation.sourceRect = m_sortSettingBtn->bounds();
    presentation.backgroundColor = DarkModel::isDarkMode() ? Color::white(0.1) : Color::white(1);
    presentation.keepsPopoverOnPhone = true;
    // Presents from the navigation controller when there is one, otherwise from this controller.
    ViewController* presenter =
        navigationController() ? static_cast<ViewController*>(navigationController()) : this;
    presenter->presentViewController(container, true);
    // The weak references are kept only when the presentation took effect.
    if (container->presentingViewController()) {
        m_pop = popover;
        m_popContainer = container;
    }
}

void ComicShelfViewController::searchBarTextDidChange(SearchBar& bar, const std::string& text) {
    // An empty text clears the matches, which also switches the grid back to the whole store.
    m_searText = text;
    if (!text.empty())
        doSearch(text);
    else
        m_searchResult.clear();
    if (m_collectionView) m_collectionView->reloadData();
    // Keeps the keyboard up after the reload.
    bar.becomeFirstResponder();
}

void ComicShelfViewController::doSearch(const std::string& text) {
    // Searches a snapshot of the store, so the matches are copies of the store's items.
    m_searchResult = ShelfOrder::doSearch(store()->booksArraySnapshot(), text);
}

// ---- Orders ----------------------------------------------------------------------------------

void ComicShelfViewController::sortFavoritesManga() {
    auto& preferences = platform::Preferences::standard();
    // The preference stores "not sticky", so a missing key means sticky is on.
    m_stickyUpdates = !preferences.boolForKey(ShelfSortSettingVC::kNotStickyKey);
    switch (ShelfOrder::sortTypeFromPreference(preferences.integerForKey(ShelfSortSettingVC::kSortTypeKey))) {
    // A custom order returns before the sticky pass, so this method never reshuffles it.
    case ShelfOrder::SortType::Custom:
        return;
    case ShelfOrder::SortType::A2Z:
        sortFavMangasByA2Z();
        break;
    case ShelfOrder::SortType::ReadTime:
        sortFavMangasByReadTime();
        break;
    }
    if (m_stickyUpdates) sortFavMangasByStickyUpdates();
}

void ComicShelfViewController::initReadTime4FavManager() {
    auto history = ComicHistroyManager::shareHisManager();
    // Copies read times from the history onto the favourites before they are sorted by read time.
    ShelfOrder::fillReadTimes(store()->booksArraySnapshot(),
                              history ? history->booksArraySnapshot() : ComicBooksManager::Items{});
}

void ComicShelfViewController::sortFavMangasByReadTime() {
    initReadTime4FavManager();
    rearrangeStore([](auto& items) { ShelfOrder::sortByReadTime(items); });
}

void ComicShelfViewController::sortFavMangasByA2Z() {
    rearrangeStore([](auto& items) { ShelfOrder::sortA2Z(items); });
}

void ComicShelfViewController::sortFavMangasByStickyUpdates() {
    rearrangeStore([](auto& items) { ShelfOrder::placeStickyUpdates(items); });
}

void ComicShelfViewController::makeUpdatedMangaTop() {
    const auto type = ShelfOrder::sortTypeFromPreference(
        platform::Preferences::standard().integerForKey(ShelfSortSettingVC::kSortTypeKey));
    // Same rule as at load: no sticky pass for a custom order, or when sticky is off.
    if (type != ShelfOrder::SortType::Custom && m_stickyUpdates) sortFavMangasByStickyUpdates();
}

void ComicShelfViewController::shelfSortTypeChanged(int type) {
    // 0 sorts by read time and 1 sorts A to Z; any other value leaves the order as it is and only
    // closes the popover.
    if (type == 0 || type == 1) {
        if (type == 0)
            sortFavMangasByReadTime();
        else
            sortFavMangasByA2Z();
        if (m_stickyUpdates) sortFavMangasByStickyUpdates();
        if (!m_searText.empty()) doSearch(m_searText);
        if (m_collectionView) m_collectionView->reloadData();
    }
    if (auto container = m_popContainer.lock(); container && container->presentingViewController())
        container->dismissViewController(true);
}

void ComicShelfViewController::stickySwitchValueChanged(bool on) {
    m_stickyUpdates = on;
    auto& preferences = platform::Preferences::standard();
    // Turning sticky off re-sorts by the saved type to undo the sticky placement. A custom order
    // is left as it is, and nothing reloads.
    bool reload = false;
    if (on) {
        sortFavMangasByStickyUpdates();
        reload = true;
    } else {
        switch (
            ShelfOrder::sortTypeFromPreference(preferences.integerForKey(ShelfSortSettingVC::kSortTypeKey))) {
        case ShelfOrder::SortType::A2Z:
            sortFavMangasByA2Z();
            reload = true;
            break;
        case ShelfOrder::SortType::ReadTime:
            sortFavMangasByReadTime();
            reload = true;
            break;
        case ShelfOrder::SortType::Custom:
            break;
        }
    }
    if (reload) {
        if (!m_searText.empty()) doSearch(m_searText);
        if (m_collectionView) m_collectionView->reloadData();
    }
    // Saved inverted, matching the read in sortFavoritesManga.
    preferences.setBool(ShelfSortSettingVC::kNotStickyKey, !on);
    preferences.synchronize();
}

// ---- Editing ---------------------------------------------------------------------------------

void ComicShelfViewController::edit(bool fromButton) {
    // fromButton true always leaves edit mode; false enters it, and is ignored when already
    // editing. So the bar item exits, and a drag in didBeginDragging enters.
    if (!fromButton && m_isEditMode) return;
    const bool entering = !fromButton;
    m_isEditMode = entering;
    if (entering) {
        m_editBarItem->setTitle(platform::localizedString(kEditDoneKey));
        if (isPad()) setTitle(platform::localizedString(kClickToDeleteKey));
        navigationItem().setLeftBarButtonItems({m_editBarItem});
    } else {
        m_editBarItem->setTitle(platform::localizedString(kEditKey));
        setTitle(platform::localizedString(kTitleKey));
        navigationItem().setLeftBarButtonItems({m_continueReadBarItem});
    }
    if (m_collectionView) m_collectionView->reloadData();
}

bool ComicShelfViewController::canMoveItem(CollectionView&, IndexPath) {
    return true;
}

bool ComicShelfViewController::canMoveItemTo(CollectionView&, IndexPath, IndexPath) {
    // The grid shows matches while searching; store positions would not follow the drag.
    return m_searText.empty();
}

void ComicShelfViewController::willMoveItem(CollectionView&, IndexPath from, IndexPath to) {
    if (!m_searText.empty()) return;
    // With no search, the grid's rows are the store's positions.
    rearrangeStore([&](auto& items) { ShelfOrder::moveItem(items, from.row, to.row); });
}

void ComicShelfViewController::didBeginDragging(CollectionView&, IndexPath) {
    // Dragging a tile enters edit mode.
    if (!m_isEditMode) edit(false);
}

void ComicShelfViewController::alertViewClickedButtonAtIndex(AlertController& alert, int buttonIndex) {
    // Button 1 is confirm and 0 is cancel. Any other answer to a delete alert drops the pending
    // identity; the share alert keeps nothing to drop.
    if (buttonIndex != 1) {
        if (alert.tag() != kShareAlertTag) m_pendingDelete.reset();
        return;
    }
    if (alert.tag() == kShareAlertTag) {
        showShareButtons();
        return;
    }
    // std::exchange clears the pending identity before deleting, so a repeated confirm finds
    // nothing to delete. The alert's tag is passed along but not used.
    if (auto identity = std::exchange(m_pendingDelete, std::nullopt)) deleteConfirmed(*identity, alert.tag());
}

void ComicShelfViewController::deleteConfirmed(const ShelfOrder::Identity& identity, int64_t) {
    auto manager = store();
    // Where the comic stands now: a finished check or a restore may have moved it under the alert.
    const auto storePosition = ShelfOrder::positionOf(manager->booksArraySnapshot(), identity);
    // When the comic is no longer in the store, the views are only refreshed.
    if (!storePosition) {
        if (!m_searText.empty()) doSearch(m_searText);
        if (m_collectionView) m_collectionView->reloadData();
        return;
    }
    std::optional<size_t> gridPosition = storePosition;
    // While searching, the grid position is the comic's index among the matches, which can be
    // absent.
    if (!m_searText.empty()) gridPosition = ShelfOrder::positionOf(m_searchResult, identity);
    // The store and then the matches shrink before deleteItems, so the grid sees the new count.
    // For example 5 tiles with the one at 2 deleted leave numberOfItems returning 4.
    manager->deleteBookByIndex(static_cast<int64_t>(*storePosition));
    if (!m_searText.empty() && gridPosition) m_searchResult.erase(m_searchResult.begin() + *gridPosition);
    if (m_collectionView) {
        if (gridPosition)
            m_collectionView->deleteItems({IndexPath{0, static_cast<int>(*gridPosition)}});
        else
            m_collectionView->reloadData();
    }
    // Records that the favourites have changed.
    platform::Preferences::standard().setBool(kFavoritesChangedKey, true);
    if (identity.comicName && identity.website) {
        auto name = identity.comicName;
        auto website = identity.website;
        // Folder cleanup runs on a background queue, and only when both the name and the website
        // are known.
        platform::dispatchGlobal([name, website] { ShelfPageFolder::removeIfUnused(name, website); });
    }
}

// ---- Share prompt ----------------------------------------------------------------------------

void ComicShelfViewController::showShareAlert() {
    auto& preferences = platform::Preferences::standard();
    // ShelfOrder decides from the use count, the version last shared, this version and the system
    // version.
    if (!ShelfOrder::shouldShowSharePrompt(platform::RatingPrompt::shared().useCount(),
                                           preferences.stringForKey(kSharedAppVersionKey),
                                           currentAppVersion(), Device::current().systemMajorVersion()))
        return;
    std::weak_ptr<ComicShelfViewController> weakSelf =
        std::static_pointer_cast<ComicShelfViewController>(shared_from_this());
    m_alert = AlertController::alertView(
        platform::localizedString(kShareTitleKey), platform::localizedString(kShareMessageKey),
        platform::localizedString(kCancelKey), {platform::localizedString(kConfirmKey)}, kShareAlertTag,
        [weakSelf](AlertController& alert, int buttonIndex) {
            if (auto self = weakSelf.lock()) self->alertViewClickedButtonAtIndex(alert, buttonIndex);
        });
    Presenter::shared().show(m_alert, this);
}

std::string ComicShelfViewController::currentAppVersion() {
    return "1.0";
}

void ComicShelfViewController::showShareButtons() {
    auto root = view();
    const Rect b = root->bounds();
    std::weak_ptr<ComicShelfViewController> weakSelf =
        std::static_pointer_cast<ComicShelfViewController>(shared_from_this());
    using Type = ShareBubbles::BubbleType;
    // Three bubbles are centred on the view; a tap is handled only while the bubbles are still
    // held.
    m_shareBubbles =
        ShareBubbles::show(*root, {b.width() / 2, b.height() / 2}, kShareBubbleRadius,
                           {Type::Twitter, Type::Facebook, Type::SinaWeibo}, [weakSelf](Type type) {
                               auto self = weakSelf.lock();
                               if (self && self->m_shareBubbles)
                                   self->sharePopupTappedBubbleWithType(*self->m_shareBubbles, type);
                           });
}

void ComicShelfViewController::sharePopupTappedBubbleWithType(ShareBubbles&, ShareBubbles::BubbleType type) {
    switch (type) {
    case ShareBubbles::BubbleType::Facebook:
        showShareSheet(platform::SocialComposer::kServiceTypeFacebook);
        break;
    case ShareBubbles::BubbleType::Twitter:
        showShareSheet(platform::SocialComposer::kServiceTypeTwitter);
        break;
    case ShareBubbles::BubbleType::SinaWeibo:
        showShareSheet(platform::SocialComposer::kServiceTypeSinaWeibo);
        break;
    }
}

void ComicShelfViewController::showShareSheet(const std::string& serviceType) {
    auto& composer = platform::SocialComposer::shared();
    if (!composer.isAvailable(serviceType)) return;
    // Does nothing when the service is unavailable.
    composer.compose({serviceType, platform::localizedString("shareAppMsg"), kShareImageName, kAppStoreLink},
                     [serviceType](platform::SocialComposer::Result result) {
                         if (result == platform::SocialComposer::Result::Done) {
                             auto& preferences = platform::Preferences::standard();
                             // Saving the current version on success lets shouldShowSharePrompt
                             // see that this version was shared.
                             preferences.setString(kSharedAppVersionKey, currentAppVersion());
                             preferences.synchronize();
                             const char* event =
                                 serviceType == platform::SocialComposer::kServiceTypeSinaWeibo  ? "sinaweibo"
                                 : serviceType == platform::SocialComposer::kServiceTypeFacebook ? "facebook"
                                                                                                 : "twitter";
                             platform::Analytics::shared().logEvent(event);
                         }
                         // The Facebook composer closes itself.
                         if (serviceType != platform::SocialComposer::kServiceTypeFacebook)
                             platform::dispatchMain([] { platform::SocialComposer::shared().dismiss(); });
                     });
}
