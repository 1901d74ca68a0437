/*
 * Runs the bookmark list screen. loadView builds the table and the empty label, and viewDidLoad
 * wires the bar buttons, the swipe and the tap-behind dismissal. Rows come straight from
 * ComicBooksManager, each time through bookIndex, which looks the comic up afresh by name and
 * website. While editing, a delete button takes the close button's place and its title follows the
 * selection. A confirmed alert deletes the selected rows, or all bookmarks when none is selected,
 * and then refreshes the table, the title and the empty label.
 */
#include "Classes/Reader/comicBookMarkViewController.h"

#include <algorithm>
#include <set>

#include "Classes/App/DarkModel.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Reader/BookMarkDelegate.h"
#include "Classes/Reader/BookMarkTableCell.h"
#include "platform/foundation/Plural.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TapBehindDismissal.h"

using namespace platform::ui;

namespace {
// One scene is registered under each storyboard name, for phone and for tablet.
constexpr const char* kStoryboards[] = {"Main_iPhone", "Main_iPad"};

Color systemBackground() {
    return Color::system(SystemColor::SystemBackground);
}

std::string localized(const char* key) {
    return platform::localizedString(key);
}
} // namespace

comicBookMarkViewController::comicBookMarkViewController() = default;
comicBookMarkViewController::~comicBookMarkViewController() = default;

void comicBookMarkViewController::registerScenes() {
    for (const char* storyboard : kStoryboards)
        Storyboard::registerScene(storyboard, kSceneIdentifier, [] {
            // Each request builds a fresh list inside its own navigation controller.
            return std::make_shared<NavigationController>(std::make_shared<comicBookMarkViewController>());
        });
}

// ---- Store ---------------------------------------------------------------------------------------

int64_t comicBookMarkViewController::bookIndex() const {
    // With neither a name nor a website there is nothing to look up; -1 is the no-favourite answer
    // that callers check with index < 0.
    if (m_comicName.empty() && m_website.empty()) return -1;
    return ComicBooksManager::shareBooksManager()->indexOfComicBook(m_comicName, m_website);
}

int64_t comicBookMarkViewController::bookmarkCount() const {
    const int64_t index = bookIndex();
    // A comic that is no favourite shows zero rows instead of asking the store with -1.
    if (index < 0) return 0;
    return ComicBooksManager::shareBooksManager()->countOfBookmarkByBookIndex(index);
}

// ---- Load ----------------------------------------------------------------------------------------

void comicBookMarkViewController::loadView() {
    ViewController::loadView();
    // The table starts at the root's bounds; viewDidLayoutSubviews keeps it there when the size
    // changes.
    m_table = std::make_shared<TableView>(view()->bounds());
    m_table->setAccessibilityIdentifier("bookmarkTable");
    view()->addSubview(m_table);
    m_emptyLabel = std::make_shared<Label>();
    m_emptyLabel->setText(localized("noBookmark"));
    m_emptyLabel->setFont(Font::boldSystem(17));
    m_emptyLabel->setTextColor(Color::system(SystemColor::SystemGray));
    m_emptyLabel->setTextAlignment(TextAlignment::Center);
    // The label lies over the table and must not take its touches.
    m_emptyLabel->setUserInteractionEnabled(false);
    m_emptyLabel->setAccessibilityIdentifier("noBookmarks");
    m_emptyLabel->setHidden(true); // until the list knows its rows
    view()->addSubview(m_emptyLabel);
}

void comicBookMarkViewController::showEmptyInfoIfNeeded() {
    if (!m_emptyLabel) return;
    // The count is read from the store on each call, so this is asked again on appearance and
    // after every deletion.
    m_emptyLabel->setHidden(bookmarkCount() > 0);
}

void comicBookMarkViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // shared_from_this needs the screen to be owned by a shared_ptr already, as registerScenes
    // creates it. The callbacks below hold only weak references, so they do not keep the screen
    // alive.
    std::weak_ptr<comicBookMarkViewController> weakSelf =
        std::static_pointer_cast<comicBookMarkViewController>(shared_from_this());
    m_editing = false;
    setTitle(localized("shuqian"));
    m_closeBtn = BarButtonItem::withTitle(localized("close"), BarButtonStyle::Plain,
                                          "closeButtonClicked:", [weakSelf](BarButtonItem&) {
                                              if (auto self = weakSelf.lock()) self->closeButtonClicked();
                                          });
    m_editBarItem = BarButtonItem::withTitle(localized("edit"), BarButtonStyle::Plain,
                                             "editClicked:", [weakSelf](BarButtonItem&) {
                                                 if (auto self = weakSelf.lock()) self->editClicked();
                                             });
    navigationItem().setLeftBarButtonItem(m_editBarItem);
    navigationItem().setRightBarButtonItem(m_closeBtn);
    m_table->setBackgroundColor(DarkModel::isDarkMode() ? systemBackground() : Color::white(1));
    m_table->setDataSource(sharedAs<TableViewDataSource>());
    m_table->setDelegate(sharedAs<TableViewDelegate>());
    // Multiple selection while editing is what lets several rows be picked for one deletion.
    m_table->setAllowsMultipleSelectionDuringEditing(true);
    // The table's prototype row.
    m_table->registerCell(BookMarkTableCell::kReuseIdentifier,
                          [] { return std::make_shared<BookMarkTableCell>(); });
    view()->addGestureRecognizer(
        GestureRecognizer::swipe(SwipeDirection::Right, "handleSwipeFrom:", [weakSelf](GestureRecognizer& g) {
            if (auto self = weakSelf.lock()) self->handleSwipeFrom(g);
        }));
    // The handler asks for the sheet's view at each tap and gets null once the screen is gone; a
    // tap outside that view dismisses the screen.
    m_tapBehind = std::make_unique<TapBehindDismissal>(
        "tapBehindDetected:",
        [weakSelf]() -> View* {
            auto self = weakSelf.lock();
            return self ? &self->sheetView() : nullptr;
        },
        [weakSelf] {
            if (auto self = weakSelf.lock()) self->dismissViewController(true);
        });
}

void comicBookMarkViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    showEmptyInfoIfNeeded();
    // Only tablets watch for taps outside the sheet; phones close through the close button or the
    // swipe.
    if (Device::current().isPad()) m_tapBehind->attach(*view());
}

void comicBookMarkViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // The null check covers a screen whose viewDidLoad never ran.
    if (m_tapBehind) m_tapBehind->detach();
}

void comicBookMarkViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    auto root = viewIfLoaded();
    // The frame is set only when it differs, so a layout pass does not reset the table needlessly.
    if (root && m_table && m_table->frame() != root->bounds()) m_table->setFrame(root->bounds());
    if (root && m_emptyLabel)
        m_emptyLabel->setFrame({20, root->bounds().size.height / 3 - 20, root->bounds().size.width - 40, 40});
}

View& comicBookMarkViewController::sheetView() {
    // Inside a navigation controller the sheet is the navigation's view, so its bar counts as part
    // of the sheet.
    if (auto* navigation = navigationController()) return *navigation->view();
    return *view();
}

void comicBookMarkViewController::applyBackground() {
    if (!m_table) return;
    m_table->setBackgroundColor(DarkModel::isDarkMode() ? systemBackground() : Color::white(1));
    // The reload redraws the cells, whose text colours cellForRow picks from the same appearance
    // test.
    m_table->reloadData();
}

// Both ways, so that a return to the light appearance does not keep the dark colours.
void comicBookMarkViewController::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    // Below major version 13 the background stays as viewDidLoad set it; cellForRow uses the same
    // cut-off for its colours.
    if (Device::current().systemMajorVersion() < 13) return;
    applyBackground();
}

bool comicBookMarkViewController::shouldAutorotate() const {
    if (Device::current().isPad()) return true;
    // A phone may rotate only while its status bar is landscape, so it can return to portrait, its
    // one supported orientation.
    return isLandscape(Application::shared().statusBarOrientation());
}

unsigned comicBookMarkViewController::supportedInterfaceOrientations() const {
    return Device::current().isPad() ? OrientationMask::All : OrientationMask::Portrait;
}

// ---- Rows ----------------------------------------------------------------------------------------

