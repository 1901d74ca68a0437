// The detail screen's download selection: select all, order, size estimate, enqueue and deletion.
#include "Classes/Detail/ComicDetail.h"

#include <algorithm>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/CheckNetworkReachability.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Detail/ComicDownloader.h"
#include "Classes/Detail/DownloadSizeEstimate.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/DetailJson.h"
#include "Classes/Model/DownloadedVolume.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Plural.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/StatusBarNotification.h"

using namespace platform::ui;

namespace {

constexpr const char* kSelectAllKey = "selectAll";
constexpr const char* kNonSelectKey = "nonSelect";
constexpr const char* kSelectNoneNoteKey = "selectNoneNote";
constexpr const char* kLoadingIndexKey = "loadingIndex";
constexpr const char* kLoadIndexFailedKey = "loadIndexFailed";
constexpr const char* kDiskNotEnoughKey = "diskNotEnough";
constexpr const char* kSelectedVolSizeMsgKey = "selectedVolSizeMsg";
constexpr const char* kAddToQueueKey = "addToQueue";
constexpr const char* kConfirmDeleteNoteKey = "confirmDeleteNote";
constexpr const char* kConfirmKey = "confirm";
constexpr const char* kDeletingKey = "deleting";
constexpr const char* kDeleteDoneKey = "deleteDone";
constexpr const char* kOkTitle = "OK";
constexpr const char* kErrorStyle = "error";
constexpr const char* kSuccessStyle = "success";
constexpr double kSuccessMessageDuration = 3;
constexpr double kDeleteDonePause = 1;
constexpr double kOverlayHideDelay = 1;
constexpr int kDeleteAlertTag = 1;

bool contains(const std::vector<int64_t>& list, int64_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void showOkAlert(std::optional<std::string> title, std::optional<std::string> message,
                 ViewController* presenter) {
    auto alert = AlertController::alertView(std::move(title), std::move(message), std::string(kOkTitle), {},
                                            0, nullptr);
    Presenter::shared().show(alert, presenter);
}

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
    if (m_sortBtn4Download)
        m_sortBtn4Download->setImage(
            IconFont::image(m_isDescendingOrder ? "fa-sort-numeric-desc" : "fa-sort-numeric-asc",
                            Device::current().isPad() ? 22 : 20, Color::white(1)));
    reloadGrid();
}

// ---- Estimate and enqueue ----------------------------------------------------------------------------

void ComicDetail::beginDownloadClicked() {
    if (m_selectedItems.empty()) {
        showOkAlert(std::nullopt, platform::localizedString(kSelectNoneNoteKey), this);
        return;
    }
    if (!m_isNotManga) {
        if (!StatusBarNotification::isVisible())
            StatusBarNotification::show(platform::localizedString(kLoadingIndexKey), kMessageBarStyle);
        StatusBarNotification::setShowsActivityIndicator(true);
    }
    caculatingDownloadImagesSize();
}

void ComicDetail::caculatingDownloadImagesSize() {
    // The selection as it is now: chapters tapped during the estimate wait for the next one.
    std::vector<DownloadSizeEstimate::Chapter> chapters;
    for (int64_t index : m_selectedItems)
        chapters.push_back(
            {index, m_detailJsonDataSource ? m_detailJsonDataSource->cJLinkByChIndex(index) : std::nullopt});
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    const bool quiet = m_isNotManga;
    DownloadSizeEstimate::start(
        std::move(chapters), StaticParameters::getMangaRefer(),
        [quiet](int64_t finished, int64_t total) {
            if (!quiet && total > 0)
                StatusBarNotification::setProgress(static_cast<double>(finished) / total);
        },
        [weakSelf](const DownloadSizeEstimate::Outcome& outcome) {
            auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock());
            if (self) self->estimateFinished(outcome.pageTotal, outcome.selection);
        });
}

void ComicDetail::estimateFinished(int64_t pageTotal, const std::vector<int64_t>& selection) {
    const float size = static_cast<float>(DownloadSizeEstimate::sizeMiB(pageTotal));
    const float free = Common::getFreeSpace();
    if (pageTotal == 0) {
        if (!m_isNotManga)
            StatusBarNotification::show(platform::localizedString(kLoadIndexFailedKey), kErrorStyle);
        return;
    }
    const std::string text = platform::localizedFormat(kSelectedVolSizeMsgKey, static_cast<int64_t>(size),
                                                       static_cast<int64_t>(free));
    if (free <= size) {
        if (!m_isNotManga)
            StatusBarNotification::show(platform::localizedString(kDiskNotEnoughKey), kErrorStyle);
        showOkAlert(platform::localizedString(kDiskNotEnoughKey), text, this);
        return;
    }
    prepareForOfflineDownlodingTaskNew(text, selection);
}

