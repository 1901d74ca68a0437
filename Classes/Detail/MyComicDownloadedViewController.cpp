/*
 * Shows every downloaded comic as a table section whose header carries the cover, name, source and
 * download state, with the comic's chapters as rows beneath it. At most one section is open at a
 * time: `m_openSectionIndex` and the per-section `open` flags in `m_sectionInfoArray` are kept in
 * step by the open, close, reload and delete paths. Row and header states come from
 * `DownloadsListState`, and live progress arrives through the engine's `progressRefreshByVol`
 * callback while the screen is visible. Edit mode turns row taps into selection for deletion;
 * deleting stops the engine first, removes the records, and hands any file removal to a background
 * queue under a progress HUD. Tapping a chapter opens the reader, whose callbacks come back here
 * to step between chapters and to store bookmarks, history and shelf entries.
 */
#include "Classes/Detail/MyComicDownloadedViewController.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/ComicDetailOpening.h"
#include "Classes/App/DarkModel.h"
#include "Classes/Detail/ComicDownloadedCell.h"
#include "Classes/Detail/ComicDownloader.h"
#include "Classes/Detail/DownloadsListState.h"
#include "Classes/Detail/SectionHeaderView.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "Classes/Model/DownloadedVolume.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Plural.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Toast.h"

using namespace platform::ui;
using Kind = DownloadsListState::RowKind;
using HeaderKind = DownloadsListState::HeaderKind;

namespace {

// Keys looked up through `platform::localizedString` and the format helpers; only the key names
// appear here, and the shown text comes from the localization tables.
constexpr const char* kMyDownloadKey = "myDownload";
constexpr const char* kEditKey = "edit";
constexpr const char* kEditDoneKey = "editDone";
constexpr const char* kDeleteAllKey = "deleteAll";
constexpr const char* kEmptyNoteKey = "emptyNote";
constexpr const char* kEditingItemMsgKey = "editingItemMsg";
constexpr const char* kWaitingKey = "waiting";
constexpr const char* kPausedKey = "paused";
constexpr const char* kDownloadingProgressKey = "downloadingProgress";
constexpr const char* kDownloadingKey = "downloading";
constexpr const char* kLoadDoneMsgKey = "loadDoneMsg";
constexpr const char* kFailedKey = "failed";
constexpr const char* kDoneKey = "done";
constexpr const char* kDeleteKey = "delete";
constexpr const char* kDeletePartialKey = "deletePartial";
constexpr const char* kDownloadPauseNoteKey = "downloadPauseNote";
constexpr const char* kDownloadBeginNoteKey = "downloadBeginNote";
constexpr const char* kCancelKey = "cancel";
constexpr const char* kConfirmKey = "confirm";
constexpr const char* kDeleteAllConfirmMsgKey = "deleteAllConfirmMsg";
constexpr const char* kDeleteOnlyTaskKey = "deleteOnlyTask";
constexpr const char* kClearAllKey = "clearAll";
constexpr const char* kKeepDlImagesKey = "keepDlImages";
constexpr const char* kDeleteSelectedItemsKey = "deleteSelectedItems";
constexpr const char* kDeleteComicItemAllKey = "deleteComicItemAll";
constexpr const char* kDeletingKey = "deleting";
// Icon font glyph for the search item; `viewDidLoad` falls back to the bundled "search" image when
// the font yields no image.
constexpr const char* kSearchGlyph = "ion-ios-search-strong";
// Named images that `makeOverallItem` puts over the system Play and Pause items, at 22×22 points.
constexpr const char* kPlayImage = "downloadPlay";
constexpr const char* kPauseImage = "downloadPause";

// Button indexes the two delete alerts' callback accepts: 1 deletes the records only, 2 also
// removes files, and any other index returns from `alertViewClickedButtonAtIndex` without deleting
// anything.
constexpr int kRecordsOnlyButton = 1;
constexpr int kWithImagesButton = 2;
// How long the overall pause and play toasts stay up, in seconds.
constexpr double kToastSeconds = 1.5;
// Seconds the HUD keeps showing its checkmark in `deleteDone` before it hides.
constexpr double kBusyHideDelay = 1.0;
// Smallest size of the deleting HUD, so a short label still gives a box of at least 150×100
// points.
constexpr Size kBusyMinSize{150, 100};

// A function rather than a constant so each call asks `DarkModel` again;
// `traitCollectionDidChange` relies on this to repaint the table after an appearance change.
Color screenBackground() {
    return DarkModel::adaptColor(Color::rgb255(255, 248, 250), Color::system(SystemColor::SystemBackground));
}
// Tint of running progress in rows and headers, and the default a row keeps when its kind is
// Waiting.
const Color kProgressBlue = Color::rgb255(57, 183, 227);
const Color kSuccessGreen = Color::rgb255(83, 215, 106);
const Color kWaitingGrey = Color::rgb255(60, 60, 60);
const Color kSkyBlue = Color::rgb255(0, 178, 238);

// Decides fonts, the empty note's layout, header height and whether the screen may rotate.
bool isPad() {
    return Device::current().isPad();
}

// Gives no referrer when there is no entrance JSON or the comic has no website; otherwise whatever
// the entrance maps that website to.
std::optional<std::string> referrerFor(const std::optional<std::string>& website) {
    auto entrance = AppDelegate::sharedAppEntranceJson();
    if (!entrance || !website) return std::nullopt;
    return entrance->coverRefByWebsite(*website);
}

// The bar tint of a paused row: the light grey of the oldest systems is no longer drawn.
Color pausedTint() {
    return Color::gray();
}

// The `error_code` overload keeps a missing or busy file from throwing; a failure is dropped and
// the loop goes on with the next path.
void removeFiles(const std::vector<std::string>& paths) {
    for (const auto& p : paths) {
        std::error_code ec;
        std::filesystem::remove(p, ec);
    }
}

// Each folder is removed only inside `root`; a failure is logged with its error text and the rest
// of the folders are still tried.
void removeFolders(const std::vector<std::string>& folders, const std::string& root) {
    for (const auto& f : folders)
        if (auto removed = platform::removeRecursivelyInside(f, root); !removed)
            platform::log("download folder not removed: %s", removed.error.c_str());
}

// The page files of stored chapters, from their cached page lists; a chapter without one keeps its files.
struct ChapterFiles {
    // Captured by value into the background delete task, so it must hold everything `pagePaths`
    // needs after the records themselves are gone.
    std::optional<std::string> website, comicName;
    // One entry per chapter to delete: its stored chapter name and the link of its cached page
    // list.
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> chapters; // name, link
};

// Rebuilds each page's file path from the chapter's cached page list: chapter name plus page id
// give the image name, and website plus comic name give the folder. A chapter whose list cannot be
// read adds nothing, and a page for which no save path comes back is skipped, so the result may be
// empty.
std::vector<std::string> pagePaths(const ChapterFiles& files) {
    std::vector<std::string> paths;
    for (const auto& [name, link] : files.chapters) {
        auto list = ChapterJson::initWithData(ComicFileManager::getDataByJsonUrl(link));
        if (!list) continue;
        for (int64_t i = 0; i < list->countOfPages(); ++i) {
            auto image = ComicFileManager::getImageNameByChapter(name, list->pageId(i));
            if (auto path =
                    ComicFileManager::getMangaImageSavePathByWebsite(files.website, files.comicName, image))
                paths.push_back(*path);
        }
    }
    return paths;
}

} // namespace

// ---- Scene ---------------------------------------------------------------------------------------------

void MyComicDownloadedViewController::registerScenes() {
    // Both storyboards build this screen through the same factory under one identifier; the header
    // nib is registered with them so `viewForHeader` can instantiate it.
    for (const char* storyboard : {"Main_iPhone", "Main_iPad"})
        Storyboard::registerScene(storyboard, kSceneIdentifier,
                                  [] { return std::make_shared<MyComicDownloadedViewController>(); });
    SectionHeaderView::registerNib();
}

MyComicDownloadedViewController::MyComicDownloadedViewController() = default;
MyComicDownloadedViewController::~MyComicDownloadedViewController() = default;

// Fetched on first use and then kept, so every call here talks to the same shared downloader.
std::shared_ptr<ComicDownloader> MyComicDownloadedViewController::engine() {
    if (!m_engine) m_engine = ComicDownloader::shareDownloader();
    return m_engine;
}

// Before `reloadView` has stored the manager, falls back to the shared one, so headers and deletes
// can ask for a comic at any time.
std::shared_ptr<ComicBookItem> MyComicDownloadedViewController::comicAt(int64_t section) const {
    auto store = m_downloadedManager ? m_downloadedManager : ComicDownloadedManager::shareDownloadManager();
    return store->comicItemAtIndex(section);
}

// Zero when there is no comic at that index or it has no volumes array; this count bounds the
// rows, the reader's chapter steps and the delete choices.
int64_t MyComicDownloadedViewController::chapterCount(int64_t section) const {
    auto comic = comicAt(section);
    return comic && comic->downloadedVolumesArray()
               ? static_cast<int64_t>(comic->downloadedVolumesArray()->size())
               : 0;
}

