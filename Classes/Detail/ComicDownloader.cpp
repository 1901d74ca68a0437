#include "Classes/Detail/ComicDownloader.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/CheckNetworkReachability.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/CloudLibraryDocuments.h"
#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/DownloadedVolume.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessMemory.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"

namespace {

using Volumes = ComicBookItem::DownloadedVolumes;

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool isComplete(const DownloadedVolume& v) {
    return v.downloadedPageCount() >= v.pageNum();
}

// The comic at the index, or null for an index outside the store.
std::shared_ptr<ComicBookItem> comicAt(int64_t comicItemIndex) {
    return ComicDownloadedManager::shareDownloadManager()->comicItemAtIndex(comicItemIndex);
}

const Volumes& volumesOf(const std::shared_ptr<ComicBookItem>& comic) {
    static const Volumes none;
    if (!comic || !comic->downloadedVolumesArray()) return none;
    return *comic->downloadedVolumesArray();
}

template <typename F> void forEachVolume(const std::shared_ptr<ComicBookItem>& comic, F&& f) {
    for (const auto& v : volumesOf(comic))
        if (v) f(*v);
}

// The chapter's page list: the cached copy, else fetched now (not cached). Nothing without a link, when
// neither gives bytes, or when the bytes are no page list at all (an empty list is a list).
std::shared_ptr<ChapterJson> loadPageList(const std::optional<std::string>& link) {
    if (!link || link->empty()) return nullptr;
    std::optional<std::string> bytes = ComicFileManager::getDataByJsonUrl(link);
    if (!bytes) {
        if (auto body = Common::urlCollectionSynchronousWithRefer(StaticParameters::getMangaRefer(), *link))
            bytes = platform::inflate(*body);
    }
    auto list = ChapterJson::initWithData(bytes);
    if (!list || !list->pageArray()) return nullptr;
    return list;
}

// What one page request brought back.
struct FetchedPage {
    std::shared_ptr<PageRequest::Result> result;
    // The answer as it came, for the URL cache; stored by whoever finishes the page.
    std::optional<std::string> bodyToCache;
    // Taken when the page goes on to the page write queue.
    std::shared_ptr<PageWriteQueue::Place> place;
};

// Where the fetched pages of a pass go.
struct PageSink {
    std::shared_ptr<PageWriteQueue> writeQueue;
    std::shared_ptr<platform::DispatchQueue> cacheLane;
    double scale = 1;
    // The pass's flag: once set, no page of the pass may be written.
    std::shared_ptr<const std::atomic<bool>> discarded;
};

// One page request on a chapter's queue: fetches and judges the answer, leaving the decoding to the page
// write. A page to write waits for a place on the write queue before the operation ends, so the chapter's
// next request goes out only while the encoder keeps up.
class PageOperation final : public platform::Operation {
public:
    PageOperation(std::shared_ptr<platform::HttpClient> client, platform::HttpRequest request, bool hasPath,
                  PageSink sink)
        : m_client(std::move(client)), m_request(std::move(request)), m_hasPath(hasPath),
          m_sink(std::move(sink)) {}