int comicBookMarkViewController::numberOfRows(TableView&, int) {
    // Asked of the store on every reload; the count is never cached.
    return static_cast<int>(bookmarkCount());
}

double comicBookMarkViewController::heightForRow(TableView&, IndexPath) {
    return BookMarkTableCell::kRowHeight;
}

std::shared_ptr<TableViewCell> comicBookMarkViewController::cellForRow(TableView& table,
                                                                       IndexPath indexPath) {
    auto cell = std::dynamic_pointer_cast<BookMarkTableCell>(
        table.dequeueReusableCell(BookMarkTableCell::kReuseIdentifier));
    // When the table supplies no cell of this kind, one is built by hand.
    if (!cell) cell = std::make_shared<BookMarkTableCell>(false);
    const int64_t index = bookIndex();
    if (index >= 0) {
        if (auto bookmark =
                ComicBooksManager::shareBooksManager()->comicBookmarkAtIndex(indexPath.row, index)) {
            cell->pageSequenceNumLabel().setText(
                platform::localizedFormat("bookmarkPage", bookmark->bookmarkPage() + 1));
            // A bookmark without a chapter name shows an empty name.
            cell->bookVolumeNameLabel().setText(bookmark->bookmarkChapterName().value_or(""));
        }
    }
    // Dark colours need both the dark appearance and version 13 or later; otherwise the labels
    // stay plain black and grey.
    const bool dark = DarkModel::isDarkMode() && Device::current().systemMajorVersion() >= 13;
    cell->bookVolumeNameLabel().setTextColor(dark ? Color::system(SystemColor::Label) : Color::black());
    cell->pageSequenceNumLabel().setTextColor(dark ? Color::system(SystemColor::SecondaryLabel)
                                                   : Color::gray());
    return cell;
}

void comicBookMarkViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    if (m_editing) {
        // While editing, a tap only marks the row for deletion, so only the delete title changes.
        retitleDeleteButton();
        return;
    }
    std::shared_ptr<ComicBookmark> bookmark;
    const int64_t index = bookIndex();
    if (index >= 0)
        bookmark = ComicBooksManager::shareBooksManager()->comicBookmarkAtIndex(indexPath.row, index);
    table.deselectRow(indexPath, false);
    auto delegate = m_bookMarkDelegate;
    // The bookmark is fetched before the dismissal, and the closure holds it and the weak delegate
    // but not the screen.
    dismissViewController(false, [delegate, bookmark] {
        auto target = delegate.lock();
        // A delegate that is gone or a row with no bookmark opens nothing; the list is dismissed
        // either way.
        if (target && bookmark)
            target->didSelectBookMarkRowWithChName(bookmark->bookmarkChapterName().value_or(""),
                                                   bookmark->bookmarkPage());
    });
}

void comicBookMarkViewController::didDeselectRow(TableView& table, IndexPath) {
    // A deselection outside editing changes no title.
    if (m_editing && table.isEditing()) retitleDeleteButton();
}

void comicBookMarkViewController::retitleDeleteButton() {
    if (!m_deleteBarItem || !m_table) return;
    const auto selected = static_cast<int64_t>(m_table->indexPathsForSelectedRows().size());
    // No selection deletes everything, as selecting every row does, so both read delete all.
    // Example: 2 of 5 selected gives the partial title with 2.
    if (selected == 0 || selected == bookmarkCount())
        setDeleteTitle(localized("deleteAll"));
    else
        setDeleteTitle(platform::localizedFormat("deletePartial", selected));
}

void comicBookMarkViewController::setDeleteTitle(const std::string& title) {
    if (!m_deleteBarItem) return;
    m_deleteBarItem->setTitle(title);
    // Set again so that the bar draws the new title.
    if (navigationItem().rightBarButtonItem() == m_deleteBarItem)
        navigationItem().setRightBarButtonItem(m_deleteBarItem);
}

// ---- Editing -------------------------------------------------------------------------------------

