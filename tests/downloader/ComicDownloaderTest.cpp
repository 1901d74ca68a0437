#include "DownloaderFixture.h"

#include <algorithm>
#include <set>

#include "Classes/Model/CloudLibraryDocuments.h"
#include "Classes/Model/LibrarySaveAlert.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace dltest {
namespace {

using feedserver::Fault;

Fault holdFault(int times = -1) {
    Fault f;
    f.hold = true;
    f.times = times;
    return f;
}

Fault statusFault(int status) {
    Fault f;
    f.status = status;
    return f;
}

Fault wrongContentFault() {
    Fault f;
    f.wrongContent = true;
    return f;
}

// Chapters reach the disk whole, as JPEG, at the page path both the engine and the reader use; the
// headers each website's host checks go out with every page request.
TEST_F(DownloaderTest, QueuedChapterDownloadsEveryPageAsJpeg) {
    struct Row {
        int site;
        const char* what;
    };
    for (const Row& row : {Row{0, "mangachan: browser headers"}, Row{1, "WebP pages, links with a raw space"},
                           Row{2, "escaped links"}, Row{5, "a website without User-Agent"}}) {
        SCOPED_TRACE(row.what);
        const int comic = comicWith(row.site, 1, 1);
        auto item = enqueue(row.site, comic, {0});
        server->clearRequests();
        engine->nextVolDownloadBegin();
        ASSERT_TRUE(settle());

        const auto& volume = item->downloadedVolumesArray()->front();
        const int pages = catalogue().chapter(row.site, comic, 0).pageCount;
        EXPECT_EQ(volume->downloadedPageCount(), pages);
        EXPECT_EQ(volume->failedCount(), 0);
        for (int p = 1; p <= pages; ++p)
            EXPECT_TRUE(isJpegFile(pagePath(row.site, comic, 0, p))) << "page " << p;
        EXPECT_EQ(filesIn(row.site, comic).size(), static_cast<size_t>(pages)) << "no stray files";

        // The host answers only its own Referer and User-Agent, so every request above succeeded with
        // them; here what else was sent.
        auto requests = server->requestsMatching("/img/*");
        ASSERT_EQ(requests.size(), static_cast<size_t>(pages));
        const auto& site = catalogue().websites()[static_cast<size_t>(row.site)];
        for (const auto& r : requests) {
            EXPECT_EQ(r.header("Referer"), catalogue().readerPageLink(row.site, comic, 0));
            EXPECT_EQ(r.header("Accept-Language").has_value(), site.wantsBrowserHeaders);
            if (site.ua.empty() && !site.wantsBrowserHeaders) {
                EXPECT_FALSE(r.header("User-Agent"));
            }
        }
        EXPECT_TRUE(item->isDownloadFinished());
        EXPECT_EQ(engine->currentDownloadingComicItemIndex(), ComicDownloader::kNoIndex);
    }
    EXPECT_TRUE(engine->isAllDone());
}

TEST_F(DownloaderTest, ChapterWithEveryPageOnDiskCompletesWithoutRequestAndIsSaved) {
    const int comic = comicWith(0, 1, 1);
    auto item = enqueue(0, comic, {0});
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(settle());
    auto volume = item->downloadedVolumesArray()->front();
    // As after a restore: the files are there, the count is not.
    volume->setDownloadedPageCount(0);
    item->setIsDownloadFinished(false);
    store()->saveBooks();
    store()->flush();
    server->clearRequests();

    RecordingDelegate delegate;
    auto keep = std::shared_ptr<RecordingDelegate>(&delegate, [](auto*) {});
    engine->setComicDownloaderDelegate(keep);
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(settle());
    EXPECT_EQ(imageRequests(), 0u);
    EXPECT_EQ(volume->downloadedPageCount(), volume->pageNum());
    EXPECT_FALSE(delegate.reports.empty());
    store()->flush();
    ComicDownloadedManager::resetSharedForTesting();
    EXPECT_EQ(store()->downloadedVolumeByVolumeIndex(0, 0)->downloadedPageCount(), volume->pageNum());
}

// A chapter's record reaches the archive as the chapter finishes. A restored record counts its pages
// again: those on this machine complete it at once, missing ones are downloaded again.
TEST_F(DownloaderTest, AFinishedChapterIsSavedAndARestoredOneIsCountedOrFetchedAgain) {
    const int comic = comicWith(0, 1, 1);
    auto item = enqueue(0, comic, {0});
    const int pages = catalogue().chapter(0, comic, 0).pageCount;
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(settle());
    store()->flush();
    auto countOnDisk = [] {
        auto bytes = platform::readFile(platform::Sandbox::documents() / ComicDownloadedManager::kFileName);
        auto items = bytes ? ComicDownloadedManager::shareDownloadManager()->loadBooksArrayFromData(*bytes)
                           : std::nullopt;
        return items && items->size() == 1u
                   ? (*items)[0]->downloadedVolumesArray()->at(0)->downloadedPageCount()
                   : int64_t{-1};
    };
    EXPECT_EQ(countOnDisk(), pages);
    const std::string backup = ComicBooksManager::archiveData(store()->booksArraySnapshot());

    struct Case {
        const char* what;
        bool pagesHere;
    };
    for (const Case& c :
         {Case{"the machine that downloaded it", true}, Case{"a machine without its pages", false}}) {
        SCOPED_TRACE(c.what);
        if (!c.pagesHere)
            for (int p = 1; p <= pages; ++p)
                std::filesystem::remove(pagePath(0, comic, 0, p));
        server->clearRequests();
        bool restored = false;
        CloudLibraryDocuments::restore(
            CloudLibraryDocuments::Document::Downloads, backup, CloudLibraryDocuments::RestoreRule::Manual,
            [&](CloudLibraryDocuments::RestoreOutcome, const std::string&) { restored = true; });
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return restored; }, 30));
        ASSERT_TRUE(settle());
        auto volume = store()->downloadedVolumeByVolumeIndex(0, 0);
        ASSERT_TRUE(volume);
        EXPECT_EQ(volume->downloadedPageCount(), pages);
        EXPECT_EQ(imageRequests(), c.pagesHere ? 0u : static_cast<size_t>(pages));
        store()->flush();
        EXPECT_EQ(countOnDisk(), pages);
    }
}

