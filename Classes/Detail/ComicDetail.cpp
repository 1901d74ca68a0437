// The comic detail screen: its document, favourites, continue reading, the hand-over to the reader and
// the reader's call-backs. The grid is in ComicDetail+Grid.cpp, the header and bars in
// ComicDetail+Header.cpp.
#include "Classes/Detail/ComicDetail.h"

#include <algorithm>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/App/NoAnimSegue.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Catalogue/RelatedMangasVC.h"
#include "Classes/Detail/DetailDocumentRefresh.h"
#include "Classes/Detail/DetailLayout.h"
#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "Classes/Model/DetailJson.h"
#include "Classes/Model/DownloadedVolume.h"
#include "Classes/Model/SearchItem.h"
#include "Classes/Reader/BookMarkListOpening.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/FlatButton.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StatusBarNotification.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Toast.h"

using namespace platform::ui;

namespace {

// Height of the grey failure label; its width follows the root view's width, set again on each
// placement.
constexpr double kFailureLabelHeight = 30;
constexpr double kRefreshIconSize = 50;
// Distance from the label's centre up to the refresh button's bottom edge. With the label centred
// at y 240, the button's centre goes to 240 - 40 - 25 = 175.
constexpr double kRefreshAboveLabel = 40;
// Seconds the toast stays up when a button is pressed before any document is loaded.
constexpr double kDataNotReadyToastDuration = 0.5;

bool isPad() {
    return Device::current().isPad();
}

} // namespace

// Both storyboards get the same scene factory and the same five segues. The reader is reached by a
// plain segue or a custom one with no animation, and the bookmark and related lists are presented
// over this screen.
void ComicDetail::registerScenes() {
    for (const char* storyboard : {"Main_iPhone", "Main_iPad"}) {
        Storyboard::registerScene(storyboard, kSceneIdentifier,
                                  [] { return std::make_shared<ComicDetail>(); });
        Storyboard::registerSegue(storyboard, kSceneIdentifier, kReaderSegue, kReaderScene);
        Storyboard::registerCustomSegue(storyboard, kSceneIdentifier, kReaderNoAnimationSegue, kReaderScene,
                                        NoAnimSegue::perform);
        Storyboard::registerSegue(storyboard, kSceneIdentifier, kBookMarkSegue, kBookmarkScene,
                                  SegueKind::Present);
        Storyboard::registerSegue(storyboard, kSceneIdentifier, kRelatedMangaSegue, kRelatedMangaScene,
                                  SegueKind::Present);
    }
}

// The bottom bar is hidden when this screen is pushed, so the tool bar made in viewDidLoad has the
// bottom edge.
ComicDetail::ComicDetail() {
    setHidesBottomBarWhenPushed(true);
}

ComicDetail::~ComicDetail() = default;

// ---- Load ------------------------------------------------------------------------------------------

void ComicDetail::loadView() {
    // The root is an AutoresizingView so that setAutoresizing can attach masks to subviews.
    setView(std::make_shared<AutoresizingView>());
}

// Does nothing until the view is loaded, or when the root is some other kind of view.
void ComicDetail::setAutoresizing(const View& subview, Autoresizing mask) {
    if (auto* root = dynamic_cast<AutoresizingView*>(viewIfLoaded().get()))
        root->setAutoresizingMask(subview, mask);
}

// initModel must run before loadDetailData, because it fills m_comicWebsite, which the download
// lookup in initdownloadedIndexsArray uses. A missing link shows the failure label here, before
// the view has its final size; placeFailureViews moves it again later.
void ComicDetail::viewDidLoad() {
    m_iphoneGridSize = DetailLayout::iphoneGridSize();
    m_needSafeArea = Common::shouldAddSafeArea();
    m_fullChapterNameMode = platform::Preferences::standard().boolForKey(kShowFullChNameKey);
    // Without an entrance configuration, m_isNotManga keeps whatever value it already had.
    if (auto configuration = AppDelegate::sharedAppEntranceJson()) m_isNotManga = configuration->isNotManga();
    initModel();
    loadDetailData();
    initNavigation();
    createToolBar();
    addSwipeToBackGesture();
    setBarItemsColor();
    if (auto* navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(BarStyle::Black);
        navigation->navigationBar().setTranslucent(true);
    }
    // The message bar style is registered again under the same name each time the view loads.
    StatusBarStyle style;
    style.textColor = Color::rgb255(20, 111, 154);
    style.font = Font::system(14);
    style.progressBarHeight = 2;
    style.barColor = Color::rgb255(255, 248, 250);
    StatusBarNotification::registerStyle(kMessageBarStyle, style);
    checkIfLisensed();
    showGuidIfNeeded();
    showAgeWarningAlertIfNeeded();
    auto& application = Application::shared();
    if (application.isStatusBarHidden()) application.setStatusBarHidden(false);
}

