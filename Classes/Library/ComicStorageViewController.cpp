/*
 * Measures and clears the app's storage in a two-section table: section 0 lists each website's
 * downloads, and section 1 has three fixed rows for the index folder, the image disk cache and the
 * cloud document count. Sizes and the count are gathered on background queues, then handed to the
 * main queue, where they replace the fields the table reads and the table reloads. Tapping a row,
 * or a choice in the trash prompt, starts a deletion through showWithGradient: a progress overlay
 * appears, the work runs on a high-priority global queue, and deleteDone switches the overlay to a
 * checkmark. The overlay hides after a delay. Any step that touches the downloader or the download
 * records goes back to the main queue through runOnMainAndWait. Every callback holds the screen
 * weakly, so closing the screen mid-task skips the table updates but still finishes the files and
 * hides the overlay.
 */
#include "Classes/Library/ComicStorageViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/ButtonInCell.h"
#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/App/ScreenClosing.h"
#include "Classes/Detail/ComicDownloader.h"
#include "Classes/Library/DetailStorageViewController.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/services/CloudDocumentStore.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/StatusBarNotification.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TapBehindDismissal.h"
#include "platform/ui/Window.h"

using namespace platform::ui;
namespace fs = std::filesystem;

namespace {

// The row titles and overlay texts are looked up through localizedString with these keys; every
// row, in both sections, shares the one reuse identifier.
constexpr const char* kCellIdentifier = "storageCell";
constexpr const char* kIndexKey = "index";
constexpr const char* kCoverCacheKey = "coverCache";
constexpr const char* kICloudKey = "Files in iCloud";
constexpr const char* kDeletingKey = "deleting";
constexpr const char* kDoneKey = "done";
constexpr const char* kCheckmarkImage = "Checkmark";

// Used as the table background outside dark mode; traitCollectionDidChange pairs it with the
// system background through adaptColor.
Color lightBackground() {
    return Color::rgb(1.0, 0.972549, 0.980392);
}

// The value is truncated, not rounded, and printed as given with no unit conversion: 12.9 gives
// "12MB" and 0.7 gives "0MB".
std::string megabytes(double size) {
    return platform::formatWithArguments("%ldMB", {static_cast<int64_t>(std::trunc(size))});
}

} // namespace

// On the main thread the work runs inline, because a synchronous dispatch to the queue it is
// already on would never return. From a worker it blocks until the main queue has run it, so
// captured references such as a local flag stay valid.
void runOnMainAndWait(const std::function<void()>& work) {
    if (platform::isMainThread())
        work();
    else
        platform::DispatchQueue::main()->sync(work);
}

// Reports true only when it actually paused a running download. Callers use that to decide whether
// to resume, so an engine that was idle is not started by a deletion.
bool pauseDownloadsIfBusy() {
    bool paused = false;
    runOnMainAndWait([&paused] {
        auto engine = ComicDownloader::shareDownloader();
        if (!engine->isDownloading()) return;
        engine->pauseCurrentVolDownloadingByDeleteItem();
        paused = true;
    });
    return paused;
}

// Runs on the main queue like the pause, so the downloader is always driven from one thread.
void resumeDownloads() {
    runOnMainAndWait([] { ComicDownloader::shareDownloader()->nextVolDownloadBegin(); });
}

ComicStorageViewController::ComicStorageViewController() = default;
ComicStorageViewController::~ComicStorageViewController() = default;

// Both storyboards get the list screen and the per-comic screen, plus the segue between them that
// accessoryButtonTapped performs under kPerComicSegue.
void ComicStorageViewController::registerScenes() {
    for (const char* storyboard : {"Main_iPhone", "Main_iPad"}) {
        Storyboard::registerScene(storyboard, kSceneIdentifier,
                                  [] { return std::make_shared<ComicStorageViewController>(); });
        Storyboard::registerScene(storyboard, kPerComicScene,
                                  [] { return std::make_shared<DetailStorageViewController>(); });
        Storyboard::registerSegue(storyboard, kSceneIdentifier, kPerComicSegue, kPerComicScene);
    }
}

// Does nothing without the entrance configuration. Otherwise it hands every website name and a
// snapshot of the download records to StorageSizes::removeReadingCache.
void ComicStorageViewController::autoClearCaches() {
    auto configuration = AppDelegate::sharedAppEntranceJson();
    if (!configuration) return;
    StorageSizes::removeReadingCache(configuration->websiteNamesAll(),
                                     ComicDownloadedManager::shareDownloadManager()->booksArraySnapshot());
}

