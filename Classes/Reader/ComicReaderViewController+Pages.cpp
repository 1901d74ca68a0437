// The reader's chapter page list and its page batches: the cached list at once, the network's after, one
// request per page missing on disk, a new batch after a server error or a time-out, and the progress bar.

#include <atomic>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/CheckNetworkReachability.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/App/TagedOperationQueue.h"
#include "Classes/Detail/PageFileWriter.h"
#include "Classes/Detail/PageRequest.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/DownloadedVolume.h"
#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ComicReaderViewController+Internal.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "Classes/Reader/ReaderLayout.h"
#include "Classes/Reader/ReaderPageIndex.h"
#include "Classes/Reader/ReaderStrip.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/ProcessMemory.h"
#include "platform/foundation/Strings.h"
#include "platform/services/BannerAdView.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

using namespace platform::ui;
using namespace readerparts;

// One page request of a batch: the request, where its page goes, and its answer.
struct ComicReaderViewController::PageJob {
    platform::HttpRequest request;
    std::string path;
    PageRequest::Result result;
    // Held until the answer is written or dropped, whether the reader is still there or not.
    std::shared_ptr<void> inFlight = pageWorkMemory().begin();
};

// ---- Page list -------------------------------------------------------------------------------------------

namespace {

// A cached page list is read on the main thread only while it is as small as a real chapter's: a file
// above the first size, or one inflating past the second, is read and parsed on a worker.
constexpr uint64_t kCachedListFileReadAtOnce = 16 << 10;
constexpr size_t kCachedListInflatedAtOnce = 256 << 10;

// The page-list failure note, as the detail screen shows its own.
constexpr const char* kNetWorkFailedInfoKey = "netWorkFailedInfo";
constexpr double kFailedInfoHeight = 30;
constexpr double kRefreshIconSide = 50;
constexpr double kRefreshAboveInfo = 40;

// The cached list of `link` when it is small enough to read at once (null when there is none); nothing when
// it is not.
std::optional<std::shared_ptr<ChapterJson>> smallCachedList(const std::string& link) {
    auto path = ComicFileManager::getjsonSavedPath(link);
    if (!path) return std::shared_ptr<ChapterJson>();
    if (platform::fileSize(*path) > kCachedListFileReadAtOnce) return std::nullopt;
    auto bytes = platform::readFile(*path);
    if (!bytes) return std::shared_ptr<ChapterJson>();
    // Past the bound or damaged: the worker reads it the usual way.
    auto inflated = platform::inflate(*bytes, kCachedListInflatedAtOnce);
    if (!inflated) return std::nullopt;
    return std::make_shared<ChapterJson>(*inflated);
}

} // namespace

void ComicReaderViewController::addSpinner() {
    if (comicVolume() || m_spinner) return;
    m_spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::Large);
    m_spinner->setColor(Color::white(1));
    m_spinner->setCenter(view()->bounds().center());
    m_spinner->setAccessibilityIdentifier("readerSpinner");
    view()->addSubview(m_spinner);
    m_spinner->startAnimating();
}

void ComicReaderViewController::showPageListFailure() {
    if (m_spinner) {
        m_spinner->stopAnimating();
        m_spinner->removeFromSuperview();
        m_spinner.reset();
    }
    if (!m_pageListFailedInfo) {
        m_pageListFailedInfo = std::make_shared<Label>();
        m_pageListFailedInfo->setTextColor(Color::gray());
        m_pageListFailedInfo->setFont(Font::boldSystem(Device::current().isPad() ? 26 : 18));
        m_pageListFailedInfo->setTextAlignment(TextAlignment::Center);
        m_pageListFailedInfo->setText(platform::localizedString(kNetWorkFailedInfoKey));
        m_pageListFailedInfo->setAccessibilityIdentifier("readerPageListFailed");
        m_pageListRefresh = std::make_shared<Button>();
        m_pageListRefresh->setImage(IconFont::image("ion-refresh", kRefreshIconSide, Color::white(0.5),
                                                    {kRefreshIconSide, kRefreshIconSide}));
        m_pageListRefresh->setAccessibilityIdentifier("readerPageListRefresh");
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_pageListRefresh->addAction(ControlEvent::TouchUpInside, "refreshClicked:", [weak](Control&) {
            auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
            if (!self || self->m_hasLeft) return;
            self->m_pageListFailedInfo->removeFromSuperview();
            self->m_pageListRefresh->removeFromSuperview();
            self->getChapterJson(true);
        });
    }
    view()->addSubview(m_pageListFailedInfo);
    view()->addSubview(m_pageListRefresh);
    layoutPageListFailure();
}