// The website set by the opener, as goToMangaDetail does, is kept. Only an empty one falls back to
// the website in use, or to an empty string.
void ComicDetail::initModel() {
    m_isLisened = false;
    m_searchMode = false;
    m_selectDownloadMode = false;
    m_isDescendingOrder = false;
    m_introTextExposed = false;
    m_isDissmissing = false;
    m_changedHeaderHeight = 0;
    m_searchResults.clear();
    m_selectedItems.clear();
    m_selectedItems4Delete.clear();
    if (m_comicWebsite.empty()) m_comicWebsite = StaticParameters::websiteInUse().value_or("");
}

// A cached document that parses to a dictionary is shown at once, and the spinner appears only
// when there is none. The request runs on a high-priority background queue and comes back on the
// main thread. The weak pointer lets a closed screen drop the result. Each load resets the order
// to descending.
void ComicDetail::loadDetailData() {
    if (m_comicDetailUrl.empty()) {
        showInfoAfterRequestFailed();
        return;
    }
    if (auto cached = ComicFileManager::getDataByJsonUrl(m_comicDetailUrl)) {
        auto document = std::make_shared<DetailJson>(*cached);
        if (document->dic()) {
            m_detailJsonDataSource = std::move(document);
            initdownloadedIndexsArray();
        }
    }
    if (!m_detailJsonDataSource) addSpinner();
    m_isDescendingOrder = true;
    m_networkActivity = true;
    m_loading = true;
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    platform::dispatchGlobal(platform::QueuePriority::High, [weakSelf, link = m_comicDetailUrl,
                                                             referer = StaticParameters::getMangaRefer()] {
        DetailRefreshOutcome outcome = refreshDetailDocument(link, referer);
        platform::dispatchMain([weakSelf, outcome] {
            if (auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock()))
                self->applyRefresh(outcome.document, outcome.answered);
        });
    });
}

// A document replaces the shown one. New chapter names are worked out only when an old document
// had chapters, so the first load marks nothing as new. An answer with no document still redraws
// from the cached document.
void ComicDetail::applyRefresh(const std::shared_ptr<DetailJson>& document, bool answered) {
    m_loading = false;
    if (document) {
        if (m_detailJsonDataSource && m_detailJsonDataSource->countOfChs() > 0)
            m_newChNames = getNewChsWithOld(m_detailJsonDataSource.get(), *document);
        m_detailJsonDataSource = document;
        if (auto cover = document->cover(); cover && !cover->empty() && m_comicItem)
            m_comicItem->setComicCoverUrl(*cover);
    }
    if (document || answered) {
        m_latestUpdateVolumeName =
            m_detailJsonDataSource ? m_detailJsonDataSource->chNameByChIndex(0) : std::nullopt;
        if (!m_newChNames.empty()) m_hasNewCh = true;
        initdownloadedIndexsArray();
        updateComicIntroView();
        reloadGrid();
    }
    // An answer that is no document counts as a failed refresh: without a document shown the user
    // needs the failure label and its retry.
    if (!m_detailJsonDataSource) showInfoAfterRequestFailed();
    m_networkActivity = false;
    // The spinner is taken down only if it is still animating; a load that found a cached document
    // never started it.
    if (m_spinner && m_spinner->isAnimating()) {
        m_spinner->stopAnimating();
        m_spinner->removeFromSuperview();
    }
}

// Set difference of chapter names. New {A, B, C} and old {A, B} give {C}. A null old document
// gives every new name.
std::set<std::string> ComicDetail::getNewChsWithOld(const DetailJson* oldDocument,
                                                    const DetailJson& newDocument) {
    std::set<std::string> names = newDocument.chNames();
    if (!oldDocument) return names;
    for (const auto& name : oldDocument->chNames())
        names.erase(name);
    return names;
}

// The failure views come off first, so a second failure adds them afresh and the view lays them
// out again.
void ComicDetail::refreshClicked() {
    removeFailureViews();
    loadDetailData();
}