// ---- Screen ----------------------------------------------------------------------------------

void ComicStorageViewController::loadView() {
    // The table starts at the view's bounds; viewDidLayoutSubviews keeps it matched after
    // rotations and sheet resizes.
    ViewController::loadView();
    m_table = std::make_shared<TableView>(view()->bounds());
    view()->addSubview(m_table);
}

// The website list is read before getSizeData, because getSizeData copies m_websites into its
// worker. The status note shown here is dismissed only after the sizes arrive. Buttons, the swipe
// and the tap-behind callback hold the screen weakly.
void ComicStorageViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    std::weak_ptr<ComicStorageViewController> weakSelf =
        std::static_pointer_cast<ComicStorageViewController>(shared_from_this());
    m_table->setDataSource(sharedAs<TableViewDataSource>());
    m_table->setDelegate(sharedAs<TableViewDelegate>());
    m_closeBtn = BarButtonItem::withTitle(platform::localizedString("close"), BarButtonStyle::Plain,
                                          "closeClicked:", [weakSelf](BarButtonItem&) {
                                              if (auto self = weakSelf.lock()) self->closeClicked();
                                          });
    m_sizeDataArray.clear();
    // Without the configuration m_websites keeps its earlier contents, which are empty on a first
    // load, so section 0 stays empty.
    if (auto configuration = AppDelegate::sharedAppEntranceJson())
        m_websites = configuration->websiteNamesAll();
    StatusBarNotification::show(platform::localizedString("caculating"), "info", 0);
    getSizeData();
    calulateiCloudFileCount();
    setTitle(platform::localizedString("storageDetail"));
    view()->addGestureRecognizer(
        GestureRecognizer::swipe(SwipeDirection::Right, "handleSwipeFrom:", [weakSelf](GestureRecognizer& g) {
            if (auto self = weakSelf.lock()) self->handleSwipeFrom(g);
        }));
    m_table->setBackgroundColor(DarkModel::isDarkMode() ? Color::system(SystemColor::SystemBackground)
                                                        : lightBackground());
    m_trashButton =
        BarButtonItem::system(BarButtonSystemItem::Trash, "trashClicked:", [weakSelf](BarButtonItem&) {
            if (auto self = weakSelf.lock()) self->trashClicked();
        });
    // The close button appears only on a tablet. On a phone the screen leaves through the back
    // button or the right swipe.
    if (Device::current().isPad())
        navigationItem().setRightBarButtonItems({m_closeBtn, m_trashButton});
    else
        navigationItem().setRightBarButtonItems({m_trashButton});
    // The host getter returns null once the screen is gone, so a late tap finds nothing to measure
    // against. The recogniser is attached only on a tablet in viewDidAppear and detached in
    // viewWillDisappear.
    m_tapBehind = std::make_unique<TapBehindDismissal>(
        "tapBehindDetected:",
        [weakSelf]() -> View* {
            auto self = weakSelf.lock();
            if (!self) return nullptr;
            return &self->overlayHost();
        },
        [weakSelf] {
            if (auto self = weakSelf.lock()) self->closeClicked();
        });
}

void ComicStorageViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // Totals the per-comic screen changed.
    m_table->reloadData();
}

void ComicStorageViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // A tap outside the sheet closes the screen only on a tablet; a phone has nothing outside to
    // tap.
    if (Device::current().isPad()) m_tapBehind->attach(*view());
    showGuideIfNeeded();
}

// m_hintMade stops a second overlay during this screen's life, and the preference stops it across
// launches. The preference is written and synchronised as soon as the overlay is shown, so closing
// it by leaving the screen still counts as seen.
void ComicStorageViewController::showGuideIfNeeded() {
    auto& preferences = platform::Preferences::standard();
    if (m_hintMade || preferences.boolForKey(kGuideStorageKey)) return;
    // On a phone the hint dims the navigation's view, bar included; on a tablet it lies over this
    // screen's own view inside its sheet.
    auto* navigation = navigationController();
    View* host = navigation && !Device::current().isPad() ? navigation->view().get() : view().get();
    // Returning here leaves both flags unset, so a later appearance tries again.
    if (!host) return;
    m_hintMade = true;
    // Layout runs first so the spotlight is measured from real frames, not from ones still
    // pending.
    host->layoutIfNeeded();
    m_hint = HintOverlay::show(*host, {platform::localizedString(kGuideStorageMessageKey)},
                               sharedAs<HintOverlayDelegate>());
    preferences.setBool(kGuideStorageKey, true);
    preferences.synchronize();
}