void ComicReaderViewController::layoutPageListFailure() {
    if (!m_pageListFailedInfo || !m_pageListFailedInfo->superview()) return;
    const Rect bounds = view()->bounds();
    m_pageListFailedInfo->setFrame({0, 0, bounds.size.width, kFailedInfoHeight});
    m_pageListFailedInfo->setCenter(bounds.center());
    m_pageListRefresh->setFrame({0, 0, kRefreshIconSide, kRefreshIconSide});
    m_pageListRefresh->setCenter({bounds.center().x, bounds.center().y - kFailedInfoHeight / 2 -
                                                         kRefreshAboveInfo - kRefreshIconSide / 2});
}

void ComicReaderViewController::getChapterJson(bool fullSetUp) {
    const std::string link = jLink();
    if (link.empty()) {
        if (!fullSetUp) rollBackInPlaceMove();
        return;
    }
    addSpinner();
    if (auto cached = smallCachedList(link)) {
        const bool shown = showCachedList(std::move(*cached), fullSetUp);
        // A later request for another chapter makes this answer unwanted.
        fetchChapterJson(link, shown, fullSetUp, ++m_pageListRequest);
        return;
    }
    // A long cached list would hold the main thread: it is read on a worker, then shown, then the network's
    // is asked for, unless another chapter was asked for meanwhile.
    const uint64_t request = ++m_pageListRequest;
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::dispatchGlobal([weak, link, fullSetUp, request] {
        auto cached = ChapterJson::initWithData(ComicFileManager::getDataByJsonUrl(link));
        platform::dispatchMain([weak, link, fullSetUp, request, cached] {
            auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
            if (!self || self->m_hasLeft || self->m_pageListRequest != request) return;
            const bool shown = self->showCachedList(cached, fullSetUp);
            self->fetchChapterJson(link, shown, fullSetUp, request);
        });
    });
}

bool ComicReaderViewController::showCachedList(std::shared_ptr<ChapterJson> cached, bool fullSetUp) {
    const bool shown = cached != nullptr;
    if (fullSetUp) {
        setComicVolume(cached);
        if (shown) afterDataReady();
    } else if (shown) {
        commitInPlaceMove(std::move(cached));
    }
    return shown;
}

void ComicReaderViewController::fetchChapterJson(const std::string& link, bool shown, bool fullSetUp,
                                                 uint64_t request) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::HttpClient::shared()->getAsync(
        Common::urlRequestWithRefer(StaticParameters::getMangaRefer(), link),
        [weak, link, shown, fullSetUp, request](platform::HttpResponse response) {
            // Inflated, read and cached off the main thread: a list of thousands of pages costs it nothing.
            platform::dispatchGlobal([weak, link, shown, fullSetUp, request, response = std::move(response)] {
                std::shared_ptr<ChapterJson> list;
                if (response.error.empty() && response.status >= 200 && response.status <= 299) {
                    // A list inflating past what any chapter's takes is refused before it is held whole.
                    auto inflated =
                        response.body.empty()
                            ? std::nullopt
                            : platform::inflate(response.body, ChapterJson::kMaxDocumentBytes + 1);
                    if (!inflated) {
                        platform::log(kChapterJsonErrorLog, link.c_str());
                    } else {
                        // The cached list is shown already: this one only refreshes the cache.
                        if (!shown) list = std::make_shared<ChapterJson>(*inflated);
                        if (auto path = ComicFileManager::getjsonSavedPath(link)) {
                            if (auto written = platform::writeFileAtomically(*path, response.body); !written)
                                platform::log("cannot cache the page list %s: %s", link.c_str(),
                                              written.error.c_str());
                        }
                    }
                }
                platform::dispatchMain([weak, shown, fullSetUp, request, list] {
                    auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
                    if (!self || shown || self->m_hasLeft || self->m_pageListRequest != request) return;
                    if (!list) {
                        // An in-place move whose list does not come stays on the chapter shown.
                        if (!fullSetUp)
                            self->rollBackInPlaceMove();
                        else
                            self->showPageListFailure();
                    } else if (fullSetUp) {
                        self->setComicVolume(list);
                        self->afterDataReady();
                    } else {
                        self->commitInPlaceMove(list);
                    }
                });
            });
        });
}