// Turns the `kNone` sentinel into an empty optional for `DownloadsListState`, which works with
// optionals.
std::optional<int64_t> MyComicDownloadedViewController::open() const {
    if (m_openSectionIndex == kNone) return std::nullopt;
    return m_openSectionIndex;
}

// Builds the table, bar items, observer and gesture once; every closure holds the controller
// weakly so none of them keeps it alive.
void MyComicDownloadedViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = view();
    std::weak_ptr<MyComicDownloadedViewController> weakSelf = sharedAs<MyComicDownloadedViewController>();

    // Starts at the root's bounds; `viewDidLayoutSubviews` keeps it sized to them afterwards.
    m_table = std::make_shared<TableView>(root->bounds());
    m_table->setAccessibilityIdentifier("downloadsTable");
    m_table->setBackgroundColor(screenBackground());
    // Rows stay selectable in edit mode, and several at once, because edit mode picks the chapters
    // to delete; `didSelectRow` checks `m_editing` to tell selection from opening.
    m_table->setAllowsSelectionDuringEditing(true);
    m_table->setAllowsMultipleSelectionDuringEditing(true);
    m_table->setRowHeight(kRowHeight);
    m_table->registerCell(ComicDownloadedCell::kReuseIdentifier,
                          [] { return std::make_shared<ComicDownloadedCell>(); });
    // Headers come from the nib, cast to the table's header type; `viewForHeader` has its own
    // fallback when the cast or dequeue gives nothing.
    m_table->registerHeaderFooter(SectionHeaderView::kReuseIdentifier, [] {
        return std::dynamic_pointer_cast<TableViewHeaderFooterView>(
            Nib::instantiate(SectionHeaderView::kNibName));
    });
    m_table->setDataSource(sharedAs<TableViewDataSource>());
    m_table->setDelegate(sharedAs<TableViewDelegate>());
    root->addSubview(m_table);

    // The overall item starts as Play when the stored overall-paused flag is set and as Pause
    // otherwise.
    makeOverallItem(platform::Preferences::standard().boolForKey(kOverallPausedKey));
    m_edit = BarButtonItem::withTitle(platform::localizedString(kEditKey), BarButtonStyle::Plain,
                                      "edit:", [weakSelf](BarButtonItem&) {
                                          if (auto self = weakSelf.lock()) self->edit();
                                      });
    setLeftItems();
    // Tries the icon font first and uses the named image when it yields none.
    auto searchImage = IconFont::image(kSearchGlyph, 22, Color::system(SystemColor::White));
    m_searchItem =
        BarButtonItem::withImage(searchImage.value_or(Image::named("search")), BarButtonStyle::Plain,
                                 "searchClicked:", [weakSelf](BarButtonItem&) {
                                     if (auto self = weakSelf.lock()) self->searchClicked();
                                 });
    m_speedUpItem = BarButtonItem::withImage(Image::named(kSpeedImage, {22, 22}), BarButtonStyle::Plain,
                                             "speedUpClicked:", [weakSelf](BarButtonItem&) {
                                                 if (auto self = weakSelf.lock()) self->speedUpClicked();
                                             });
    // The items shown outside edit mode; `edit()` swaps them for the delete-all item and back.
    navigationItem().setRightBarButtonItems({m_searchItem, m_speedUpItem});

    // No open section and no comic pending deletion at start; the flags built by `initSectionInfo`
    // read `m_openSectionIndex`.
    m_openSectionIndex = kNone;
    m_deleteComicItemIndex = kNone;
    m_editing = false;
    setTitle(platform::localizedString(kMyDownloadKey));
    customBackbutton();

    // The token is kept so the registration lives as long as the controller; the handler hops to
    // the main queue before touching the table.
    m_dataChangedToken = platform::NotificationCenter::defaultCenter().addObserver(
        kDataChangedNotification, [weakSelf](const platform::Notification&) {
            // Posted from the storage screens and from a restore that may run off the main thread.
            platform::DispatchQueue::main()->async([weakSelf] {
                if (auto self = weakSelf.lock()) self->downloadManagerDataChanged();
            });
        });
    // A long press on the table toggles edit mode, the same as the edit item.
    m_longPress = GestureRecognizer::longPress("onLongPress:", [weakSelf](GestureRecognizer& g) {
        if (auto self = weakSelf.lock()) self->onLongPress(g);
    });
    // Added to the whole table, so a press on a header or a row both count.
    m_table->addGestureRecognizer(m_longPress);
}

// Builds a Play item when downloads are paused and a Pause item when they run; it does not install
// it, so callers follow with `setLeftItems` when the bar should show it.
void MyComicDownloadedViewController::makeOverallItem(bool paused) {
    std::weak_ptr<MyComicDownloadedViewController> weakSelf = sharedAs<MyComicDownloadedViewController>();
    if (paused)
        m_overall = BarButtonItem::system(BarButtonSystemItem::Play,
                                          "overallControllPlayClicked:", [weakSelf](BarButtonItem&) {
                                              if (auto self = weakSelf.lock())
                                                  self->overallControllPlayClicked();
                                          });
    else
        m_overall = BarButtonItem::system(BarButtonSystemItem::Pause,
                                          "overallControllPauseClicked:", [weakSelf](BarButtonItem&) {
                                              if (auto self = weakSelf.lock())
                                                  self->overallControllPauseClicked();
                                          });
    // The system items' own pictures.
    m_overall->setImage(Image::named(paused ? kPlayImage : kPauseImage, {22, 22}));
}

// Overall control first, then edit; used outside edit mode only, since editing shows the edit item
// alone.
void MyComicDownloadedViewController::setLeftItems() {
    navigationItem().setLeftBarButtonItems({m_overall, m_edit});
}

// The back item title that screens pushed from here show.
void MyComicDownloadedViewController::customBackbutton() {
    navigationItem().setBackBarButtonItem(
        BarButtonItem::withTitle(platform::localizedString(kMyDownloadKey), BarButtonStyle::Plain, "", {}));
}

// Keeps the table at the root's size; the empty note is laid out again only while it is on screen,
// and a shown hint refits its host.
void MyComicDownloadedViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    auto root = viewIfLoaded();
    if (!root || !m_table) return;
    m_table->setFrame(root->bounds());
    if (m_emptyInfoLabel && m_emptyInfoLabel->superview()) showEmptyInfoIfNeeded();
    if (m_hint) m_hint->fitHost();
}

// `m_onScreen` is set before `reloadView` so the reload also attaches this controller as the
// engine's delegate.
void MyComicDownloadedViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    m_onScreen = true;
    reloadView();
}

// Put on the next main queue turn so the appearance finishes before any rotation is asked for.
void MyComicDownloadedViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    std::weak_ptr<MyComicDownloadedViewController> weakSelf = sharedAs<MyComicDownloadedViewController>();
    platform::DispatchQueue::main()->async([weakSelf] {
        if (auto self = weakSelf.lock()) self->forcePortraitIfNeeded();
    });
    showGuideIfNeeded();
}

// Shows at most one hint per controller, and only when there are comics. The download hint comes
// first; once its key is stored, a later controller shows the edit hint. Each key is stored before
// its hint appears, so neither repeats on later launches.
void MyComicDownloadedViewController::showGuideIfNeeded() {
    if (m_hintMade || !m_downloadedManager || m_downloadedManager->countOfBooks() <= 0) return;
    auto& preferences = platform::Preferences::standard();
    const char* messageKey = nullptr;
    if (!preferences.boolForKey(kGuideDownloadKey)) {
        messageKey = kGuideDownloadMessageKey;
        preferences.setBool(kGuideDownloadKey, true);
    } else if (!preferences.boolForKey(kGuideDownloadEditKey)) {
        messageKey = kGuideDownloadEditMessageKey;
        preferences.setBool(kGuideDownloadEditKey, true);
    }
    if (messageKey) {
        auto* navigation = navigationController();
        // The navigation controller's view when there is one, so the overlay covers the bars too.
        View* host = navigation ? navigation->view().get() : view().get();
        m_hintMade = true;
        // The headers are in place before the overlay asks where the first cover is.
        host->layoutIfNeeded();
        m_hint = HintOverlay::show(*host, {platform::localizedString(messageKey)},
                                   sharedAs<HintOverlayDelegate>());
    }
    preferences.synchronize();
}

// Spotlights the cover of the first visible header; empty when that header is not shown or not in
// a window. The rect carries the cover's centre in place of its origin: a cover at {10, 20} sized
// 60×80 gives {40, 60, 60, 80}.
std::vector<Rect> MyComicDownloadedViewController::hintOverlaySpotlights(HintOverlay& overlay, int) {
    auto header = visibleHeader(0);
    if (!header || !header->window()) return {};
    auto& cover = header->coverDefult();
    const Rect frame = cover.convertRectTo(cover.bounds(), &overlay);
    return {Rect{frame.midX(), frame.midY(), frame.width(), frame.height()}};
}

// Drops the overlay so `viewDidLayoutSubviews` stops refitting it.
void MyComicDownloadedViewController::hintOverlayDidClose(HintOverlay&) {
    m_hint.reset();
}

