/*
 * Lists one website's comics from a size record shared with the storage screen, and deletes a
 * chosen comic's page images. Tapping a row stores its index path and raises a confirmation alert.
 * Confirming runs deleteTaskByIndexPath. It shows a progress overlay, then works on a
 * high-priority global queue: it gathers the matching download records on the main queue, pauses
 * the engine if needed, removes the comic folder, and deletes those records. Back on the main
 * queue it zeroes the comic's size, reloads the row and posts the download-data notification.
 * Callbacks hold only a weak pointer, so the screen may close while work runs.
 */
#include "Classes/Library/DetailStorageViewController.h"

#include <cmath>

#include "Classes/App/DarkModel.h"
#include "Classes/App/ScreenClosing.h"
#include "Classes/Library/ComicStorageViewController.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/TapBehindDismissal.h"

using namespace platform::ui;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCellIdentifier = "storageByComicCell";

Color lightBackground() {
    return Color::rgb(1.0, 0.972549, 0.980392);
}

} // namespace

DetailStorageViewController::DetailStorageViewController() = default;
DetailStorageViewController::~DetailStorageViewController() = default;

void DetailStorageViewController::loadView() {
    ViewController::loadView();
    m_table = std::make_shared<TableView>(view()->bounds());
    view()->addSubview(m_table);
}

void DetailStorageViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    std::weak_ptr<DetailStorageViewController> weakSelf =
        std::static_pointer_cast<DetailStorageViewController>(shared_from_this());
    // If the shared record has already expired, the name stays empty, which leaves the title blank
    // and makes deleteTaskByIndexPath refuse every row.
    if (auto record = websiteDic()) m_websiteName = record->kSizeWebsiteName;
    setTitle(m_websiteName);
    m_table->setDataSource(sharedAs<TableViewDataSource>());
    m_table->setDelegate(sharedAs<TableViewDelegate>());
    view()->addGestureRecognizer(
        GestureRecognizer::swipe(SwipeDirection::Right, "handleSwipeFrom:", [weakSelf](GestureRecognizer& g) {
            if (auto self = weakSelf.lock()) self->handleSwipeFrom(g);
        }));
    m_table->setBackgroundColor(DarkModel::isDarkMode() ? Color::system(SystemColor::SystemBackground)
                                                        : lightBackground());
    m_closeBtn = BarButtonItem::withTitle(platform::localizedString("close"), BarButtonStyle::Plain,
                                          "closeClicked:", [weakSelf](BarButtonItem&) {
                                              if (auto self = weakSelf.lock()) self->closeClicked();
                                          });
    // The first closure supplies the view that taps are judged against, or null once the screen is
    // gone; a tap outside it closes the screen.
    m_tapBehind = std::make_unique<TapBehindDismissal>(
        "tapBehindDetected:",
        [weakSelf]() -> View* {
            auto self = weakSelf.lock();
            return self ? &self->overlayHost() : nullptr;
        },
        [weakSelf] {
            if (auto self = weakSelf.lock()) self->closeClicked();
        });
}

void DetailStorageViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Tap-behind dismissal only applies on iPad; viewWillDisappear detaches it on every device,
    // guarded in case it was never made.
    if (Device::current().isPad()) m_tapBehind->attach(*view());
}

void DetailStorageViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (m_tapBehind) m_tapBehind->detach();
}

void DetailStorageViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    auto root = viewIfLoaded();
    // Keeps the table filling the root view after rotation or resizing; it only sets the frame
    // when it differs, so an unchanged layout does no work.
    if (root && m_table && m_table->frame() != root->bounds()) m_table->setFrame(root->bounds());
}

bool DetailStorageViewController::shouldAutorotate() const {
    if (Device::current().isPad()) return true;
    // Off the iPad, rotation is allowed only while the status bar is already landscape.
    return isLandscape(Application::shared().statusBarOrientation());
}

View& DetailStorageViewController::overlayHost() {
    // Using the navigation controller's view lets the overlay and tap detection cover the
    // navigation bar as well as the table.
    if (auto* navigation = navigationController()) return *navigation->view();
    return *view();
}