// Turns the download store's volume ids into grid indexes as count - 1 - volumeId. With 10
// chapters, volumes 0 and 3 become indexes 9 and 6, pushed in reverse order of the store's list.
// countOfVols reads the current document, so this must run after the document is set.
void ComicDetail::initdownloadedIndexsArray() {
    m_downloadedIndexes.clear();
    auto store = ComicDownloadedManager::shareDownloadManager();
    const int64_t at = store->indexOfComicBook(m_comicName, m_comicWebsite);
    if (at < 0) {
        m_itemInDownloadQueue.reset();
        return;
    }
    auto item = store->comicBookAtIndex(at);
    m_itemInDownloadQueue = item;
    if (!item || !item->downloadedVolumesArray()) return;
    const int64_t count = countOfVols();
    const auto& volumes = *item->downloadedVolumesArray();
    for (auto it = volumes.rbegin(); it != volumes.rend(); ++it)
        m_downloadedIndexes.push_back(count - 1 - (*it)->volumeId());
}

// The download item is held weakly. If the store has let it go, or it has no volume list, the
// result is null; otherwise it is the first volume whose id matches.
std::shared_ptr<DownloadedVolume> ComicDetail::findDownloadedVolWithVolId(int64_t volumeId) const {
    auto item = m_itemInDownloadQueue.lock();
    if (!item || !item->downloadedVolumesArray()) return nullptr;
    for (const auto& volume : *item->downloadedVolumesArray())
        if (volume->volumeId() == volumeId) return volume;
    return nullptr;
}

// ---- Failure label, spinner, take-down -------------------------------------------------------------

void ComicDetail::addSpinner() {
    // One spinner is made and reused; each call centres it again and puts it back on the root.
    if (!m_spinner) m_spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::Large);
    auto root = view();
    m_spinner->setCenter(root->bounds().center());
    root->addSubview(m_spinner);
    m_spinner->startAnimating();
}

// The label and button are made once and reused, with only the text replaced. A call without
// refresh does not remove a button that an earlier call added.
void ComicDetail::showGreyLabel(const std::string& text, bool withRefresh) {
    auto root = view();
    if (!m_failedInfo) m_failedInfo = std::make_shared<Label>();
    m_failedInfo->setBackgroundColor(Color::clear());
    m_failedInfo->setTextColor(Color::gray());
    m_failedInfo->setFont(Font::boldSystem(isPad() ? 26 : 18));
    m_failedInfo->setTextAlignment(TextAlignment::Center);
    m_failedInfo->setText(text);
    m_failedInfo->setAccessibilityIdentifier("detailFailedInfo");
    root->addSubview(m_failedInfo);
    if (!withRefresh) {
        placeFailureViews();
        return;
    }
    if (!m_refreshButton) {
        m_refreshButton = std::make_shared<Button>();
        m_refreshButton->setImage(IconFont::image("ion-refresh", kRefreshIconSize, Color::white(0.5),
                                                  {kRefreshIconSize, kRefreshIconSize}));
        m_refreshButton->setAccessibilityIdentifier("detailRefresh");
        std::weak_ptr<ViewController> weakSelf = weak_from_this();
        // The action holds the screen weakly, so the button kept in m_refreshButton does not keep
        // the screen alive.
        m_refreshButton->addAction(ControlEvent::TouchUpInside, "refreshClicked:", [weakSelf](Control&) {
            if (auto self = std::static_pointer_cast<ComicDetail>(weakSelf.lock())) self->refreshClicked();
        });
    }
    root->addSubview(m_refreshButton);
    placeFailureViews();
}

// The label spans the view and the refresh button stands above it, centred; placed again as the view
// lays out, since a link found missing as the view loads shows them before the view has its size.
void ComicDetail::placeFailureViews() {
    // Stops when the label is not on this root, for example after removeFailureViews. Later layout
    // passes then leave the views alone. With bounds 320×480 the label becomes 320×30 centred at
    // (160, 240), and the button 50×50 centred at (160, 175).
    auto root = viewIfLoaded();
    if (!root || !m_failedInfo || m_failedInfo->superview() != root.get()) return;
    const Rect bounds = root->bounds();
    m_failedInfo->setFrame({0, 0, bounds.size.width, kFailureLabelHeight});
    m_failedInfo->setCenter(bounds.center());
    if (!m_refreshButton || m_refreshButton->superview() != root.get()) return;
    m_refreshButton->setFrame({0, 0, kRefreshIconSize, kRefreshIconSize});
    m_refreshButton->setCenter(
        {bounds.center().x, m_failedInfo->center().y - kRefreshAboveLabel - kRefreshIconSize / 2});
}