    void main() override {
        if (isCancelled()) return;
        auto fetched = std::make_shared<FetchedPage>();
        fetched->result = std::make_shared<PageRequest::Result>(
            PageRequest::performUndecoded(*m_client, m_request, fetched->bodyToCache));
        if (m_hasPath && fetched->result->outcome == PageRequest::Outcome::Body)
            fetched->place = m_sink.writeQueue->reserve(*m_sink.discarded);
        // Nothing more happens to this answer: the cache gets it here, as the client would have done.
        if (!fetched->place && fetched->bodyToCache) {
            PageRequest::storeInCache(m_request.url, *fetched->bodyToCache);
            fetched->bodyToCache.reset();
        }
        m_fetched = std::move(fetched);
    }
    // Null when cancelled before it started. Read once the operation has finished.
    std::shared_ptr<FetchedPage> takeFetched() { return std::move(m_fetched); }

private:
    std::shared_ptr<platform::HttpClient> m_client;
    platform::HttpRequest m_request;
    bool m_hasPath;
    PageSink m_sink;
    std::shared_ptr<FetchedPage> m_fetched;
};

using PageWritten = std::optional<PageFileWriter::Outcome>;

// Makes the page file on the write queue, then stores the answer on the cache lane, then tells `done`
// what came of the page (empty: dropped, the pass was discarded). The page's place stays taken until the
// answer is stored, since its bytes are held until then.
void finishPage(const PageSink& sink, std::shared_ptr<FetchedPage> fetched, std::string path, std::string url,
                std::function<void(PageWritten)> done) {
    auto place = std::move(fetched->place);
    sink.writeQueue->submit(place, [sink, fetched, path = std::move(path), url = std::move(url),
                                    done = std::move(done), place]() mutable {
        const std::atomic<bool>& discarded = *sink.discarded;
        PageWritten written;
        if (!discarded) {
            written = PageFileWriter::writeUndecodedPage(std::move(*fetched->result), sink.scale, path);
            // A deletion that raced this write must not find the page back afterwards.
            if (written == PageFileWriter::Outcome::Written && discarded) {
                std::error_code ec;
                std::filesystem::remove(path, ec);
                written.reset();
            }
        }
        fetched->result.reset();
        if (!fetched->bodyToCache) {
            place.reset();
            done(written);
            return;
        }
        sink.cacheLane->async([fetched = std::move(fetched), url = std::move(url), done = std::move(done),
                               place = std::move(place), written]() mutable {
            PageRequest::storeInCache(url, *fetched->bodyToCache);
            fetched.reset();
            place.reset();
            done(written);
        });
    });
}

} // namespace

// One chapter pass: its queue, its counters (main thread only) and the page paths it stands for.
struct ComicDownloader::Pass {
    uint64_t id = 0;
    std::shared_ptr<TagedOperationQueue> queue;
    std::shared_ptr<DownloadedVolume> volume;
    std::optional<std::string> comicName;
    std::optional<std::string> website;
    int64_t comicItemIndex = kNoIndex;
    int64_t volIndex = kNoIndex;
    // Paths of every listed page that has one; the files among them are the pages obtained.
    std::vector<std::string> pagePaths;

    // Counters and state; the pages already on disk are counted before the requests are queued.
    ChapterPass account{0, 0, 0};
    // Set with the account's Discarded state; the page writers read it on their own threads.
    std::atomic<bool> discarded{false};

    bool finished() const { return account.isFinished(); }
    void discard() {
        account.discard();
        discarded = true;
    }
};

struct ComicDownloader::WalkPlan {
    struct Comic {
        int64_t index;
        std::shared_ptr<ComicBookItem> item;
    };
    struct Candidate {
        int64_t comicIndex;
        int64_t volIndex;
        std::shared_ptr<ComicBookItem> comic;
        std::shared_ptr<DownloadedVolume> volume;
        std::optional<std::string> chJlink;
    };
    std::vector<Comic> visited; // comics the walk looks into, in order
    std::vector<Candidate> candidates;
};

struct ComicDownloader::WalkFound {
    WalkPlan::Candidate candidate;
    std::shared_ptr<ChapterJson> pageList;
};

std::shared_ptr<ComicDownloader> ComicDownloader::shareDownloader() {
    static const std::shared_ptr<ComicDownloader> shared = std::make_shared<ComicDownloader>();
    return shared;
}

ComicDownloader::ComicDownloader() : m_currentQueue(std::make_shared<TagedOperationQueue>()) {
    // Restored records count no page until their files are counted again here; those whose files are
    // not on this machine download again. Posted on the main thread; the token goes with the engine.
    m_restoredObserver = platform::NotificationCenter::defaultCenter().addObserver(
        CloudLibraryDocuments::kDownloadsRestoredNotification, [this](const platform::Notification&) {
            if (!isAllDone()) checkIfNextShouldBegin();
        });
}

ComicDownloader::~ComicDownloader() {
    if (m_pass) m_pass->discard();
    // Cancel first, then wake: a woken request ends its operation, and the queue must not start the next.
    m_currentQueue->cancelPending();
    m_writeQueue->wake();
}

