#include "DownloaderFixture.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <set>
#include <thread>

#include "Classes/Detail/PageWriteQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UrlCache.h"
#include "platform/ui/Presenter.h"

namespace dltest {
namespace {

// ---- The queue on its own ------------------------------------------------------------------------------

// Until a caller is blocked in reserve(); false after 10 s.
bool untilWaiting(const PageWriteQueue& queue, size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (queue.waitingCount() != count) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(PageWriteQueueTest, PlacesAreBoundedAndComeBackWhenTheLastHolderLetsGo) {
    PageWriteQueue queue(2, 2);
    std::atomic<bool> abandoned{false};
    auto first = queue.reserve(abandoned);
    auto second = queue.reserve(abandoned);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(queue.pendingCount(), 2u);

    // A third page waits until a place is given back.
    auto third = std::async(std::launch::async, [&] { return queue.reserve(abandoned); });
    ASSERT_TRUE(untilWaiting(queue, 1));
    auto copy = first;
    first.reset();
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout)
        << "a copy still holds the place";
    copy.reset();
    auto got = third.get();
    ASSERT_TRUE(got);
    EXPECT_EQ(queue.pendingCount(), 2u);
    EXPECT_EQ(queue.peakPendingCount(), 2u);

    // A submitted job keeps its place until it has returned.
    std::promise<size_t> seen;
    queue.submit(std::move(got), [&] { seen.set_value(queue.pendingCount()); });
    EXPECT_EQ(seen.get_future().get(), 2u);
    queue.waitAll();
    EXPECT_EQ(queue.pendingCount(), 1u);
}

TEST(PageWriteQueueTest, WaiterGivesUpOnceAbandonedAndWoken) {
    PageWriteQueue queue(1, 1);
    std::atomic<bool> abandoned{false};
    auto held = queue.reserve(abandoned);
    auto waiter = std::async(std::launch::async, [&] { return queue.reserve(abandoned); });
    ASSERT_TRUE(untilWaiting(queue, 1));
    abandoned = true;
    queue.wake();
    EXPECT_EQ(waiter.get(), nullptr);
    EXPECT_EQ(queue.pendingCount(), 1u);
    // Abandoned callers get nothing even when a place is free.
    held.reset();
    EXPECT_EQ(queue.reserve(abandoned), nullptr);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

// ---- The engine with its write queue held back ----------------------------------------------------------

// Pages whose bodies have arrived but whose files are not written yet, held there by suspending the
// engine's page write queue.
class PageWriteOverlapTest : public DownloaderTest {
protected:
    void TearDown() override {
        // A failed check must not leave pages stuck behind a suspended queue.
        if (engine) engine->pageWriteQueue()->setSuspended(false);
        DownloaderTest::TearDown();
    }

    PageWriteQueue& writes() { return *engine->pageWriteQueue(); }

    // Until the engine is idle and every write worker has given back its place: the engine learns that a
    // page is written before the worker lets go of the page's bytes.
    bool settleWrites() {
        return settle() &&
               platform::RunLoop::main().runUntil([&] { return writes().pendingCount() == 0; }, 60);
    }

    // Starts a chapter with 2 requests at once and 2 places, the write queue held back, and returns once
    // two pages sit in the write queue and two more bodies are held by requests waiting for a place.
    void startWithFourPagesHeldBack() {
        prefs().setInteger(ComicDownloader::kDownloadThreadKey, 2);
        comic = comicWith(0, 1, 8);
        v = enqueue(0, comic, {0})->downloadedVolumesArray()->front();
        writes().setMaxPending(2);
        writes().setSuspended(true);
        engine->nextVolDownloadBegin();
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return writes().pendingCount() == 2 && writes().waitingCount() == 2; }, 30));
        ASSERT_EQ(imageRequests(), 4u);
    }