void ComicReaderViewController::beginInPlaceMove() {
    if (!m_inPlaceRollback) m_inPlaceRollback = m_opening;
}

void ComicReaderViewController::commitInPlaceMove(std::shared_ptr<ChapterJson> list) {
    if (list->countOfPages() <= 0) {
        auto* nav = navigationController();
        auto host = nav ? nav->view() : view();
        presentToast(*host, platform::localizedString(kNoVolumeJsonDataKey), 2.0, ToastPosition::Center,
                     Font::boldSystem(Device::current().isPad() ? 30 : 23));
        rollBackInPlaceMove();
        return;
    }
    m_inPlaceRollback.reset();
    // The detail screen hands over the offline record of the chapter it opened only.
    if (!isFromDownloader()) m_opening.downloadedVol.reset();
    setComicVolume(std::move(list));
    afterDataReadyWithoutQuit();
    // The chapter left behind freed its pages and thumbnails, made on many threads: their pages go back.
    platform::DispatchQueue::global(platform::QueuePriority::Low)->async(platform::returnFreedMemory);
}

void ComicReaderViewController::rollBackInPlaceMove() {
    if (!m_inPlaceRollback) return;
    m_opening = std::move(*m_inPlaceRollback);
    m_inPlaceRollback.reset();
    m_stopLoadThumbs = false;
    giveContainerTouchesBack();
}

void ComicReaderViewController::giveContainerTouchesBack() {
    if (m_pageViewController)
        if (auto v = m_pageViewController->viewIfLoaded()) v->setUserInteractionEnabled(true);
}

void ComicReaderViewController::copyChapterIntoPageList() {
    if (m_spinner) {
        m_spinner->stopAnimating();
        m_spinner->removeFromSuperview();
        m_spinner.reset();
    }
    auto volume = comicVolume();
    volume->setChapterName(chapterName());
    volume->setComicName(comicName());
    volume->setChapterId(volumeId());
    volume->setWebsite(comicWebsite());
    setTitle(chapterName());
}

void ComicReaderViewController::showNoPagesNote() {
    for (const auto& button : {m_bookPageMark, m_bookPageSettings, m_bookPageShare})
        button->setUserInteractionEnabled(false);
    m_pageIndicatorLabel->setHidden(true);
    auto* nav = navigationController();
    auto host = nav ? nav->view() : view();
    presentToast(*host, platform::localizedString(kNoVolumeJsonDataKey), 2.0, ToastPosition::Center,
                 Font::boldSystem(Device::current().isPad() ? 30 : 23));
}

void ComicReaderViewController::presentToast(View& host, const std::string& text, double duration,
                                             ToastPosition position, Font font) {
    if (auto showing = m_toast.lock(); showing && showing->isShowing()) showing->hide();
    m_toast = Toast::show(host, text, duration, position, std::move(font));
}