// The server never sees more page requests at once than the configured count, and does see that many.
TEST_F(DownloaderTest, ParallelRequestsFollowPreferenceOrMemory) {
    struct Row {
        std::optional<int64_t> preference;
        uint64_t memory;
        int64_t expected;
    };
    const uint64_t big = uint64_t{2} << 30, small = (uint64_t{256} << 20) - 1;
    const std::vector<Row> rows{
        {1, big, 1}, {3, big, 3}, {6, big, 6},  {4, small, 4}, {std::nullopt, big, 2},
        {0, big, 2}, {7, big, 2}, {-1, big, 2}, {0, small, 1}, {std::nullopt, uint64_t{256} << 20, 2},
    };
    const int comic = comicWith(0, 1, 8);
    int row = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE("row " + std::to_string(row++));
        store()->deleteAllBooks();
        std::filesystem::remove_all(comicFolder(0, comic));
        if (r.preference)
            prefs().setInteger(ComicDownloader::kDownloadThreadKey, *r.preference);
        else
            prefs().removeObjectForKey(ComicDownloader::kDownloadThreadKey);
        platform::ui::Device::current().setPhysicalMemoryBytes(r.memory);
        EXPECT_EQ(engine->maxCurrentThreadCount(), r.expected);

        // The first `expected` requests wait at the server: the engine must have exactly that many out.
        server->setFault("/img/*", holdFault(static_cast<int>(r.expected)));
        server->resetHighWater("/img/");
        enqueue(0, comic, {0});
        engine->nextVolDownloadBegin();
        EXPECT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return server->heldCount() == static_cast<int>(r.expected); }, 30));
        server->releaseHeld();
        ASSERT_TRUE(settle());
        server->clearFaults();
        EXPECT_EQ(server->highWater("/img/"), r.expected);
        EXPECT_TRUE(engine->isAllDone());
    }
}