void ComicDetail::prepareForOfflineDownlodingTaskNew(const std::string& message,
                                                     const std::vector<int64_t>& selection) {
    if (!m_isNotManga)
        StatusBarNotification::show(platform::localizedString(kAddToQueueKey), kMessageBarStyle);
    prepareForOfflineDownloding(selection);
    if (!m_isNotManga) StatusBarNotification::show(message, kSuccessStyle, kSuccessMessageDuration);
    backToNormalMode();
    if (!CheckNetworkReachability::checkLocalWiFi() &&
        !platform::Preferences::standard().boolForKey(ComicDownloader::kDownloadInMobileNetKey))
        return;
    auto engine = ComicDownloader::shareDownloader();
    if (!engine->isDownloading()) engine->nextVolDownloadBegin();
    if (auto delegate = AppDelegate::sharedDelegate()) delegate->showFullScreen1WithDelay();
}

void ComicDetail::prepareForOfflineDownloding(const std::vector<int64_t>& selection) {
    auto& preferences = platform::Preferences::standard();
    preferences.setBool(ComicDownloader::kDownloadOverallPausedKey, false);
    preferences.synchronize();
    auto store = ComicDownloadedManager::shareDownloadManager();
    const int64_t at = store->indexOfComicBook(m_comicName, m_comicWebsite);
    std::shared_ptr<ComicBookItem> item = at >= 0 ? store->comicBookAtIndex(at) : nullptr;
    const bool isNew = !item;
    if (isNew) {
        item = std::make_shared<ComicBookItem>();
        item->setComicName(m_comicName);
        item->setComicUrl(m_comicDetailUrl);
        item->setComicCoverUrl(m_comicCoverUrl);
        item->setComicRecentUpdate(m_latestUpdateVolumeName);
    }
    item->setIsDownloadFinished(false);
    const int64_t count = countOfVols();
    for (int64_t index : selection) {
        if (isDownloadedIndex(index) || !m_detailJsonDataSource) continue;
        auto link = m_detailJsonDataSource->cJLinkByChIndex(index);
        auto pages = ChapterJson::initWithData(ComicFileManager::getDataByJsonUrl(link));
        if (!pages || !pages->pageArray()) continue;
        auto volume = std::make_shared<DownloadedVolume>();
        volume->setVolumeId(count - 1 - index);
        volume->setPageNum(pages->countOfPages());
        volume->setDownloadedPageCount(0);
        volume->setChJlink(link);
        volume->setDownloadedVolName(m_detailJsonDataSource->chNameByChIndex(index));
        if (!item->downloadedVolumesArray())
            item->setDownloadedVolumesArray(ComicBookItem::DownloadedVolumes{});
        item->downloadedVolumesArray()->push_back(volume);
        m_downloadedIndexes.push_back(index);
    }
    if (item->downloadedVolumesArray()) {
        auto& volumes = *item->downloadedVolumesArray();
        std::stable_sort(volumes.begin(), volumes.end(),
                         [](const auto& a, const auto& b) { return a->volumeId() < b->volumeId(); });
    }
    std::sort(m_downloadedIndexes.begin(), m_downloadedIndexes.end());
    if (isNew) {
        if (!m_comicWebsite.empty()) item->setWebsite(m_comicWebsite);
        store->addBook(item);
    } else {
        store->saveBooks();
    }
    m_itemInDownloadQueue = item;
    preferences.setBool(AppDelegate::kDownloadsChangedKey, true);
}

// ---- Deletion ----------------------------------------------------------------------------------------

void ComicDetail::deleteSelectedVolsBtnClicked() {
    const size_t selected = m_selectedItems.size() + m_selectedItems4Delete.size();
    if (selected == 0) {
        showOkAlert(std::nullopt, platform::localizedString(kSelectNoneNoteKey), this);
        return;
    }
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    auto alert = AlertController::alertView(
        std::nullopt, platform::localizedCountFormat(kConfirmDeleteNoteKey, static_cast<int64_t>(selected)),
        platform::localizedString(kCancelKey), {platform::localizedString(kConfirmKey)}, kDeleteAlertTag,
        [weakSelf](AlertController& alert, int index) {
            if (auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock()))
                self->alertViewClicked(alert, index);
        });
    Presenter::shared().show(alert, this);
}

void ComicDetail::alertViewClicked(AlertController& alert, int buttonIndex) {
    if (alert.tag() != kDeleteAlertTag || buttonIndex != 1) return;
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    showWithGradient(platform::localizedString(kDeletingKey), [weakSelf](std::function<void()> done) {
        if (auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock()))
            self->deleteVolsTask(std::move(done));
        else
            done();
    });
}