// ---- Scheduling --------------------------------------------------------------------------------------

void ComicDownloader::nextVolDownloadBegin() {
    if (!m_walk.ask()) return;
    if (m_pass && !m_pass->finished()) return;

    // The walk works on a snapshot taken here, so the main thread stays free to change the store.
    auto plan = std::make_shared<WalkPlan>();
    const auto& comics = ComicDownloadedManager::shareDownloadManager()->comicBooksArray();
    for (size_t ci = 0; ci < comics.size(); ++ci) {
        const auto& comic = comics[ci];
        if (!comic || comic->isDownloadFinished()) continue;
        const auto comicIndex = static_cast<int64_t>(ci);
        plan->visited.push_back({comicIndex, comic});
        const Volumes& volumes = volumesOf(comic);
        for (size_t vi = 0; vi < volumes.size(); ++vi) {
            const auto& v = volumes[vi];
            if (!v || isComplete(*v) || v->paused() || v->isFailed()) continue;
            const auto volIndex = static_cast<int64_t>(vi);
            // The chapter that ran last waits until the walk has moved elsewhere.
            if (comicIndex == m_comicIndex && volIndex == m_volIndex) continue;
            plan->candidates.push_back({comicIndex, volIndex, comic, v, v->chJlink()});
        }
    }

    const uint64_t epoch = m_walk.start();
    std::weak_ptr<ComicDownloader> weakSelf = weak_from_this();
    platform::DispatchQueue::global(platform::QueuePriority::Default)->async([weakSelf, epoch, plan] {
        std::shared_ptr<WalkFound> found;
        for (const auto& candidate : plan->candidates) {
            if (auto list = loadPageList(candidate.chJlink)) {
                found = std::make_shared<WalkFound>(WalkFound{candidate, std::move(list)});
                break;
            }
        }
        platform::DispatchQueue::main()->async([weakSelf, epoch, plan, found] {
            if (auto self = weakSelf.lock()) self->walkEnded(epoch, plan, found);
        });
    });
}

void ComicDownloader::walkEnded(uint64_t epoch, const std::shared_ptr<WalkPlan>& plan,
                                const std::shared_ptr<WalkFound>& found) {
    const auto [stale, again] = m_walk.end(epoch);
    if (stale) {
        // Cancelled while walking: what it found may no longer be wanted.
        checkIfNextShouldBegin();
        return;
    }
    // A walk asked for meanwhile (an enqueue, say) may have cleared the flags this walk would set.
    auto markFinishedBefore = [&, again = again](int64_t comicIndex) {
        if (again) return;
        for (const auto& c : plan->visited)
            if (c.index < comicIndex) c.item->setIsDownloadFinished(true);
    };

    if (!found) {
        markFinishedBefore(kNoIndex);
        m_comicIndex = kNoIndex;
        m_volIndex = kNoIndex;
        if (again) nextVolDownloadBegin();
        return;
    }

    // The store may have changed while the walk ran: find the chapter again by identity.
    const auto& c = found->candidate;
    auto store = ComicDownloadedManager::shareDownloadManager();
    const auto& comics = store->comicBooksArray();
    auto comicIt = std::find(comics.begin(), comics.end(), c.comic);
    const Volumes& volumes = volumesOf(c.comic);
    auto volIt = std::find(volumes.begin(), volumes.end(), c.volume);
    if (comicIt == comics.end() || volIt == volumes.end() || isComplete(*c.volume) || c.volume->paused() ||
        c.volume->isFailed()) {
        nextVolDownloadBegin();
        return;
    }
    markFinishedBefore(c.comicIndex);
    m_comicIndex = comicIt - comics.begin();
    m_volIndex = volIt - volumes.begin();
    loadComicPagesByVolume(found->pageList, c.comic, c.volume->volumeId(), c.volume, m_comicIndex, m_volIndex,
                           c.comic->website());
}