// Which answers count: failed requests cost the pass one failure; an accepted answer that is no picture
// costs one per page on top, and the page is never counted as obtained.
TEST_F(DownloaderTest, UnusableAnswersAreCountedAndLeaveNoPage) {
    struct Row {
        int site;
        const char* what;
    };
    prefs().setInteger(ComicDownloader::kDownloadThreadKey, 1);
    for (const Row& row : {Row{0, "JPEG pages"}, Row{1, "WebP pages"}}) {
        SCOPED_TRACE(row.what);
        const int comic = comicWith(row.site, 1, 4);
        server->clearFaults();
        server->setFault(imagePath(row.site, comic, 0, 1), wrongContentFault()); // an HTML page with 200
        server->setFault(imagePath(row.site, comic, 0, 2), statusFault(404));
        server->setFault(imagePath(row.site, comic, 0, 3), statusFault(503));
        auto item = enqueue(row.site, comic, {0});
        engine->nextVolDownloadBegin();
        ASSERT_TRUE(settle());

        const auto& v = item->downloadedVolumesArray()->front();
        EXPECT_EQ(v->downloadedPageCount(), v->pageNum() - 3);
        // One for the error page, one for the pass that ended with pages missing.
        EXPECT_EQ(v->failedCount(), 2);
        for (int p = 1; p <= 3; ++p)
            EXPECT_FALSE(std::filesystem::exists(pagePath(row.site, comic, 0, p))) << "page " << p;
        EXPECT_TRUE(isJpegFile(pagePath(row.site, comic, 0, 4)));
        EXPECT_FALSE(engine->isAllDone());
    }
    server->clearFaults();
}

// A chapter whose pages keep failing: one failure per pass, retried by later walks, skipped once failed
// until playAll clears it.
TEST_F(DownloaderTest, FailingChapterIsRetriedUntilFailedAndPlayAllClearsIt) {
    const int comic = comicWith(0, 2, 4);
    for (int p = 1; p <= 3; ++p)
        server->setFault(imagePath(0, comic, 0, p), statusFault(500));
    auto item = enqueue(0, comic, {0, 1});
    auto failing = (*item->downloadedVolumesArray())[0];
    auto other = (*item->downloadedVolumesArray())[1];

    engine->nextVolDownloadBegin();
    ASSERT_TRUE(settle());
    // Pass on chapter 0, then chapter 1, then chapter 0 again (no longer the current pair), then the walk
    // skips it as the current pair and the comic is finished.
    EXPECT_EQ(other->downloadedPageCount(), other->pageNum());
    EXPECT_EQ(failing->failedCount(), 2);
    EXPECT_EQ(failing->downloadedPageCount(), failing->pageNum() - 3);
    EXPECT_TRUE(item->isDownloadFinished());
    EXPECT_EQ(engine->currentDownloadingComicItemIndex(), ComicDownloader::kNoIndex);
    EXPECT_TRUE(engine->isWaitingForDownloadByComicItemIndex(0)) << "a failing chapter still waits";

    // Each new start (an enqueue clears the finished mark) runs one more pass until the sixth failure.
    int passes = 0;
    while (!failing->isFailed() && passes < 10) {
        item->setIsDownloadFinished(false);
        engine->nextVolDownloadBegin();
        ASSERT_TRUE(settle());
        ++passes;
    }
    EXPECT_EQ(passes, 4);
    EXPECT_EQ(failing->failedCount(), 6);

    const size_t before = imageRequests();
    item->setIsDownloadFinished(false);
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(settle());
    EXPECT_EQ(imageRequests(), before) << "a failed chapter is skipped";
    EXPECT_EQ(failing->failedCount(), 6);

    server->clearFaults();
    engine->playAll();
    ASSERT_TRUE(settle());
    EXPECT_EQ(failing->failedCount(), 0);
    EXPECT_EQ(failing->downloadedPageCount(), failing->pageNum());
    EXPECT_TRUE(engine->isAllDone());
}