// The spotlight aims at the first website row's size label. It stays empty until getSizeData has
// produced that row, and then getSizeData asks again through reloadSpotlights. The ring's x and y
// are its centre, placed kSpotlightOffset past the label's right edge.
std::vector<Rect> ComicStorageViewController::hintOverlaySpotlights(HintOverlay& overlay, int) {
    auto cell = m_table ? m_table->cellForRow({0, 0}) : nullptr;
    if (!cell) return {};
    auto& detail = cell->detailTextLabel();
    // Measured in the overlay's own coordinates, so the ring lands on the detail button wherever the
    // screen sits (a form sheet on a tablet).
    const Rect frame = detail.convertRectTo(detail.bounds(), &overlay);
    const Point centre{frame.maxX() + kSpotlightOffset, frame.midY()};
    if (Device::current().isPad())
        return {Rect{centre.x, centre.y, kPadSpotlightRadius, kPadSpotlightRadius}};
    // The label's text, not its whole row-wide frame, gives the ring its size.
    const double width = std::min(frame.width(), detail.sizeThatFits({frame.width(), frame.height()}).width);
    return {Rect{centre.x, centre.y, width, frame.height()}};
}

void ComicStorageViewController::hintOverlayDidClose(HintOverlay&) {
    // Dropping the reference stops viewDidLayoutSubviews and viewWillDisappear from touching an
    // overlay that is already gone.
    m_hint.reset();
}

void ComicStorageViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (m_tapBehind) m_tapBehind->detach();
    // On a phone the hint lies over the navigation's view: left there, it would cover the screen below
    // and take its taps.
    auto* navigation = navigationController();
    // Covers a pop, this screen's own dismissal, and the dismissal of the navigation that holds it
    // in a sheet. Pushing the per-comic screen is none of these, so the hint stays open then.
    const bool leaving = isMovingFromParentViewController() || isBeingDismissed() ||
                         (navigation && navigation->isBeingDismissed());
    if (m_hint && leaving) m_hint->close();
}

void ComicStorageViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    auto root = viewIfLoaded();
    // The frames are compared first so an unchanged layout does not reset the table's frame on
    // every pass.
    if (root && m_table && m_table->frame() != root->bounds()) m_table->setFrame(root->bounds());
    // Lets the overlay follow its host's new size after a rotation or a sheet resize.
    if (m_hint) m_hint->fitHost();
}

void ComicStorageViewController::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    // Before system 13 there is no appearance change to follow, and without a table there is
    // nothing to recolour.
    if (Device::current().systemMajorVersion() < 13 || !m_table) return;
    m_table->setBackgroundColor(
        DarkModel::adaptColor(lightBackground(), Color::system(SystemColor::SystemBackground)));
    // The section headers were made for the appearance before: a dark one back in the light would draw
    // its white title on the light variant of its grey.
    m_table->reloadData();
}

bool ComicStorageViewController::shouldAutorotate() const {
    if (Device::current().isPad()) return true;
    // A tablet always rotates. A phone rotates only while the status bar is already landscape, so
    // from portrait it stays put.
    return isLandscape(Application::shared().statusBarOrientation());
}

// Hosts the progress overlay and the tap-behind check. It prefers the navigation's view, so the
// overlay also covers the bar, and falls back to this screen's own view.
View& ComicStorageViewController::overlayHost() {
    if (auto* navigation = navigationController()) return *navigation->view();
    return *view();
}

void ComicStorageViewController::prepareForSegue(StoryboardSegue& segue, const std::any& sender) {
    // The sender must be the IndexPath that accessoryButtonTapped passes. Any other sender,
    // another destination, or a row that is out of range because the records changed leaves the
    // destination without a record.
    const auto* indexPath = std::any_cast<IndexPath>(&sender);
    auto* destination = dynamic_cast<DetailStorageViewController*>(segue.destination.get());
    if (!indexPath || !destination || indexPath->row < 0 ||
        indexPath->row >= static_cast<int>(m_sizeDataArray.size()))
        return;
    destination->setWebsiteDic(m_sizeDataArray[indexPath->row]);
}

// ---- Measuring -------------------------------------------------------------------------------