// `m_onScreen` goes false first so a reload while hidden does not attach the delegate again.
void MyComicDownloadedViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    m_onScreen = false;
    // Off screen the engine shows its own all-done toast.
    engine()->setComicDownloaderDelegate({});
}

// On iPad it always rotates; on a phone only while the status bar is landscape, which lets
// `forcePortraitIfNeeded` turn it back upright.
bool MyComicDownloadedViewController::shouldAutorotate() const {
    if (isPad()) return true;
    return isLandscape(Application::shared().statusBarOrientation());
}

// Only a phone in landscape is turned, on a later main turn, to portrait for both the device and
// the status bar.
void MyComicDownloadedViewController::forcePortraitIfNeeded() {
    auto& application = Application::shared();
    if (isPad() || !isLandscape(application.statusBarOrientation())) return;
    platform::DispatchQueue::main()->async([] {
        Application::shared().rotate(Orientation::Portrait);
        Application::shared().setStatusBarOrientation(Orientation::Portrait);
    });
}

// The orientation notification goes out before the base class handles the size change; wider than
// tall counts as landscape.
void MyComicDownloadedViewController::viewWillTransitionToSize(Size size) {
    platform::NotificationCenter::defaultCenter().post(size.width > size.height ? kToLandscapeNotification
                                                                                : kToPortraitNotification);
    ViewController::viewWillTransitionToSize(size);
}

// Recolours the table and reloads it so `fillHeader` and `cellForRow` read the current dark-mode
// colours again.
void MyComicDownloadedViewController::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    if (!m_table) return;
    m_table->setBackgroundColor(screenBackground());
    m_table->reloadData();
}

// ---- Loading -------------------------------------------------------------------------------------------

void MyComicDownloadedViewController::reloadView() {
    // Built on the main thread, where the table reads the sections: a handful of flags per comic.
    m_downloadedManager = ComicDownloadedManager::shareDownloadManager();
    // Runs before the view check so the section flags match the store even when the view has not
    // loaded yet.
    initSectionInfo();
    // Without a view there is no table or empty note to update.
    if (!isViewLoaded()) return;
    showEmptyInfoIfNeeded();
    m_table->reloadData();
    // Off screen the engine keeps showing its own toast.
    if (m_onScreen) engine()->setComicDownloaderDelegate(sharedAs<ComicDownloaderDelegate>());
}

// Runs on the main queue, from the observer's hop; a whole reload picks up any change to the
// store.
void MyComicDownloadedViewController::downloadManagerDataChanged() {
    reloadView();
}

// Builds one fresh flag per stored comic and marks only the one at `m_openSectionIndex` open. A
// stale open index is cleared: with section 3 open and only 2 comics left, no flag is set and the
// index becomes `kNone`.
void MyComicDownloadedViewController::initSectionInfo() {
    const int64_t count = m_downloadedManager ? m_downloadedManager->countOfBooks() : 0;
    std::vector<std::shared_ptr<SectionInfo>> infos;
    for (int64_t i = 0; i < count; ++i) {
        auto info = std::make_shared<SectionInfo>();
        info->open = i == m_openSectionIndex;
        infos.push_back(std::move(info));
    }
    // A reload that finds no comic at the open index closes it.
    if (m_openSectionIndex != kNone && m_openSectionIndex >= count) m_openSectionIndex = kNone;
    m_sectionInfoArray = std::move(infos);
}

// Removes the note when comics exist; otherwise creates it once and places it centred a third of
// the way down.
void MyComicDownloadedViewController::showEmptyInfoIfNeeded() {
    auto root = viewIfLoaded();
    if (!root) return;
    if (m_downloadedManager && m_downloadedManager->countOfBooks() > 0) {
        if (m_emptyInfoLabel) m_emptyInfoLabel->removeFromSuperview();
        return;
    }
    if (!m_emptyInfoLabel) {
        m_emptyInfoLabel = std::make_shared<Label>();
        m_emptyInfoLabel->setAccessibilityIdentifier("downloadsEmptyNote");
        m_emptyInfoLabel->setText(platform::localizedString(kEmptyNoteKey));
        m_emptyInfoLabel->setFont(Font::boldSystem(isPad() ? 30 : 17));
        m_emptyInfoLabel->setTextAlignment(TextAlignment::Center);
        m_emptyInfoLabel->setTextColor(Color::gray());
        m_emptyInfoLabel->setBackgroundColor(Color::clear());
    }
    const Rect b = root->bounds();
    // On iPad the note wraps within 20-point margins: 768 points of bounds give a 728-point-wide
    // label at x 20; on a phone it takes its text's size and is centred.
    if (isPad()) {
        // Pinned 20 points from either edge.
        m_emptyInfoLabel->setNumberOfLines(0);
        // Kept at zero or more so a bounds width under 40 never gives a negative width.
        const double w = std::max(0.0, b.width() - 40);
        const Size s = m_emptyInfoLabel->sizeThatFits({w, 0});
        m_emptyInfoLabel->setFrame({20, b.height() / 3 - s.height / 2, w, s.height});
    } else {
        m_emptyInfoLabel->sizeToFit();
        const Rect f = m_emptyInfoLabel->frame();
        m_emptyInfoLabel->setFrame(
            {(b.width() - f.width()) / 2, b.height() / 3 - f.height() / 2, f.width(), f.height()});
    }
    // Added only when not already shown, so repeated layouts never stack copies.
    if (!m_emptyInfoLabel->superview()) root->addSubview(m_emptyInfoLabel);
}

// After a comic is removed the later sections move up one; visible headers get their new index so
// their taps and buttons report the right comic.
void MyComicDownloadedViewController::reInitSectionValueInHeaderView() {
    if (!m_table) return;
    for (int s = 0; s < m_table->numberOfSections(); ++s)
        if (auto header = visibleHeader(s)) header->setSection(s);
}

// Checked against the `int` range before the cast the table needs; a header that is not shown
// comes back empty.
std::shared_ptr<SectionHeaderView> MyComicDownloadedViewController::visibleHeader(int64_t section) const {
    if (!m_table || section < 0 || section > std::numeric_limits<int>::max()) return nullptr;
    return std::dynamic_pointer_cast<SectionHeaderView>(m_table->headerView(static_cast<int>(section)));
}

// ---- Table ---------------------------------------------------------------------------------------------

int MyComicDownloadedViewController::numberOfSections(TableView&) {
    // One section per stored comic; zero before `reloadView` has stored the manager.
    return m_downloadedManager ? static_cast<int>(m_downloadedManager->countOfBooks()) : 0;
}

// An index outside the flags array or a closed section shows no rows; an open one shows all of its
// chapters.
int MyComicDownloadedViewController::numberOfRows(TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(m_sectionInfoArray.size())) return 0;
    if (!m_sectionInfoArray[static_cast<size_t>(section)]->open) return 0;
    return static_cast<int>(chapterCount(section));
}

double MyComicDownloadedViewController::heightForRow(TableView&, IndexPath) {
    return kRowHeight;
}

// Headers are taller on iPad; the value comes from the class's constants.
double MyComicDownloadedViewController::heightForHeader(TableView&, int) {
    return isPad() ? kHeaderHeightPad : kHeaderHeightPhone;
}

TableViewCellEditingStyle MyComicDownloadedViewController::editingStyleForRow(TableView&, IndexPath) {
    // Edit mode selects rows for deletion; no per-row delete control.
    return TableViewCellEditingStyle::None;
}

// A row with no stored chapter behind it is returned blank. `DownloadsListState::row` may lower
// the record's page count to the chapter's pages before the percent and progress are built from
// it.
std::shared_ptr<TableViewCell> MyComicDownloadedViewController::cellForRow(TableView& table, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<ComicDownloadedCell>(
        table.dequeueReusableCell(ComicDownloadedCell::kReuseIdentifier, ip));
    if (!cell) cell = std::make_shared<ComicDownloadedCell>();
    auto store = m_downloadedManager ? m_downloadedManager : ComicDownloadedManager::shareDownloadManager();
    auto volume = store->downloadedVolumeByVolumeIndex(ip.row, ip.section);
    if (!volume) return cell;
    cell->volumeName().setText(volume->downloadedVolName().value_or(""));
    const auto row = DownloadsListState::row(*volume);
    cell->progressText().setText(row.percentText);
    // Blue stays only for Waiting rows; every other kind sets its own tint below.
    Color tint = kProgressBlue;
    switch (row.kind) {
    case Kind::Failed:
        tint = Color::orange();
        cell->statusLabel().setText(platform::localizedString(kFailedKey));
        cell->statusLabel().setTextColor(Color::orange());
        break;
    case Kind::Done:
        tint = kSuccessGreen;
        cell->statusLabel().setText(platform::localizedString(kDoneKey));
        cell->statusLabel().setTextColor(kSuccessGreen);
        break;
    case Kind::Paused:
        tint = pausedTint();
        cell->statusLabel().setText(platform::localizedString(kPausedKey));
        cell->statusLabel().setTextColor(tint);
        break;
    case Kind::Waiting:
        cell->statusLabel().setText(platform::localizedString(kWaitingKey));
        cell->statusLabel().setTextColor(kWaitingGrey);
        break;
    }
    cell->downloadProgressBar().setProgressTintColor(tint);
    cell->downloadProgressBar().setProgress(row.progress);
    cell->setBackgroundColor(Color::clear());
    // The cell reports its restore button here, and the button carries this row's index path so
    // `restoreBtnClicked` knows which chapter was tapped.
    cell->setDownloadCelldelegate(sharedAs<DownalodCellDelegate>());
    cell->restoreBtn().setIndexPath(ip);
    return cell;
}