void ComicDownloader::checkIfNextShouldBegin() {
    auto& prefs = platform::Preferences::standard();
    const bool overallPaused = prefs.boolForKey(kDownloadOverallPausedKey);
    const bool mobileRestricted =
        !CheckNetworkReachability::checkLocalWiFi() && !prefs.boolForKey(kDownloadInMobileNetKey);
    if (isDownloading() || overallPaused) return;
    if (mobileRestricted && AppIsInactive()) return;
    nextVolDownloadBegin();
    if (isAllDone()) report(DownloadEvent::AllDone);
}

// ---- One chapter ----------------------------------------------------------------------------------------

void ComicDownloader::loadComicPagesByVolume(const std::shared_ptr<ChapterJson>& pageList,
                                             const std::shared_ptr<ComicBookItem>& comicItem,
                                             int64_t /*volmueId*/,
                                             const std::shared_ptr<DownloadedVolume>& dowloadedVol,
                                             int64_t comicItemIndex, int64_t volIndex,
                                             const std::optional<std::string>& website) {
    if (!pageList || !comicItem || !dowloadedVol) return;
    const std::string site = website.value_or("");
    const std::string userAgent = AppDelegate::userAgent(site).value_or("");
    const double scale = platform::ui::Device::current().scale();
    auto client = platform::HttpClient::shared();

    auto queue =
        std::make_shared<TagedOperationQueue>("com.inkshelf.download." + std::to_string(m_nextPassId));
    queue->setMaxConcurrentOperationCount(static_cast<int>(maxCurrentThreadCount()));
    // Page requests give way to the interface.
    queue->setThreadPriority(kPageRequestThreadPriority);

    if (m_pass && !m_pass->finished()) m_pass->account.supersede();
    auto pass = std::make_shared<Pass>();
    pass->id = m_nextPassId++;
    pass->queue = queue;
    pass->volume = dowloadedVol;
    pass->comicName = comicItem->comicName();
    pass->website = website;
    pass->comicItemIndex = comicItemIndex;
    pass->volIndex = volIndex;
    m_pass = pass;

    std::weak_ptr<ComicDownloader> weakSelf = weak_from_this();
    const PageSink sink{m_writeQueue, m_cacheLane, scale, {pass, &pass->discarded}};
    std::vector<std::shared_ptr<platform::Operation>> operations;
    int64_t obtained = 0;
    const int64_t pageCount = pageList->countOfPages();
    for (int64_t i = 0; i < pageCount; ++i) {
        auto name =
            ComicFileManager::getImageNameByChapter(dowloadedVol->downloadedVolName(), pageList->pageId(i));
        auto path = ComicFileManager::getMangaImageSavePathByWebsite(website, comicItem->comicName(), name);
        if (path) pass->pagePaths.push_back(*path);
        if (path && fileExists(*path)) {
            ++obtained;
            continue;
        }
        auto request = PageRequest::pageRequest(pageList->pagePicUrl(i).value_or(""),
                                                pageList->pagePicRef(i).value_or(""), userAgent, site);
        const std::string url = request.url;
        auto operation = std::make_shared<PageOperation>(client, std::move(request), path.has_value(), sink);
        operation->completionBlock = [weakSelf, pass, path, url, sink, operation] {
            auto fetched = operation->takeFetched();
            const bool writing = fetched && fetched->place;
            // Posted before the page is handed on, so the main thread learns of the request first.
            platform::DispatchQueue::main()->async([weakSelf, pass, writing] {
                if (auto self = weakSelf.lock()) self->requestEnded(pass, writing);
            });
            if (!writing) return;
            finishPage(sink, std::move(fetched), *path, url, [weakSelf, pass](PageWritten written) {
                platform::DispatchQueue::main()->async([weakSelf, pass, written] {
                    if (auto self = weakSelf.lock()) self->writeEnded(pass, written);
                });
            });
        };
        operations.push_back(std::move(operation));
    }

    m_currentQueue = queue;
    pass->account = ChapterPass(static_cast<int64_t>(operations.size()), obtained, dowloadedVol->pageNum());
    if (operations.empty()) {
        pass->account.finishIfDone();
        dowloadedVol->setDownloadedPageCount(dowloadedVol->pageNum());
        if (pageCount > 0) reportProgress(pass);
        ComicDownloadedManager::shareDownloadManager()->saveBooks();
        checkIfNextShouldBegin();
        return;
    }
    queue->addOperations(operations);
}

