#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/App/DownloadEventPresenter.h"
#include "Classes/App/DownloadEvents.h"
#include "Classes/App/TagedOperationQueue.h"
#include "Classes/Detail/ChapterPass.h"
#include "Classes/Detail/ComicDownloaderDelegate.h"
#include "Classes/Detail/DownloadWalk.h"
#include "Classes/Detail/PageFileWriter.h"
#include "Classes/Detail/PageRequest.h"
#include "Classes/Detail/PageWriteQueue.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/IndexPath.h"

class ChapterJson;
class ComicBookItem;
class DownloadedVolume;

// Downloads the chapters queued in the downloads store for offline reading: one chapter at a time, its
// pages in parallel (1 to 6 requests), each page re-encoded as JPEG into the page file the reader uses
// too. A page file on disk is the record that the page was obtained: a page counts only once its file
// is written, and the file is written atomically, so a page file is whole or absent. Re-encoding and
// writing run on the engine's page write queue, overlapped with the next requests; its bounded places
// keep the bodies waiting there few.
//
// Comics and chapters are named by position: the comic's index in the downloads store and the chapter's
// index in the comic's downloadedVolumesArray. Every operation runs on the main thread. Only one walk
// or one chapter pass runs at a time; results of a pass that was cancelled or superseded are dropped.
class ComicDownloader final : public std::enable_shared_from_this<ComicDownloader> {
public:
    // The thread priority of page requests, on the scale 0 to 1.
    static constexpr double kPageRequestThreadPriority = 0.1;
    // A current index that names nothing: the engine is idle.
    static constexpr int64_t kNoIndex = std::numeric_limits<int64_t>::max();

    static constexpr const char* kDownloadOverallPausedKey = "download_overall_paused";
    static constexpr const char* kDownloadInMobileNetKey = "downloadInMobileNet";
    static constexpr const char* kDownloadThreadKey = "downloadThread";
    // The texts and toast of the events, as DownloadEventPresenter shows them.
    static constexpr const char* kDiskFullTitleKey = DownloadEventPresenter::kDiskFullTitleKey;
    static constexpr const char* kDiskFullMessageKey = DownloadEventPresenter::kDiskFullMessageKey;
    static constexpr const char* kDiskFullButtonTitle = DownloadEventPresenter::kDiskFullButtonTitle;
    static constexpr const char* kDownloadDoneKey = DownloadEventPresenter::kDownloadDoneKey;
    static constexpr double kDoneToastDuration = DownloadEventPresenter::kDoneToastDuration;
    static constexpr double kDoneToastFontSizePad = DownloadEventPresenter::kDoneToastFontSizePad;
    static constexpr double kDoneToastFontSizePhone = DownloadEventPresenter::kDoneToastFontSizePhone;
    // Below this much free space (MiB) a failed page write stops every download.
    static constexpr double kDiskFullMiB = 10.0;
    static constexpr int64_t kMaxThreadCount = 6;

    // The text "%d / %d" of pages obtained and pages of a comic, and their ratio.
    struct LoadingProgress {
        std::string text;
        float ratio = 0;
    };

    // The process-wide engine, made on first use.
    static std::shared_ptr<ComicDownloader> shareDownloader();

    ComicDownloader();
    ~ComicDownloader();
    ComicDownloader(const ComicDownloader&) = delete;
    ComicDownloader& operator=(const ComicDownloader&) = delete;

    // Starts a scheduling walk over the downloads store on a background queue. Does nothing while a walk
    // or a chapter pass is in progress (a walk asked for during a walk runs after it when that walk
    // starts nothing).
    void nextVolDownloadBegin();
    // The gate at the end of every pass: walks on unless downloading is paused, or the application is
    // not active while off Wi-Fi without permission for mobile data; reports AllDone when nothing is left.
    void checkIfNextShouldBegin();
    // Starts one chapter with its page list. The chapter number is not used.
    void loadComicPagesByVolume(const std::shared_ptr<ChapterJson>& pageList,
                                const std::shared_ptr<ComicBookItem>& comicItem, int64_t volmueId,
                                const std::shared_ptr<DownloadedVolume>& dowloadedVol, int64_t comicItemIndex,
                                int64_t volIndex, const std::optional<std::string>& website);

    // The current queue holds a page request, waiting or running.
    bool isDownloading() const;
    // A walk or a chapter pass (its requests and its page writes) is in progress.
    bool isBusy() const;
    bool isAllDone() const;