    // Pumps the main loop for a while; true when `pred` held throughout.
    static bool holdsFor(const std::function<bool()>& pred, double seconds = 0.3) {
        bool held = true;
        platform::RunLoop::main().runUntil(
            [&] {
                held = held && pred();
                return !held;
            },
            seconds);
        return held;
    }

    // The chapter startWithFourPagesHeldBack started.
    int comic = 0;
    std::shared_ptr<DownloadedVolume> v;
};

// With the encoder stalled, requests run ahead of it only as far as the free places let them; nothing
// counts until files are on disk, and everything lands once the encoder runs again.
TEST_F(PageWriteOverlapTest, RequestsRunAheadOfTheEncoderOnlyAsFarAsThePlacesAllow) {
    struct Row {
        int parallel;
        size_t places;
    };
    const int comic = comicWith(0, 1, 12);
    for (const Row& row : {Row{1, 3}, Row{3, 2}, Row{6, 4}}) {
        SCOPED_TRACE("parallel " + std::to_string(row.parallel) + ", places " + std::to_string(row.places));
        store()->deleteAllBooks();
        std::filesystem::remove_all(comicFolder(0, comic));
        server->clearRequests();
        prefs().setInteger(ComicDownloader::kDownloadThreadKey, row.parallel);
        auto delegate = std::make_shared<RecordingDelegate>();
        engine->setComicDownloaderDelegate(delegate);
        writes().setMaxPending(row.places);
        writes().setSuspended(true);
        auto item = enqueue(0, comic, {0});
        const auto& v = item->downloadedVolumesArray()->front();

        engine->nextVolDownloadBegin();
        // Every place holds a page, and every request slot holds one more body waiting for a place.
        const size_t ahead = row.places + static_cast<size_t>(row.parallel);
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] {
                return writes().pendingCount() == row.places &&
                       writes().waitingCount() == static_cast<size_t>(row.parallel);
            },
            30));
        EXPECT_TRUE(holdsFor([&] { return imageRequests() == ahead; })) << "no request beyond the places";
        EXPECT_TRUE(engine->isDownloading());
        EXPECT_EQ(v->downloadedPageCount(), 0) << "a page counts only once its file is on disk";
        EXPECT_TRUE(delegate->reports.empty());
        EXPECT_TRUE(filesIn(0, comic).empty());

        writes().setSuspended(false);
        ASSERT_TRUE(settleWrites());
        EXPECT_EQ(v->downloadedPageCount(), v->pageNum());
        EXPECT_EQ(v->failedCount(), 0);
        EXPECT_EQ(filesIn(0, comic).size(), static_cast<size_t>(v->pageNum()));
        EXPECT_EQ(imageRequests(), static_cast<size_t>(v->pageNum()));
        EXPECT_LE(writes().peakPendingCount(),
                  std::max<size_t>(row.places, PageWriteQueue::kDefaultMaxPending));
        EXPECT_EQ(writes().pendingCount(), 0u);
    }
}

// Deleting the chapter while its pages wait for their write, or wait for a place: no file is written,
// nothing is counted, and the requests waiting for a place let go at once.
TEST_F(PageWriteOverlapTest, DeletionWhilePagesWaitForTheirWriteLeavesNoPageAndNoCount) {
    auto delegate = std::make_shared<RecordingDelegate>();
    engine->setComicDownloaderDelegate(delegate);
    ASSERT_NO_FATAL_FAILURE(startWithFourPagesHeldBack());

    engine->pauseCurrentVolDownloadingByDeleteItem();
    store()->deleteBookByIndex(0);
    ASSERT_TRUE(
        platform::removeRecursivelyInside(comicFolder(0, comic), ComicFileManager::getBaseDirectory()));
    // The folder is back (as when the comic is queued again): only the engine keeps the pages out of it.
    std::filesystem::create_directories(comicFolder(0, comic));
    // The two requests holding bodies without a place end while the queue is still held back.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !engine->isDownloading(); }, 10));
    EXPECT_TRUE(engine->isBusy()) << "the pass waits for the pages in the write queue";

    writes().setSuspended(false);
    ASSERT_TRUE(settleWrites());
    EXPECT_TRUE(filesIn(0, comic).empty()) << "neither pages nor temporary files";
    EXPECT_EQ(v->downloadedPageCount(), 0);
    EXPECT_EQ(v->failedCount(), 0);
    EXPECT_TRUE(delegate->reports.empty());
    EXPECT_EQ(imageRequests(), 4u);
    EXPECT_EQ(writes().pendingCount(), 0u);
    EXPECT_EQ(engine->currentDownloadingComicItemIndex(), ComicDownloader::kNoIndex);
}