void ComicDetail::deleteVolsTask(std::function<void()> done) {
    // Runs on the overlay's background queue; the store, the engine and the screen's lists change on the
    // main queue. The engine stops this comic's chapter first, so no page it fetches reappears.
    std::shared_ptr<ComicDetail> self;
    std::vector<int64_t> pagesOnly, downloaded;
    platform::DispatchQueue::main()->sync([&] {
        self = std::static_pointer_cast<ComicDetail>(shared_from_this());
        pagesOnly = m_selectedItems;
        downloaded = m_selectedItems4Delete;
    });
    bool engineWasOnComic = false;
    platform::DispatchQueue::main()->sync([&] {
        auto store = ComicDownloadedManager::shareDownloadManager();
        const int64_t at = store->indexOfComicBook(m_comicName, m_comicWebsite);
        auto engine = ComicDownloader::shareDownloader();
        if (at >= 0 && engine->isDownloadingByComicItemIndex(at)) {
            engine->pauseCurrentVolDownloadingByDeleteItem();
            engineWasOnComic = true;
        }
    });
    for (int64_t index : pagesOnly)
        deleteVolImagesWithVolIndexInJson(index);
    for (int64_t index : downloaded)
        deleteVolImagesWithVolIndexInJson(index);
    platform::DispatchQueue::main()->sync([&] {
        auto store = ComicDownloadedManager::shareDownloadManager();
        const int64_t at = store->indexOfComicBook(m_comicName, m_comicWebsite);
        const int64_t count = countOfVols();
        if (at >= 0) {
            auto item = store->comicBookAtIndex(at);
            ComicBooksManager::IndexSet positions;
            if (item && item->downloadedVolumesArray()) {
                const auto& volumes = *item->downloadedVolumesArray();
                for (size_t p = 0; p < volumes.size(); ++p)
                    if (contains(downloaded, count - 1 - volumes[p]->volumeId()))
                        positions.insert(static_cast<int64_t>(p));
            }
            store->deleteVolsByIndexset(positions, at);
            if (engineWasOnComic) ComicDownloader::shareDownloader()->nextVolDownloadBegin();
        }
        initdownloadedIndexsArray();
        m_selectedItems.clear();
        m_selectedItems4Delete.clear();
        store->saveBooks();
    });
    platform::DispatchQueue::main()->asyncAfter(kDeleteDonePause, [self, done = std::move(done)] {
        if (self->m_progressHud) {
            self->m_progressHud->setMode(ProgressHud::Mode::CustomView);
            self->m_progressHud->setCustomImage(Image::named("Checkmark"));
            self->m_progressHud->setLabelText(platform::localizedString(kDeleteDoneKey));
        }
        self->reloadGrid();
        done();
    });
}

void ComicDetail::deleteVolImagesWithVolIndexInJson(int64_t index) {
    std::optional<std::string> link, name;
    platform::DispatchQueue::main()->sync([&] {
        if (!m_detailJsonDataSource) return;
        link = m_detailJsonDataSource->cJLinkByChIndex(index);
        name = m_detailJsonDataSource->chNameByChIndex(index);
    });
    auto pages = ChapterJson::initWithData(ComicFileManager::getDataByJsonUrl(link));
    if (!pages) return;
    for (int64_t p = 0; p < pages->countOfPages(); ++p) {
        auto file = ComicFileManager::getImageNameByChapter(name, pages->pageId(p));
        auto path = ComicFileManager::getMangaImageSavePathByWebsite(m_comicWebsite, m_comicName, file);
        if (!path) continue;
        std::error_code ec;
        if (std::filesystem::remove(*path, ec)) platform::log("delete %s", path->c_str());
    }
}

void ComicDetail::showWithGradient(const std::string& text, std::function<void(std::function<void()>)> task) {
    auto* navigation = navigationController();
    auto host = navigation ? navigation->view() : view();
    m_progressHud = ProgressHud::show(*host, true);
    m_progressHud->setLabelText(text);
    m_progressHud->setBackgroundColor(Color::black().withAlpha(0.1));
    m_progressHud->setMinSize({150, 100});
    std::weak_ptr<ProgressHud> weakHud = m_progressHud;
    platform::dispatchGlobal(platform::QueuePriority::High, [task = std::move(task), weakHud] {
        task([weakHud] {
            platform::DispatchQueue::main()->asyncAfter(kOverlayHideDelay, [weakHud] {
                if (auto hud = weakHud.lock()) hud->hide(true);
            });
        });
    });
}