// The views come off the screen but stay in their members for reuse.
void ComicDetail::removeFailureViews() {
    if (m_refreshButton) m_refreshButton->removeFromSuperview();
    if (m_failedInfo) m_failedInfo->removeFromSuperview();
}

// Offers the refresh button and clears the network flag. The spinner is taken down the same way
// applyRefresh does it.
void ComicDetail::showInfoAfterRequestFailed() {
    m_networkActivity = false;
    showGreyLabel(platform::localizedString(kNetWorkFailedInfoKey), true);
    if (m_spinner && m_spinner->isAnimating()) {
        m_spinner->stopAnimating();
        m_spinner->removeFromSuperview();
    }
}

// The label goes up without a refresh button, and m_isLisened then stops continueReadClicked.
void ComicDetail::checkIfLisensed() {
    if (StaticParameters::isLisensed(m_comicName)) showLisenedInfo();
}

void ComicDetail::showLisenedInfo() {
    showGreyLabel(platform::localizedString(kNotAvailableKey), false);
    m_isLisened = true;
}

// The font size is the pad size on a pad and the phone size elsewhere; bottom picks the toast
// position.
void ComicDetail::showToast(const std::string& text, double duration, bool bottom, double phoneSize,
                            double padSize) {
    Toast::show(*view(), text, duration, bottom ? ToastPosition::Bottom : ToastPosition::Center,
                Font::boldSystem(isPad() ? padSize : phoneSize));
}

// ---- Favourites ------------------------------------------------------------------------------------

void ComicDetail::favoriteBtnClicked() {
    // Both the shelf entry and the on-going flag need a loaded document, so the press only shows a
    // toast until one arrives.
    if (!m_detailJsonDataSource) {
        showToast(platform::localizedString(kDataNotReadyKey), kDataNotReadyToastDuration, false, 25, 30);
        return;
    }
    auto books = ComicBooksManager::shareBooksManager();
    const int64_t at = books->indexOfComicBook(m_comicName, m_comicWebsite);
    // A comic not found on the shelf is added; one found is deleted, its button colours are reset
    // and its cached images may go. Either way, the latest-update notification is posted.
    if (at < 0) {
        addToShelf();
        setFavoriteButtonFavorited(true);
    } else {
        books->deleteBookByIndex(at);
        m_comicItemInShelf.reset();
        setFavoriteButtonFavorited(false);
        if (auto* button = dynamic_cast<FlatButton*>(m_favoriteButton.get())) {
            button->setButtonColor(Color::rgb255(244, 153, 108));
            button->setFixedTitleColor(Color::white(1));
        }
        deleteImageCache();
    }
    platform::NotificationCenter::defaultCenter().post(kUpdatedLatestNotification);
}

// After adding, the shelf is searched again and the stored entry is kept in preference to the new
// one. If the search finds nothing, the new item is used. The preference flag records that
// favourites changed.
void ComicDetail::addToShelf() {
    auto item = std::make_shared<ComicBookItem>();
    item->setComicName(m_comicName);
    item->setComicUrl(m_comicDetailUrl);
    item->setComicCoverUrl(m_comicCoverUrl);
    item->setIsOnGoing(m_detailJsonDataSource && m_detailJsonDataSource->isOn());
    if (!m_comicWebsite.empty()) item->setWebsite(m_comicWebsite);
    item->setComicRecentUpdate(m_latestUpdateVolumeName);
    auto books = ComicBooksManager::shareBooksManager();
    books->addBook(item);
    platform::Preferences::standard().setBool(kFavoritesChangedKey, true);
    const int64_t at = books->indexOfComicBook(m_comicName, m_comicWebsite);
    m_comicItemInShelf = at >= 0 ? books->comicBookAtIndex(at) : item;
    if (auto* button = dynamic_cast<FlatButton*>(m_favoriteButton.get())) {
        setFavoriteButtonFavorited(true);
        button->setButtonColor(Color::rgb255(255, 238, 240));
        button->setFixedTitleColor(Color::rgb255(20, 111, 154));
    }
}