void ComicReaderViewController::afterDataReady() {
    ++m_generation;
    ++m_setUpCount;
    // 1.
    copyChapterIntoPageList();
    // 2.
    if (comicVolume()->countOfPages() <= 0) {
        showNoPagesNote();
        return;
    }
    // 3.
    addBgForStatus();
    m_pageIndicatorLabel->setTextColor(kBrandColour);
    // 4. The opener's page is an image index: a split chapter starts on the image's first display page.
    const int64_t count = pagesCount();
    setToPageNum(ReaderPageIndex::startDisplayIndex(toPageNum(), isSlideToPre(), pref(kIsScrollToLeft),
                                                    isLandscapeVol(), count));
    // 5.
    afterDelay(kThumbnailStartDelay, [](ComicReaderViewController& r) { r.initThumbImages(); });
    m_thumbImageDisplayTimes = 0;
    m_detectedLandImageNum = 0;
    m_isVolumeIndicatorButtonClicked = false;
    // 6.
    m_isTwoPageMode = Device::current().isPad() && isLandscape(Screen::main().interfaceOrientation()) &&
                      !pref(kSinglePageInLandscape);
    // 7.
    if (!m_singleTap) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_singleTap = GestureRecognizer::tap("handleSingleTap", [weak](GestureRecognizer& recognizer) {
            if (auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock()))
                self->handleSingleTap(recognizer);
        });
        m_singleTap->setCancelsTouchesInView(false);
        // Buttons and the thumbnail strip take their own taps.
        m_singleTap->shouldReceiveTouch = [weak](GestureRecognizer&, View& touched) {
            auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
            return !(dynamic_cast<Button*>(&touched) || (self && &touched == self->m_thumbStripView.get()) ||
                     (self && self->m_adView && touched.isDescendantOf(self->m_adView.get())));
        };
        view()->addGestureRecognizer(m_singleTap);
    }
    // 8.
    if (pref(kIsContinualScroll))
        buildStrip(ReaderPageIndex::startDisplayIndex(toPageNum(), isSlideToPre(), false, isLandscapeVol(),
                                                      pagesCount()));
    else
        buildPageContainer(toPageNum());
    // 9.
    if (!Common::isChinaMainLand() && CheckNetworkReachability::checkNetWorkReachablity()) {
        if (isBannerOn()) afterDelay(kBannerDelay, [](ComicReaderViewController& r) { r.loadMopubBanner(); });
        afterDelay(kInterstitialDelay, [](ComicReaderViewController& r) { r.loadInterstitial(); });
    }
    // 10.
    view()->bringSubviewToFront(m_toolBar.get());
    if (pref(kNightModeEnabled)) nightMode();
    addVolumeIndicatorButtons();
    // 11.
    applyMobileDataRule(false);
    // 12.
    initPageIndicatorLabel();
    customGestureOfPageView();
    if (m_backBtn) view()->bringSubviewToFront(m_backBtn.get());
}

void ComicReaderViewController::afterDataReadyWithoutQuit() {
    ++m_generation;
    ++m_setUpCount;
    setAdsClicked(false);
    copyChapterIntoPageList();
    m_stopLoadThumbs = false;
    const int64_t count = pagesCount();
    setToPageNum(ReaderPageIndex::inPlaceStartDisplayIndex(isSlideToPre(), pref(kIsScrollToLeft), count));
    if (m_pageViewController) m_pageViewController->moveToPage(toPageNum(), true);
    // The strip counts the new chapter's pages at once: a page written before the thumbnails start is kept.
    resetThumbImages();
    if (m_strip) {
        m_strip->collectionView()->reloadData();
        m_strip->scrollToRowAtTop(toPageNum());
        bookControllerDidTurnToPage(toPageNum());
    }
    afterDelay(kThumbnailStartDelay, [](ComicReaderViewController& r) { r.initThumbImages(); });
    m_thumbImageDisplayTimes = 0;
    m_detectedLandImageNum = 0;
    m_isVolumeIndicatorButtonClicked = false;
    applyMobileDataRule(true);
}

void ComicReaderViewController::buildPageContainer(int64_t startPage) {
    const auto screen = readerScreen();
    m_pageViewController = ComicPageViewController::bookWithDelegate(
        this, pref(kIsScrollMode) ? 1 : 0, comicVolume(), isFromBookMark(), startPage, m_isTwoPageMode);
    if (!m_pageViewController) return;
    if (screen.isPad && screen.landscape && m_isTwoPageMode) addReaderCover();
    addChildViewController(m_pageViewController);
    m_pageViewController->view()->setFrame(ReaderLayout::setUpContainerFrame(screen, m_isTwoPageMode));
    view()->insertSubview(m_pageViewController->view(), 0);
    if (m_readerCover) view()->sendSubviewToBack(m_readerCover.get());
    m_pageViewController->didMoveToParentViewController(this);
    if (auto doubleTap = m_pageViewController->doubleTap(); doubleTap && m_singleTap)
        m_singleTap->requireToFail(doubleTap);
}

// ---- Page batches ----------------------------------------------------------------------------------------

std::shared_ptr<TagedOperationQueue>
ComicReaderViewController::loadComicPagesWithVolume(const std::shared_ptr<ChapterJson>& volume) {
    if (!volume) return nullptr;
    // 1.
    auto queue = std::make_shared<TagedOperationQueue>("com.inkshelf.reader.pages");
    queue->setMaxConcurrentOperationCount(maxCurrentThreadCount());
    auto batch = std::make_shared<ReaderPageBatch>();
    batch->generation = m_generation;
    batch->countOfPages = volume->countOfPages();
    batch->downloadedVol = m_opening.downloadedVol;
    batch->queue = queue;
    batch->volume = volume;
    batch->chapterName = chapterName();
    batch->comicName = comicName();
    batch->comicWebsite = comicWebsite();
    batch->userAgent = AppDelegate::userAgent(comicWebsite()).value_or("");
    batch->feeding = queue;
    // Every page is pending until it is found on disk or its request has been handled.
    m_pendingPageWork += std::max<int64_t>(batch->countOfPages, 0);
    // 2. and 3.
    feedPageBatch(batch);
    if (batch->allBuilt && batch->requested == 0) return nullptr;
    return queue;
}