// A reused header is preferred, then a new one from the nib; when neither gives a
// `SectionHeaderView` the section has no header view.
std::shared_ptr<View> MyComicDownloadedViewController::viewForHeader(TableView& table, int section) {
    auto header = std::dynamic_pointer_cast<SectionHeaderView>(
        table.dequeueReusableHeaderFooter(SectionHeaderView::kReuseIdentifier));
    if (!header)
        header = std::dynamic_pointer_cast<SectionHeaderView>(Nib::instantiate(SectionHeaderView::kNibName));
    if (!header) return nullptr;
    // `setup` runs before `fillHeader` so the filled values are not reset afterwards.
    header->setup();
    fillHeader(*header, section);
    return header;
}

// Section and delegate are set first, so taps on a header still reach this controller when its
// comic cannot be found.
void MyComicDownloadedViewController::fillHeader(SectionHeaderView& header, int64_t section) {
    header.setSection(section);
    header.setDelegate(sharedAs<SectionHeaderViewDelegate>());
    auto comic = comicAt(section);
    if (!comic) return;
    header.comicNameLabel().setText(comic->comicName().value_or(""));
    header.sourceLabel().setText(comic->website().value_or(""));
    // Only a non-empty cover URL is loaded, and failed loads are retried; otherwise the image is
    // cleared so a reused header never keeps another comic's cover.
    if (comic->comicCoverUrl() && !comic->comicCoverUrl()->empty()) {
        ImageLoadOptions options;
        options.retryFailed = true;
        // The cover's own website's Referer, on this request only.
        if (auto referer = referrerFor(comic->website())) options.headers.emplace_back("Referer", *referer);
        ImageLoader::shared().load(header.coverDefult(), ControlState::Normal, *comic->comicCoverUrl(),
                                   std::nullopt, options);
    } else {
        header.coverDefult().setImage(std::nullopt);
    }

    auto e = engine();
    // The engine's facts go to `DownloadsListState::header`, which picks the first matching state,
    // so edit mode hides every download state.
    DownloadsListState::HeaderFacts facts;
    facts.editing = m_editing;
    facts.waiting = e->isWaitingForDownloadByComicItemIndex(section);
    facts.paused = e->isPausedByComicItemIndex(section);
    facts.downloading = e->isDownloadingByComicItemIndex(section);
    facts.allDone = e->isAllDownloadByComicItemIndex(section);
    const HeaderKind kind = DownloadsListState::header(facts);
    // Read for every header but used only in the states that show progress.
    const auto progress = e->loadingProgressByComicItemIndex(section);
    auto& state = header.downloadedVolsCountLabel();
    // Only the None state hides the state label.
    state.setHidden(kind == HeaderKind::None);
    const bool showsProgress = DownloadsListState::showsProgress(kind);
    header.statusLabel().setHidden(!showsProgress);
    header.progressBar().setHidden(!showsProgress);
    if (showsProgress) {
        header.progressBar().setProgress(progress.ratio);
        header.statusLabel().setText(progress.text);
        header.setNeedsLayout(); // the counts' width follows their figures
        // The bar is blue while downloading and light grey while waiting or paused.
        header.progressBar().setProgressTintColor(kind == HeaderKind::Downloading ? kProgressBlue
                                                                                  : Color::lightGray());
    }
    // The width is reset to zero before this state's text is set; the cases that call `sizeToFit`
    // then give the label their text's width.
    state.setFrame({state.frame().x(), state.frame().y(), 0, state.frame().height()});
    switch (kind) {
    case HeaderKind::Editing:
        // The plural form comes from the comic's chapter count.
        state.setText(
            platform::localizedCountFormat(kEditingItemMsgKey, static_cast<int64_t>(chapterCount(section))));
        state.sizeToFit();
        break;
    case HeaderKind::Waiting:
        state.setText(platform::localizedString(kWaitingKey));
        break;
    case HeaderKind::Paused:
        state.setText(platform::localizedString(kPausedKey));
        state.sizeToFit();
        break;
    // Names the chapter the engine is fetching; the text is empty when the engine reports none.
    case HeaderKind::Downloading: {
        auto current = e->currentDownloadingVol();
        state.setText(platform::localizedFormat(kDownloadingProgressKey,
                                                current ? current->downloadedVolName().value_or("") : ""));
        state.sizeToFit();
        break;
    }
    case HeaderKind::AllDone:
        // Shows the comic's chapter count and the engine's total page count.
        state.setText(platform::localizedCountFormat(kLoadDoneMsgKey, chapterCount(section),
                                                     e->totalPagesNumByComicItemIndex(section)));
        state.sizeToFit();
        break;
    case HeaderKind::None:
        break;
    }
    // The delete button shows only in edit mode, titled in red.
    header.deleteComicItemBtn().setHidden(!m_editing);
    if (m_editing) {
        header.deleteComicItemBtn().setTitle(platform::localizedString(kDeleteKey));
        header.deleteComicItemBtn().setTitleColor(Color::red());
    }
    // The selected look follows the section's open flag; an index outside the flags array leaves
    // it as it was.
    if (section >= 0 && section < static_cast<int64_t>(m_sectionInfoArray.size()))
        header.toggleSelected(m_sectionInfoArray[static_cast<size_t>(section)]->open);
    // On iPad the name takes its text's width when no progress bar shares its line.
    if (header.progressBar().isHidden() && isPad()) header.comicNameLabel().sizeToFit();

    // In dark mode the labels, header and cover backing take system colours; in light mode only
    // the cover's backing changes.
    if (DarkModel::isDarkMode()) {
        header.comicNameLabel().setTextColor(Color::system(SystemColor::Label));
        for (Label* l : {&header.sourceLabel(), &header.statusLabel(), &header.downloadedVolsCountLabel()})
            l->setTextColor(Color::system(SystemColor::SecondaryLabel));
        header.setBackgroundColor(Color::system(SystemColor::SystemBackground));
        header.coverDefult().setBackgroundColor(Color::white(0.25));
    } else {
        header.coverDefult().setBackgroundColor(Color::white(0.9));
    }
    header.setNeedsLayout();
}

// In edit mode a tap only selects the row and updates the delete title; otherwise the row is
// deselected and its chapter opens in the reader.
void MyComicDownloadedViewController::didSelectRow(TableView& table, IndexPath ip) {
    if (m_editing) {
        updateDeleteTitle(ip.section, true);
        return;
    }
    table.deselectRow(ip, true);
    gotoReaderFromOffLineDownloader(ip, false, true);
}

// Deselection matters only in edit mode, where it changes the delete button's count.
void MyComicDownloadedViewController::didDeselectRow(TableView&, IndexPath ip) {
    if (m_editing) updateDeleteTitle(ip.section, false);
}

// Counts every selected row in the table. After a selection the title is plain delete once all
// chapters are chosen and the partial form otherwise; after a deselection it is partial while any
// row stays chosen. With 5 chapters, picking all 5 gives delete, and dropping one then gives the
// partial title with 4.
void MyComicDownloadedViewController::updateDeleteTitle(int64_t section, bool afterSelection) {
    auto header = visibleHeader(section);
    if (!header) return;
    const auto selected = static_cast<int64_t>(m_table->indexPathsForSelectedRows().size());
    std::string title;
    if (afterSelection)
        title = selected == chapterCount(section) ? platform::localizedString(kDeleteKey)
                                                  : platform::localizedFormat(kDeletePartialKey, selected);
    else
        title = selected > 0 ? platform::localizedFormat(kDeletePartialKey, selected)
                             : platform::localizedString(kDeleteKey);
    header->deleteComicItemBtn().setTitle(title);
    header->deleteComicItemBtn().setTitleColor(Color::red());
}

// ---- Sections ------------------------------------------------------------------------------------------

void MyComicDownloadedViewController::sectionHeaderViewdidTaped(int64_t section) {
    // A tap outside the flags array is ignored; otherwise it flips that section.
    if (section < 0 || section >= static_cast<int64_t>(m_sectionInfoArray.size())) return;
    if (m_sectionInfoArray[static_cast<size_t>(section)]->open)
        sectionHeaderViewSectionClosed(section);
    else
        sectionHeaderViewSectionOpened(section);
}