void ComicDetail::deleteImageCache() {
    // Images stay while any chapter is downloaded. An empty name or website ends the call before
    // any folder path is built.
    if (!m_downloadedIndexes.empty() || m_comicName.empty() || m_comicWebsite.empty()) return;
    auto folder = ComicFileManager::getMangaDirByWebsite(m_comicWebsite, m_comicName);
    auto root = ComicFileManager::getWebsiteDir(m_comicWebsite);
    if (!folder || !root) return;
    // Only below the website's folder: whatever the comic is called, nothing else can go.
    platform::dispatchGlobal(
        [folder = *folder, root = *root] { platform::removeRecursivelyInside(folder, root); });
}

// ---- Continue reading and the reader ---------------------------------------------------------------

void ComicDetail::continueReadClicked() {
    // Nothing happens while a take-down label is up or while the screen is being dismissed.
    if (m_isLisened || m_isDissmissing) return;
    if (!m_detailJsonDataSource) {
        showToast(platform::localizedString(kDataNotReadyKey), kDataNotReadyToastDuration, false, 25, 30);
        return;
    }
    const int64_t count = m_detailJsonDataSource->countOfChs();
    if (count == 0) return;
    // With no record, reading starts at the last index. With 12 chapters that is index 11, which
    // prepareForSegue turns into volume id 0. A recorded chapter name no longer in the document
    // falls back to index 0, which is volume id 11.
    int64_t index = count - 1;
    int64_t page = 0;
    const auto& record = m_comicItemForContinueRead;
    // A record counts only when it carries a comic name; the history record set by applyProgress
    // has one.
    if (record && record->comicName()) {
        index = m_detailJsonDataSource->chapterJsonIndexByChName(record->recordChapterName().value_or(""));
        if (index == DetailJson::kNotFound) index = 0;
        page = record->recordPage();
    }
    goToVolume(index, page);
}

void ComicDetail::goToVolume(int64_t volIndex, int64_t pageId) {
    // The animated reader segue, which is the one that asks the reader for its splash navigation;
    // isSlideToPre is false.
    openReader(kReaderSegue, ToChInfo{volIndex, pageId, false, true});
}

void ComicDetail::openReader(const std::string& segue, const ToChInfo& info) {
    // The chapter info travels as the segue's sender and is read back in prepareForSegue.
    if (m_isDissmissing) return;
    performSegue(segue, std::any(info));
}

// The bookmark list gets the link and this screen as its delegate. The related list gets the name
// and website. The two reader segues set up the reader; other segues are left alone.
void ComicDetail::prepareForSegue(StoryboardSegue& segue, const std::any& sender) {
    if (segue.identifier == kBookMarkSegue) {
        if (auto* list = bookMarkListOf(*segue.destination)) {
            list->setDetailUrl(m_comicDetailUrl);
            list->setBookMarkDelegate(sharedAs<BookMarkDelegate>());
        }
        return;
    }
    if (segue.identifier == kRelatedMangaSegue) {
        if (auto* list = relatedListOf(*segue.destination)) {
            list->setRelatedMangaName(m_comicName);
            list->setRelatedMangaWebsite(m_comicWebsite);
        }
        return;
    }
    if (segue.identifier != kReaderSegue && segue.identifier != kReaderNoAnimationSegue) return;
    auto reader = std::dynamic_pointer_cast<ComicReaderViewController>(segue.destination);
    if (!reader) return;
    reader->setIsSlideToPre(false);
    // A sender that is not a ToChInfo opens index 0 with no page set on the reader.
    int64_t index = 0;
    if (const auto* info = std::any_cast<ToChInfo>(&sender)) {
        reader->setToPageNum(info->pageId);
        reader->setIsSlideToPre(info->isSlideToPre);
        index = info->volIndex;
    }
    if (segue.identifier == kReaderSegue) reader->setNeedSplashNav(true);
    reader->setDetailJson(m_detailJsonDataSource);
    reader->setComicName(m_comicName);
    reader->setComicWebsite(m_comicWebsite);
    const int64_t count = countOfVols();
    auto name = m_detailJsonDataSource ? m_detailJsonDataSource->chNameByChIndex(index) : std::nullopt;
    auto link = m_detailJsonDataSource ? m_detailJsonDataSource->cJLinkByChIndex(index) : std::nullopt;
    reader->setChapterName(name.value_or(""));
    reader->setJLink(link.value_or(""));
    // Index to volume id is count - 1 - index. With 10 chapters, index 6 is volume 3.
    reader->setVolumeId(count - 1 - index);
    if (!m_comicItemForContinueRead) m_comicItemForContinueRead = std::make_shared<ComicBookItem>();
    // The previous chapter's pending mark is dropped before the new chapter is recorded, so the
    // grid no longer shows it as read.
    dropReadMarkOfUnshownChapter();
    if (name) {
        m_comicItemForContinueRead->setRecordChapterName(*name);
        markReadOnOpening(*name);
    }
    // The downloaded volume is looked up only when the index is in the downloaded list, using the
    // volume id set just above.
    if (isDownloadedIndex(index)) reader->setDownloadedVol(findDownloadedVolWithVolId(reader->volumeId()));
    reader->setCountOfVlolumes(count);
    reader->setIsDescendingOrder(m_isDescendingOrder);
    auto books = ComicBooksManager::shareBooksManager();
    const int64_t favourite = books->indexOfComicBook(m_comicName, m_comicWebsite);
    reader->setIsFavorited(favourite >= 0);
    reader->setComicReaderViewControllerDelegate(sharedAs<ComicReaderViewControllerDelegate>());
    reader->setIsLandscapeVol(platform::Preferences::standard().integerForKey(kCutTypeIndexKey) == 2);
    // A favourite's record moves to the opened volume at page 0 and is saved before the reader
    // appears; progress reports fill in the page later.
    if (favourite >= 0) {
        if (auto record = books->comicBookAtIndex(favourite)) {
            record->setRecordChapter(reader->volumeId());
            record->setRecordAllPage(count);
            record->setRecordPage(0);
            books->saveBooks();
        }
    }
}