// Pausing keeps the pages already fetched, those in the write queue and those waiting for a place alike:
// each is written and counted once, when the pass ends; playing again fetches only the rest.
TEST_F(PageWriteOverlapTest, PauseWhilePagesWaitForTheirWriteKeepsThemAndCountsThemOnce) {
    ASSERT_NO_FATAL_FAILURE(startWithFourPagesHeldBack());

    engine->pauseCurrentVolDownloading();
    EXPECT_TRUE(v->paused());
    EXPECT_EQ(v->downloadedPageCount(), 0);
    writes().setSuspended(false);
    ASSERT_TRUE(settle());
    EXPECT_EQ(v->downloadedPageCount(), 4);
    EXPECT_EQ(filesIn(0, comic).size(), 4u);
    for (int p = 1; p <= 4; ++p)
        EXPECT_TRUE(isJpegFile(pagePath(0, comic, 0, p))) << "page " << p;

    engine->playAll();
    ASSERT_TRUE(settle());
    EXPECT_EQ(v->downloadedPageCount(), v->pageNum());
    EXPECT_EQ(imageRequests(), static_cast<size_t>(v->pageNum())) << "kept pages are not fetched again";
}

// An answer that turns out to be no picture when it is decoded is the page's failure, not a failed write:
// on a nearly full disk it must not stop every download.
TEST_F(PageWriteOverlapTest, AnswerThatIsNoPictureIsNoWriteFailureOnANearlyFullDisk) {
    prefs().setInteger(ComicDownloader::kDownloadThreadKey, 1);
    const int comic = comicWith(0, 1, 3);
    feedserver::Fault htmlWithOk;
    htmlWithOk.wrongContent = true;
    server->setFault(imagePath(0, comic, 0, 1), htmlWithOk);
    platform::setFreeSpaceOverrideMiB(9.99);
    auto item = enqueue(0, comic, {0});
    const auto& v = item->downloadedVolumesArray()->front();
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(platform::ui::Presenter::shared().history().empty());
    EXPECT_FALSE(prefs().boolForKey(ComicDownloader::kDownloadOverallPausedKey));
    EXPECT_FALSE(v->paused());
    EXPECT_EQ(v->downloadedPageCount(), v->pageNum() - 1);
    // One for the page, one for the pass that ended with it missing.
    EXPECT_EQ(v->failedCount(), 2);
}

// The page answers still reach the URL cache as the client stores them, though after the page file.
TEST_F(PageWriteOverlapTest, PageAnswersAreKeptInTheUrlCache) {
    const int comic = comicWith(2, 1, 1);
    auto item = enqueue(2, comic, {0});
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(settle());
    const int pages = catalogue().chapter(2, comic, 0).pageCount;
    std::multiset<std::string> expected, cached;
    for (int p = 1; p <= pages; ++p)
        expected.insert(catalogue().pageImage(2, comic, 0, p));
    const auto folder = platform::Sandbox::caches() / platform::UrlCache::kFolderName;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (auto bytes = platform::readFile(e.path()); bytes && expected.count(*bytes)) cached.insert(*bytes);
    EXPECT_EQ(cached, expected);
}

} // namespace
} // namespace dltest