void comicBookMarkViewController::editClicked() {
    // The same button enters and leaves editing.
    m_editing = !m_editing;
    if (m_editing) {
        m_editBarItem->setTitle(localized("editDone"));
        std::weak_ptr<comicBookMarkViewController> weakSelf =
            std::static_pointer_cast<comicBookMarkViewController>(shared_from_this());
        // Each editing session gets a new delete button, which starts at delete all and is dropped
        // on leaving.
        m_deleteBarItem = BarButtonItem::withTitle(localized("deleteAll"), BarButtonStyle::Plain,
                                                   "deleteBookmarkClicked:", [weakSelf](BarButtonItem&) {
                                                       if (auto self = weakSelf.lock())
                                                           self->deleteBookmarkClicked();
                                                   });
        m_deleteBarItem->setTintColor(Device::current().isPad() ? Color::rgb255(255, 99, 71)
                                                                : Color::system(SystemColor::SystemRed));
        navigationItem().setRightBarButtonItem(m_deleteBarItem);
        m_table->setEditing(true, true);
    } else {
        m_editBarItem->setTitle(localized("edit"));
        navigationItem().setRightBarButtonItem(m_closeBtn);
        // Once it is reset, retitleDeleteButton and setDeleteTitle do nothing outside editing.
        m_deleteBarItem.reset();
        m_table->setEditing(false, true);
    }
}

void comicBookMarkViewController::deleteBookmarkClicked() {
    const auto selected = static_cast<int64_t>(m_table->indexPathsForSelectedRows().size());
    // The message counts rows only for a partial selection; none or all selected asks to delete
    // them all.
    const std::string title = selected > 0 && selected < bookmarkCount()
                                  ? platform::localizedCountFormat("deleteBookmarkConfirm", selected)
                                  : localized("deleteAllBookmarkConfirm");
    std::weak_ptr<comicBookMarkViewController> weakSelf =
        std::static_pointer_cast<comicBookMarkViewController>(shared_from_this());
    m_alert = AlertController::alertView(title, std::nullopt, localized("cancel"), {localized("confirm")}, 0,
                                         [weakSelf](AlertController& alert, int index) {
                                             if (auto self = weakSelf.lock())
                                                 self->alertViewClickedButtonAtIndex(alert, index);
                                         });
    // m_alert keeps the alert, which lastAlert returns.
    Presenter::shared().show(m_alert, this);
}

void comicBookMarkViewController::alertViewClickedButtonAtIndex(AlertController&, int buttonIndex) {
    // Cancel, or any index but the confirm one, leaves the store untouched.
    if (buttonIndex != kConfirmButtonIndex) return;
    auto store = ComicBooksManager::shareBooksManager();
    const int64_t index = bookIndex();
    // Not (or no longer) a favourite: there is nothing of this comic to delete, but the store still
    // writes its file, as a confirmed deletion always does.
    if (index < 0) {
        store->deleteAllBookmark(index);
        m_table->reloadData();
        retitleDeleteButton();
        showEmptyInfoIfNeeded();
        return;
    }
    // The selection is read before any deletion changes the table.
    auto rows = m_table->indexPathsForSelectedRows();
    if (!rows.empty()) {
        ComicBooksManager::IndexSet indexes;
        for (const auto& row : rows)
            indexes.insert(row.row);
        // The store deletes before deleteRows runs, so the row count the table asks for afterwards
        // already matches.
        store->deleteBookmarkAtIndexs(indexes, index);
        // Highest first, so that each row still names the row it named before.
        std::sort(rows.begin(), rows.end(),
                  [](const IndexPath& a, const IndexPath& b) { return a.row > b.row; });
        m_table->deleteRows(rows, TableViewRowAnimation::Automatic);
    } else {
        // With nothing selected every bookmark goes, and a full reload replaces the rows.
        store->deleteAllBookmark(index);
        m_table->reloadData();
    }
    // No row is left selected after a deletion, so the title returns to delete all.
    setDeleteTitle(localized("deleteAll"));
    showEmptyInfoIfNeeded();
}

// ---- Closing -------------------------------------------------------------------------------------

void comicBookMarkViewController::closeButtonClicked() {
    dismissViewController(true);
}

void comicBookMarkViewController::handleSwipeFrom(GestureRecognizer&) {
    // The swipe closes the whole navigation sheet when there is one, otherwise this screen alone.
    if (auto* navigation = navigationController())
        navigation->dismissViewController(true);
    else
        dismissViewController(true);
}