void ComicDetail::goToVolume(int64_t volumeId) {
    // Turns a volume id back into an index. With 10 chapters, volume 3 is index 6. This uses the
    // segue without animation and does not ask for the splash navigation.
    openReader(kReaderNoAnimationSegue, ToChInfo{countOfVols() - 1 - volumeId, 0, false, false});
}

void ComicDetail::slideToPreVol(std::optional<int64_t> volumeId) {
    // A missing volume id is ignored; otherwise the reader opens marked as sliding to the previous
    // volume.
    if (!volumeId) return;
    openReader(kReaderNoAnimationSegue, ToChInfo{countOfVols() - 1 - *volumeId, 0, true, false});
}

// ---- Reader call-backs -----------------------------------------------------------------------------

void ComicDetail::comicReaderByPageId(int64_t pageId, int64_t chapterId, const std::string& chapterName,
                                      uint64_t type) {
    // Type 1 is progress, 2 adds a bookmark and 3 deletes one; any other type is ignored. The
    // strong self lets a queued report still apply after the screen closes.
    auto self = std::static_pointer_cast<ComicDetail>(shared_from_this());
    if (type == 1) {
        // The reader holds its own lock here: never wait for the main thread, only queue the change.
        ++m_pendingReports;
        // Progress is queued even when already on the main thread. m_pendingReports counts reports
        // queued and not yet applied.
        platform::DispatchQueue::main()->async([self, progress = Progress{pageId, chapterId, chapterName}] {
            self->applyProgress(progress);
            --self->m_pendingReports;
        });
        return;
    }
    if (type != 2 && type != 3) return;
    // Bookmark changes run inline on the main thread and are queued from any other thread.
    if (platform::isMainThread()) {
        applyBookmark(pageId, chapterId, chapterName, type);
        return;
    }
    platform::DispatchQueue::main()->async([self, pageId, chapterId, chapterName, type] {
        self->applyBookmark(pageId, chapterId, chapterName, type);
    });
}