// Marks the new section open, closes any other open one, and animates both changes in one update.
void MyComicDownloadedViewController::sectionHeaderViewSectionOpened(int64_t section) {
    if (section < 0 || section >= static_cast<int64_t>(m_sectionInfoArray.size())) return;
    m_sectionInfoArray[static_cast<size_t>(section)]->open = true;
    std::optional<int> previous;
    int previousRows = 0;
    // Only a different, still valid open section is closed; its row count is read from the table,
    // since those are the rows the delete must take away.
    if (auto p = open(); p && *p < static_cast<int64_t>(m_sectionInfoArray.size()) && *p != section) {
        m_sectionInfoArray[static_cast<size_t>(*p)]->open = false;
        if (auto header = visibleHeader(*p)) header->toggleSelected(false);
        previous = static_cast<int>(*p);
        previousRows = m_table->numberOfRows(static_cast<int>(*p));
    }
    // With section 1 of 3 chapters opening while section 4 with 2 rows is open, the new section
    // lies above: its rows come in from the top and section 4's rows leave towards the bottom.
    const auto move = DownloadsListState::open(
        static_cast<int>(section), static_cast<int>(chapterCount(section)), previous, previousRows);
    // One update block lets the inserts and deletes animate together against the flags already
    // changed above.
    m_table->beginUpdates();
    m_table->insertRows(move.inserts, move.insertAnimation);
    m_table->deleteRows(move.deletes, move.deleteAnimation);
    m_table->endUpdates();
    // Set after the table update, so `open()` still named the old section while the move was being
    // worked out.
    m_openSectionIndex = section;
}

// Clears the flag and removes the shown rows upwards; a section that shows no rows needs no table
// update.
void MyComicDownloadedViewController::sectionHeaderViewSectionClosed(int64_t section) {
    if (section < 0 || section >= static_cast<int64_t>(m_sectionInfoArray.size())) return;
    m_sectionInfoArray[static_cast<size_t>(section)]->open = false;
    const int shown = m_table->numberOfRows(static_cast<int>(section));
    if (shown > 0) {
        const auto move = DownloadsListState::close(static_cast<int>(section), shown);
        m_table->beginUpdates();
        m_table->deleteRows(move.deletes, move.deleteAnimation);
        m_table->endUpdates();
    }
    m_openSectionIndex = kNone;
}

// A waiting or downloading comic is paused and any other is resumed; the store is saved and the
// whole table redrawn, since the change can move other comics' states.
void MyComicDownloadedViewController::progressBarTaped(int64_t section) {
    auto e = engine();
    if (e->isWaitingForDownloadByComicItemIndex(section) || e->isDownloadingByComicItemIndex(section))
        e->pauseComic(section);
    else
        e->playComic(section);
    // The chapters changed in place: kept across a kill.
    if (m_downloadedManager) m_downloadedManager->saveBooks();
    m_table->reloadData();
}

// ---- Engine --------------------------------------------------------------------------------------------

void MyComicDownloadedViewController::progressRefreshByVol(const std::shared_ptr<DownloadedVolume>& volume,
                                                           int64_t comicItemIndex, int64_t volIndex) {
    // Nothing is drawn in edit mode, so rows and headers keep their editing look.
    if (m_editing || !volume || !m_table) return;
    // Only the open section has rows, so a chapter of any other comic updates just its header.
    if (comicItemIndex == m_openSectionIndex) {
        auto cell = std::dynamic_pointer_cast<ComicDownloadedCell>(
            m_table->cellForRow({static_cast<int>(comicItemIndex), static_cast<int>(volIndex)}));
        if (cell) {
            const int64_t pages = volume->pageNum();
            const int64_t obtained = volume->downloadedPageCount();
            // A chapter of no pages shows 0; 12 of 48 pages give 0.25 and a "25%" text.
            cell->downloadProgressBar().setProgress(
                pages > 0 ? static_cast<double>(obtained) / static_cast<double>(pages) : 0.0, true);
            cell->downloadProgressBar().setProgressTintColor(Color::darkGray());
            cell->progressText().setText(DownloadsListState::percentText(obtained, pages));
            // Equal counts mean done, so a chapter with 0 pages and 0 obtained also shows as done
            // here.
            if (obtained == pages) {
                cell->downloadProgressBar().setProgressTintColor(kSuccessGreen);
                cell->statusLabel().setText(platform::localizedString(kDoneKey));
                cell->statusLabel().setTextColor(kSuccessGreen);
            } else if (volume->paused()) {
                cell->statusLabel().setText(platform::localizedString(kPausedKey));
                cell->downloadProgressBar().setProgressTintColor(pausedTint());
            } else {
                cell->statusLabel().setText(platform::localizedString(kDownloadingKey));
                cell->statusLabel().setTextColor(kProgressBlue);
                cell->downloadProgressBar().setProgressTintColor(kProgressBlue);
            }
        }
    }
    // With everything paused, or this chapter paused, the header keeps what `fillHeader` drew.
    if (platform::Preferences::standard().boolForKey(kOverallPausedKey) || volume->paused()) return;
    auto header = visibleHeader(comicItemIndex);
    if (!header) return;
    auto e = engine();
    const auto progress = e->loadingProgressByComicItemIndex(comicItemIndex);
    header->progressBar().setProgress(progress.ratio);
    header->statusLabel().setText(progress.text);
    auto& state = header->downloadedVolsCountLabel();
    state.setHidden(false);
    // Below full progress the header shows the running chapter when the engine names one, or the
    // paused look when this comic is paused; with neither it only takes the new ratio and text.
    if (header->progressBar().progress() != 1.0) {
        header->progressBar().setHidden(false);
        if (auto current = e->currentDownloadingVol()) {
            header->statusLabel().setHidden(false);
            state.setText(platform::localizedFormat(kDownloadingProgressKey,
                                                    current->downloadedVolName().value_or("")));
            header->progressBar().setProgressTintColor(kProgressBlue);
            state.sizeToFit();
        } else if (e->isPausedByComicItemIndex(comicItemIndex)) {
            header->statusLabel().setHidden(false);
            header->progressBar().setProgressTintColor(Color::lightGray());
            header->statusLabel().setText(progress.text);
            state.setText(platform::localizedString(kPausedKey));
        }
    } else {
        header->progressBar().setHidden(true);
        header->statusLabel().setHidden(true);
        // With 3 chapters and 120 pages the done text gets 3 and 120; the smaller of the two
        // figures goes first.
        const int64_t pages = e->totalPagesNumByComicItemIndex(comicItemIndex);
        state.setText(platform::localizedCountFormat(kLoadDoneMsgKey,
                                                     std::min(chapterCount(comicItemIndex), pages), pages));
        state.sizeToFit();
    }
    header->setNeedsLayout();
}

// ---- Actions -------------------------------------------------------------------------------------------

View* MyComicDownloadedViewController::overlayHost() {
    if (auto nav = navigationController())
        if (auto v = nav->viewIfLoaded()) return v.get();
    return viewIfLoaded().get();
}

// Stores the paused flag before rebuilding the item, so `makeOverallItem` and later reads agree,
// then pauses every download and redraws.
void MyComicDownloadedViewController::overallControllPauseClicked() {
    auto& prefs = platform::Preferences::standard();
    prefs.setBool(kOverallPausedKey, true);
    prefs.synchronize();
    makeOverallItem(true);
    setLeftItems();
    if (auto host = overlayHost())
        Toast::show(*host, platform::localizedString(kDownloadPauseNoteKey), kToastSeconds,
                    ToastPosition::Center, Font::boldSystem(isPad() ? 30 : 25));
    engine()->pauseAll();
    if (m_table) m_table->reloadData();
}

// The left items are installed only outside edit mode, where the bar holds just the edit item;
// `edit()` puts them back when editing ends.
void MyComicDownloadedViewController::overallControllPlayClicked() {
    auto& prefs = platform::Preferences::standard();
    prefs.setBool(kOverallPausedKey, false);
    prefs.synchronize();
    makeOverallItem(false);
    if (!m_editing) setLeftItems();
    if (auto host = overlayHost())
        Toast::show(*host, platform::localizedString(kDownloadBeginNoteKey), kToastSeconds,
                    ToastPosition::Center, Font::boldSystem(isPad() ? 30 : 25));
    engine()->playAll();
    if (m_table) m_table->reloadData();
}

// The picker has `kThreadRows` rows in each component.
int MyComicDownloadedViewController::numberOfRowsInComponent(PickerView&, int) {
    return kThreadRows;
}

// Rows are shown one-based: row 0 reads "1".
std::optional<std::string> MyComicDownloadedViewController::titleForRow(PickerView&, int row, int) {
    return std::to_string(row + 1);
}

// A reused label keeps its font and alignment and only gets new text.
std::shared_ptr<View> MyComicDownloadedViewController::viewForRow(PickerView&, int row, int,
                                                                  std::shared_ptr<View> reusing) {
    auto label = std::dynamic_pointer_cast<Label>(reusing);
    if (!label) {
        label = std::make_shared<Label>();
        label->setTextAlignment(TextAlignment::Center);
        label->setBackgroundColor(Color::clear());
        label->setFont(Font::system(30));
    }
    label->setText(std::to_string(row + 1));
    return label;
}