// Looks at the batch's next pages in order: a page on disk is counted, the others get their requests, until
// enough requests wait in the queue or the turn has looked at its share of pages (the rest follow in a
// later turn, so a long chapter never holds the main thread).
void ComicReaderViewController::feedPageBatch(const std::shared_ptr<ReaderPageBatch>& batch) {
    auto queue = batch->feeding;
    if (!queue) return;
    if (queue->canceled() || batch->stopped) {
        // Pages never asked for are no longer pending.
        m_pendingPageWork -=
            batch->countOfPages - batch->nextPage + static_cast<int64_t>(batch->missing.size());
        batch->nextPage = batch->countOfPages;
        batch->missing.clear();
        batch->feeding.reset();
        return;
    }
    const int64_t ahead =
        ReaderPageRules::kRequestsAheadPerThread * std::max(queue->maxConcurrentOperationCount(), 1);
    const auto& volume = *batch->volume;
    auto pageFile = [&](int64_t i) {
        auto name = ComicFileManager::getImageNameByChapter(batch->chapterName, volume.pageId(i));
        return ComicFileManager::getMangaImageSavePathByWebsite(batch->comicWebsite, batch->comicName, name);
    };
    // Every page is looked at, a turn's share at a time, so the pages on disk count from the start; requests
    // are built for the missing ones only while few wait in the queue.
    for (int64_t looked = 0;
         batch->nextPage < batch->countOfPages && looked < ReaderPageRules::kPagesLookedAtPerTurn;
         ++batch->nextPage, ++looked) {
        const int64_t i = batch->nextPage;
        if (auto path = pageFile(i); path && fileExists(*path)) {
            --m_pendingPageWork;
            countPageOnDisk(*batch, PageOnDisk::Found);
        } else {
            batch->missing.push_back(i);
        }
    }
    std::vector<std::shared_ptr<platform::Operation>> operations;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Pages waiting for a writer count too, so a network faster than the writers holds no more bodies.
    while (batch->inQueue + batch->writing < ahead && !batch->missing.empty()) {
        const int64_t i = batch->missing.front();
        batch->missing.pop_front();
        auto path = pageFile(i);
        auto job = std::make_shared<PageJob>();
        job->path = path.value_or("");
        job->request =
            PageRequest::pageRequest(volume.pagePicUrl(i).value_or(""), volume.pagePicRef(i).value_or(""),
                                     batch->userAgent, batch->comicWebsite);
        // Tenths are reported when they change, not per chunk.
        auto lastTenths = std::make_shared<std::atomic<int>>(-1);
        job->request.onProgress = [weak, batch, i, lastTenths](int64_t received, int64_t expected) {
            const int tenths = ReaderPageRules::progressTenths(received, expected);
            if (lastTenths->exchange(tenths) == tenths) return;
            platform::dispatchMain([weak, batch, i, tenths] {
                if (auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock()))
                    self->pageProgress(batch, i, tenths);
            });
        };
        // The requests are what keep their queue: it goes once the last of them has finished.
        operations.push_back(std::make_shared<platform::BlockOperation>([weak, batch, i, job, queue] {
            platform::HttpResponse response;
            std::optional<int> status;
            if (auto refusal = platform::requestRefusal(job->request)) {
                response.error = *refusal;
            } else {
                response = platform::HttpClient::shared()->get(job->request);
                if (response.error.empty() && response.status != 0) status = response.status;
            }
            job->result = PageRequest::acceptResponseUndecoded(job->request.url, response);
            const bool ok = job->result.outcome != PageRequest::Outcome::Failed;
            // A success without a body has nothing to write.
            const bool hasBody = ok && !response.body.empty();
            platform::dispatchMain([weak, batch, i, job, ok, hasBody, status] {
                auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
                if (!self) {
                    // A request under way when the reader went still keeps its page, so the next opening
                    // and offline reading find it on disk.
                    if (ok && hasBody) writeReceivedPage(weak, batch, i, job);
                    return;
                }
                if (!ok)
                    self->pageFailed(batch, i, status);
                else
                    self->pageSucceeded(batch, i, hasBody ? job : nullptr);
            });
        }));
        ++batch->inQueue;
        ++batch->requested;
    }
    if (!operations.empty()) queue->addOperations(operations);
    if (batch->nextPage >= batch->countOfPages && batch->missing.empty()) {
        batch->allBuilt = true;
        batch->feeding.reset();
        endOfBatchCheck(batch);
    } else if (batch->nextPage < batch->countOfPages && !batch->turnAsked) {
        // The pages not looked at yet, in the next turn.
        batch->turnAsked = true;
        platform::dispatchMain([weak, batch] {
            batch->turnAsked = false;
            if (auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock()))
                self->feedPageBatch(batch);
            else
                batch->feeding.reset();
        });
    }
}