TEST_F(DownloaderTest, PausingWithWaitingRequestsCancelsThemAndClearsFailures) {
    prefs().setInteger(ComicDownloader::kDownloadThreadKey, 1);
    const int comic = comicWith(0, 1, 4);
    auto item = enqueue(0, comic, {0});
    auto v = item->downloadedVolumesArray()->front();
    v->setFailedCount(3);
    auto delegate = std::make_shared<RecordingDelegate>();
    engine->setComicDownloaderDelegate(delegate);
    server->setFault("/img/*", holdFault());
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server->heldCount() == 1; }));
    EXPECT_TRUE(engine->isDownloading());
    EXPECT_TRUE(engine->IsDownloadingVolByComicItemIndex(0, 0));

    engine->pauseCurrentVolDownloading();
    EXPECT_TRUE(v->paused());
    EXPECT_TRUE(engine->currentQueue()->canceled());
    EXPECT_EQ(engine->currentDownloadingComicItemIndex(), ComicDownloader::kNoIndex);
    ASSERT_FALSE(delegate->reports.empty());
    EXPECT_EQ(std::get<1>(delegate->reports.back()), 0);
    EXPECT_EQ(std::get<2>(delegate->reports.back()), 0);

    server->clearFaults();
    server->releaseHeld();
    ASSERT_TRUE(settle());
    EXPECT_EQ(imageRequests(), 1u) << "the waiting requests were never sent";
    EXPECT_EQ(v->failedCount(), 0);
    EXPECT_EQ(v->downloadedPageCount(), 1) << "the page that was running is kept";
    EXPECT_TRUE(engine->isPausedByComicItemIndex(0));
    EXPECT_TRUE(engine->isPausedByComicItemIndex(0, 0));

    engine->playAll();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(v->paused());
    EXPECT_EQ(v->downloadedPageCount(), v->pageNum());
    EXPECT_EQ(engine->loadingProgressByComicItemIndex(0).ratio, 1.0f);
}

TEST_F(DownloaderTest, PausingWhileAllRequestsRunCountsAFailureForAMissingPage) {
    prefs().setInteger(ComicDownloader::kDownloadThreadKey, 6);
    const int comic = comicWith(0, 1, 5);
    auto item = enqueue(0, comic, {0});
    auto v = item->downloadedVolumesArray()->front();
    // Pages 4 onwards are on disk already: three requests, all running at once.
    for (int p = 4; p <= v->pageNum(); ++p)
        ASSERT_TRUE(
            platform::writeFileAtomically(pagePath(0, comic, 0, p), catalogue().pageImage(0, comic, 0, p)));
    Fault failAfterHold = holdFault();
    failAfterHold.status = 500;
    server->setFault(imagePath(0, comic, 0, 2), failAfterHold);
    server->setFault("/img/*", holdFault());
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server->heldCount() == 3; }));

    engine->pauseCurrentVolDownloading();
    EXPECT_FALSE(engine->currentQueue()->canceled()) << "nothing was waiting";
    server->clearFaults();
    server->releaseHeld();
    ASSERT_TRUE(settle());
    EXPECT_EQ(v->failedCount(), 1);
    EXPECT_EQ(v->downloadedPageCount(), v->pageNum() - 1);
    EXPECT_TRUE(v->paused());
}

// The alerts shown, but for the library's own: the failing writes of these tests fail the downloads
// store's saves too, which tell the person once of their own.
std::vector<std::shared_ptr<platform::ui::AlertController>> alertsButTheLibrarys() {
    std::vector<std::shared_ptr<platform::ui::AlertController>> alerts;
    for (const auto& alert : platform::ui::Presenter::shared().history())
        if (alert->alertTitle() != platform::localizedString(LibrarySaveAlert::kTitleKey))
            alerts.push_back(alert);
    return alerts;
}

