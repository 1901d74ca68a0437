/*
 * Drives a two-section tag table. Section 0 lists favourite tags, kept in m_favoriteTags as
 * positions into the shared all-tags list; section 1 lists every tag, so its row equals the tag's
 * position. viewDidLoad reads the stored favourites, builds m_datasource from them and the tag
 * data, and polls until that data is non-empty. Adding, swiping away and dragging change
 * m_favoriteTags and section 0 of m_datasource together, and saveFavoriteTags writes the positions
 * back. Positions beyond the current tag list stay in m_favoriteTags unshown, and shownFavorites
 * maps each visible row to its entry.
 */
#include "Classes/Catalogue/MMRightSideDrawer.h"

#include <algorithm>
#include <mutex>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/DarkModel.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Catalogue/ComicTagViewController.h"
#include "Classes/Catalogue/SourceSwitcherViewController.h"
#include "Classes/Catalogue/TagTabViewCell.h"
#include "Classes/Model/TagsJson.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Strings.h"
#include "platform/media/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"

using namespace platform::ui;

namespace {

const Color kScreenBackground = Color::rgb255(255, 248, 250);
const Color kRowText = Color::rgb255(62, 68, 75);
const Color kPlaceholderText = Color::rgb255(120, 120, 120);

// A bitmap of `side` points at the screen's scale with the rectangles (in points) filled.
Image drawnImage(double side, const std::vector<Rect>& bars, const Color& colour) {
    // The scale is fixed at 2, so a 26-point side gives a 52-pixel square.
    const double scale = 2;
    const int px = static_cast<int>(side * scale);
    auto bitmap = platform::media::Image::blank(px, px);
    bitmap.scale = scale;
    const Rgba rgba = colour.resolved();
    // Clamps to 0–1 and rounds to the nearest byte: 0.5 becomes 127.5 + 0.5, which truncates to
    // 128, and 1.0 becomes 255.
    auto channel = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
    const uint8_t fill[4] = {channel(rgba.r), channel(rgba.g), channel(rgba.b), channel(rgba.a)};
    // A pixel is filled when its centre, converted back to points, lies in any bar; other pixels
    // keep what the blank bitmap holds.
    for (int y = 0; y < px; ++y)
        for (int x = 0; x < px; ++x)
            for (const Rect& r : bars)
                if (r.contains({(x + 0.5) / scale, (y + 0.5) / scale}))
                    std::copy(fill, fill + 4, bitmap.pixelAt(x, y));
    Image image = Image::fromBitmap(std::make_shared<platform::media::Image>(std::move(bitmap)));
    // The size is set in points, so the image draws at side rather than at its pixel count.
    image.size = {side, side};
    return image;
}

// Absent storage and a stored empty array both give an empty list; entries that are not integers
// are skipped.
std::vector<int64_t> positionsOf(const std::optional<platform::Value::Array>& stored) {
    std::vector<int64_t> out;
    if (!stored) return out;
    for (const auto& v : *stored)
        if (auto i = v.asInteger()) out.push_back(*i);
    return out;
}

} // namespace

// Three 16-by-2 bars, 6 points apart, in a 26-point square.
Image MMRightSideDrawer::drawerButtonItemImage() {
    // Drawn once per process; the first drawing fixes its colour.
    static const Image image = drawnImage(26, {{5, 6, 16, 2}, {5, 12, 16, 2}, {5, 18, 16, 2}},
                                          DarkModel::isDarkMode() ? Color::white(1) : Color::gray());
    return image;
}

Image MMRightSideDrawer::drawerAddItemImage() {
    // A plus sign: two 16-by-2 bars crossing at the centre (22, 22) of a 44-point square, always
    // grey.
    static const Image image = drawnImage(44, {{21, 14, 2, 16}, {14, 21, 16, 2}}, Color::gray());
    return image;
}

Size MMRightSideDrawer::popViewSize() {
    if (Device::current().isPad()) return {320, 650};
    const double longSide = Device::current().longSide();
    // Phones take a fixed 240 width and the screen height less 180 when the long side is 812 or
    // 896, less 130 otherwise. A 667-point-high screen with long side 667 gives 537.
    const double height = Screen::main().bounds().height() - (longSide == 812 || longSide == 896 ? 180 : 130);
    return {240, height};
}

unsigned MMRightSideDrawer::supportedInterfaceOrientations() const {
    // Only pads rotate freely; phones keep the drawer in portrait.
    return Device::current().isPad() ? OrientationMask::All : OrientationMask::Portrait;
}