    void pauseAll();
    void playAll();
    void pauseComic(int64_t comicItemIndex);
    void playComic(int64_t comicItemIndex);
    // section = comic index, row = chapter index.
    void pauseVol(platform::ui::IndexPath indexPath);
    void continuePausedItemByComicItemIndex(int64_t comicItemIndex, int64_t volIndex);
    void pauseCurrentVolDownloading();
    // Before download records are deleted: cancels the chapter without pausing it, and no page of the
    // pass is written any more, so the deletion stays deleted.
    void pauseCurrentVolDownloadingByDeleteItem();
    void cancelCurrentOperationQueue();

    bool isDownloadingByComicItemIndex(int64_t comicItemIndex) const;
    bool IsDownloadingVolByComicItemIndex(int64_t comicItemIndex, int64_t volIndex) const;
    bool isAllDownloadByComicItemIndex(int64_t comicItemIndex) const;
    bool isWaitingForDownloadByComicItemIndex(int64_t comicItemIndex) const;
    bool isPausedByComicItemIndex(int64_t comicItemIndex) const;
    bool isPausedByComicItemIndex(int64_t comicItemIndex, int64_t volIndex) const;
    LoadingProgress loadingProgressByComicItemIndex(int64_t comicItemIndex) const;
    int64_t totalPagesNumByComicItemIndex(int64_t comicItemIndex) const;
    std::shared_ptr<DownloadedVolume> currentDownloadingVol() const;
    // "downloadThread" when 1 to 6; otherwise 1 below 256 MiB of physical memory, else 2.
    int64_t maxCurrentThreadCount() const;
    // The application is inactive or in the background.
    bool AppIsInactive() const;

    // The downloads screen while it is on: hears progress and every event.
    void setComicDownloaderDelegate(std::weak_ptr<ComicDownloaderDelegate> delegate);
    std::shared_ptr<ComicDownloaderDelegate> comicDownloaderDelegate() const;

    const std::shared_ptr<TagedOperationQueue>& currentQueue() const { return m_currentQueue; }
    const std::shared_ptr<PageWriteQueue>& pageWriteQueue() const { return m_writeQueue; }
    int64_t currentDownloadingComicItemIndex() const { return m_comicIndex; }
    int64_t currentDownloadingVolIndex() const { return m_volIndex; }

    // Tells whether the application is inactive or in the background; the lifecycle installs it.
    // Without one the application counts as active.
    void setApplicationInactiveProbe(std::function<bool()> probe) { m_inactiveProbe = std::move(probe); }
    // Shows what no screen of downloads shows: the disk-full alert always, the all-done toast while no
    // delegate is set (the process hands in a DownloadEventPresenter). Without one nothing is shown.
    void setEventListener(std::shared_ptr<DownloadEventListener> listener) { m_events = std::move(listener); }

private:
    struct Pass;
    struct WalkPlan;
    struct WalkFound;

    void walkEnded(uint64_t epoch, const std::shared_ptr<WalkPlan>& plan,
                   const std::shared_ptr<WalkFound>& found);
    // `writing`: the request brought a page that went on to the page write queue, which reports it to
    // writeEnded. Failed requests and requests cancelled before they started only end.
    void requestEnded(const std::shared_ptr<Pass>& pass, bool writing);
    // `outcome` is empty for a page dropped because its pass was discarded.
    void writeEnded(const std::shared_ptr<Pass>& pass, std::optional<PageFileWriter::Outcome> outcome);
    void finishPassIfDone(const std::shared_ptr<Pass>& pass);
    bool isActive(const std::shared_ptr<Pass>& pass) const;
    void reportProgress(const std::shared_ptr<Pass>& pass);
    void runDiskFullCheck();
    void report(DownloadEvent event);
    bool isIdle() const { return m_comicIndex == kNoIndex; }

    std::shared_ptr<TagedOperationQueue> m_currentQueue;
    const std::shared_ptr<PageWriteQueue> m_writeQueue = std::make_shared<PageWriteQueue>();
    // Stores page answers in the URL cache after their files are written, one at a time (the cache takes
    // one store at a time anyway), so the write workers never wait for it.
    const std::shared_ptr<platform::DispatchQueue> m_cacheLane =
        platform::DispatchQueue::serial("com.inkshelf.download.urlcache");
    int64_t m_comicIndex = kNoIndex;
    int64_t m_volIndex = kNoIndex;
    std::weak_ptr<ComicDownloaderDelegate> m_delegate;
    std::function<bool()> m_inactiveProbe;
    std::shared_ptr<DownloadEventListener> m_events;

    // The pass started last; older passes still running are superseded.
    std::shared_ptr<Pass> m_pass;
    uint64_t m_nextPassId = 1;
    // A cancel makes a walk that was under way stale, so it starts nothing.
    DownloadWalk m_walk;
    platform::ObserverToken m_restoredObserver;
};
