/*
 * Shows the reading history as a one-section table built from a snapshot of the shared history
 * manager's items. reloadView rereads that snapshot on each appearance and whenever the update
 * notification arrives. Tapping a row or its last-chapter line continues reading, and tapping the
 * cover opens the detail page. An edit mode, entered from the bar button or a long press, allows
 * multi-row deletion or, through an alert, pruning to recent days. One-time guide overlays point
 * at the first cover and at editing.
 */
#include "Classes/Library/MyComicHistoryViewController.h"

#include <algorithm>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/ComicDetailOpening.h"
#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/Library/ComicHistoryCell.h"
#include "Classes/Library/SearchPresenting.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/RelativeTimeFormatter.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"

using namespace platform::ui;

namespace {

constexpr const char* kTitleKey = "myReadingHistroy";
constexpr const char* kEditKey = "edit";
constexpr const char* kEditDoneKey = "editDone";
constexpr const char* kDeleteKey = "delete";
constexpr const char* kDeletePartialKey = "deletePartial";
constexpr const char* kDeleteAllKey = "deleteAll";
constexpr const char* kDeleteAlertTitleKey = "deleteReadAlertTitle";
constexpr const char* kCancelKey = "cancel";
constexpr const char* kKeepDaysKeys[3] = {"keep3days", "keep7days", "keep30days"};
constexpr const char* kHasReadToKey = "hasReadTo";
constexpr const char* kNoHistoryKey = "noHistory";
constexpr const char* kTodayKey = "today";
constexpr const char* kSearchScene = "searchvc";
constexpr const char* kSearchGlyph = "ion-ios-search";
constexpr int kDeleteAlertTag = 0;

// Dark mode uses the system background; otherwise a fixed light tint.
Color tableBackground() {
    return DarkModel::isDarkMode() ? Color::system(SystemColor::SystemBackground)
                                   : Color::rgb(1.0, 0.972549, 0.980392);
}

// Explicit dark label colours apply only on system 13 or later and only in dark mode.
bool darkLabels() {
    return DarkModel::isDarkMode() && Device::current().systemMajorVersion() >= 13;
}

} // namespace

MyComicHistoryViewController::MyComicHistoryViewController() = default;
MyComicHistoryViewController::~MyComicHistoryViewController() = default;

void MyComicHistoryViewController::registerScenes() {
    for (const char* storyboard : {"Main_iPhone", "Main_iPad"})
        Storyboard::registerScene(storyboard, kSceneIdentifier,
                                  [] { return std::make_shared<MyComicHistoryViewController>(); });
}

// ---- Screen ----------------------------------------------------------------------------------

void MyComicHistoryViewController::loadView() {
    ViewController::loadView();
    m_table = std::make_shared<TableView>(view()->bounds());
    m_table->setRowHeight(ComicHistoryCell::kRowHeight);
    // Registering the cell class lets dequeueReusableCell with an index path return
    // ComicHistoryCell instances, which cellForRow then casts.
    m_table->registerCell(ComicHistoryCell::kReuseIdentifier,
                          [] { return std::make_shared<ComicHistoryCell>(); });
    view()->addSubview(m_table);
}

void MyComicHistoryViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // shared_from_this requires the screen to be held by a shared_ptr. Every closure below keeps
    // only this weak pointer, so callbacks arriving after the screen is gone do nothing.
    std::weak_ptr<MyComicHistoryViewController> weakSelf =
        std::static_pointer_cast<MyComicHistoryViewController>(shared_from_this());

    auto searchAction = [weakSelf](BarButtonItem&) {
        if (auto self = weakSelf.lock()) self->searchClicked();
    };
    // Falls back to a localized text button when the icon font gives no image.
    if (auto glyph = IconFont::image(kSearchGlyph, kSearchGlyphSize, Color::white(1),
                                     {kSearchGlyphSize, kSearchGlyphSize}))
        m_searchItem =
            BarButtonItem::withImage(*glyph, BarButtonStyle::Plain, "searchClicked:", searchAction);
    else
        m_searchItem = BarButtonItem::withTitle(platform::localizedString(kSearchScene),
                                                BarButtonStyle::Plain, "searchClicked:", searchAction);
    navigationItem().setRightBarButtonItems({m_searchItem});

    // Multiple selection while editing is what lets the delete button act on several rows at once.
    m_table->setAllowsMultipleSelectionDuringEditing(true);
    m_table->setDataSource(sharedAs<TableViewDataSource>());
    m_table->setDelegate(sharedAs<TableViewDelegate>());
    // The edit button's closure calls edit(true), but edit ignores its argument and simply flips
    // this flag.
    m_editing = false;

    m_edit = BarButtonItem::withTitle(platform::localizedString(kEditKey), BarButtonStyle::Plain,
                                      "edit:", [weakSelf](BarButtonItem&) {
                                          if (auto self = weakSelf.lock()) self->edit(true);
                                      });
    navigationItem().setLeftBarButtonItem(m_edit);
    m_deleteItem = BarButtonItem::withTitle(platform::localizedString(kDeleteKey), BarButtonStyle::Plain,
                                            "deleteClicked:", [weakSelf](BarButtonItem&) {
                                                if (auto self = weakSelf.lock()) self->deleteClicked();
                                            });

    m_currentDate = Common::getCurrentDate();
    // The year is the current date text up to the first '-'. With no '-', find gives npos and the
    // whole string is kept; readHistroyDate compares against this value.
    m_thisYear = m_currentDate.substr(0, m_currentDate.find('-'));

    setTitle(platform::localizedString(kTitleKey));
    setAutomaticallyAdjustsScrollViewInsets(true);
    m_table->setBackgroundColor(tableBackground());

    // A restore may post from any thread; reloadView goes over to the main queue itself.
    m_updateObserver = platform::NotificationCenter::defaultCenter().addObserver(
        kUpdateHisVcNotification, [weakSelf](const platform::Notification&) {
            // A notification that arrives after the screen is released finds no self and is
            // dropped.
            platform::dispatchMain([weakSelf] {
                if (auto self = weakSelf.lock()) self->reloadView();
            });
        });

    m_table->addGestureRecognizer(
        GestureRecognizer::longPress("onLongPress:", [weakSelf](GestureRecognizer& g) {
            if (auto self = weakSelf.lock()) self->onLongPress(g);
        }));
}

void MyComicHistoryViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    auto root = viewIfLoaded();
    if (!root || !m_table) return;
    // Keeps the table matching the root view, then re-places the empty-state label and lets a
    // visible hint overlay fit the new size.
    if (m_table->frame() != root->bounds()) m_table->setFrame(root->bounds());
    layoutEmptyLabel();
    if (m_hint) m_hint->fitHost();
}

void MyComicHistoryViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Rereads the store on every appearance, so changes made elsewhere show when the screen
    // returns.
    reloadView();
}

void MyComicHistoryViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Guides wait for viewDidAppear so the rows exist before an overlay looks for the first cover.
    showGuideIfNeeded();
}

void MyComicHistoryViewController::showGuideIfNeeded() {
    // m_hint is non-null while an overlay is up, so only one overlay shows at a time.
    if (m_hint) return;
    auto* navigation = navigationController();
    if (!navigation) return;
    // The rows are in place before the overlay asks where the first cover is.
    navigation->view()->layoutIfNeeded();
    auto guide = guideToShow();
    if (!guide) return;
    m_hint = HintOverlay::show(*navigation->view(), {platform::localizedString(guide->messageKey)},
                               sharedAs<HintOverlayDelegate>());
    // guideShown runs right after showing, so the guide counts as seen even if the overlay is
    // closed at once.
    guideShown(*guide);
}

std::vector<Rect> MyComicHistoryViewController::hintOverlaySpotlights(HintOverlay& overlay, int) {
    // Only row 0 of section 0 is looked up; with no visible first row there is no spotlight.
    auto* cell = m_table ? dynamic_cast<ComicHistoryCell*>(m_table->cellForRow({0, 0}).get()) : nullptr;
    if (!cell || !cell->coverImageContainer()) return {};
    auto& cover = *cell->coverImageContainer();
    const Rect frame = cover.convertRectTo(cover.bounds(), &overlay);
    // The spotlight rect carries the cover's centre in x and y and its size in width and height.
    // For example, a cover at {10, 20, 60, 80} in overlay coordinates gives {40, 60, 60, 80}.
    return {Rect{frame.midX(), frame.midY(), frame.width(), frame.height()}};
}

void MyComicHistoryViewController::hintOverlayDidClose(HintOverlay&) {
    // Cleared but the instance stays marked: the next hint waits for a new screen.
    m_hint.reset();
}

void MyComicHistoryViewController::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    // Below system 13 nothing is recoloured; reloadData reapplies the label colours chosen in
    // cellForRow.
    if (Device::current().systemMajorVersion() < 13 || !m_table) return;
    m_table->setBackgroundColor(tableBackground());
    m_table->reloadData();
}