bool ComicDownloader::isActive(const std::shared_ptr<Pass>& pass) const {
    return pass == m_pass && pass->account.countsPages() && !pass->discarded;
}

void ComicDownloader::requestEnded(const std::shared_ptr<Pass>& pass, bool writing) {
    // The page counts once its file is on disk, and a failure once its write has judged it: writeEnded.
    pass->account.requestEnded(writing);
    finishPassIfDone(pass);
}

void ComicDownloader::writeEnded(const std::shared_ptr<Pass>& pass,
                                 std::optional<PageFileWriter::Outcome> outcome) {
    const bool active = outcome && isActive(pass);
    const int64_t obtained = pass->account.writeEnded(active && *outcome == PageFileWriter::Outcome::Written);
    if (active) {
        DownloadedVolume& volume = *pass->volume;
        switch (*outcome) {
        case PageFileWriter::Outcome::Written:
            if (volume.downloadedPageCount() < obtained) volume.setDownloadedPageCount(obtained);
            reportProgress(pass);
            break;
        case PageFileWriter::Outcome::Failed:
            runDiskFullCheck();
            volume.setFailedCount(volume.failedCount() + 1);
            break;
        case PageFileWriter::Outcome::NoPicture:
            volume.setFailedCount(volume.failedCount() + 1);
            break;
        }
    }
    finishPassIfDone(pass);
}

void ComicDownloader::finishPassIfDone(const std::shared_ptr<Pass>& pass) {
    const auto ending = pass->account.finishIfDone();
    if (!ending) return;
    // The chapter's answers and pictures went through the writers' heaps: their freed pages go back.
    platform::DispatchQueue::global(platform::QueuePriority::Low)->async(platform::returnFreedMemory);
    if (*ending == ChapterPass::Ending::Record) {
        // The files are the record: count them, whatever the counters saw.
        int64_t present = 0;
        for (const auto& p : pass->pagePaths)
            present += fileExists(p);
        DownloadedVolume& volume = *pass->volume;
        if (present >= volume.pageNum() || pass->queue->canceled())
            volume.clearFailed();
        else
            volume.setFailedCount(volume.failedCount() + 1);
        volume.setDownloadedPageCount(std::max<int64_t>(0, std::min(present, volume.pageNum())));
        reportProgress(pass);
        // The record is saved as the chapter ends: a backup or a kill meanwhile finds it as it is.
        ComicDownloadedManager::shareDownloadManager()->saveBooks();
    }
    checkIfNextShouldBegin();
}

void ComicDownloader::reportProgress(const std::shared_ptr<Pass>& pass) {
    auto delegate = comicDownloaderDelegate();
    if (!delegate) return;
    const int64_t comicIndex =
        ComicDownloadedManager::shareDownloadManager()->indexOfComicBook(pass->comicName, pass->website);
    if (comicIndex < 0) return;
    delegate->progressRefreshByVol(pass->volume, comicIndex, pass->volIndex);
}

void ComicDownloader::runDiskFullCheck() {
    if (Common::getFreeSpace() >= kDiskFullMiB) return;
    auto& prefs = platform::Preferences::standard();
    prefs.setBool(kDownloadOverallPausedKey, true);
    if (auto saved = prefs.synchronize(); !saved)
        platform::log("download pause not saved: %s", saved.error.c_str());
    pauseAll();
    report(DownloadEvent::DiskFull);
}

void ComicDownloader::report(DownloadEvent event) {
    auto delegate = comicDownloaderDelegate();
    if (delegate) delegate->downloadEventReported(event);
    // The downloads screen, when it is on, shows the finished state itself; the disk-full alert shows
    // wherever the user is.
    if (event == DownloadEvent::AllDone && delegate) return;
    if (m_events) m_events->downloadEventReported(event);
}