void ComicStorageViewController::getSizeData() {
    // The website names are copied into the worker by value, so it never reads m_websites while
    // the main queue might change it.
    std::weak_ptr<ComicStorageViewController> weakSelf =
        std::static_pointer_cast<ComicStorageViewController>(shared_from_this());
    platform::dispatchGlobal(platform::QueuePriority::Default, [weakSelf, websites = m_websites] {
        std::vector<std::shared_ptr<WebsiteSizeRecord>> records;
        for (const auto& website : websites) {
            auto folder = ComicFileManager::getWebsiteDir(website);
            // Websites with no folder are skipped, and estimate may return null, so section 0 can
            // have fewer rows than m_websites. Rows therefore take their names from the records,
            // never by position in m_websites.
            if (!folder) continue;
            if (auto record = StorageSizes::estimate(website, *folder, StorageSizes::listing(*folder)))
                records.push_back(std::move(record));
        }
        const auto json = static_cast<float>(Common::folderSize(ComicFileManager::getJsonSavedDirectory()));
        // Shifting right by 20 divides by 1,048,576 and drops the remainder: 5,500,000 gives 5.
        const auto covers = static_cast<float>(ImageLoader::shared().diskCacheSize() >> 20);
        platform::dispatchMain([weakSelf, records = std::move(records), json, covers] {
            auto self = weakSelf.lock();
            if (!self) return;
            // All three totals are replaced together on the main queue, so the table never reads a
            // mix of old and new values.
            self->m_sizeDataArray = records;
            self->m_jsonIndexsSize = json;
            self->m_cacheSize = covers;
            self->m_sizesReady = true;
            self->m_table->reloadData();
            // The hint came up before the first website row existed.
            if (self->m_hint) {
                if (auto* window = self->m_table->window()) window->layoutIfNeeded();
                self->m_hint->reloadSpotlights();
            }
            // The "calculating" note stays for kNoteDismissDelay after the results are shown, then
            // goes.
            platform::DispatchQueue::main()->asyncAfter(kNoteDismissDelay, [weakSelf] {
                if (auto self = weakSelf.lock()) self->dissmissNote();
            });
        });
    });
}

void ComicStorageViewController::dissmissNote() {
    StatusBarNotification::dismiss();
}

// Only the count leaves the worker. Until it arrives, and whenever it is zero, the third "other"
// row shows no detail text.
void ComicStorageViewController::calulateiCloudFileCount() {
    std::weak_ptr<ComicStorageViewController> weakSelf =
        std::static_pointer_cast<ComicStorageViewController>(shared_from_this());
    platform::dispatchGlobal(platform::QueuePriority::Default, [weakSelf] {
        const auto count = static_cast<int64_t>(platform::CloudDocumentStore::shared().listFiles().size());
        platform::dispatchMain([weakSelf, count] {
            if (auto self = weakSelf.lock()) {
                self->m_iCloudFileCount = count;
                self->m_table->reloadData();
            }
        });
    });
}

// ---- Table -----------------------------------------------------------------------------------

int ComicStorageViewController::numberOfSections(TableView&) {
    // Section 0 holds the website records and section 1 the other storage.
    return 2;
}

int ComicStorageViewController::numberOfRows(TableView&, int section) {
    if (section == 0) return static_cast<int>(m_sizeDataArray.size());
    // These three rows follow the same order, index then cover cache then cloud files, in
    // getWebsiteNameBy, cellForRow, didSelectRow and deleteTaskByIndexPath. Changing one means
    // changing all four.
    return section == 1 ? 3 : 0;
}

double ComicStorageViewController::heightForHeader(TableView&, int) {
    return kHeaderHeight;
}

std::shared_ptr<View> ComicStorageViewController::viewForHeader(TableView& table, int section) {
    // A new header is built on each call, with its colour chosen for the appearance at that
    // moment. That is why traitCollectionDidChange reloads the table.
    auto header = std::make_shared<View>(Rect{0, 0, table.bounds().width(), kHeaderHeight});
    header->setBackgroundColor(DarkModel::isDarkMode() ? Color::system(SystemColor::SecondarySystemBackground)
                                                       : Color::lightGray());
    // The zero-size frame only fixes the label's origin; sizeToFit then sizes it to the text.
    auto label = std::make_shared<Label>(Rect{10, 8, 0, 0});
    label->setFont(Font::system(15));
    label->setTextColor(Color::white(1));
    label->setBackgroundColor(Color::clear());
    label->setText(platform::localizedString(section == 0 ? "imangesSectionInStorage" : "otherStorage"));
    label->sizeToFit();
    header->addSubview(label);
    return header;
}