bool MyComicHistoryViewController::shouldAutorotate() const {
    // The requested orientation is ignored: a tablet always rotates, and a phone only while the
    // status bar is landscape.
    return shouldAutorotateToInterfaceOrientation(Application::shared().statusBarOrientation());
}

bool MyComicHistoryViewController::shouldAutorotateToInterfaceOrientation(Orientation) const {
    if (Device::current().isPad()) return true;
    return isLandscape(Application::shared().statusBarOrientation());
}

// ---- Data ------------------------------------------------------------------------------------

void MyComicHistoryViewController::readStore() {
    m_histroyManager = ComicHistroyManager::shareHisManager();
    // A missing manager leaves an empty list rather than stale rows.
    m_rows = m_histroyManager ? m_histroyManager->booksArraySnapshot() : ComicBooksManager::Items{};
}

void MyComicHistoryViewController::reloadView() {
    // Off the main thread it reposts itself and returns, so readStore and the table update only on
    // main.
    if (!platform::isMainThread()) {
        std::weak_ptr<MyComicHistoryViewController> weakSelf =
            std::static_pointer_cast<MyComicHistoryViewController>(shared_from_this());
        platform::dispatchMain([weakSelf] {
            if (auto self = weakSelf.lock()) self->reloadView();
        });
        return;
    }
    readStore();
    // The snapshot is taken even before the view loads, so gotoDetail and the row counts stay
    // current.
    if (!isViewLoaded()) return;
    showEmptyInfoIfNeeded();
    m_table->reloadData();
}

int MyComicHistoryViewController::numberOfRows(TableView&, int) {
    // The table has one section, so the section argument is ignored.
    return static_cast<int>(m_rows.size());
}

double MyComicHistoryViewController::heightForRow(TableView&, IndexPath) {
    return ComicHistoryCell::kRowHeight;
}

std::shared_ptr<TableViewCell> MyComicHistoryViewController::cellForRow(TableView& table,
                                                                        IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<ComicHistoryCell>(
        table.dequeueReusableCell(ComicHistoryCell::kReuseIdentifier, indexPath));
    // A row past the end of the snapshot gets the dequeued cell unconfigured.
    if (!cell || indexPath.row < 0 || indexPath.row >= static_cast<int>(m_rows.size())) return cell;
    const auto& item = m_rows[indexPath.row];

    std::optional<std::string> referer;
    // The cover referer comes from the app entrance configuration for the comic's website; when
    // either is missing it stays empty.
    if (auto configuration = AppDelegate::sharedAppEntranceJson(); configuration && item->website())
        referer = configuration->coverRefByWebsite(*item->website());
    // The header is set on the shared loader just before this cover's load, so each row loads with
    // its own website's referer.
    AppDelegate::setImageLoaderHeader(referer);
    if (item->comicCoverUrl())
        ImageLoader::shared().load(*cell->coverImageContainer(), ControlState::Normal, *item->comicCoverUrl(),
                                   std::nullopt, ImageLoadOptions{.retryFailed = true, .headers = {}});
    else
        cell->coverImageContainer()->setImage(std::nullopt);

    // Both tags hold the row index; lastestReadClicked reads it back from the gesture's view to
    // know which comic to open.
    cell->setTag(indexPath.row);
    cell->lastestReadVolName()->setTag(indexPath.row);
    Common::roundCornerButton(*cell->coverImageContainer());
    cell->coverImageContainer()->setBackgroundColor(DarkModel::isDarkMode() ? Color::white(0.25)
                                                                            : Color::white(0.9));
    cell->comicName()->setText(item->comicName().value_or(""));
    cell->lastestReadVolName()->setText(
        platform::localizedFormat(kHasReadToKey, item->recordChapterName().value_or("")));
    cell->sourceLabel()->setText(item->website().value_or(""));
    // The cell reports cover taps through gotoComicDetail.
    cell->setDelegate(sharedAs<HisCellViewDelegate>());
    std::weak_ptr<MyComicHistoryViewController> weakSelf =
        std::static_pointer_cast<MyComicHistoryViewController>(shared_from_this());
    cell->lastestReadAction = [weakSelf](GestureRecognizer& g) {
        if (auto self = weakSelf.lock()) self->lastestReadClicked(g);
    };

    const bool dark = darkLabels();
    cell->comicName()->setTextColor(Color::system(SystemColor::Label));
    // With dark labels all three are secondary. Otherwise the last-chapter line uses the primary
    // label colour and the source and date stay secondary.
    for (auto* label :
         {cell->sourceLabel().get(), cell->lastestReadVolName().get(), cell->readingDate().get()})
        label->setTextColor(dark ? Color::system(SystemColor::SecondaryLabel)
                                 : Color::system(label == cell->lastestReadVolName().get()
                                                     ? SystemColor::Label
                                                     : SystemColor::SecondaryLabel));

    // A reused row would otherwise show another comic's date.
    cell->readingDate()->setText(
        item->readedDate() ? RelativeTimeFormatter::stringForDate(*item->readedDate()) : std::string());
    cell->setBackgroundColor(Color::clear());
    return cell;
}