bool MMRightSideDrawer::shouldAutorotate() const {
    return Device::current().isPad() || isLandscape(Screen::main().interfaceOrientation());
}

void MMRightSideDrawer::viewDidLoad() {
    ViewController::viewDidLoad();
    // The note and stored favourites are read first because rebuildDatasource needs both.
    m_addNote = platform::localizedString(kAddNoteKey);
    m_favoriteTags = positionsOf(StaticParameters::getFavoriteTagsInUse());

    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    // The root view's layout callback keeps the table filling its bounds, holding the drawer
    // weakly so the view does not keep it alive.
    auto root = std::make_shared<LayoutView>(view()->frame(), [weakSelf](View& v) {
        auto self = std::static_pointer_cast<MMRightSideDrawer>(weakSelf.lock());
        if (self && self->m_tableView) self->m_tableView->setFrame(v.bounds());
    });
    setView(root);
    setAutomaticallyAdjustsScrollViewInsets(false);
    m_tableView = std::make_shared<ReorderTableView>(root->bounds());
    m_tableView->setDelegate(sharedAs<TableViewDelegate>());
    m_tableView->setDataSource(sharedAs<TableViewDataSource>());
    m_tableView->setReorderDelegate(sharedAs<ReorderTableViewDelegate>());
    m_tableView->setSeparatorColor(Color::rgb255(150, 161, 177));
    m_tableView->registerCell(kCellIdentifier,
                              [] { return std::make_shared<TagTabViewCell>(kCellIdentifier); });
    m_tableView->setAccessibilityIdentifier("tagDrawer");
    root->addSubview(m_tableView);
    // applyBackground dereferences m_tableView, so it must follow the table's creation.
    applyBackground();

    // Takes whatever tag data exists now. When it is null, the favourites section shows only the
    // note and the all-tags section stays empty until polling succeeds.
    m_tagsData = AppDelegate::sharedTagJson();
    rebuildDatasource();
    m_tableView->reloadData();

    m_switchObserver = platform::NotificationCenter::defaultCenter().addObserver(
        SourceSwitcherViewController::kSwitchWebsiteNotification, [weakSelf](const platform::Notification&) {
            // Posted from the worker that switches; the drawer's state lives on the main thread.
            platform::dispatchMain([weakSelf] {
                if (auto self = std::static_pointer_cast<MMRightSideDrawer>(weakSelf.lock()))
                    self->handleSwitchSource();
            });
        });
    // Repeats every kPollInterval seconds until reloadTableViewWhenDataReady finds data and
    // invalidates the timer; fire makes the first check immediately.
    m_dataCheckTimer = Timer::scheduled(kPollInterval, true, weakSelf, [weakSelf] {
        if (auto self = std::static_pointer_cast<MMRightSideDrawer>(weakSelf.lock()))
            self->reloadTableViewWhenDataReady();
    });
    m_dataCheckTimer->fire();
}

void MMRightSideDrawer::applyBackground() {
    const Color background =
        DarkModel::isDarkMode() ? Color::system(SystemColor::SystemBackground) : kScreenBackground;
    view()->setBackgroundColor(background);
    m_tableView->setBackgroundColor(background);
}

void MMRightSideDrawer::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Brings back a hidden status bar whenever the drawer appears.
    if (Application::shared().isStatusBarHidden()) Application::shared().setStatusBarHidden(false);
}

void MMRightSideDrawer::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    // Trait changes can arrive before the view loads; the reload lets cellForRow recolour every
    // row.
    if (!m_tableView) return;
    m_tableView->setBackgroundColor(
        DarkModel::adaptColor(kScreenBackground, Color::system(SystemColor::SystemBackground)));
    m_tableView->reloadData();
}

// Writes every position in current order, including ones hidden because they lie beyond the
// current tag list, and returns the same array.
platform::Value::Array MMRightSideDrawer::saveFavoriteTags() {
    platform::Value::Array stored;
    for (int64_t p : m_favoriteTags)
        stored.emplace_back(static_cast<long long>(p));
    StaticParameters::saveFavoriteTagsInUse(stored);
    return stored;
}

void MMRightSideDrawer::reloadTableViewWhenDataReady() {
    auto tags = AppDelegate::sharedTagJson();
    // Data counts as ready when there is at least one tag or recommendation; until then nothing
    // changes and the timer keeps running.
    if (!tags || tags->countOfAllTags() + tags->countOfRecommends() < 1) return;
    m_tagsData = tags;
    rebuildDatasource();
    if (m_tableView) m_tableView->reloadData();
    if (m_dataCheckTimer) m_dataCheckTimer->invalidate();
}