std::optional<std::string> DetailStorageViewController::getComicNameByIndexPath(IndexPath indexPath) const {
    auto record = websiteDic();
    // Gives nullopt for an expired record, a section other than 0, or a row outside the comic
    // list. For example, with 3 comics, row 3 gives nullopt.
    if (!record || indexPath.section != 0 || indexPath.row < 0 ||
        indexPath.row >= static_cast<int>(record->kSizeWebsiteComics.size()))
        return std::nullopt;
    return record->kSizeWebsiteComics[indexPath.row]->kSizeComicName;
}

int DetailStorageViewController::numberOfRows(TableView&, int section) {
    auto record = websiteDic();
    // Only section 0 has rows; an expired record shows an empty table.
    return record && section == 0 ? static_cast<int>(record->kSizeWebsiteComics.size()) : 0;
}

std::shared_ptr<TableViewCell> DetailStorageViewController::cellForRow(TableView& table,
                                                                       IndexPath indexPath) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, kCellIdentifier);
    auto record = websiteDic();
    // A row past the end of the list returns the cell without filling its text.
    if (!record || indexPath.row >= static_cast<int>(record->kSizeWebsiteComics.size())) return cell;
    const auto& comic = *record->kSizeWebsiteComics[indexPath.row];
    cell->textLabel().setText(comic.kSizeComicName);
    // The size is truncated toward zero to whole megabytes, so 12.7 shows as "12MB".
    cell->detailTextLabel().setText(
        platform::formatWithArguments("%ldMB", {static_cast<int64_t>(std::trunc(comic.kSizeComicToaken))}));
    // Dark-mode label colours are set only from system version 13; otherwise the cell keeps its
    // default colours.
    if (DarkModel::isDarkMode() && Device::current().systemMajorVersion() >= 13) {
        cell->textLabel().setTextColor(Color::system(SystemColor::Label));
        cell->detailTextLabel().setTextColor(Color::system(SystemColor::SecondaryLabel));
    }
    return cell;
}

void DetailStorageViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    auto name = getComicNameByIndexPath(indexPath);
    if (!name) return;
    std::weak_ptr<DetailStorageViewController> weakSelf =
        std::static_pointer_cast<DetailStorageViewController>(shared_from_this());
    m_alert = AlertController::alertView(
        std::nullopt, platform::localizedFormat("deleteConfirmInSetting", *name, m_websiteName),
        platform::localizedString("cancel"), {platform::localizedString("confirm")}, kDeleteAlertTag,
        [weakSelf](AlertController& alert, int index) {
            if (auto self = weakSelf.lock()) self->alertViewClickedButtonAtIndex(alert, index);
        });
    // The row is remembered because the alert callback receives only the alert and the button
    // index.
    m_selectedIndexPath = indexPath;
    Presenter::shared().show(m_alert, this);
}

void DetailStorageViewController::alertViewClickedButtonAtIndex(AlertController& alert, int buttonIndex) {
    // Index 1 is the confirm button, since cancel comes first. Any other alert, cancel, or a
    // missing selection does nothing.
    if (alert.tag() != kDeleteAlertTag || buttonIndex != 1 || !m_selectedIndexPath) return;
    deleteTaskByIndexPath(*m_selectedIndexPath);
}