// Returns nullopt for an out-of-range row or an unknown section. didSelectRow and
// deleteTaskByIndexPath then do nothing, and cellForRow shows an empty title.
std::optional<std::string> ComicStorageViewController::getWebsiteNameBy(IndexPath indexPath) const {
    if (indexPath.section == 0) {
        if (indexPath.row < 0 || indexPath.row >= static_cast<int>(m_sizeDataArray.size()))
            return std::nullopt;
        return m_sizeDataArray[indexPath.row]->kSizeWebsiteName;
    }
    if (indexPath.section != 1) return std::nullopt;
    switch (indexPath.row) {
    case 0:
        return platform::localizedString(kIndexKey);
    case 1:
        return platform::localizedString(kCoverCacheKey);
    case 2:
        return platform::localizedString(kICloudKey);
    default:
        return std::nullopt;
    }
}

std::shared_ptr<TableViewCell> ComicStorageViewController::cellForRow(TableView& table, IndexPath indexPath) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, kCellIdentifier);
    cell->textLabel().setText(getWebsiteNameBy(indexPath).value_or(""));
    // Cells are reused, so the accessory is cleared first. Otherwise a recycled website row would
    // carry its "i" button onto an "other" row.
    cell->setAccessoryView(nullptr);
    cell->setAccessoryType(TableViewCellAccessory::None);
    if (indexPath.section == 0 && indexPath.row < static_cast<int>(m_sizeDataArray.size())) {
        cell->detailTextLabel().setText(megabytes(m_sizeDataArray[indexPath.row]->kSizeWebsiteToaken));
        // The detail button opens the website's comics.
        auto button = std::make_shared<ButtonInCell>(Rect{0, 0, 32, 32});
        button->setTitle("i");
        button->setTitleFont(Font::boldSystem(15));
        button->setTitleColor(Color::rgb255(0, 122, 255));
        // The 24×24 frame with a corner radius of 12 (half of 24) draws the button as a circle.
        button->setFrame({0, 0, 24, 24});
        button->setCornerRadius(12);
        button->setBorderWidth(1.5);
        button->setBorderColor(Color::rgb255(0, 122, 255));
        // The tap reads the index path back from the button at tap time, so each button opens the
        // row it was last configured for.
        button->setIndexPath(indexPath);
        button->setAccessibilityIdentifier("storageDetailButton");
        std::weak_ptr<ComicStorageViewController> weakSelf =
            std::static_pointer_cast<ComicStorageViewController>(shared_from_this());
        button->addAction(ControlEvent::TouchUpInside, "accessoryButtonTapped:", [weakSelf](Control& c) {
            auto self = weakSelf.lock();
            auto& b = static_cast<ButtonInCell&>(c);
            if (self && b.indexPath()) self->accessoryButtonTapped(*b.indexPath());
        });
        cell->setAccessoryView(button);
    } else if (indexPath.row == 0) {
        cell->detailTextLabel().setText(megabytes(m_jsonIndexsSize));
    } else if (indexPath.row == 1) {
        cell->detailTextLabel().setText(megabytes(m_cacheSize));
    } else {
        // A count of zero shows blank rather than "0 files".
        cell->detailTextLabel().setText(m_iCloudFileCount > 0
                                            ? platform::formatWithArguments("%ld files", {m_iCloudFileCount})
                                            : std::string());
    }
    // System label colours are applied only in dark mode on system 13 and later.
    if (DarkModel::isDarkMode() && Device::current().systemMajorVersion() >= 13) {
        cell->textLabel().setTextColor(Color::system(SystemColor::Label));
        cell->detailTextLabel().setTextColor(Color::system(SystemColor::SecondaryLabel));
    }
    return cell;
}

void ComicStorageViewController::accessoryButtonTapped(IndexPath indexPath) {
    // Only website rows that are still in range open the per-comic screen. The IndexPath sent here
    // is what prepareForSegue reads.
    if (indexPath.section != 0 || indexPath.row >= static_cast<int>(m_sizeDataArray.size())) return;
    performSegue(kPerComicSegue, indexPath);
}

// ---- Confirmations ---------------------------------------------------------------------------

void ComicStorageViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    // A row with no name shows no confirmation. Otherwise the index path is kept until the answer
    // arrives; button 1 confirms and 0 cancels.
    table.deselectRow(indexPath, true);
    auto name = getWebsiteNameBy(indexPath);
    if (!name) return;
    std::string message;
    if (indexPath.section == 0)
        message = platform::localizedFormat("deleteConfirmInSetting", *name);
    else if (indexPath.row == 0)
        message = platform::localizedString("indexsDeleteConfirm");
    else if (indexPath.row == 1)
        message = platform::localizedString("deleteCoverCacheConfirm");
    else
        message = platform::localizedString("Are you sure to delete all files in iCloud?");
    std::weak_ptr<ComicStorageViewController> weakSelf =
        std::static_pointer_cast<ComicStorageViewController>(shared_from_this());
    m_alert = AlertController::alertView(std::nullopt, message, platform::localizedString("cancel"),
                                         {platform::localizedString("confirm")}, kRowAlertTag,
                                         [weakSelf](AlertController& alert, int index) {
                                             if (auto self = weakSelf.lock())
                                                 self->alertViewClickedButtonAtIndex(alert, index);
                                         });
    m_selectedIndexPath = indexPath;
    Presenter::shared().show(m_alert, this);
}

void ComicStorageViewController::trashClicked() {
    std::weak_ptr<ComicStorageViewController> weakSelf =
        std::static_pointer_cast<ComicStorageViewController>(shared_from_this());
    // Button 0 cancels, 1 clears the reading cache and 2 clears everything. The tag tells this
    // prompt apart from a row's confirmation in the shared handler.
    m_alert = AlertController::alertView(
        platform::localizedString("clearAllTitle"), std::string(), platform::localizedString("cancel"),
        {platform::localizedString("deleteReadingCache"), platform::localizedString("clearAll")},
        kTrashAlertTag, [weakSelf](AlertController& alert, int index) {
            if (auto self = weakSelf.lock()) self->alertViewClickedButtonAtIndex(alert, index);
        });
    Presenter::shared().show(m_alert, this);
}

void ComicStorageViewController::alertViewClickedButtonAtIndex(AlertController& alert, int buttonIndex) {
    if (alert.tag() == kRowAlertTag) {
        // A cancel, or a selection that is already gone, does nothing. The selection itself is
        // cleared only after the deletion has finished.
        if (buttonIndex != 1 || !m_selectedIndexPath) return;
        const IndexPath indexPath = *m_selectedIndexPath;
        deleteTaskByIndexPath(indexPath);
    } else if (alert.tag() == kTrashAlertTag) {
        if (buttonIndex == 1) deleteAllReadingCache();
        if (buttonIndex == 2) deleteAllTask();
    }
}

void ComicStorageViewController::closeClicked() {
    closeScreen(*this);
}

void ComicStorageViewController::handleSwipeFrom(GestureRecognizer&) {
    // The swipe goes back only when the screen sits inside a navigation controller.
    if (auto* navigation = navigationController()) navigation->popViewController(true);
}

void ComicStorageViewController::tapBehindDetected(GestureRecognizer& sender) {
    m_tapBehind->tapBehindDetected(sender);
}

// ---- Progress runner -------------------------------------------------------------------------

void ComicStorageViewController::showWithGradient(const std::string& text, std::function<void()> task) {
    // The overlay is placed on overlayHost so it blocks the whole screen, bar included, while the
    // task runs.
    m_hud = ProgressHud::show(overlayHost(), true);
    m_hud->setLabelText(text);
    m_hud->setMinSize({150, 100});
    // Counts tasks in flight. It goes up before the work is dispatched and down only after the
    // overlay hides, and the decrement is skipped if the screen is already gone.
    ++m_tasksRunning;
    std::weak_ptr<ComicStorageViewController> weakSelf =
        std::static_pointer_cast<ComicStorageViewController>(shared_from_this());
    // The overlay is captured strongly, so it still hides after the screen closes.
    platform::dispatchGlobal(platform::QueuePriority::High, [weakSelf, hud = m_hud, task = std::move(task)] {
        task();
        platform::dispatchMain([weakSelf, hud] {
            // The confirmation stays a moment before the overlay goes, also when the screen went first.
            platform::DispatchQueue::main()->asyncAfter(kHudHideDelay, [weakSelf, hud] {
                if (hud) hud->hide(true);
                if (auto self = weakSelf.lock()) self->finishTask();
            });
        });
    });
}

void ComicStorageViewController::finishTask() {
    --m_tasksRunning;
}