void MMRightSideDrawer::handleSwitchSource() {
    // Replaces the drawer's list with the stored one before reloading, so changes not yet saved
    // are dropped.
    m_favoriteTags = positionsOf(StaticParameters::getFavoriteTagsInUse());
    reloadTableViewWhenDataReady();
}

// Returns indexes into m_favoriteTags, not positions, for entries inside the all-tags list. With
// favourites [7, 120, 3] and 50 tags the result is {0, 2}, so row 1 of section 0 shows position 3.
std::vector<size_t> MMRightSideDrawer::shownFavorites() const {
    std::vector<size_t> shown;
    const int64_t count = m_tagsData ? m_tagsData->countOfAllTags() : 0;
    for (size_t i = 0; i < m_favoriteTags.size(); ++i)
        if (m_favoriteTags[i] >= 0 && m_favoriteTags[i] < count) shown.push_back(i);
    return shown;
}

bool MMRightSideDrawer::showsPlaceholder() const {
    // A single row with no shown favourite behind it is the note, not a favourite.
    return m_datasource.empty() || m_datasource[0].empty() ||
           (m_datasource[0].size() == 1 && shownFavorites().empty());
}

void MMRightSideDrawer::rebuildDatasource() {
    // Section 0 gets the names of shown favourites in list order, or the note when none show;
    // section 1 gets every tag in position order. Null tag data leaves both counts at zero.
    std::vector<std::string> favourites, all;
    for (size_t i : shownFavorites())
        favourites.push_back(m_tagsData->tagNameOfAlltagsByIndex(m_favoriteTags[i]).value_or(""));
    if (favourites.empty()) favourites.push_back(m_addNote);
    const int64_t count = m_tagsData ? m_tagsData->countOfAllTags() : 0;
    for (int64_t i = 0; i < count; ++i)
        all.push_back(m_tagsData->tagNameOfAlltagsByIndex(i).value_or(""));
    m_datasource = {std::move(favourites), std::move(all)};
}

std::vector<SwipeAction> MMRightSideDrawer::rightButtons() const {
    // One red action, 60 points wide; only section 0 rows enable sliding, so only favourites can
    // reach it.
    return {SwipeAction{kArchiveTitle, Color::system(SystemColor::Red), 60}};
}

int MMRightSideDrawer::numberOfRows(TableView&, int section) {
    // Sections outside m_datasource have no rows.
    if (section < 0 || section >= static_cast<int>(m_datasource.size())) return 0;
    return static_cast<int>(m_datasource[static_cast<size_t>(section)].size());
}

double MMRightSideDrawer::heightForRow(TableView&, IndexPath ip) {
    // Favourite rows are taller than all-tags rows.
    return ip.section == 0 ? 54 : 44;
}

std::shared_ptr<View> MMRightSideDrawer::viewForHeader(TableView& table, int section) {
    // A new header per call, 34 points high, with its label at (10, 8) sized to its text.
    auto header = std::make_shared<View>(Rect{0, 0, table.bounds().width(), 34});
    header->setBackgroundColor(DarkModel::isDarkMode() ? Color::system(SystemColor::SecondarySystemBackground)
                                                       : Color::lightGray());
    auto label = std::make_shared<Label>(Rect{10, 8, 0, 0});
    label->setTextColor(Color::white(1));
    label->setFont(Font::system(15));
    label->setText(platform::localizedString(section == 0 ? kFavTagsKey : kAllTagsKey));
    label->sizeToFit();
    header->addSubview(label);
    return header;
}