void DetailStorageViewController::deleteTaskByIndexPath(IndexPath indexPath) {
    auto name = getComicNameByIndexPath(indexPath);
    // The name is looked up again because the record may have changed or expired since the alert
    // was shown.
    if (!name || m_websiteName.empty()) return;
    m_hud = ProgressHud::show(overlayHost(), true);
    m_hud->setLabelText(platform::localizedString("deleting"));
    m_hud->setMinSize({150, 100});
    // Counted until the overlay is hidden after the completion delay, not when the files are gone.
    ++m_tasksRunning;
    std::weak_ptr<DetailStorageViewController> weakSelf =
        std::static_pointer_cast<DetailStorageViewController>(shared_from_this());
    platform::dispatchGlobal(
        platform::QueuePriority::High, [weakSelf, indexPath, folder = *name, website = m_websiteName] {
            ComicBooksManager::IndexSet doomed;
            // The download manager is read only on the main queue. Each index whose item belongs
            // to this website and folder is marked for removal.
            runOnMainAndWait([&] {
                const auto items = ComicDownloadedManager::shareDownloadManager()->booksArraySnapshot();
                for (size_t i = 0; i < items.size(); ++i)
                    if (StorageSizes::belongsToDownloadsItem(website, folder, {items[i]}))
                        doomed.insert(static_cast<int64_t>(i));
            });
            // The engine stops before the folder goes, so no page lands in it meanwhile.
            const bool paused = !doomed.empty() && pauseDownloadsIfBusy();
            // The removal is bounded to the website directory. If that directory is unknown,
            // nothing is removed, but the matching records are still deleted.
            if (auto websiteDir = ComicFileManager::getWebsiteDir(website))
                platform::removeRecursivelyInside(fs::path(*websiteDir) / folder, *websiteDir);
            if (!doomed.empty())
                runOnMainAndWait([&doomed] {
                    ComicDownloadedManager::shareDownloadManager()->deleteBooksByIndexSet(doomed);
                });
            // The engine is resumed only if this task paused it, so an engine that was idle stays
            // idle.
            if (paused) resumeDownloads();
            runOnMainAndWait([weakSelf, indexPath] {
                auto self = weakSelf.lock();
                if (!self) return;
                if (auto hud = ProgressHud::hudFor(self->overlayHost())) {
                    hud->setMode(ProgressHud::Mode::CustomView);
                    hud->setCustomImage(Image::named("Checkmark"));
                    hud->setLabelText(platform::localizedString("done"));
                }
                if (auto record = self->websiteDic();
                    record && indexPath.row < static_cast<int>(record->kSizeWebsiteComics.size())) {
                    auto& comic = *record->kSizeWebsiteComics[indexPath.row];
                    // Both sizes are truncated before subtracting and the flags mark them as whole
                    // numbers. For example, a website at 57.9 with a comic at 12.7 becomes 57 − 12
                    // = 45, and the comic becomes 0.
                    record->kSizeWebsiteToaken =
                        static_cast<double>(static_cast<int64_t>(std::trunc(record->kSizeWebsiteToaken)) -
                                            static_cast<int64_t>(std::trunc(comic.kSizeComicToaken)));
                    record->sizeIsInteger = true;
                    comic.kSizeComicToaken = 0;
                    comic.sizeIsInteger = true;
                }
                self->m_table->reloadRows({indexPath}, TableViewRowAnimation::Automatic);
                self->m_selectedIndexPath.reset();
                // Lets the storage screen and other listeners refresh from the changed records.
                platform::NotificationCenter::defaultCenter().post(
                    ComicStorageViewController::kDownloadDataChangedNotification);
                // The overlay goes even when the screen went first (it covers the navigation's view).
                platform::DispatchQueue::main()->asyncAfter(ComicStorageViewController::kHudHideDelay,
                                                            [weakSelf, hud = self->m_hud] {
                                                                // The overlay captured at completion is hidden even
                                                                // if the screen is gone; the counter only changes
                                                                // while the controller still exists.
                                                                if (hud) hud->hide(true);
                                                                if (auto self = weakSelf.lock())
                                                                    --self->m_tasksRunning;
                                                            });
            });
        });
}

void DetailStorageViewController::closeClicked() {
    closeScreen(*this);
}

void DetailStorageViewController::handleSwipeFrom(GestureRecognizer&) {
    // A right swipe pops this screen only when it sits in a navigation controller.
    if (auto* navigation = navigationController()) navigation->popViewController(true);
}

void DetailStorageViewController::tapBehindDetected(GestureRecognizer& sender) {
    m_tapBehind->tapBehindDetected(sender);
}