// A failed write with less than 10 MiB free stops everything once; with 10 MiB it is an ordinary failure.
TEST_F(DownloaderTest, FailedWriteOnANearlyFullDiskStopsEveryDownload) {
    prefs().setInteger(ComicDownloader::kDownloadThreadKey, 1);
    const int comic = comicWith(0, 2, 3);
    auto item = enqueue(0, comic, {0, 1});
    const auto& first = (*item->downloadedVolumesArray())[0];
    platform::setFreeSpaceOverrideMiB(9.99);
    platform::setWriteFailureAfterBytesForTesting(0);
    // The second page waits at the server, so the first page's write fails while it is out.
    server->setFault(imagePath(0, comic, 0, 2), holdFault());
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !alertsButTheLibrarys().empty(); }));
    server->clearFaults();
    server->releaseHeld();
    ASSERT_TRUE(settle());
    const auto alerts = alertsButTheLibrarys();

    ASSERT_EQ(alerts.size(), 1u) << "the late failed write of the cancelled pass raises no second alert";
    EXPECT_EQ(alerts[0]->alertTitle(), platform::localizedString("diskFullTitleMsg"));
    EXPECT_EQ(alerts[0]->message(), platform::localizedString("diskFullMsg"));
    EXPECT_EQ(alerts[0]->buttonTitles(), std::vector<std::string>{"OK"});
    EXPECT_TRUE(prefs().boolForKey(ComicDownloader::kDownloadOverallPausedKey));
    for (const auto& v : *item->downloadedVolumesArray())
        EXPECT_TRUE(v->paused());
    EXPECT_EQ(engine->currentDownloadingComicItemIndex(), ComicDownloader::kNoIndex);
    EXPECT_EQ(imageRequests(), 2u) << "the waiting requests were cancelled";
    // The cancelled pass clears the chapter's failures: a full disk is not the chapter's fault.
    EXPECT_EQ(first->failedCount(), 0);
    EXPECT_EQ(first->downloadedPageCount(), 0);
    EXPECT_TRUE(filesIn(0, comic).empty()) << "no page, and no temporary file, after failed writes";
}

TEST_F(DownloaderTest, FailedWriteWithTenMiBFreeIsAnOrdinaryFailure) {
    prefs().setInteger(ComicDownloader::kDownloadThreadKey, 1);
    const int comic = comicWith(0, 1, 3);
    auto item = enqueue(0, comic, {0});
    const auto& v = item->downloadedVolumesArray()->front();
    platform::setFreeSpaceOverrideMiB(10.0);
    platform::setWriteFailureAfterBytesForTesting(100);
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(alertsButTheLibrarys().empty());
    EXPECT_FALSE(prefs().boolForKey(ComicDownloader::kDownloadOverallPausedKey));
    EXPECT_FALSE(v->paused());
    // One per failed write and one for the pass: failed at once.
    EXPECT_EQ(v->failedCount(), v->pageNum() + 1);
    EXPECT_TRUE(v->isFailed());
    EXPECT_EQ(v->downloadedPageCount(), 0);
    EXPECT_TRUE(filesIn(0, comic).empty()) << "interrupted writes leave neither pages nor temporary files";
}

// The gate: the global pause always stops it; the mobile-data rule only while the application is not
// active.
TEST_F(DownloaderTest, GateFollowsPauseNetworkAndApplicationState) {
    using platform::NetworkStatus;
    struct Row {
        bool overallPaused;
        NetworkStatus network;
        bool mobileAllowed;
        bool inactive;
        bool walks;
    };
    const std::vector<Row> rows{
        {true, NetworkStatus::WiFi, true, false, false},
        {false, NetworkStatus::WiFi, false, true, true},
        {false, NetworkStatus::Cellular, false, false, true},
        {false, NetworkStatus::Cellular, false, true, false},
        {false, NetworkStatus::Cellular, true, true, true},
        {false, NetworkStatus::None, false, true, false},
        {false, NetworkStatus::None, false, false, true},
    };
    // A chapter whose page list cannot be had: a walk starts and ends without downloading.
    auto item = enqueue(0, comicWith(0, 1, 1), {0});
    item->downloadedVolumesArray()->front()->setChJlink(server->baseUrl() + "/missing.gz");
    bool inactive = false;
    engine->setApplicationInactiveProbe([&] { return inactive; });
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE("row " + std::to_string(n++));
        prefs().setBool(ComicDownloader::kDownloadOverallPausedKey, row.overallPaused);
        prefs().setBool(ComicDownloader::kDownloadInMobileNetKey, row.mobileAllowed);
        platform::Reachability::shared().setOverride(row.network);
        inactive = row.inactive;
        item->setIsDownloadFinished(false);
        engine->checkIfNextShouldBegin();
        EXPECT_EQ(engine->isBusy(), row.walks);
        ASSERT_TRUE(settle());
        EXPECT_EQ(item->isDownloadFinished(), row.walks) << "a walk passed over the comic";
    }
}