void ComicStorageViewController::deleteDone() {
    // The overlay is found through its host, not through m_hud, and nothing happens when none is
    // showing. It hops to the main queue, so a worker may call it.
    runOnMainAndWait([this] {
        auto hud = ProgressHud::hudFor(overlayHost());
        if (!hud) return;
        hud->setMode(ProgressHud::Mode::CustomView);
        hud->setCustomImage(Image::named(kCheckmarkImage));
        hud->setLabelText(platform::localizedString(kDoneKey));
    });
}

// ---- Delete tasks ----------------------------------------------------------------------------

void ComicStorageViewController::deleteIndex() {
    const fs::path folder = ComicFileManager::getJsonSavedDirectory();
    // Every removal in this file passes the base directory along with the target folder.
    platform::removeRecursivelyInside(folder, ComicFileManager::getBaseDirectory());
}

void ComicStorageViewController::deleteCoverCache() {
    ImageLoader::shared().clearDisk();
}

void ComicStorageViewController::deleteWebsite(const std::string& website) {
    auto folder = ComicFileManager::getWebsiteDir(website);
    if (folder) platform::removeRecursivelyInside(*folder, ComicFileManager::getBaseDirectory());
}

void ComicStorageViewController::deleteFilesIniCloud() {
    auto& store = platform::CloudDocumentStore::shared();
    // A file is kept if its name contains an entry of kLibraryArchives or is a conflict copy of
    // one. Every other file is deleted one by one.
    for (const auto& file : store.listFiles()) {
        const std::string name = file.filename().string();
        bool archive = false;
        for (const char* kept : kLibraryArchives)
            if (name.find(kept) != std::string::npos || store.isConflictCopy(name, kept)) archive = true;
        if (!archive) store.deleteDocument(name);
    }
}

void ComicStorageViewController::deleteRecordsInDownloadMangaerByWebsite(const std::string& website) {
    // The snapshot and the delete run inside one main-queue block, so no other main-queue work can
    // change the records between them.
    runOnMainAndWait([&website] {
        auto downloads = ComicDownloadedManager::shareDownloadManager();
        ComicBooksManager::IndexSet indexes;
        const auto items = downloads->booksArraySnapshot();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] && items[i]->website() == website) indexes.insert(static_cast<int64_t>(i));
        downloads->deleteBooksByIndexSet(indexes);
    });
}

void ComicStorageViewController::deleteTaskByIndexPath(IndexPath indexPath) {
    auto name = getWebsiteNameBy(indexPath);
    if (!name) return;
    std::weak_ptr<ComicStorageViewController> weakSelf =
        std::static_pointer_cast<ComicStorageViewController>(shared_from_this());
    // What to delete is decided here, by row, never by the shown text: a website may carry a label's name.
    showWithGradient(platform::localizedString(kDeletingKey), [weakSelf, indexPath, name = *name] {
        if (indexPath.section == 0) {
            bool hasRecords = false;
            // Download records are checked on the main queue first. Pausing and record removal
            // happen only when the website has records.
            runOnMainAndWait([&] {
                for (const auto& item : ComicDownloadedManager::shareDownloadManager()->booksArraySnapshot())
                    if (item && item->website() == name) hasRecords = true;
            });
            // The engine stops first, so no page lands in the folder while it goes.
            const bool paused = hasRecords && pauseDownloadsIfBusy();
            deleteWebsite(name);
            if (hasRecords) deleteRecordsInDownloadMangaerByWebsite(name);
            if (paused) resumeDownloads();
        } else if (indexPath.row == 0) {
            deleteIndex();
        } else if (indexPath.row == 1) {
            deleteCoverCache();
        } else {
            deleteFilesIniCloud();
        }
        // Once the files are gone, the checkmark is shown and the row's shown size is zeroed. The
        // website record also loses its comic list, so a later reading-cache pass finds nothing
        // there. Finally the row is reloaded, the selection cleared and
        // kDownloadDataChangedNotification posted.
        runOnMainAndWait([weakSelf, indexPath] {
            auto self = weakSelf.lock();
            if (!self) return;
            self->deleteDone();
            if (indexPath.section == 0 && indexPath.row < static_cast<int>(self->m_sizeDataArray.size())) {
                auto& record = *self->m_sizeDataArray[indexPath.row];
                record.kSizeWebsiteToaken = 0;
                record.sizeIsInteger = true;
                record.kSizeWebsiteComics.clear();
            } else if (indexPath.section == 1 && indexPath.row == 0) {
                self->m_jsonIndexsSize = 0;
            } else if (indexPath.section == 1 && indexPath.row == 1) {
                self->m_cacheSize = 0;
            }
            self->m_table->reloadRows({indexPath}, TableViewRowAnimation::Automatic);
            self->m_selectedIndexPath.reset();
            platform::NotificationCenter::defaultCenter().post(kDownloadDataChangedNotification);
        });
    });
}