// ---- Pause and play ----------------------------------------------------------------------------------

bool ComicDownloader::isDownloading() const {
    return m_currentQueue->operationCount() > 0;
}

bool ComicDownloader::isBusy() const {
    return m_walk.inFlight() || (m_pass && !m_pass->finished());
}

bool ComicDownloader::isAllDone() const {
    return ComicDownloadedManager::shareDownloadManager()->isAllDownloaded();
}

void ComicDownloader::pauseAll() {
    auto store = ComicDownloadedManager::shareDownloadManager();
    for (const auto& comic : store->comicBooksArray())
        forEachVolume(comic, [](DownloadedVolume& v) { v.setPaused(true); });
    pauseCurrentVolDownloading();
    store->saveBooks();
}

void ComicDownloader::playAll() {
    auto store = ComicDownloadedManager::shareDownloadManager();
    for (const auto& comic : store->comicBooksArray()) {
        if (!comic) continue;
        comic->setIsDownloadFinished(false);
        forEachVolume(comic, [](DownloadedVolume& v) {
            v.setPaused(false);
            v.clearFailed();
        });
    }
    if (isIdle()) nextVolDownloadBegin();
    store->saveBooks();
}

void ComicDownloader::pauseComic(int64_t comicItemIndex) {
    auto comic = comicAt(comicItemIndex);
    if (!comic) return;
    if (comicItemIndex == m_comicIndex) cancelCurrentOperationQueue();
    forEachVolume(comic, [](DownloadedVolume& v) { v.setPaused(true); });
}

void ComicDownloader::playComic(int64_t comicItemIndex) {
    auto comic = comicAt(comicItemIndex);
    if (!comic) return;
    comic->setIsDownloadFinished(false);
    forEachVolume(comic, [](DownloadedVolume& v) {
        v.setPaused(false);
        v.clearFailed();
    });
    if (isIdle()) nextVolDownloadBegin();
}

void ComicDownloader::pauseVol(platform::ui::IndexPath indexPath) {
    auto store = ComicDownloadedManager::shareDownloadManager();
    if (auto v = store->downloadedVolumeByVolumeIndex(indexPath.row, indexPath.section)) v->setPaused(true);
}

void ComicDownloader::continuePausedItemByComicItemIndex(int64_t comicItemIndex, int64_t volIndex) {
    auto comic = comicAt(comicItemIndex);
    if (!comic) return;
    comic->setIsDownloadFinished(false);
    auto v = ComicDownloadedManager::shareDownloadManager()->downloadedVolumeByVolumeIndex(volIndex,
                                                                                           comicItemIndex);
    if (!v || !v->paused()) return;
    v->setPaused(false);
    if (isIdle()) nextVolDownloadBegin();
}

void ComicDownloader::pauseCurrentVolDownloading() {
    if (isIdle()) return;
    const int64_t comicIndex = m_comicIndex;
    const int64_t volIndex = m_volIndex;
    if (auto v = currentDownloadingVol()) {
        v->setPaused(true);
        if (auto delegate = comicDownloaderDelegate())
            delegate->progressRefreshByVol(v, comicIndex, volIndex);
    }
    cancelCurrentOperationQueue();
}

void ComicDownloader::pauseCurrentVolDownloadingByDeleteItem() {
    // Even a pass cancelled earlier may still have pages in flight; none of them may land now.
    if (m_pass && !m_pass->finished()) m_pass->discard();
    if (!isIdle()) cancelCurrentOperationQueue();
    // Requests waiting for a place on the write queue give up their pages; woken only after the cancel,
    // so that none of them lets its queue start another request.
    m_writeQueue->wake();
}

void ComicDownloader::cancelCurrentOperationQueue() {
    if (m_currentQueue->cancelPending() > 0) m_currentQueue->setCanceled(true);
    if (m_pass && m_pass->queue == m_currentQueue) m_pass->account.cancel();
    m_comicIndex = kNoIndex;
    m_volIndex = kNoIndex;
    m_walk.cancel();
}