void ComicDetail::applyProgress(const Progress& progress) {
    // One clock reading is used for both the favourite and the history record, so they carry the
    // same read date.
    const platform::Date now = platform::Clock::shared().date();
    auto books = ComicBooksManager::shareBooksManager();
    const int64_t favourite = books->indexOfComicBook(m_comicName, m_comicWebsite);
    // The favourite gets the page, chapter name and date. Its new flag is cleared when
    // AppDelegate::isNewLatestCh returns false for this chapter against its recent update.
    if (favourite >= 0) {
        if (auto record = books->comicBookAtIndex(favourite)) {
            record->setRecordPage(progress.pageId);
            record->setRecordChapterName(progress.chapterName);
            record->setReadedDate(now);
            if (!AppDelegate::isNewLatestCh(progress.chapterName, record->comicRecentUpdate()))
                record->setHasNew(false);
            books->saveBooks();
        }
    }

    // Starts from the continue-reading record's read chapters; a record that does not exist yet
    // gives an empty set.
    std::set<std::string> readSet;
    if (m_comicItemForContinueRead) readSet = m_comicItemForContinueRead->readedChSet();
    // A reader reports its progress only once a page of its chapter has shown: the mark it waited for is
    // kept. A chapter opened since, of which no page has shown yet, stays out of the record.
    if (m_readMarkOfUnshownChapter == progress.chapterName) {
        readSet.insert(progress.chapterName);
        m_readMarkOfUnshownChapter.reset();
    }
    auto history = ComicHistroyManager::shareHisManager();
    const int64_t at = history->indexOfComicBook(m_comicName, m_comicWebsite);
    std::shared_ptr<ComicBookItem> record = at >= 0 ? history->comicBookAtIndex(at) : nullptr;
    // An existing history record is updated in place and the list is sorted again. Otherwise a new
    // record is built and the history-changed preference is set.
    if (record) {
        record->setRecordPage(progress.pageId);
        record->setRecordChapterName(progress.chapterName);
        record->setRecordChapter(progress.chapterId);
        record->setComicRecentUpdate(m_latestUpdateVolumeName);
        record->setReadedDate(now);
        record->setReadedChSet(readSet);
        history->sortHisArray();
        history->saveBooks();
    } else {
        record = std::make_shared<ComicBookItem>();
        record->setComicName(m_comicName);
        record->setComicUrl(m_comicDetailUrl);
        record->setComicCoverUrl(m_comicCoverUrl);
        record->setComicRecentUpdate(m_latestUpdateVolumeName);
        record->setRecordChapter(progress.chapterId);
        record->setRecordChapterName(progress.chapterName);
        record->setRecordPage(progress.pageId);
        record->setReadedDate(now);
        record->setReadedChSet(readSet);
        if (!m_comicWebsite.empty()) record->setWebsite(m_comicWebsite);
        history->addBook(record);
        platform::Preferences::standard().setBool(kHistoryChangedKey, true);
        // A record with the same link may have taken the report instead of the new one.
        const int64_t stored = history->indexOfComicBook(m_comicName, m_comicWebsite);
        if (stored >= 0) record = history->comicBookAtIndex(stored);
    }
    // From here on, the continue-reading record is the history store's own, so later edits such as
    // setRecordPage change that stored record.
    m_comicItemForContinueRead = record;
    updateContinueReadBtn();
    // The grid is redrawn only when some chapter is marked read.
    if (!readSet.empty()) reloadGrid();
}

void ComicDetail::applyBookmark(int64_t pageId, int64_t chapterId, const std::string& chapterName,
                                uint64_t type) {
    auto books = ComicBooksManager::shareBooksManager();
    const int64_t favourite = books->indexOfComicBook(m_comicName, m_comicWebsite);
    // Bookmarks are kept only for favourites; a comic not on the shelf ignores both adding and
    // deleting.
    if (favourite < 0) return;
    if (type == 2)
        books->addComicBookmarkbyPageId(pageId, chapterId, chapterName, favourite);
    else
        books->deleteComicBookmarkbyPageId(pageId, chapterId, favourite);
}

// A comic not on the shelf has no bookmarks, so the answer is false.
bool ComicDetail::comicReaderIsBookmarkByPageIdByPageId(int64_t page, const std::string& chapterName) {
    auto books = ComicBooksManager::shareBooksManager();
    const int64_t favourite = books->indexOfComicBook(m_comicName, m_comicWebsite);
    return favourite >= 0 && books->isBookMarkbyPageId(page, chapterName, favourite);
}

// Needs m_comicItemForContinueRead to be set; both callers create it first. A chapter already in
// the read set gets no pending mark.
void ComicDetail::markReadOnOpening(const std::string& chapterName) {
    // The grid shows the mark at once; the record, which is the history store's own and goes into its
    // archive with any save of that store, takes it only once a page of the chapter has shown.
    if (!m_comicItemForContinueRead->readedChSet().count(chapterName))
        m_readMarkOfUnshownChapter = chapterName;
}

// The grid is redrawn only when a pending mark existed, so its read mark disappears.
void ComicDetail::dropReadMarkOfUnshownChapter() {
    if (!m_readMarkOfUnshownChapter) return;
    m_readMarkOfUnshownChapter.reset();
    reloadGrid();
}