void ComicStorageViewController::deleteAllTask() {
    // The names are gathered on the main queue before the worker starts, because m_sizeDataArray
    // is only touched on the main queue.
    std::vector<std::string> names;
    for (const auto& record : m_sizeDataArray)
        names.push_back(record->kSizeWebsiteName);
    std::weak_ptr<ComicStorageViewController> weakSelf =
        std::static_pointer_cast<ComicStorageViewController>(shared_from_this());
    showWithGradient(platform::localizedString(kDeletingKey), [weakSelf, names] {
        // Stopped before the files go; not restarted: nothing is left to download.
        pauseDownloadsIfBusy();
        // Every listed website folder and the cover cache go, then every download record. The
        // index folder and the cloud files are left alone here.
        for (const auto& name : names)
            deleteWebsite(name);
        deleteCoverCache();
        runOnMainAndWait([] { ComicDownloadedManager::shareDownloadManager()->deleteAllBooks(); });
        runOnMainAndWait([weakSelf] {
            auto self = weakSelf.lock();
            if (!self) return;
            self->deleteDone();
            // Section 0 empties and the cover total drops to zero. The index row keeps its number.
            self->m_sizeDataArray.clear();
            self->m_cacheSize = 0;
            self->m_table->reloadData();
            platform::NotificationCenter::defaultCenter().post(kDownloadDataChangedNotification);
        });
    });
}

void ComicStorageViewController::deleteAllReadingCache() {
    // The worker plans from a copy; the records change on the main queue afterwards.
    struct Comic {
        std::shared_ptr<ComicSizeRecord> record;
        std::string website;
        std::string folder;
    };
    // Each entry pairs a comic's record with its website and folder name, so the worker never
    // reads m_sizeDataArray.
    std::vector<Comic> comics;
    for (const auto& website : m_sizeDataArray)
        for (const auto& comic : website->kSizeWebsiteComics)
            comics.push_back({comic, website->kSizeWebsiteName, comic->kSizeComicName});
    std::weak_ptr<ComicStorageViewController> weakSelf =
        std::static_pointer_cast<ComicStorageViewController>(shared_from_this());
    showWithGradient(platform::localizedString(kDeletingKey), [weakSelf, comics] {
        ComicBooksManager::Items downloads;
        // The download records are snapshotted on the main queue once, and every folder is checked
        // against that one snapshot.
        runOnMainAndWait([&downloads] {
            downloads = ComicDownloadedManager::shareDownloadManager()->booksArraySnapshot();
        });
        std::vector<bool> removed(comics.size(), false);
        for (size_t i = 0; i < comics.size(); ++i) {
            // Folders belonging to a download record are kept, and their removed flag stays false.
            if (StorageSizes::belongsToDownloadsItem(comics[i].website, comics[i].folder, downloads))
                continue;
            if (auto websiteDir = ComicFileManager::getWebsiteDir(comics[i].website))
                platform::removeRecursivelyInside(fs::path(*websiteDir) / comics[i].folder, *websiteDir);
            removed[i] = true;
        }
        deleteCoverCache();
        runOnMainAndWait([weakSelf, comics, removed] {
            auto self = weakSelf.lock();
            if (!self) return;
            self->deleteDone();
            // Only the entries the worker marked as removed are zeroed. Kept comics keep their
            // sizes.
            for (size_t i = 0; i < comics.size(); ++i) {
                if (!removed[i]) continue;
                comics[i].record->kSizeComicToaken = 0;
                comics[i].record->sizeIsInteger = true;
            }
            // Each website total is rebuilt from its comics' truncated sizes. Comics of 3.7, 2.0
            // and a zeroed one sum to 3 + 2 + 0 = 5, and the total is then marked as whole.
            for (const auto& website : self->m_sizeDataArray) {
                int64_t sum = 0;
                for (const auto& comic : website->kSizeWebsiteComics)
                    sum += static_cast<int64_t>(std::trunc(comic->kSizeComicToaken));
                website->kSizeWebsiteToaken = static_cast<double>(sum);
                website->sizeIsInteger = true;
            }
            self->m_cacheSize = 0;
            self->m_table->reloadData();
        });
    });
}