namespace {

// Where received pages are decoded, downsized, encoded and written: two at once, so the next page goes on
// while one waits on the disk. Each holds a decoded page (tens of megabytes for a huge one) beside the
// pages on the screen; one writer per page received would hold a chapter's worth at once.
constexpr int kPageWriters = 2;

platform::OperationQueue& pageWriters() {
    static auto* queue = [] {
        auto* q = new platform::OperationQueue("com.inkshelf.reader.pagewrite"); // lives as the workers do
        q->setMaxConcurrentOperationCount(kPageWriters);
        return q;
    }();
    return *queue;
}

} // namespace

void ComicReaderViewController::waitForPageWriters() {
    pageWriters().waitUntilAllOperationsAreFinished();
}

platform::FreedMemoryAfterWork& ComicReaderViewController::pageWorkMemory() {
    static auto* work = new platform::FreedMemoryAfterWork(); // the page workers may outlive main's end
    return *work;
}

void ComicReaderViewController::pageSucceeded(const std::shared_ptr<ReaderPageBatch>& batch, int64_t page,
                                              const std::shared_ptr<PageJob>& job) {
    ++batch->completed;
    --batch->inQueue;
    --m_pendingPageWork;
    if (job) ++batch->writing;
    feedPageBatch(batch);
    if (!job) {
        endOfBatchCheck(batch);
        return;
    }
    ++m_pendingPageWork;
    writeReceivedPage(weak_from_this(), batch, page, job);
}

void ComicReaderViewController::writeReceivedPage(std::weak_ptr<ViewController> reader,
                                                  std::shared_ptr<ReaderPageBatch> batch, int64_t page,
                                                  std::shared_ptr<PageJob> job) {
    const double scale = Screen::main().scale();
    pageWriters().addOperation(
        [reader = std::move(reader), batch = std::move(batch), page, job = std::move(job), scale] {
            bool written = false;
            if (!job->path.empty()) {
                written = PageFileWriter::writeUndecodedPage(std::move(job->result), scale, job->path) ==
                          PageFileWriter::Outcome::Written;
                // Whatever the writer said, only a file that is there counts.
                written = written && fileExists(job->path);
            }
            platform::dispatchMain([reader, batch, page, written] {
                if (auto self = std::static_pointer_cast<ComicReaderViewController>(reader.lock()))
                    self->pageProcessed(batch, page, written);
                else if (written) // the chapter's offline record counts it without the reader
                    countPageOnDisk(*batch, PageOnDisk::Written);
            });
        });
}

void ComicReaderViewController::countPageOnDisk(ReaderPageBatch& batch, PageOnDisk how) {
    ++batch.onDisk;
    auto record = batch.downloadedVol.lock();
    if (!record) return;
    if (batch.onDisk < record->pageNum()) {
        // The pages a batch finds count the chapter again from the disk. A page written only adds to the
        // disk: another batch of the chapter (the reader opened again while a left one's answers were on
        // their way) or the download engine may have counted more than this batch has, and a write never
        // takes their count back.
        if (how == PageOnDisk::Found || batch.onDisk > record->downloadedPageCount())
            record->setDownloadedPageCount(batch.onDisk);
        return;
    }
    batch.onDisk = std::min(batch.onDisk, record->pageNum());
    record->clearFailed();
    record->setDownloadedPageCount(record->pageNum());
    ComicDownloadedManager::shareDownloadManager()->saveBooks();
}