// ---- Opening a comic -------------------------------------------------------------------------

void MyComicHistoryViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    // In edit mode a tap only selects the row, and the delete button's title follows the selection
    // count.
    if (table.isEditing()) {
        retitleDeleteButton();
        return;
    }
    table.deselectRow(indexPath, true);
    // A plain row tap continues reading.
    if (indexPath.row < static_cast<int>(m_rows.size())) gotoDetail(true, indexPath.row);
}

void MyComicHistoryViewController::didDeselectRow(TableView& table, IndexPath) {
    if (table.isEditing()) retitleDeleteButton();
}

void MyComicHistoryViewController::gotoComicDetail(int64_t row) {
    // A cover tap opens the detail page without continuing reading.
    gotoDetail(false, row);
}

void MyComicHistoryViewController::lastestReadClicked(GestureRecognizer& sender) {
    // The row index comes from the tag set in cellForRow.
    if (View* v = sender.view()) gotoDetail(true, v->tag());
}

void MyComicHistoryViewController::gotoDetail(bool continueReading, int64_t index) {
    // An empty snapshot is reread first, so an action that arrives before any reload can still
    // open its row.
    if (m_rows.empty()) readStore();
    if (index < 0 || index >= static_cast<int64_t>(m_rows.size())) return;
    auto storyboard = this->storyboard() ? this->storyboard() : Storyboard::main();
    // Nothing is pushed without the detail scene, or when the scene is not a ComicDetailOpening.
    if (!storyboard || !storyboard->hasScene(ComicDetailOpening::kSceneIdentifier)) return;
    auto detail = storyboard->instantiateViewController(ComicDetailOpening::kSceneIdentifier);
    auto* opening = dynamic_cast<ComicDetailOpening*>(detail.get());
    if (!opening) return;
    const auto& item = m_rows[index];
    // Optional fields are copied only when present; continueReading goes to setIsFromComicShelf.
    if (item->comicCoverUrl()) opening->setComicCoverUrl(*item->comicCoverUrl());
    if (item->comicUrl()) opening->setComicDetailUrl(*item->comicUrl());
    if (item->comicName()) opening->setComicName(*item->comicName());
    if (item->comicRecentUpdate()) opening->setLatestUpdateVolumeName(*item->comicRecentUpdate());
    if (item->website()) opening->setComicWebsite(*item->website());
    opening->setIsFromComicShelf(continueReading);
    opening->setComicItem(item);
    detail->setHidesBottomBarWhenPushed(true);
    // Set before the push so the detail screen's back button reads the history title.
    customBackbutton();
    // Nothing is pushed when there is no navigation container.
    if (auto* navigation = navigationController()) navigation->pushViewController(detail, true);
}

void MyComicHistoryViewController::customBackbutton() {
    navigationItem().setBackBarButtonItem(
        BarButtonItem::withTitle(platform::localizedString(kTitleKey), BarButtonStyle::Plain, "", nullptr));
}

void MyComicHistoryViewController::searchClicked() {
    presentSearchScreen(*this);
}

// ---- Editing ---------------------------------------------------------------------------------

void MyComicHistoryViewController::edit(bool) {
    // Because the argument is unused, the bar button and a long press both switch between the two
    // modes.
    const bool entering = !m_editing;
    m_editing = entering;
    if (entering) {
        m_edit->setTitle(platform::localizedString(kEditDoneKey));
        m_deleteItem->setTitle(platform::localizedString(kDeleteKey));
        // While editing, the delete button takes the search button's place and the title is
        // blanked; leaving restores both.
        navigationItem().setRightBarButtonItems({m_deleteItem});
        m_table->setEditing(true, true);
        setTitle(std::string());
    } else {
        m_edit->setTitle(platform::localizedString(kEditKey));
        navigationItem().setRightBarButtonItems({m_searchItem});
        m_table->setEditing(false, true);
        setTitle(platform::localizedString(kTitleKey));
    }
    // The bar draws the items as they are set; a title change alone needs the items set again.
    navigationItem().setLeftBarButtonItem(m_edit);
}