// ---- Queries -------------------------------------------------------------------------------------------

bool ComicDownloader::isDownloadingByComicItemIndex(int64_t comicItemIndex) const {
    return comicItemIndex == m_comicIndex;
}

bool ComicDownloader::IsDownloadingVolByComicItemIndex(int64_t comicItemIndex, int64_t volIndex) const {
    return !platform::Preferences::standard().boolForKey(kDownloadOverallPausedKey) &&
           comicItemIndex == m_comicIndex && volIndex == m_volIndex;
}

bool ComicDownloader::isAllDownloadByComicItemIndex(int64_t comicItemIndex) const {
    bool all = true;
    forEachVolume(comicAt(comicItemIndex),
                  [&](DownloadedVolume& v) { all = all && v.downloadedPageCount() == v.pageNum(); });
    return all;
}

bool ComicDownloader::isWaitingForDownloadByComicItemIndex(int64_t comicItemIndex) const {
    if (platform::Preferences::standard().boolForKey(kDownloadOverallPausedKey)) return false;
    if (comicItemIndex == m_comicIndex) return false;
    bool waiting = false;
    forEachVolume(comicAt(comicItemIndex),
                  [&](DownloadedVolume& v) { waiting = waiting || (!isComplete(v) && !v.paused()); });
    return waiting;
}

bool ComicDownloader::isPausedByComicItemIndex(int64_t comicItemIndex) const {
    if (isAllDownloadByComicItemIndex(comicItemIndex)) return false;
    bool someRunnable = false;
    forEachVolume(comicAt(comicItemIndex), [&](DownloadedVolume& v) {
        someRunnable = someRunnable || (!isComplete(v) && !v.paused());
    });
    return !someRunnable;
}

bool ComicDownloader::isPausedByComicItemIndex(int64_t comicItemIndex, int64_t volIndex) const {
    auto v = ComicDownloadedManager::shareDownloadManager()->downloadedVolumeByVolumeIndex(volIndex,
                                                                                           comicItemIndex);
    return v && v->paused() && !isComplete(*v);
}

ComicDownloader::LoadingProgress
ComicDownloader::loadingProgressByComicItemIndex(int64_t comicItemIndex) const {
    int64_t obtained = 0;
    int64_t pages = 0;
    forEachVolume(comicAt(comicItemIndex), [&](DownloadedVolume& v) {
        obtained += v.downloadedPageCount();
        pages += v.pageNum();
    });
    char text[64];
    std::snprintf(text, sizeof text, "%d / %d", static_cast<int>(obtained), static_cast<int>(pages));
    return {text, pages == 0 ? 0.0f : static_cast<float>(obtained) / static_cast<float>(pages)};
}

int64_t ComicDownloader::totalPagesNumByComicItemIndex(int64_t comicItemIndex) const {
    int64_t pages = 0;
    forEachVolume(comicAt(comicItemIndex), [&](DownloadedVolume& v) { pages += v.pageNum(); });
    return pages;
}

std::shared_ptr<DownloadedVolume> ComicDownloader::currentDownloadingVol() const {
    if (m_comicIndex == kNoIndex || m_volIndex == kNoIndex) return nullptr;
    return ComicDownloadedManager::shareDownloadManager()->downloadedVolumeByVolumeIndex(m_volIndex,
                                                                                         m_comicIndex);
}

int64_t ComicDownloader::maxCurrentThreadCount() const {
    const int64_t preferred = platform::Preferences::standard().integerForKey(kDownloadThreadKey);
    if (preferred >= 1 && preferred <= kMaxThreadCount) return preferred;
    return Common::isLowMemory() ? 1 : 2;
}

bool ComicDownloader::AppIsInactive() const {
    return m_inactiveProbe && m_inactiveProbe();
}

void ComicDownloader::setComicDownloaderDelegate(std::weak_ptr<ComicDownloaderDelegate> delegate) {
    m_delegate = std::move(delegate);
}

std::shared_ptr<ComicDownloaderDelegate> ComicDownloader::comicDownloaderDelegate() const {
    return m_delegate.lock();
}