std::shared_ptr<TableViewCell> MMRightSideDrawer::cellForRow(TableView& table, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<TagTabViewCell>(table.dequeueReusableCell(kCellIdentifier, ip));
    // Dequeueing may give no TagTabViewCell, so one is created. Every property below is set again
    // because a reused cell still carries its earlier row's state.
    if (!cell) cell = std::make_shared<TagTabViewCell>(kCellIdentifier);
    const bool dark = DarkModel::isDarkMode();
    cell->setRightActions(rightButtons());
    cell->setSwipeDelegate(sharedAs<SwipeTableViewCellDelegate>());
    cell->setTagCellDelegate(sharedAs<TagCellDelegate>());
    cell->setBackgroundColor(Color::clear());
    cell->contentView().setBackgroundColor(Color::clear());
    auto& label = *cell->tagTitleLabel();
    auto& button = *cell->rightBtn();
    label.setText(m_datasource[size_t(ip.section)][size_t(ip.row)]);
    label.setTextColor(dark ? Color::system(SystemColor::Label) : kRowText);
    button.setTintColor(dark ? Color::system(SystemColor::Label) : Color::gray());
    // Old actions are removed first so a reused cell's button fires a single addClicked. The
    // closure holds the cell weakly so its own button does not keep it alive.
    button.removeActions(ControlEvent::TouchUpInside);
    std::weak_ptr<TagTabViewCell> weakCell = cell;
    button.addAction(ControlEvent::TouchUpInside, "addClicked:", [weakCell](Control&) {
        if (auto c = weakCell.lock()) c->addClicked();
    });
    button.setAlpha(1);
    // Favourite rows slide to reveal the remove action and show the drawer glyph on a disabled
    // button, hidden on the note row.
    if (ip.section == 0) {
        cell->setSlidingEnabled(true);
        // No tag position: a badge still playing from this cell's earlier row leaves this button alone.
        button.setTag(-1);
        button.setImage(drawerButtonItemImage());
        button.setEnabled(false);
        const bool placeholder = showsPlaceholder();
        button.setHidden(placeholder);
        if (placeholder) label.setTextColor(dark ? Color::system(SystemColor::Label) : kPlaceholderText);
    } else {
        cell->setSlidingEnabled(false);
        // All-tags rows carry their row, which is the tag's position, in the button's tag; the add
        // button hides when that position is already a favourite.
        button.setImage(drawerAddItemImage());
        button.setEnabled(true);
        button.setTag(ip.row);
        button.setHidden(std::find(m_favoriteTags.begin(), m_favoriteTags.end(), int64_t(ip.row)) !=
                         m_favoriteTags.end());
    }
    cell->setNeedsLayout();
    return cell;
}

void MMRightSideDrawer::didSelectRow(TableView& table, IndexPath ip) {
    table.deselectRow(ip, false);
    // A tap while a row is lifted drops it there.
    if (m_tableView && m_tableView->isDragging()) {
        m_tableView->endDrag(ip);
        return;
    }
    // Section 0 rows map through shownFavorites to a position, section 1 rows are positions
    // already, and the note row opens nothing.
    int64_t position = 0;
    if (ip.section == 0) {
        if (showsPlaceholder()) return;
        auto shown = shownFavorites();
        if (ip.row < 0 || size_t(ip.row) >= shown.size()) return;
        position = m_favoriteTags[shown[size_t(ip.row)]];
    } else {
        position = ip.row;
    }
    auto tabs = m_tabController.lock();
    // Nothing opens until a tab controller has been given and tag data is present.
    if (!tabs || !m_tagsData) return;
    auto feed = std::make_shared<ComicTagViewController>();
    feed->setTagName(m_tagsData->tagNameOfAlltagsByIndex(position));
    feed->setTagEntryUrl(m_tagsData->tagJLinkOfAlltagsByIndex(position));
    feed->setIsFromTagsList(true);
    auto navigation = std::make_shared<NavigationController>(feed);
    navigation->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    // Over the drawer's popover when it shows: the feed's close button comes back to the drawer.
    ViewController* presenter = tabs.get();
    while (presenter->presentedViewController())
        presenter = presenter->presentedViewController();
    presenter->presentViewController(navigation, false);
}

void MMRightSideDrawer::didAddToFavoritsTagIndex(int64_t index) {
    // Duplicates and positions outside the tag list are ignored.
    if (std::find(m_favoriteTags.begin(), m_favoriteTags.end(), index) != m_favoriteTags.end()) return;
    if (!m_tagsData || index < 0 || index >= m_tagsData->countOfAllTags()) return;
    // Read before the append, which would otherwise make the note row count as a favourite.
    const bool placeholder = showsPlaceholder();
    m_favoriteTags.push_back(index);
    const std::string name = m_tagsData->tagNameOfAlltagsByIndex(index).value_or("");
    auto& favourites = m_datasource[0];
    // The first name replaces the note and keeps one row, so that row is reloaded; later names are
    // appended and inserted. Adding to the note gives [name] and last.row 0.
    if (placeholder)
        favourites = {name};
    else
        favourites.push_back(name);
    if (m_tableView) {
        const IndexPath last{0, static_cast<int>(favourites.size()) - 1};
        if (last.row == 0)
            m_tableView->reloadRows({last}, TableViewRowAnimation::Automatic);
        else
            m_tableView->insertRows({last}, TableViewRowAnimation::Automatic);
    }
}