// Offers the thread count in an alert with a picker preselected from the stored value. Confirm
// stores the row's count only when `threadCountForRow` gives one; cancel stores nothing.
void MyComicDownloadedViewController::speedUpClicked() {
    const Color text = Color::system(SystemColor::Label);
    auto alert = AlertController::make(std::string(kThreadPickerTitle), std::string(kThreadPickerMessage));
    alert->setTitleFont(Font::boldSystem(25), text);
    alert->setMessageFont(Font::system(18), text);
    alert->setButtonTint(kSkyBlue);
    // Tall enough for five picker rows.
    auto picker = std::make_shared<PickerView>(Rect{0, 0, 270, PickerView::kRowHeight * 5});
    picker->setAccessibilityIdentifier("threadPicker");
    picker->setDataSource(sharedAs<PickerViewDataSource>());
    picker->setDelegate(sharedAs<PickerViewDelegate>());
    picker->reloadAllComponents();
    picker->selectRow(DownloadsListState::threadPickerRow(
                          platform::Preferences::standard().integerForKey(kDownloadThreadKey)),
                      0);
    alert->setContentView(picker);
    m_threadPickerView = picker;
    alert->addAction(platform::localizedString(kCancelKey), AlertActionStyle::Cancel);
    // The confirm closure holds the picker weakly; the controller keeps it in
    // `m_threadPickerView`.
    std::weak_ptr<PickerView> weakPicker = picker;
    alert->addAction(
        platform::localizedString(kConfirmKey), AlertActionStyle::Default, [weakPicker](AlertController&) {
            auto p = weakPicker.lock();
            if (!p) return;
            if (auto count = DownloadsListState::threadCountForRow(p->selectedRowInComponent(0))) {
                auto& prefs = platform::Preferences::standard();
                prefs.setInteger(kDownloadThreadKey, *count);
                prefs.synchronize();
            }
        });
    m_threadAlert = alert;
    Presenter::shared().show(alert, this);
}

// Uses the tab bar's storyboard when there is one and the main storyboard otherwise; without a
// search scene it logs and does nothing.
void MyComicDownloadedViewController::searchClicked() {
    auto tabs = tabBarController();
    auto storyboard = tabs && tabs->storyboard() ? tabs->storyboard() : Storyboard::main();
    if (!storyboard || !storyboard->hasScene(kSearchScene)) {
        platform::log("downloads: no search scene");
        return;
    }
    // Wrapped in its own navigation controller and presented full screen without animation, from
    // the tab bar controller when there is one.
    auto search = storyboard->instantiateViewController(kSearchScene);
    if (!search) return;
    auto nav = std::make_shared<NavigationController>(search);
    nav->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    if (tabs)
        tabs->presentViewController(nav, false);
    else
        presentViewController(nav, false);
}