TEST_F(DownloaderTest, AllDoneToastOnlyWithoutDelegate) {
    auto window = std::make_shared<platform::ui::Window>();
    window->setRootViewController(std::make_shared<platform::ui::ViewController>());
    window->makeKeyAndVisible();
    const int comic = comicWith(0, 1, 1);
    for (bool withDelegate : {true, false}) {
        SCOPED_TRACE(withDelegate ? "downloads screen shown" : "downloads screen not shown");
        store()->deleteAllBooks();
        platform::ui::Hud::shared().reset();
        auto delegate = std::make_shared<RecordingDelegate>();
        engine->setComicDownloaderDelegate(withDelegate ? std::weak_ptr<ComicDownloaderDelegate>(delegate)
                                                        : std::weak_ptr<ComicDownloaderDelegate>());
        auto item = enqueue(0, comic, {0});
        engine->nextVolDownloadBegin();
        ASSERT_TRUE(settle());
        ASSERT_TRUE(engine->isAllDone());
        const auto& toasts = platform::ui::Hud::shared().toastHistory();
        if (withDelegate) {
            EXPECT_TRUE(toasts.empty());
            // The last report tells the screen the chapter is complete.
            ASSERT_FALSE(delegate->reports.empty());
            EXPECT_EQ(std::get<0>(delegate->reports.back())->downloadedPageCount(),
                      item->downloadedVolumesArray()->front()->pageNum());
        } else {
            EXPECT_EQ(
                std::count(toasts.begin(), toasts.end(), platform::localizedString("offlineDownloadDoneMsg")),
                1);
        }
    }
}

// The engine shows nothing itself: a full disk goes to the downloads screen and to the process's
// listener; all done to the screen when it is on, else to the listener.
TEST_F(DownloaderTest, EventsGoToTheScreenWhenItIsOnElseToTheProcess) {
    const int comic = comicWith(0, 1, 1);
    {
        auto listener = std::make_shared<RecordingEventListener>();
        auto delegate = std::make_shared<RecordingDelegate>();
        engine->setEventListener(listener);
        engine->setComicDownloaderDelegate(delegate);
        enqueue(0, comic, {0});
        platform::setFreeSpaceOverrideMiB(9.99);
        platform::setWriteFailureAfterBytesForTesting(0);
        engine->nextVolDownloadBegin();
        ASSERT_TRUE(settle());
        EXPECT_EQ(listener->events, std::vector<DownloadEvent>{DownloadEvent::DiskFull});
        EXPECT_EQ(delegate->events, std::vector<DownloadEvent>{DownloadEvent::DiskFull});
        EXPECT_TRUE(alertsButTheLibrarys().empty()) << "nothing shown by the engine";
        platform::setWriteFailureAfterBytesForTesting(std::nullopt);
        platform::setFreeSpaceOverrideMiB(100000);
        prefs().setBool(ComicDownloader::kDownloadOverallPausedKey, false);
    }
    for (bool withDelegate : {true, false}) {
        SCOPED_TRACE(withDelegate ? "downloads screen shown" : "downloads screen not shown");
        store()->deleteAllBooks();
        auto listener = std::make_shared<RecordingEventListener>();
        engine->setEventListener(listener);
        auto delegate = std::make_shared<RecordingDelegate>();
        engine->setComicDownloaderDelegate(withDelegate ? std::weak_ptr<ComicDownloaderDelegate>(delegate)
                                                        : std::weak_ptr<ComicDownloaderDelegate>());
        enqueue(0, comic, {0});
        engine->nextVolDownloadBegin();
        ASSERT_TRUE(settle());
        const std::vector<DownloadEvent> allDone{DownloadEvent::AllDone};
        EXPECT_EQ(delegate->events, withDelegate ? allDone : std::vector<DownloadEvent>{});
        EXPECT_EQ(listener->events, withDelegate ? std::vector<DownloadEvent>{} : allDone);
        EXPECT_TRUE(platform::ui::Hud::shared().toastHistory().empty()) << "nothing shown by the engine";
    }
}