void ComicReaderViewController::pageProcessed(const std::shared_ptr<ReaderPageBatch>& batch, int64_t page,
                                              bool written) {
    --m_pendingPageWork;
    --batch->writing;
    feedPageBatch(batch);
    if (written) countPageOnDisk(*batch, PageOnDisk::Written);
    if (isCurrent(*batch)) {
        // 1.
        if (m_pageViewController) m_pageViewController->pageImageArrived(page);
        if (m_strip) m_strip->pageImageArrived(page);
        // 2.
        if (m_dlProgressView) {
            if (m_dlProgressView->isHidden()) {
                m_dlProgressView->setHidden(false);
                view()->bringSubviewToFront(m_dlProgressView.get());
            }
            if (m_dlProgressView->progress() != 1) {
                const float fraction = batch->countOfPages > 0 ? static_cast<float>(batch->onDisk) /
                                                                     static_cast<float>(batch->countOfPages)
                                                               : 0.0f;
                if (fraction > m_dlProgressView->progress()) m_dlProgressView->setProgress(fraction);
                m_dlProgressView->setProgressTintColor(kProgressSkyBlue);
                if (fraction == 1.0f) {
                    m_dlProgressView->setProgressTintColor(kProgressGreen);
                    afterDelay(ReaderPageRules::kCompletionDelay,
                               [](ComicReaderViewController& r) { r.loadComicCompleted(); });
                } else {
                    view()->bringSubviewToFront(m_dlProgressView.get());
                }
            }
        }
        // 3.
        displayThumbnailOfBigImage(page);
    }
    // 4. Disk full: stop asking for pages that cannot be kept.
    if (!written && Common::getFreeSpace() < ReaderPageRules::kDiskFullMiB) {
        batch->stopped = true;
        if (auto queue = batch->queue.lock()) queue->cancelAllOperations();
        if (isCurrent(*batch))
            showAlert(platform::localizedString(kDiskFullTitleKey),
                      platform::localizedString(kDiskFullMessageKey));
    }
    // 5.
    endOfBatchCheck(batch);
}

void ComicReaderViewController::pageFailed(const std::shared_ptr<ReaderPageBatch>& batch, int64_t page,
                                           std::optional<int> status) {
    ++batch->completed;
    --batch->inQueue;
    --m_pendingPageWork;
    feedPageBatch(batch);
    if (ReaderPageRules::wantsRetry(status)) batch->retryWanted = true;
    endOfBatchCheck(batch);
    if (m_hasRetried && isCurrent(*batch)) {
        if (m_pageViewController) m_pageViewController->pageFailed(page);
        m_failedPageSet.insert(page);
    }
}

void ComicReaderViewController::pageProgress(const std::shared_ptr<ReaderPageBatch>& batch, int64_t page,
                                             int tenths) {
    if (!isCurrent(*batch)) return;
    if (m_pageViewController) m_pageViewController->pageProgress(page, tenths);
    if (m_strip) m_strip->pageProgress(page, tenths);
}

void ComicReaderViewController::endOfBatchCheck(const std::shared_ptr<ReaderPageBatch>& batch) {
    if (!batch->allBuilt || batch->completed != batch->requested || !batch->retryWanted || !isCurrent(*batch))
        return;
    // Once per batch: a batch ends once.
    batch->retryWanted = false;
    const int64_t onDisk = batch->onDisk;
    afterDelay(ReaderPageRules::kRetryDelay,
               [onDisk](ComicReaderViewController& r) { r.retryDownloadQueueIfNeeded(onDisk); });
}

void ComicReaderViewController::retryDownloadQueueIfNeeded(int64_t onDisk) {
    if (m_hasLeft || !comicVolume()) return;
    auto queue = m_downloadQueue.lock();
    if (queue && (queue->operationCount() > 0 || queue->canceled())) return;
    if (onDisk >= comicVolume()->countOfPages()) return;
    m_downloadQueue = loadComicPagesWithVolume(comicVolume());
    m_hasRetried = true;
}

void ComicReaderViewController::loadComicCompleted() {
    if (!m_dlProgressView) return;
    if (!pref(kIsContinualScroll) && !pref(kIsScrollMode)) {
        m_dlProgressView->setHidden(true);
        m_dlProgressView->setProgress(0);
        return;
    }
    m_dlProgressView->removeFromSuperview();
    m_dlProgressView.reset();
}