// Returns quietly when the comic, storyboard or detail scene is missing, or when the scene does
// not build a `ComicDetailOpening`; missing fields are passed as empty strings.
void MyComicDownloadedViewController::gotoComicDetail(int64_t section) {
    auto comic = comicAt(section);
    auto tabs = tabBarController();
    auto storyboard = tabs && tabs->storyboard() ? tabs->storyboard() : Storyboard::main();
    if (!comic || !storyboard || !storyboard->hasScene(ComicDetailOpening::kSceneIdentifier)) return;
    auto detail = storyboard->instantiateViewController(ComicDetailOpening::kSceneIdentifier);
    auto* opening = dynamic_cast<ComicDetailOpening*>(detail.get());
    if (!opening) return;
    opening->setComicCoverUrl(comic->comicCoverUrl().value_or(""));
    opening->setComicDetailUrl(comic->comicUrl().value_or(""));
    opening->setComicName(comic->comicName().value_or(""));
    opening->setComicWebsite(comic->website().value_or(""));
    opening->setLatestUpdateVolumeName(comic->comicRecentUpdate().value_or(""));
    opening->setComicItem(comic);
    detail->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

// Entering edit mode leaves the delete-all item alone on the right and the edit item alone on the
// left and clears the title; leaving it restores the normal items and title.
void MyComicDownloadedViewController::edit() {
    m_editing = !m_editing;
    std::weak_ptr<MyComicDownloadedViewController> weakSelf = sharedAs<MyComicDownloadedViewController>();
    if (m_editing) {
        m_edit->setTitle(platform::localizedString(kEditDoneKey));
        m_deleteAllItem =
            BarButtonItem::withTitle(platform::localizedString(kDeleteAllKey), BarButtonStyle::Plain,
                                     "deleteClicked:", [weakSelf](BarButtonItem&) {
                                         if (auto self = weakSelf.lock()) self->deleteClicked();
                                     });
        navigationItem().setRightBarButtonItems({m_deleteAllItem});
        navigationItem().setLeftBarButtonItems({m_edit});
        m_table->setEditing(true, true);
        setTitle(std::string());
    } else {
        m_edit->setTitle(platform::localizedString(kEditKey));
        navigationItem().setRightBarButtonItems({m_searchItem, m_speedUpItem});
        setLeftItems();
        m_table->setEditing(false, true);
        setTitle(platform::localizedString(kMyDownloadKey));
    }
    // The bar redraws its items from the item's own change note.
    navigationItem().setLeftBarButtonItems(navigationItem().leftBarButtonItems());
    // The reload redraws every header with or without its delete button and editing text.
    m_table->reloadData();
}

// Only the start of a press toggles, so one long press switches edit mode once.
void MyComicDownloadedViewController::onLongPress(GestureRecognizer& press) {
    if (press.state() == GestureState::Began) edit();
}

// Chooses by the chapter's state, in this order: paused resumes it, and also lifts an overall
// pause; failed clears the failure and lets the engine look for its next chapter; the running
// chapter pauses; anything else is paused through `pauseVol`. The store is saved and only this
// section reloads.
void MyComicDownloadedViewController::restoreBtnClicked(ButtonInCell&, IndexPath ip) {
    auto store = ComicDownloadedManager::shareDownloadManager();
    auto volume = store->downloadedVolumeByVolumeIndex(ip.row, ip.section);
    auto comic = store->comicItemAtIndex(ip.section);
    if (!volume || !comic) return;
    auto e = engine();
    if (e->isPausedByComicItemIndex(ip.section, ip.row)) {
        e->continuePausedItemByComicItemIndex(ip.section, ip.row);
        if (platform::Preferences::standard().boolForKey(kOverallPausedKey)) overallControllPlayClicked();
    } else if (volume->isFailed()) {
        volume->clearFailed();
        comic->setIsDownloadFinished(false);
        e->checkIfNextShouldBegin();
    } else if (e->IsDownloadingVolByComicItemIndex(ip.section, ip.row)) {
        e->pauseCurrentVolDownloading();
    } else {
        e->pauseVol(ip);
    }
    // The chapter changed in place: kept across a kill.
    store->saveBooks();
    m_table->reloadSections({ip.section}, TableViewRowAnimation::Automatic);
}

// ---- Deleting ------------------------------------------------------------------------------------------

void MyComicDownloadedViewController::deleteClicked() {
    // Asks before deleting everything; the alert's tag tells `alertViewClickedButtonAtIndex` which
    // delete is meant.
    std::weak_ptr<MyComicDownloadedViewController> weakSelf = sharedAs<MyComicDownloadedViewController>();
    auto alert = AlertController::alertView(
        std::nullopt, platform::localizedString(kDeleteAllConfirmMsgKey),
        platform::localizedString(kCancelKey),
        {platform::localizedString(kDeleteOnlyTaskKey), platform::localizedString(kClearAllKey)},
        kDeleteAllAlertTag, [weakSelf](AlertController& a, int index) {
            if (auto self = weakSelf.lock()) self->alertViewClickedButtonAtIndex(a, index);
        });
    Presenter::shared().show(alert, this);
}

// Remembers the comic for the alert's answer. When its section is open and some but not all
// chapters are selected, the message names the selected count; otherwise it names the whole comic.
// With 5 chapters, 2 selected gives the selected-items message; 0 or 5 gives the whole-comic one.
void MyComicDownloadedViewController::deleteComicItem(int64_t section) {
    m_deleteComicItemIndex = section;
    auto comic = comicAt(section);
    int64_t selected = 0;
    if (m_table)
        for (const auto& ip : m_table->indexPathsForSelectedRows())
            selected += ip.section == section;
    std::string message;
    if (section == m_openSectionIndex && selected > 0 && selected < chapterCount(section))
        message = platform::localizedCountFormat(kDeleteSelectedItemsKey, static_cast<int64_t>(selected));
    else
        message =
            platform::localizedFormat(kDeleteComicItemAllKey, comic ? comic->comicName().value_or("") : "");
    std::weak_ptr<MyComicDownloadedViewController> weakSelf = sharedAs<MyComicDownloadedViewController>();
    auto alert = AlertController::alertView(
        std::nullopt, message, platform::localizedString(kCancelKey),
        {platform::localizedString(kDeleteOnlyTaskKey), platform::localizedString(kKeepDlImagesKey)},
        kDeleteComicAlertTag, [weakSelf](AlertController& a, int index) {
            if (auto self = weakSelf.lock()) self->alertViewClickedButtonAtIndex(a, index);
        });
    Presenter::shared().show(alert, this);
}

// The delete-all alert needs no index; the per-comic alert is ignored unless `deleteComicItem`
// stored a comic that still exists.
void MyComicDownloadedViewController::alertViewClickedButtonAtIndex(AlertController& alert, int buttonIndex) {
    if (buttonIndex != kRecordsOnlyButton && buttonIndex != kWithImagesButton) return;
    const bool withImages = buttonIndex == kWithImagesButton;
    if (alert.tag() == kDeleteAllAlertTag) {
        deleteEverything(withImages);
        return;
    }
    if (alert.tag() != kDeleteComicAlertTag || m_deleteComicItemIndex == kNone) return;
    const int64_t a = m_deleteComicItemIndex;
    if (!comicAt(a)) return;
    std::vector<int64_t> rows;
    // The selection is read again when the answer comes, and only rows of this open section count.
    if (a == m_openSectionIndex && m_table)
        for (const auto& ip : m_table->indexPathsForSelectedRows())
            if (ip.section == a) rows.push_back(ip.row);
    // The same rule as the message: some but not all chapters delete those chapters, anything else
    // deletes the whole comic.
    if (!rows.empty() && static_cast<int64_t>(rows.size()) < chapterCount(a))
        deleteChapters(a, rows, withImages);
    else
        deleteWholeComic(a, withImages);
}

// Stops the running chapter when this delete can reach it.
void MyComicDownloadedViewController::stopEngineBeforeDeleting(int64_t comicIndex,
                                                               const std::vector<int64_t>& volIndexes,
                                                               bool wholeComic) {
    auto e = engine();
    const int64_t runningComic = e->currentDownloadingComicItemIndex();
    const int64_t runningVol = e->currentDownloadingVolIndex();
    if (runningComic == ComicDownloader::kNoIndex) {
        // A chapter cancelled earlier may still have pages on their way: none may land now.
        e->pauseCurrentVolDownloadingByDeleteItem();
        return;
    }
    // Affected when the deleted comic lies above the running one, when the running comic goes
    // whole, or when any deleted chapter lies at or above the running one. With comic 2 running
    // chapter 4, deleting chapters {1, 6} of comic 2 stops it; deleting {6, 7} does not.
    bool affected = comicIndex < runningComic || (wholeComic && comicIndex == runningComic);
    if (!affected && comicIndex == runningComic)
        affected =
            std::any_of(volIndexes.begin(), volIndexes.end(), [&](int64_t v) { return v <= runningVol; });
    // The ending of the cancelled chapter's requests runs the engine's gate, which walks on.
    if (affected) e->pauseCurrentVolDownloadingByDeleteItem();
}

// Deletes the chosen chapters of comic `a`.
void MyComicDownloadedViewController::deleteChapters(int64_t a, const std::vector<int64_t>& rows,
                                                     bool withImages) {
    auto comic = comicAt(a);
    if (!comic) return;
    stopEngineBeforeDeleting(a, rows, false);
    // Chapter names and links are gathered before the records are deleted, since `pagePaths` needs
    // them and runs later on a background queue.
    ChapterFiles files{comic->website(), comic->comicName(), {}};
    ComicBooksManager::IndexSet indexes(rows.begin(), rows.end());
    for (int64_t r : indexes) {
        auto v = ComicDownloadedManager::shareDownloadManager()->downloadedVolumeByVolumeIndex(r, a);
        if (v) files.chapters.emplace_back(v->downloadedVolName(), v->chJlink());
    }
    // File removal starts first and runs apart from the record deletion below; it works only from
    // the copied `files`.
    if (withImages)
        showWithGradient(platform::localizedString(kDeletingKey), [files] { removeFiles(pagePaths(files)); });
    auto store = ComicDownloadedManager::shareDownloadManager();
    // The records are removed and saved so the change survives a kill.
    store->deleteVolsByIndexset(indexes, a);
    store->saveBooks();
    std::vector<IndexPath> deleted;
    for (int64_t r : indexes)
        deleted.push_back({static_cast<int>(a), static_cast<int>(r)});
    // The rows are removed with animation, then a full reload redraws the headers' counts and
    // states.
    m_table->deleteRows(deleted, TableViewRowAnimation::Automatic);
    m_table->reloadData();
}

// Removes a whole comic, and with `withImages` its folder under the base directory. The open
// section is moved to match: with section 4 open and comic 2 deleted it becomes 3, deleting the
// open one closes it, and a section above the deleted one keeps its index.
void MyComicDownloadedViewController::deleteWholeComic(int64_t a, bool withImages) {
    auto comic = comicAt(a);
    if (!comic) return;
    stopEngineBeforeDeleting(a, {}, true);
    if (withImages) {
        auto folder = ComicFileManager::getMangaDirByWebsite(comic->website(), comic->comicName());
        const std::string root = ComicFileManager::getBaseDirectory();
        std::vector<std::string> folders;
        if (folder) folders.push_back(*folder);
        showWithGradient(platform::localizedString(kDeletingKey),
                         [folders, root] { removeFolders(folders, root); });
    }
    // The comic's flag goes away so the later flags move up with their sections.
    if (a < static_cast<int64_t>(m_sectionInfoArray.size()))
        m_sectionInfoArray.erase(m_sectionInfoArray.begin() + a);
    const auto openAfter = DownloadsListState::openSectionAfterDeleting(
        open() ? std::optional<int>(static_cast<int>(*open())) : std::nullopt, static_cast<int>(a));
    // The record is removed after the new open index is worked out from the old one.
    ComicDownloadedManager::shareDownloadManager()->deleteBookByIndex(a);
    m_openSectionIndex = openAfter ? *openAfter : kNone;
    m_table->reloadData();
    // Run after the reload so the shown headers report their new indexes.
    reInitSectionValueInHeaderView();
    showEmptyInfoIfNeeded();
}

// Deletes every comic. Only with `withImages` are the image cache and each website's folder
// cleared; without it the folder list is empty, but the HUD still shows and reports done.
void MyComicDownloadedViewController::deleteEverything(bool withImages) {
    // Stopped first, so no page of the running chapter is written back into a cleared folder.
    engine()->pauseCurrentVolDownloadingByDeleteItem();
    std::vector<std::string> folders;
    if (withImages) {
        ImageLoader::shared().clearDisk();
        if (auto entrance = AppDelegate::sharedAppEntranceJson())
            for (const auto& name : entrance->websiteNamesAll())
                if (auto dir = ComicFileManager::getWebsiteDir(name)) folders.push_back(*dir);
    }
    const std::string root = ComicFileManager::getBaseDirectory();
    showWithGradient(platform::localizedString(kDeletingKey),
                     [folders, root] { removeFolders(folders, root); });
    ComicDownloadedManager::shareDownloadManager()->deleteAllBooks();
    m_sectionInfoArray.clear();
    m_openSectionIndex = kNone;
    m_table->reloadData();
    showEmptyInfoIfNeeded();
}

// Shows a HUD when there is a host, runs `task` on a high-priority background queue, then calls
// `deleteDone` on the main queue. The task runs even if the controller is gone; only the
// completion needs the controller.
void MyComicDownloadedViewController::showWithGradient(const std::string& text, std::function<void()> task) {
    if (auto host = overlayHost()) {
        m_hud = ProgressHud::show(*host, true);
        m_hud->setLabelText(text);
        m_hud->setBackgroundColor(Color::white(0, 0.1));
        m_hud->setMinSize(kBusyMinSize);
    }
    ++m_busyTasks;
    std::weak_ptr<MyComicDownloadedViewController> weakSelf = sharedAs<MyComicDownloadedViewController>();
    platform::DispatchQueue::global(platform::QueuePriority::High)->async([weakSelf, task = std::move(task)] {
        task();
        platform::DispatchQueue::main()->async([weakSelf] {
            if (auto self = weakSelf.lock()) self->deleteDone();
        });
    });
}

// Decrements the task count, then turns the HUD into a checkmark with the done text and hides it
// after a short delay.
void MyComicDownloadedViewController::deleteDone() {
    --m_busyTasks;
    if (!m_hud) return;
    m_hud->setMode(ProgressHud::Mode::CustomView);
    m_hud->setCustomImage(Image::named(kCheckmarkImage, {37, 37}));
    m_hud->setLabelText(platform::localizedString(kDoneKey));
    m_hud->hide(true, kBusyHideDelay);
}

// ---- Offline reading -----------------------------------------------------------------------------------

bool MyComicDownloadedViewController::reInitReader(ComicReaderViewController& reader, IndexPath ip) {
    // Loads chapter `ip` into the given reader; false, with the reader left as it was, when the
    // comic, the row or the chapter record is missing.
    auto store = ComicDownloadedManager::shareDownloadManager();
    auto comic = store->comicItemAtIndex(ip.section);
    if (!comic || ip.row < 0 || ip.row >= chapterCount(ip.section)) return false;
    auto volume = store->downloadedVolumeByVolumeIndex(ip.row, ip.section);
    if (!volume) return false;
    // Kept for the reader's bookmark, history and shelf callbacks, which all read this comic.
    m_readingItem = comic;
    // Opening a chapter clears its failed state.
    volume->clearFailed();
    auto pageList = ChapterJson::initWithData(ComicFileManager::getDataByJsonUrl(volume->chJlink()));
    // The chapter being read; next and previous steps count from it.
    m_currentReadingIndexPath = ip;

    reader.setIsFavorited(ComicBooksManager::shareBooksManager()->isFavoriteWithComicName(comic->comicName(),
                                                                                          comic->website()));
    reader.setComicVolume(pageList);
    reader.setIsFromDownloader(true);
    reader.setJLink(volume->chJlink().value_or(""));
    reader.setDownloadedVol(volume);
    reader.setChapterName(volume->downloadedVolName().value_or(""));
    // The record's own chapter number: bookmarks and history carry it.
    reader.setVolumeId(volume->volumeId());
    reader.setComicName(comic->comicName().value_or(""));
    // The reader is told how many chapters this comic has, so its chapter steps stay in range.
    reader.setCountOfVlolumes(chapterCount(ip.section));
    reader.setIsDescendingOrder(false);
    reader.setVolIndexInDownloadedComicItem(ip.row);
    reader.setComicReaderViewControllerDelegate(sharedAs<ComicReaderViewControllerDelegate>());
    reader.setComicWebsite(comic->website().value_or(""));
    reader.setHidesBottomBarWhenPushed(true);
    return true;
}

// The bar turns black and translucent before the reader is built, even when building it then
// fails.
void MyComicDownloadedViewController::gotoReaderFromOffLineDownloader(IndexPath ip, bool isSlideToPre,
                                                                      bool animated) {
    auto nav = navigationController();
    if (nav) {
        nav->navigationBar().setBarStyle(BarStyle::Black);
        nav->navigationBar().setTranslucent(true);
    }
    auto tabs = tabBarController();
    auto storyboard = tabs && tabs->storyboard() ? tabs->storyboard() : Storyboard::main();
    auto controller = storyboard ? storyboard->instantiateViewController(kReaderScene) : nullptr;
    auto reader = std::dynamic_pointer_cast<ComicReaderViewController>(controller);
    if (!reader || !reInitReader(*reader, ip)) return;

    // A backward slide opens with its own flag; otherwise, when history holds this comic on the
    // same chapter name, the reader jumps to the stored page.
    if (isSlideToPre) {
        reader->setIsSlideToPre(true);
    } else {
        auto history = ComicHistroyManager::shareHisManager();
        const int64_t index = history->indexOfComicBook(reader->comicName(), reader->comicWebsite());
        if (auto item = history->comicBookAtIndex(index);
            item && item->recordChapterName() && *item->recordChapterName() == reader->chapterName())
            reader->setToPageNum(item->recordPage());
    }
    // A stored value of 2 sets the reader's landscape flag and 1 clears it; any other value leaves
    // the reader's own setting.
    const int64_t cut = platform::Preferences::standard().integerForKey(kCutTypeIndexKey);
    if (cut == 2) reader->setIsLandscapeVol(true);
    if (cut == 1) reader->setIsLandscapeVol(false);
    if (nav) nav->pushViewController(reader, animated);
}

// Ignores the requested volume.
void MyComicDownloadedViewController::goToVolume(int64_t) {}

// Pushes a new reader, without animation, on the next chapter; the last chapter does nothing.
void MyComicDownloadedViewController::goToNextVol() {
    if (!m_currentReadingIndexPath) return;
    const IndexPath ip = *m_currentReadingIndexPath;
    if (ip.row + 1 < chapterCount(ip.section))
        gotoReaderFromOffLineDownloader({ip.section, ip.row + 1}, false, false);
}

// The first chapter has no previous one, so nothing happens there.
void MyComicDownloadedViewController::goToPreviousVol() {
    if (!m_currentReadingIndexPath || m_currentReadingIndexPath->row <= 0) return;
    const IndexPath ip = *m_currentReadingIndexPath;
    gotoReaderFromOffLineDownloader({ip.section, ip.row - 1}, false, false);
}

// Like the previous step, but the new reader is flagged as opened by a backward slide.
void MyComicDownloadedViewController::slideToPreVol(std::optional<int64_t>) {
    if (!m_currentReadingIndexPath || m_currentReadingIndexPath->row <= 0) return;
    const IndexPath ip = *m_currentReadingIndexPath;
    gotoReaderFromOffLineDownloader({ip.section, ip.row - 1}, true, false);
}

// Loads the next or previous chapter into the reader already shown instead of pushing a new one; a
// step beyond either end changes nothing.
void MyComicDownloadedViewController::preperJumpChapterInDownload(ComicReaderViewController& reader,
                                                                  bool nextChapter) {
    if (!m_currentReadingIndexPath) return;
    const IndexPath ip = *m_currentReadingIndexPath;
    if (nextChapter && ip.row + 1 < chapterCount(ip.section))
        reInitReader(reader, {ip.section, ip.row + 1});
    else if (!nextChapter && ip.row > 0 && ip.row - 1 < chapterCount(ip.section))
        reInitReader(reader, {ip.section, ip.row - 1});
}

// Bookmarks live only on shelf comics, so a comic not on the shelf has none.
bool MyComicDownloadedViewController::comicReaderIsBookmarkByPageIdByPageId(int64_t page,
                                                                            const std::string& chapterName) {
    if (!m_readingItem) return false;
    auto favourites = ComicBooksManager::shareBooksManager();
    const int64_t index = favourites->indexOfComicBook(m_readingItem->comicName(), m_readingItem->website());
    if (index < 0) return false;
    return favourites->isBookMarkbyPageId(page, chapterName, index);
}

// The report may come from any thread; its values are copied into the closure and applied on the
// main queue.
void MyComicDownloadedViewController::comicReaderByPageId(int64_t pageId, int64_t chapterId,
                                                          const std::string& chapterName, uint64_t type) {
    std::weak_ptr<MyComicDownloadedViewController> weakSelf = sharedAs<MyComicDownloadedViewController>();
    platform::DispatchQueue::main()->async([weakSelf, pageId, chapterId, chapterName, type] {
        if (auto self = weakSelf.lock()) self->applyReportOnMain(pageId, chapterId, chapterName, type);
    });
}

// For a shelf comic, type 3 removes a bookmark and 2 adds one, and both stop there; type 1 stores
// the page, chapter and time on the shelf record. Type 1 alone goes on to history, whether or not
// the comic is on the shelf; every other type does nothing.
void MyComicDownloadedViewController::applyReportOnMain(int64_t pageId, int64_t chapterId,
                                                        const std::string& chapterName, uint64_t type) {
    if (!m_readingItem) return;
    auto favourites = ComicBooksManager::shareBooksManager();
    const int64_t favourite =
        favourites->indexOfComicBook(m_readingItem->comicName(), m_readingItem->website());
    if (favourite >= 0) {
        if (type == 3) {
            favourites->deleteComicBookmarkbyPageId(pageId, chapterId, favourite);
            return;
        }
        if (type == 2) {
            favourites->addComicBookmarkbyPageId(pageId, chapterId, chapterName, favourite);
            return;
        }
        if (type != 1) return;
        auto item = favourites->comicBookAtIndex(favourite);
        // The shelf record is saved at once so the place is kept across a kill.
        item->setRecordPage(pageId);
        item->setRecordChapterName(chapterName);
        item->setReadedDate(platform::Clock::shared().date());
        favourites->saveBooks();
    } else if (type != 1) {
        return;
    }

    auto history = ComicHistroyManager::shareHisManager();
    const int64_t index = history->indexOfComicBook(m_readingItem->comicName(), m_readingItem->website());
    // A comic not yet in history gets a new record copied from the reading comic, and the
    // history-changed flag is stored; a known one is updated, resorted and saved.
    if (index < 0) {
        auto item = std::make_shared<ComicBookItem>();
        item->setComicName(m_readingItem->comicName());
        item->setComicUrl(m_readingItem->comicUrl());
        item->setComicCoverUrl(m_readingItem->comicCoverUrl());
        item->setComicRecentUpdate(m_readingItem->comicRecentUpdate());
        item->setRecordChapter(chapterId);
        item->setRecordChapterName(chapterName);
        item->setRecordPage(pageId);
        item->setReadedDate(platform::Clock::shared().date());
        item->setWebsite(m_readingItem->website());
        history->addBook(item);
        auto& prefs = platform::Preferences::standard();
        prefs.setBool(kHistoryChangedKey, true);
        prefs.synchronize();
    } else {
        auto item = history->comicBookAtIndex(index);
        item->setRecordPage(pageId);
        item->setRecordChapterName(chapterName);
        item->setRecordChapter(chapterId);
        item->setComicRecentUpdate(m_readingItem->comicRecentUpdate());
        item->setReadedDate(platform::Clock::shared().date());
        history->sortHisArray();
        history->saveBooks();
    }
}

// Puts the reading comic on the shelf as a new record holding its name, links, website and latest
// update, then flags the shelf as changed.
void MyComicDownloadedViewController::addToShelf() {
    if (!m_readingItem) return;
    // The stores keep independent records: the favourite is a copy of what a favourite holds.
    auto item = std::make_shared<ComicBookItem>();
    item->setComicName(m_readingItem->comicName());
    item->setComicUrl(m_readingItem->comicUrl());
    item->setComicCoverUrl(m_readingItem->comicCoverUrl());
    item->setWebsite(m_readingItem->website());
    item->setComicRecentUpdate(m_readingItem->comicRecentUpdate());
    ComicBooksManager::shareBooksManager()->addBook(item);
    auto& prefs = platform::Preferences::standard();
    prefs.setBool(kFavoritesChangedKey, true);
    prefs.synchronize();
}