// Deleting the chapter being downloaded: pages still in flight must not bring its files back.
TEST_F(DownloaderTest, DeletionDuringDownloadIsNotUndoneByLateWrites) {
    prefs().setInteger(ComicDownloader::kDownloadThreadKey, 2);
    const int comic = comicWith(0, 1, 4);
    enqueue(0, comic, {0});
    server->setFault("/img/*", holdFault());
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server->heldCount() == 2; }));

    engine->pauseCurrentVolDownloadingByDeleteItem();
    store()->deleteBookByIndex(0);
    ASSERT_TRUE(
        platform::removeRecursivelyInside(comicFolder(0, comic), ComicFileManager::getBaseDirectory()));
    server->clearFaults();
    server->releaseHeld();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(std::filesystem::exists(pagePath(0, comic, 0, 1)));
    EXPECT_FALSE(std::filesystem::exists(pagePath(0, comic, 0, 2)));
    EXPECT_EQ(imageRequests(), 2u);
    EXPECT_EQ(engine->currentDownloadingComicItemIndex(), ComicDownloader::kNoIndex);
}

// Only one walk or chapter at a time: a second start while one runs starts no second chapter.
TEST_F(DownloaderTest, SecondStartWhileBusyStartsNothingElse) {
    prefs().setInteger(ComicDownloader::kDownloadThreadKey, 2);
    const int a = comicWith(0, 1, 4);
    const int b = comicWith(2, 1, 4);
    enqueue(0, a, {0});
    enqueue(2, b, {0});
    server->setFault("/site/0/comic/*", holdFault());
    server->setFault("/img/*", holdFault());
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server->heldCount() == 1; }));
    engine->nextVolDownloadBegin(); // during the walk
    server->clearFault("/site/0/comic/*");
    server->releaseHeld();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server->heldCount() == 2; }));
    engine->nextVolDownloadBegin(); // during the chapter
    engine->playAll();
    for (const auto& r : server->requestsMatching("/img/*"))
        EXPECT_EQ(r.path.rfind("/img/0/", 0), 0u) << r.path;
    EXPECT_EQ(server->requestsMatching("/site/2/comic/*").size(), 0u);
    EXPECT_EQ(engine->currentDownloadingComicItemIndex(), 0);

    server->clearFaults();
    server->releaseHeld();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(engine->isAllDone());
    EXPECT_EQ(server->highWater("/img/"), 2);
}

// A stop that lands while the walk fetches the page list: the chapter it found does not start.
TEST_F(DownloaderTest, CancelDuringWalkStartsNoChapter) {
    enqueue(0, comicWith(0, 1, 1), {0});
    server->setFault("/site/0/comic/*", holdFault());
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server->heldCount() == 1; }));
    prefs().setBool(ComicDownloader::kDownloadOverallPausedKey, true);
    engine->cancelCurrentOperationQueue();
    server->clearFaults();
    server->releaseHeld();
    ASSERT_TRUE(settle());
    EXPECT_EQ(imageRequests(), 0u);
    EXPECT_FALSE(engine->isDownloading());
    EXPECT_EQ(engine->currentDownloadingComicItemIndex(), ComicDownloader::kNoIndex);
}

// The walk passes over a chapter without page list; a page list that shrank or grew after the chapter
// was queued never leaves the count above the page count or below what is on disk.
TEST_F(DownloaderTest, WalkSkipsMissingListsAndCountsFollowTheListedPages) {
    const int a = comicWith(0, 1, 4);
    const int b = comicWith(2, 1, 4);
    const int c = comicWith(5, 1, 4);
    auto missing = enqueue(0, a, {0});
    missing->downloadedVolumesArray()->front()->setChJlink(server->baseUrl() + "/missing.gz");
    auto grownItem = enqueue(2, b, {0});
    auto shrunkItem = enqueue(5, c, {0});
    auto grown = grownItem->downloadedVolumesArray()->front();
    auto shrunk = shrunkItem->downloadedVolumesArray()->front();
    const int64_t shrunkListed = shrunk->pageNum();
    shrunk->setPageNum(shrunkListed + 2);    // the list now holds two pages fewer than when queued
    grown->setPageNum(grown->pageNum() - 2); // and this one two more

    engine->nextVolDownloadBegin();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(missing->isDownloadFinished());
    EXPECT_EQ(missing->downloadedVolumesArray()->front()->downloadedPageCount(), 0);
    EXPECT_EQ(grown->downloadedPageCount(), grown->pageNum()) << "never above the page count";
    EXPECT_EQ(grown->failedCount(), 0);
    EXPECT_EQ(shrunk->failedCount(), 1);
    EXPECT_EQ(shrunk->downloadedPageCount(), shrunkListed);
    EXPECT_TRUE(shrunkItem->isDownloadFinished());

    // Taken again later: every listed page is there, so it is complete without a request.
    const size_t before = imageRequests();
    shrunkItem->setIsDownloadFinished(false);
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(settle());
    EXPECT_EQ(imageRequests(), before);
    EXPECT_EQ(shrunk->downloadedPageCount(), shrunk->pageNum());
    EXPECT_TRUE(engine->isAllDownloadByComicItemIndex(2));
    EXPECT_FALSE(engine->isAllDone()) << "the chapter without page list";
}