void MMRightSideDrawer::removeFavoriteAtRow(int row) {
    // The note row cannot be removed. A row maps through shownFavorites, so only its entry leaves
    // m_favoriteTags and hidden positions stay.
    if (showsPlaceholder()) return;
    auto shown = shownFavorites();
    if (row < 0 || size_t(row) >= shown.size()) return;
    m_favoriteTags.erase(m_favoriteTags.begin() + static_cast<std::ptrdiff_t>(shown[size_t(row)]));
    auto& favourites = m_datasource[0];
    favourites.erase(favourites.begin() + row);
    if (m_tableView) {
        // Removing the last favourite puts the note back and reloads row 0 instead of deleting it,
        // so the section keeps one row. The full reload then refreshes the add buttons of section
        // 1.
        if (!favourites.empty()) {
            m_tableView->deleteRows({{0, row}}, TableViewRowAnimation::Fade);
        } else {
            favourites = {m_addNote};
            m_tableView->reloadRows({{0, 0}}, TableViewRowAnimation::Automatic);
        }
        m_tableView->reloadData();
    } else if (favourites.empty()) {
        favourites = {m_addNote};
    }
}

void MMRightSideDrawer::swipeStarted(SwipeTableViewCell& cell, SwipeDirection) {
    if (!m_tableView) return;
    // Opening one row's actions closes every other visible row.
    for (const auto& other : m_tableView->visibleCells())
        if (other.get() != &cell)
            if (auto* swipe = dynamic_cast<SwipeTableViewCell*>(other.get())) swipe->close();
}

void MMRightSideDrawer::rightActionDone(SwipeTableViewCell& cell, int) {
    platform::log("%s", kArchiveLog);
    if (!m_tableView) return;
    auto ip = m_tableView->indexPathForCell(&cell);
    // Only favourite rows are removed; a cell no longer in the table is ignored.
    if (!ip || ip->section != 0) return;
    removeFavoriteAtRow(ip->row);
}

void MMRightSideDrawer::scrollViewDidScroll(ScrollView&) {
    if (!m_tableView) return;
    // Any scroll closes the actions of every visible row.
    for (const auto& cell : m_tableView->visibleCells())
        if (auto* swipe = dynamic_cast<SwipeTableViewCell*>(cell.get())) swipe->close();
}

bool MMRightSideDrawer::canMoveRow(ReorderTableView&, IndexPath ip) {
    // Only real favourites move; the note stays put.
    return ip.section == 0 && !showsPlaceholder();
}

IndexPath MMRightSideDrawer::targetForMove(ReorderTableView&, IndexPath from, IndexPath proposed) {
    // A drop proposed in the other section snaps back to the start, so rows never cross sections.
    return proposed.section == from.section ? proposed : from;
}

void MMRightSideDrawer::moveRow(ReorderTableView&, IndexPath from, IndexPath to) {
    // Rejects moves outside section 0, moves to the same row, the note row and rows beyond the
    // shown favourites.
    if (from.section != 0 || to.section != 0 || from.row == to.row || showsPlaceholder()) return;
    auto shown = shownFavorites();
    if (from.row < 0 || to.row < 0 || size_t(from.row) >= shown.size() || size_t(to.row) >= shown.size())
        return;
    auto& names = m_datasource[0];
    std::string name = names[size_t(from.row)];
    names.erase(names.begin() + from.row);
    names.insert(names.begin() + to.row, name);
    // The favourite moves next to the one shown at the target row; hidden positions keep their place
    // among the others.
    const size_t fromIndex = shown[size_t(from.row)], toIndex = shown[size_t(to.row)];
    const int64_t moved = m_favoriteTags[fromIndex];
    m_favoriteTags.erase(m_favoriteTags.begin() + static_cast<std::ptrdiff_t>(fromIndex));
    // With favourites [7, 120, 3, 9] and 50 tags, the rows show 7, 3 and 9 from indexes {0, 2, 3}.
    // Moving row 0 to row 2 erases index 0, giving [120, 3, 9], so the anchor is 3 - 1 = 2. The
    // downward move inserts at 3, giving [120, 3, 9, 7], shown as 3, 9, 7 like the names.
    const size_t anchor = toIndex > fromIndex ? toIndex - 1 : toIndex;
    const size_t insertAt = to.row > from.row ? anchor + 1 : anchor;
    m_favoriteTags.insert(m_favoriteTags.begin() + static_cast<std::ptrdiff_t>(insertAt), moved);
}

void MMRightSideDrawer::dragEnded(ReorderTableView&) {
    // Both sections always stay: the favourites section holds at least its placeholder, and the rows
    // of each section are addressed by its fixed number.
}