// A chapter counts as read when it is the pending one or is in the record's read set.
bool ComicDetail::isMarkedRead(const std::string& chapterName) const {
    return m_readMarkOfUnshownChapter == chapterName ||
           (m_comicItemForContinueRead && m_comicItemForContinueRead->readedChSet().count(chapterName));
}

void ComicDetail::updateHistoryItemByPageId(int64_t page, const std::string& chapterName) {
    // A page of the chapter shows: it is read.
    if (m_readMarkOfUnshownChapter == chapterName) {
        // The pending mark moves into the record's read set in place, through the set that
        // readedChSet returns.
        m_readMarkOfUnshownChapter.reset();
        if (m_comicItemForContinueRead) m_comicItemForContinueRead->readedChSet().insert(chapterName);
    }
    // The page is kept only for the chapter the record currently names.
    if (m_comicItemForContinueRead && m_comicItemForContinueRead->recordChapterName() == chapterName)
        m_comicItemForContinueRead->setRecordPage(page);
}

// The same volume-id mapping as the reader uses. With 10 chapters, volume 10 gives index -1 and so
// nullopt. A found name is recorded and given a pending mark, as when the reader opens.
std::optional<std::string> ComicDetail::getChName(int64_t volumeId) {
    if (!m_detailJsonDataSource) return std::nullopt;
    const int64_t count = m_detailJsonDataSource->countOfChs();
    const int64_t index = count - 1 - volumeId;
    if (index < 0 || index >= count) return std::nullopt;
    auto name = m_detailJsonDataSource->chNameByChIndex(index);
    if (name) {
        if (!m_comicItemForContinueRead) m_comicItemForContinueRead = std::make_shared<ComicBookItem>();
        dropReadMarkOfUnshownChapter();
        m_comicItemForContinueRead->setRecordChapterName(*name);
        markReadOnOpening(*name);
    }
    return name;
}

// The same mapping and range check as getChName, but with nothing recorded.
std::optional<std::string> ComicDetail::getJlink(int64_t volumeId) {
    if (!m_detailJsonDataSource) return std::nullopt;
    const int64_t count = m_detailJsonDataSource->countOfChs();
    const int64_t index = count - 1 - volumeId;
    if (index < 0 || index >= count) return std::nullopt;
    return m_detailJsonDataSource->cJLinkByChIndex(index);
}

// Chapter names not in the document are ignored; a found one opens the animated reader at the
// bookmarked page.
void ComicDetail::didSelectBookMarkRowWithChName(const std::string& chapterName, int64_t pageId) {
    if (!m_detailJsonDataSource) return;
    const int64_t index = m_detailJsonDataSource->chapterJsonIndexByChName(chapterName);
    if (index == DetailJson::kNotFound) return;
    goToVolume(index, pageId);
}

void ComicDetail::goToMangaDetail(const SearchItem& item) {
    // The new screen is filled from the search item; a missing field becomes an empty string. The
    // weak capture skips the push when this screen is gone by the time the dismissal ends.
    auto push = [weakSelf = weak_from_this(), item] {
        auto self = weakSelf.lock();
        if (!self) return;
        auto board = Storyboard::named(Storyboard::deviceStoryboardName());
        auto detail = board ? board->instantiateViewController(kSceneIdentifier) : nullptr;
        auto* opening = dynamic_cast<ComicDetailOpening*>(detail.get());
        if (!opening) return;
        opening->setComicCoverUrl(std::string(item.cover().value_or("")));
        opening->setComicName(std::string(item.name().value_or("")));
        opening->setComicDetailUrl(std::string(item.mJLink().value_or("")));
        opening->setLatestUpdateVolumeName(std::string(item.latest().value_or("")));
        opening->setComicWebsite(std::string(item.site().value_or("")));
        if (auto* navigation = self->navigationController()) navigation->pushViewController(detail, true);
    };
    // The list is a popover presented from the container this screen sits in (its navigation controller,
    // or the tab bar controller holding that): it goes first.
    const ViewController* container = this;
    while (container->parentViewController())
        container = container->parentViewController();
    const bool listShown = container->presentedViewController() != nullptr;
    // The push waits in the dismissal's completion, so the new screen goes onto the stack only
    // after the popover is gone.
    if (listShown)
        dismissViewController(true, push);
    else
        push();
}