TEST_F(DownloaderTest, QueriesAndPlayOperationsOnIndexes) {
    const int comic = comicWith(0, 3, 1);
    auto item = enqueue(0, comic, {0, 1, 2});
    auto& v = *item->downloadedVolumesArray();
    v[0]->setDownloadedPageCount(v[0]->pageNum());
    v[1]->setDownloadedPageCount(1);
    prefs().setBool(ComicDownloader::kDownloadOverallPausedKey, true); // keep the engine from starting

    const auto progress = engine->loadingProgressByComicItemIndex(0);
    const int64_t total = v[0]->pageNum() + v[1]->pageNum() + v[2]->pageNum();
    EXPECT_EQ(progress.text, std::to_string(v[0]->pageNum() + 1) + " / " + std::to_string(total));
    EXPECT_FLOAT_EQ(progress.ratio, static_cast<float>(v[0]->pageNum() + 1) / static_cast<float>(total));
    EXPECT_EQ(engine->totalPagesNumByComicItemIndex(0), total);
    EXPECT_FALSE(engine->isWaitingForDownloadByComicItemIndex(0)) << "globally paused";
    prefs().setBool(ComicDownloader::kDownloadOverallPausedKey, false);
    EXPECT_TRUE(engine->isWaitingForDownloadByComicItemIndex(0));
    EXPECT_FALSE(engine->isPausedByComicItemIndex(0));

    engine->pauseVol({0, 1});
    engine->pauseVol({0, 2});
    EXPECT_TRUE(engine->isPausedByComicItemIndex(0));
    EXPECT_TRUE(engine->isPausedByComicItemIndex(0, 1));
    EXPECT_FALSE(engine->isPausedByComicItemIndex(0, 0)) << "complete chapters are not paused";
    EXPECT_FALSE(engine->isWaitingForDownloadByComicItemIndex(0));

    // Indexes outside the store answer as for a comic without chapters and change nothing.
    for (int64_t bad : {int64_t{-1}, int64_t{1}, ComicDownloader::kNoIndex}) {
        EXPECT_TRUE(engine->isAllDownloadByComicItemIndex(bad));
        EXPECT_FALSE(engine->isWaitingForDownloadByComicItemIndex(bad));
        EXPECT_FALSE(engine->isPausedByComicItemIndex(bad));
        EXPECT_EQ(engine->loadingProgressByComicItemIndex(bad).text, "0 / 0");
        engine->pauseComic(bad);
        engine->playComic(bad);
        engine->continuePausedItemByComicItemIndex(bad, 0);
    }
    EXPECT_FALSE(engine->isBusy());
    EXPECT_EQ(engine->currentDownloadingVol(), nullptr);

    item->setIsDownloadFinished(true);
    engine->continuePausedItemByComicItemIndex(0, 1);
    EXPECT_FALSE(item->isDownloadFinished());
    EXPECT_FALSE(v[1]->paused());
    EXPECT_TRUE(v[2]->paused());
    EXPECT_TRUE(engine->isBusy()) << "idle engine: a walk starts";
    ASSERT_TRUE(settle());
    EXPECT_EQ(v[1]->downloadedPageCount(), v[1]->pageNum());
    EXPECT_TRUE(engine->isPausedByComicItemIndex(0));

    engine->playComic(0);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(engine->isAllDownloadByComicItemIndex(0));
    EXPECT_FALSE(engine->isPausedByComicItemIndex(0));
}

} // namespace
} // namespace dltest