void MyComicHistoryViewController::onLongPress(GestureRecognizer& sender) {
    // Acts only when the press begins, so one long press toggles once; a long press while editing
    // leaves edit mode.
    if (sender.state() == GestureState::Began) edit(true);
}

std::vector<int64_t> MyComicHistoryViewController::selectedRows() const {
    std::vector<int64_t> rows;
    if (!m_table) return rows;
    // Out-of-range selections are dropped and the rest sorted ascending, which deleteHisRecords
    // relies on to erase from the back.
    for (const auto& ip : m_table->indexPathsForSelectedRows())
        if (ip.row >= 0 && ip.row < static_cast<int>(m_rows.size())) rows.push_back(ip.row);
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MyComicHistoryViewController::retitleDeleteButton() {
    const size_t selected = m_table->indexPathsForSelectedRows().size();
    const size_t total = m_rows.size();
    // No selection, or every row selected, reads as delete all; otherwise the count is shown. For
    // example, 2 of 5 gives the partial title with 2, while 5 of 5 gives delete all.
    if (selected == 0 || selected >= total)
        m_deleteItem->setTitle(platform::localizedString(kDeleteAllKey));
    else
        m_deleteItem->setTitle(platform::localizedFormat(kDeletePartialKey, static_cast<int64_t>(selected)));
    navigationItem().setRightBarButtonItems({m_deleteItem});
}

void MyComicHistoryViewController::deleteClicked() {
    const size_t selected = selectedRows().size();
    // A partial selection is deleted at once; no selection or every row selected goes through the
    // alert instead.
    if (selected > 0 && selected < m_rows.size()) {
        deleteHisRecords();
        return;
    }
    std::vector<std::string> buttons;
    // The buttons come in order: the three keep-days choices, then delete all.
    for (const char* key : kKeepDaysKeys)
        buttons.push_back(platform::localizedString(key));
    buttons.push_back(platform::localizedString(kDeleteAllKey));
    std::weak_ptr<MyComicHistoryViewController> weakSelf =
        std::static_pointer_cast<MyComicHistoryViewController>(shared_from_this());
    m_deleteAlert = AlertController::alertView(
        platform::localizedString(kDeleteAlertTitleKey), std::nullopt, platform::localizedString(kCancelKey),
        buttons, kDeleteAlertTag, [weakSelf](AlertController& alert, int index) {
            if (auto self = weakSelf.lock()) self->alertViewClickedButtonAtIndex(alert, index);
        });
    Presenter::shared().show(m_deleteAlert, this);
}

void MyComicHistoryViewController::alertViewClickedButtonAtIndex(AlertController&, int buttonIndex) {
    // Indices 1 to 3 are the keep-days buttons in kKeepDaysKeys order and pick kPruneDays entries
    // 0 to 2. The list is then reread, because the manager has dropped the older items.
    if (buttonIndex >= 1 && buttonIndex <= 3) {
        auto manager = ComicHistroyManager::shareHisManager();
        manager->deleteItemsExceptRecentDays(kPruneDays[buttonIndex - 1]);
        readStore();
        showEmptyInfoIfNeeded();
        m_table->reloadData();
    } else if (buttonIndex == kDeleteAllButtonIndex) {
        deleteHisRecords();
    }
}

void MyComicHistoryViewController::deleteHisRecords() {
    auto manager = m_histroyManager ? m_histroyManager : ComicHistroyManager::shareHisManager();
    const auto rows = selectedRows();
    // With rows selected, only those are removed; after the alert with every row selected, that is
    // every row. With none selected, the whole store is emptied.
    if (!rows.empty()) {
        ComicBooksManager::Items doomed;
        std::vector<IndexPath> paths;
        for (int64_t row : rows) {
            doomed.push_back(m_rows[row]);
            paths.push_back({0, static_cast<int>(row)});
        }
        manager->removeBooks(doomed);
        // Erasing from the highest index keeps the lower ones valid: rows {1, 3} erase 3, then 1.
        // The paths keep the old positions, as deleteRows expects, and m_rows already has the new
        // count.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            m_rows.erase(m_rows.begin() + *it);
        m_table->deleteRows(paths, TableViewRowAnimation::Automatic);
    } else {
        manager->deleteAllHistroyInfos();
        manager->setComicBooksArray({});
        m_rows.clear();
        m_table->reloadData();
    }
    // An emptied list says so at once, not only when the screen is shown again.
    showEmptyInfoIfNeeded();
    // The deleted rows' selection is gone, so the button returns to delete all.
    m_deleteItem->setTitle(platform::localizedString(kDeleteAllKey));
    navigationItem().setRightBarButtonItems({m_deleteItem});
}

// ---- Empty state, dates and guides -----------------------------------------------------------

void MyComicHistoryViewController::showEmptyInfoIfNeeded() {
    // While rows exist, any empty-state label is taken out of the view.
    if (!m_rows.empty()) {
        if (m_emptyInfoLabel) m_emptyInfoLabel->removeFromSuperview();
        return;
    }
    // The label is built once and reused afterwards.
    if (!m_emptyInfoLabel) {
        m_emptyInfoLabel = std::make_shared<Label>(Rect{0, 0, 200, 40});
        m_emptyInfoLabel->setText(platform::localizedString(kNoHistoryKey));
        m_emptyInfoLabel->setFont(
            Font::boldSystem(Device::current().isPad() ? kEmptyLabelFontPad : kEmptyLabelFontPhone));
        m_emptyInfoLabel->setTextAlignment(TextAlignment::Center);
        m_emptyInfoLabel->setTextColor(Color::gray());
        m_emptyInfoLabel->setBackgroundColor(Color::clear());
        m_emptyInfoLabel->setAccessibilityIdentifier("noHistory");
        m_emptyInfoLabel->sizeToFit();
    }
    // The label is added again only when it is not already in the root view.
    if (m_emptyInfoLabel->superview() != view().get()) view()->addSubview(m_emptyInfoLabel);
    layoutEmptyLabel();
}

void MyComicHistoryViewController::layoutEmptyLabel() {
    auto root = viewIfLoaded();
    if (!m_emptyInfoLabel || !root) return;
    const Rect area = root->bounds();
    if (Device::current().isPad()) {
        // Pinned 20 points inside the left and right edges, centred.
        const double height = m_emptyInfoLabel->frame().height();
        // Example: a 768×1024 area with a 40-point label and the 20-point inset gives the frame
        // {20, 492, 728, 40}. The width never goes below zero.
        m_emptyInfoLabel->setFrame({kEmptyLabelPadInset, area.height() / 2 - height / 2,
                                    std::max(0.0, area.width() - 2 * kEmptyLabelPadInset), height});
    } else {
        // A phone centres the label horizontally, one third of the way down.
        m_emptyInfoLabel->setCenter({area.width() / 2, area.height() / 3});
    }
}

std::string MyComicHistoryViewController::readHistroyDate(const std::string& date) const {
    // The current date reads as the localized word for today.
    if (date == m_currentDate) return platform::localizedString(kTodayKey);
    // For the same year the first five characters, a four-character year and its dash, are
    // dropped; other years keep the full text. The size check keeps substr(5) in range.
    if (date.substr(0, date.find('-')) == m_thisYear && date.size() >= 5) return date.substr(5);
    return date;
}

std::optional<MyComicHistoryViewController::Guide> MyComicHistoryViewController::guideToShow() const {
    // At most one guide per screen instance, and none while the books manager reports no books.
    if (m_guideShownByThisInstance) return std::nullopt;
    if (ComicBooksManager::shareBooksManager()->countOfBooks() <= 0) return std::nullopt;
    auto& preferences = platform::Preferences::standard();
    // The first hint points at the first row's cover: it needs that row on screen.
    if (!preferences.boolForKey(kGuideHisKey) && m_table && m_table->cellForRow({0, 0}))
        return Guide{kGuideHisMessageKey, kGuideHisKey};
    // When the first guide is still pending but its row is not visible, the edit guide can show
    // first.
    if (!preferences.boolForKey(kGuideHisEditKey)) return Guide{kGuideHisEditMessageKey, kGuideHisEditKey};
    return std::nullopt;
}

void MyComicHistoryViewController::guideShown(const Guide& guide) {
    m_guideShownByThisInstance = true;
    auto& preferences = platform::Preferences::standard();
    // Saved and synchronized at once, so the guide is not shown again on later launches.
    preferences.setBool(guide.preferenceKey, true);
    preferences.synchronize();
}
