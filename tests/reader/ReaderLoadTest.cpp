/*
 * Tests how the reader loads a chapter: the page list from cache or network, the batch of page
 * image requests, retries, limits on disk and network, progress reports to the opener, and page
 * work that ends after the reader has gone. Each test uses the ChapterTest fixture, and faults set
 * on server paths shape the answers while the manual clock fires the reader's timers. A test opens
 * a reader, waits for the page list with waitForSetUp and for the batch with settle, then checks
 * page files, the server's request log, the DownloadedVolume record and the opener's reports. Held
 * faults keep an answer back until releaseHeld, so a test can leave or change chapter while a
 * request is still under way.
 */
#include <nlohmann/json.hpp>

#include "Classes/App/AppEntrance.h"
#include "Classes/App/TagedOperationQueue.h"
#include "Classes/Detail/PageRequest.h"
#include "Classes/Model/DownloadedVolume.h"
#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ImageViewController.h"
#include "platform/foundation/FakeHttpClient.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "reader/ReaderFixture.h"

using namespace readertest;

namespace {

constexpr int kSite = 0; // the website ChapterTest opens

// True only when a colour is set and equals the 0–255 RGB value; an unset colour never matches.
bool sameColour(const std::optional<platform::ui::Color>& c, double r, double g, double b) {
    return c && *c == platform::ui::Color::rgb255(r, g, b);
}

// Adds two paths derived from the chapter ChapterTest picked: the cache file of its page list and
// the list's server path.
class ReaderLoad : public ChapterTest {
protected:
    void SetUp() override {
        ChapterTest::SetUp();
        // The cache path is derived from the same chapter link makeReader gives the reader, so a
        // file written here before opening is the cache the reader finds.
        cachePath = *ComicFileManager::getjsonSavedPath(catalogue().chapterLink(kSite, comic, chapter));
    }
    std::string chapterPath() const {
        // The page list's server path, as faults match it.
        std::string link = catalogue().chapterLink(kSite, comic, chapter);
        // The link begins with the server's base URL, so cutting off that many characters leaves
        // the path; spaces are decoded so setFault and requestsMatching compare it as the server
        // logs it.
        return feedserver::decodedSpaces(link.substr(server->baseUrl().size()));
    }
    std::string cachePath;
};

// A fresh home has no cache and no page files, so the list comes from the network and every page
// is asked for once.
TEST_F(ReaderLoad, WithoutACacheTheNetworkCopyIsSetUpOnceAndCached) {
    open(makeReader(kSite, comic, chapter));
    // Right after the push, before any answer, the title is the localized loading text; it becomes
    // the chapter name once the list is shown.
    EXPECT_EQ(reader->title(), std::optional<std::string>(platform::localizedString("loading")));
    ASSERT_TRUE(waitForSetUp());
    EXPECT_EQ(reader->title(), std::optional<std::string>(reader->chapterName()));
    EXPECT_EQ(reader->comicVolume()->countOfPages(), pages);
    EXPECT_EQ(reader->comicVolume()->chapterName(), reader->chapterName());
    EXPECT_TRUE(std::filesystem::exists(cachePath));
    ASSERT_TRUE(settle());
    EXPECT_EQ(reader->setUpCount(), 1);
    EXPECT_EQ(imageRequests(), static_cast<size_t>(pages));
    // The page shown got its image when it arrived.
    auto container = reader->pageViewController();
    ASSERT_TRUE(container);
    ASSERT_EQ(container->viewControllers().size(), 1u);
    auto shown = std::dynamic_pointer_cast<ImageViewController>(container->viewControllers()[0]);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->showsImage());
}

// With split on, each image is two display pages: image 3 opens as display page 6, the page count
// doubles, and pageRecord keeps the image index 3.
TEST_F(ReaderLoad, ASplitChapterReopensOnTheStoredImageAndRecordsImages) {
    auto r = makeReader(kSite, comic, chapter);
    r->setIsLandscapeVol(true);
    r->setToPageNum(3);
    open(r);
    ASSERT_TRUE(waitForSetUp());
    EXPECT_EQ(reader->pagesCount(), 2 * pages);
    EXPECT_EQ(reader->toPageNum(), 6);
    EXPECT_EQ(reader->pageViewController()->currentPage(), 6);
    EXPECT_EQ(reader->pageRecord(), 3);
    nav->popViewController(false);
    // Type 1 reports arrive on a global queue, so it is run dry before the opener's reports are
    // read.
    platform::DispatchQueue::global()->waitAll();
    auto reports = opener->reportsOfType(1);
    ASSERT_EQ(reports.size(), 1u);
    // The report sent on leaving gives the image index, not the display index.
    EXPECT_EQ(reports[0].page, 3);
}

TEST_F(ReaderLoad, TheCachedListIsShownAndTheNetworkCopyOnlyCached) {
    // A cached list of two pages of the same chapter; the network has them all.
    auto full = nlohmann::json::parse(catalogue().pageListDocument(kSite, comic, chapter));
    // Only the first two entries of the full list are kept, so the cached copy differs from the
    // network's in its length alone.
    nlohmann::json twoPages = nlohmann::json::array({full[0], full[1]});
    ASSERT_TRUE(platform::writeFileAtomically(cachePath, platform::gzipCompress(twoPages.dump())));

    // No wait for set-up: the cached list is shown during the push, so setUpCount is already 1.
    open(makeReader(kSite, comic, chapter));
    // Shown at once, before any answer.
    ASSERT_TRUE(reader->comicVolume());
    EXPECT_EQ(reader->comicVolume()->countOfPages(), 2);
    EXPECT_EQ(reader->setUpCount(), 1);
    // Polls the cache file until it inflates and parses to the full page count, which means the
    // network answer has replaced it; parsing without exceptions lets a file that is not yet valid
    // simply fail the check.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] {
            auto cached = platform::readFile(cachePath);
            auto inflated = cached ? platform::inflate(*cached) : std::nullopt;
            return inflated &&
                   nlohmann::json::parse(*inflated, nullptr, false).size() == static_cast<size_t>(pages);
        },
        30));
    ASSERT_TRUE(settle());
    // Even with the full list cached, the reader still shows two pages, set up once, and only
    // those two were requested.
    EXPECT_EQ(reader->comicVolume()->countOfPages(), 2);
    EXPECT_EQ(reader->setUpCount(), 1);
    EXPECT_EQ(imageRequests(), 2u);
}

// The cache holds a one-page list; the list's network answer is content that does not inflate.
TEST_F(ReaderLoad, AnAnswerThatDoesNotInflateLeavesTheCacheAlone) {
    auto full = nlohmann::json::parse(catalogue().pageListDocument(kSite, comic, chapter));
    const std::string cached = platform::gzipCompress(nlohmann::json::array({full[0]}).dump());
    ASSERT_TRUE(platform::writeFileAtomically(cachePath, cached));
    feedserver::Fault fault;
    fault.wrongContent = true;
    server->setFault(chapterPath(), fault);

    open(makeReader(kSite, comic, chapter));
    // Waits only until the list request reaches the server; its answer may still be on its way.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return !server->requestsMatching(chapterPath()).empty(); }, 30));
    // The answer has arrived and been judged once the page batch of the cached list is done as well.
    ASSERT_TRUE(settle());
    // The global queue and the main loop are also run dry, so any handling the answer dispatches
    // has ended before the cache is compared byte for byte.
    platform::DispatchQueue::global()->waitAll();
    platform::RunLoop::main().drain();
    EXPECT_EQ(platform::readFile(cachePath), std::optional<std::string>(cached));
    EXPECT_EQ(reader->comicVolume()->countOfPages(), 1);
}

// A fake client answers the list link with gzip data that inflates to invalid JSON; the shared
// client is put back at the end and again by TearDown.
TEST_F(ReaderLoad, InvalidJsonIsCachedAndShownAsAnEmptyChapter) {
    auto fake = std::make_shared<platform::FakeHttpClient>();
    const std::string link = catalogue().chapterLink(kSite, comic, chapter);
    const std::string bytes = platform::gzipCompress("{not json");
    fake->setResponse(link, 200, bytes);
    platform::HttpClient::setShared(fake);

    open(makeReader(kSite, comic, chapter));
    // The invalid list still counts as a set-up: it is cached as received and shown with zero
    // pages, so there is no bookmark to press, no indicator and no batch.
    ASSERT_TRUE(waitForSetUp());
    EXPECT_EQ(reader->comicVolume()->countOfPages(), 0);
    EXPECT_EQ(platform::readFile(cachePath), std::optional<std::string>(bytes));
    EXPECT_FALSE(reader->bookPageMark()->isUserInteractionEnabled());
    EXPECT_TRUE(reader->pageIndicatorLabel()->isHidden());
    EXPECT_FALSE(reader->downloadQueue());
    platform::HttpClient::setShared(nullptr);
}

// With horizontal paging from right to left the start image is mirrored into display order: image
// 3 of a ten-page chapter opens at display page 10 - 1 - 3 = 6.
TEST_F(ReaderLoad, StartPageReadsTheReadingDirection) {
    prefs().setBool("isScrollToLeft", true);
    prefs().setBool("isScrollHorizontally", true);
    auto r = makeReader(kSite, comic, chapter);
    r->setToPageNum(3);
    open(r);
    ASSERT_TRUE(waitForSetUp());
    EXPECT_EQ(reader->toPageNum(), pages - 1 - 3);
}

TEST_F(ReaderLoad, PageRequestsCarryTheRefererAndOneUserAgentPerBatch) {
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    auto list = catalogue().pages(kSite, comic, chapter);
    auto logged = server->requestsMatching("/img/*");
    ASSERT_EQ(logged.size(), list.size());
    const auto& website = catalogue().websites()[kSite];
    // The first request's User-Agent is the reference for the batch; it is compared with the
    // website's own agent only when the site names one and does not ask for browser headers.
    const auto firstAgent = logged.front().header("User-Agent");
    ASSERT_TRUE(firstAgent);
    if (!website.ua.empty() && !website.wantsBrowserHeaders) {
        EXPECT_EQ(*firstAgent, website.ua);
    }
    for (const auto& request : logged) {
        // Every page of the batch is sent with the first page's referer.
        EXPECT_EQ(request.header("Referer"), std::optional<std::string>(list.front().pRef));
        EXPECT_EQ(request.header("User-Agent"), firstAgent); // taken once for the batch
        if (website.wantsBrowserHeaders) {
            EXPECT_EQ(request.header("Accept"), std::optional<std::string>(PageRequest::kBrowserAccept));
            EXPECT_EQ(request.header("Accept-Language"),
                      std::optional<std::string>(PageRequest::kBrowserAcceptLanguage));
        }
    }
}

// A DownloadedVolume given to the reader makes it keep an offline record: after a full batch the
// record counts every page and its earlier failures go back to 0.
TEST_F(ReaderLoad, ACompleteChapterTurnsTheBarGreenAndMarksItsDownloadComplete) {
    auto volume = std::make_shared<DownloadedVolume>();
    volume->setPageNum(pages);
    volume->setFailedCount(3);
    auto r = makeReader(kSite, comic, chapter);
    r->setDownloadedVol(volume);
    open(r);
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    for (int p = 0; p < pages; ++p)
        EXPECT_TRUE(std::filesystem::exists(pagePath(kSite, comic, chapter, p))) << p;
    auto bar = reader->dlProgressView();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->progress(), 1.0);
    EXPECT_FALSE(bar->isHidden());
    // The bar at full progress is tinted with this RGB colour.
    EXPECT_TRUE(sameColour(bar->progressTintColor(), 83, 215, 106));
    EXPECT_EQ(volume->downloadedPageCount(), pages);
    EXPECT_EQ(volume->failedCount(), 0);
    // Page curl: 1.6 s later the bar is hidden and reset.
    clock->advanceBy(1.5);
    // At 1.5 s the bar still shows; the 0.1 s that follows reaches 1.6 s and hides and resets it.
    EXPECT_FALSE(bar->isHidden());
    clock->advanceBy(0.1);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->progress(), 0.0);

    // Opening it again requests nothing and counts it complete from the disk.
    reader->willGoToShelfView();
    nav->popViewController(false);
    server->clearRequests();
    // The count is set to 0 so that the full count checked after the second opening can only come
    // from the page files found on disk.
    volume->setDownloadedPageCount(0);
    auto again = makeReader(kSite, comic, chapter);
    again->setDownloadedVol(volume);
    open(again);
    ASSERT_TRUE(waitForSetUp());
    EXPECT_FALSE(reader->downloadQueue());
    EXPECT_EQ(imageRequests(), 0u);
    EXPECT_EQ(volume->downloadedPageCount(), pages);
}

// Page 2 is cut to 100 bytes: no file is written for it, the bar stays below full and the record
// counts pages - 1; no retry has started by the time the batch settles.
TEST_F(ReaderLoad, ATruncatedPageNeverCompletesTheChapter) {
    auto volume = std::make_shared<DownloadedVolume>();
    volume->setPageNum(pages);
    feedserver::Fault fault;
    fault.truncateTo = 100;
    server->setFault(imagePath(kSite, comic, chapter, 2), fault);
    auto r = makeReader(kSite, comic, chapter);
    r->setDownloadedVol(volume);
    open(r);
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(std::filesystem::exists(pagePath(kSite, comic, chapter, 2)));
    EXPECT_LT(reader->dlProgressView()->progress(), 1.0);
    EXPECT_EQ(volume->downloadedPageCount(), pages - 1);
    EXPECT_FALSE(reader->hasRetried());
}

// Page 1 fails once with 503. The first batch still asked for every page; its retry waits one
// second on the manual clock, so nothing is asked for at 0.9 s and a batch of that page alone
// starts at 1.0 s.
TEST_F(ReaderLoad, OneServerErrorStartsOneBatchForThatPageASecondLater) {
    feedserver::Fault fault;
    fault.status = 503;
    fault.times = 1;
    server->setFault(imagePath(kSite, comic, chapter, 1), fault);
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    EXPECT_EQ(imageRequests(), static_cast<size_t>(pages));
    EXPECT_FALSE(reader->hasRetried());
    server->clearRequests();
    clock->advanceBy(0.9);
    EXPECT_EQ(imageRequests(), 0u);
    clock->advanceBy(0.1);
    EXPECT_TRUE(reader->hasRetried());
    ASSERT_TRUE(settle());
    auto logged = server->requestsMatching("/img/*");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].path, imagePath(kSite, comic, chapter, 1));
    // The retried page is written and nothing stays marked failed.
    EXPECT_TRUE(std::filesystem::exists(pagePath(kSite, comic, chapter, 1)));
    EXPECT_TRUE(reader->failedPageSet().empty());
}

// A 404 on every image starts no retry even five seconds later, and no page is put in the failed
// set.
TEST_F(ReaderLoad, NotFoundPagesStartNoNewBatch) {
    feedserver::Fault fault;
    fault.status = 404;
    server->setFault("/img/*", fault);
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    server->clearRequests();
    clock->advanceBy(5);
    EXPECT_EQ(imageRequests(), 0u);
    EXPECT_FALSE(reader->hasRetried());
    EXPECT_TRUE(reader->failedPageSet().empty());
}

// The first opening writes every page; removing pages 0 and 1 leaves the second opening only those
// two to ask for.
TEST_F(ReaderLoad, ATimeOutFollowedByABodilessSuccessStillRetries) {
    // Every page but 0 and 1 is on disk already.
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    reader->willGoToShelfView();
    nav->popViewController(false);
    std::filesystem::remove(pagePath(kSite, comic, chapter, 0));
    std::filesystem::remove(pagePath(kSite, comic, chapter, 1));

    feedserver::Fault timeout;
    timeout.status = 408;
    timeout.times = 1;
    server->setFault(imagePath(kSite, comic, chapter, 0), timeout);
    // A held answer cut to zero bytes: a success without a body, sent only when released.
    feedserver::Fault bodiless;
    bodiless.truncateTo = 0;
    bodiless.hold = true;
    bodiless.times = 1;
    server->setFault(imagePath(kSite, comic, chapter, 1), bodiless);
    server->clearRequests();
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    // The time-out is handled first; then the held page answers without a body.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return reader->pendingPageWork() == 1 && server->heldCount() == 1; }, 30));
    server->releaseHeld();
    ASSERT_TRUE(settle());
    server->clearRequests();
    // The retry one second later asks for both pages again, the time-out and the bodiless success
    // alike: two requests.
    clock->advanceBy(1.0);
    EXPECT_TRUE(reader->hasRetried());
    ASSERT_TRUE(settle());
    EXPECT_EQ(imageRequests(), 2u);
}

// The 500 on page 0 schedules a retry; leaving before its one second passes means that even three
// seconds later nothing is asked for.
TEST_F(ReaderLoad, LeavingWhileARetryWaitsStartsNothing) {
    feedserver::Fault fault;
    fault.status = 500;
    fault.times = 1;
    server->setFault(imagePath(kSite, comic, chapter, 0), fault);
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    nav->popViewController(false);
    EXPECT_TRUE(reader->hasLeft());
    server->clearRequests();
    clock->advanceBy(3);
    EXPECT_EQ(imageRequests(), 0u);
    EXPECT_FALSE(reader->hasRetried());
}

// Page 0 fails once with 503, page 3 always with 404. Nothing is marked failed after the first
// batch; after the retry at 1.0 s page 0 is written and page 3, failing again, is the only failed
// page. ChapterTest's default of at least five pages keeps page 3 in range.
TEST_F(ReaderLoad, AFailureAfterARetryMarksThePageFailed) {
    feedserver::Fault fault;
    fault.status = 503;
    fault.times = 1;
    server->setFault(imagePath(kSite, comic, chapter, 0), fault);
    feedserver::Fault gone;
    gone.status = 404;
    server->setFault(imagePath(kSite, comic, chapter, 3), gone);
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(reader->failedPageSet().empty());
    clock->advanceBy(1.0);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(reader->hasRetried());
    EXPECT_EQ(reader->failedPageSet(), (std::set<int64_t>{3}));
    EXPECT_TRUE(reader->failedYet(3));
}

TEST_F(ReaderLoad, APageNotWrittenOnAFullDiskStopsTheBatch) {
    // Only 5 MiB free, and two download threads so at most two requests run at once; every image
    // is held except page 0, whose answer comes cut to 100 bytes.
    platform::setFreeSpaceOverrideMiB(5);
    feedserver::Fault fault;
    fault.truncateTo = 100;
    server->setFault(imagePath(kSite, comic, chapter, 0), fault);
    prefs().setInteger("downloadThread", 2);
    feedserver::Fault held;
    held.hold = true;
    server->setFault("/img/*", held);
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    // Page 0 answers truncated while the others wait.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] {
            for (const auto& a : alerts())
                if (a->alertTitle() ==
                    std::optional<std::string>(platform::localizedString("diskFullTitleMsg")))
                    return true;
            return false;
        },
        30));
    // The queue is taken before the held answers are released, so the test can wait on it even
    // once the reader has dropped it.
    auto queue = reader->downloadQueue();
    server->clearFault("/img/*");
    server->releaseHeld();
    if (queue) queue->waitAll();
    platform::RunLoop::main().drain();
    // Only the requests started before the stop went out.
    EXPECT_LE(imageRequests(), 3u);
    EXPECT_EQ(alerts().back()->message(),
              std::optional<std::string>(platform::localizedString("diskFullMsg")));
}

// A second after the load the person leaves: exactly one type 1 report, for image 0 of this
// chapter, and five more seconds leave no delayed call pending.
TEST_F(ReaderLoad, LeavingAfterOneSecondSendsExactlyOneProgressReport) {
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    clock->advanceBy(1.0);
    nav->popViewController(false);
    clock->advanceBy(5.0);
    platform::DispatchQueue::global()->waitAll();
    auto reports = opener->reportsOfType(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].chapter, chapter);
    EXPECT_EQ(reports[0].name, reader->chapterName());
    EXPECT_EQ(reports[0].page, 0);
    EXPECT_EQ(reader->pendingDelayedCallCount(), 0u);
}

// The first save comes at two seconds. Once the opener stops answering its responds checks,
// leaving sends no further report.
TEST_F(ReaderLoad, TheFirstSaveComesTwoSecondsAfterLoadAndOnlyToAnOpenerThatAnswers) {
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    clock->advanceBy(2.0);
    platform::DispatchQueue::global()->waitAll();
    EXPECT_EQ(opener->reportsOfType(1).size(), 1u);

    opener->responds = false;
    nav->popViewController(false);
    platform::DispatchQueue::global()->waitAll();
    EXPECT_EQ(opener->reportsOfType(1).size(), 1u);
}

// The failure note is one line as wide as the screen; its text shows whole on it, on the narrowest phone
// (320 points) as on the others and a tablet.
TEST_F(ReaderLoad, TheFailureNoteShowsItsWholeTextOnOneLineOnEveryDevice) {
    using platform::ui::DeviceClass;
    // Each device gets a new window and navigation from useDevice, and the list path fails with
    // 503 so the failure note appears.
    feedserver::Fault serverError;
    serverError.status = 503;
    for (const auto device :
         {DeviceClass::Phone35, DeviceClass::Phone47, DeviceClass::Phone55, DeviceClass::Pad97}) {
        SCOPED_TRACE(static_cast<int>(device));
        useDevice(device);
        server->clearFaults();
        server->setFault(chapterPath(), serverError);
        open(makeReader(kSite, comic, chapter));
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return reader->pageListFailedInfo() && reader->pageListFailedInfo()->superview(); }, 30));
        const auto& label = *reader->pageListFailedInfo();
        EXPECT_EQ(label.numberOfLines(), 1);
        EXPECT_EQ(label.frame().width(), platform::ui::Screen::main().bounds().width());
        // The measured width of its text must fit within its frame, or the text would be cut on
        // that device.
        EXPECT_LE(platform::ui::TextMeasurer::width(label.text(), label.font()), label.frame().width())
            << '"' << label.text() << "\" is cut";
        nav->popViewController(false);
        // Leaving and flushing the global queue before the next device keeps a report from one
        // round out of the next.
        platform::DispatchQueue::global()->waitAll();
    }
}

// A page list that cannot be had ends the spinner in a note with a refresh button, which asks again;
// leaving a chapter none of whose pages was shown leaves the reading record alone.
TEST_F(ReaderLoad, APageListThatCannotBeHadEndsInTheFailureNoteAndKeepsTheReadingRecord) {
    // Two ways the page list cannot be had: a server error and an answer that does not inflate.
    struct Case {
        const char* what;
        feedserver::Fault fault;
    };
    feedserver::Fault serverError;
    serverError.status = 503;
    feedserver::Fault notGzip;
    notGzip.wrongContent = true;
    for (const Case& c :
         {Case{"a server error", serverError}, Case{"an answer that does not inflate", notGzip}}) {
        SCOPED_TRACE(c.what);
        server->clearFaults();
        server->setFault(chapterPath(), c.fault);
        // The reports are cleared so each case judges only its own leaving.
        opener->reports.clear();
        open(makeReader(kSite, comic, chapter));
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return reader->pageListFailedInfo() && reader->pageListFailedInfo()->superview(); }, 30));
        EXPECT_FALSE(reader->spinner());
        EXPECT_EQ(reader->pageListFailedInfo()->text(), platform::localizedString("netWorkFailedInfo"));
        ASSERT_TRUE(reader->pageListRefreshButton()->superview());
        const auto refresh = reader->pageListRefreshButton()->frame();
        // Both the button's origin and its last pixel inside the bottom-right corner must lie
        // within the reader's bounds.
        EXPECT_TRUE(reader->view()->bounds().contains(refresh.origin) &&
                    reader->view()->bounds().contains({refresh.maxX() - 1, refresh.maxY() - 1}))
            << "on the screen";

        // The first save's time passes and the person leaves: no page was shown, nothing is recorded.
        clock->advanceBy(3.0);
        nav->popViewController(false);
        platform::DispatchQueue::global()->waitAll();
        EXPECT_TRUE(opener->reportsOfType(1).empty());
    }

    // The list comes once the server answers again: the refresh shows the chapter.
    server->clearFaults();
    // A new reader fails on 503; the faults are cleared only before the tap, so the refresh's
    // request is the one that succeeds.
    server->setFault(chapterPath(), serverError);
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return reader->pageListFailedInfo() && reader->pageListFailedInfo()->superview(); }, 30));
    server->clearFaults();
    reader->pageListRefreshButton()->sendTap();
    // The note leaves the view at the tap itself, before the new answer arrives.
    EXPECT_FALSE(reader->pageListFailedInfo()->superview());
    ASSERT_TRUE(waitForSetUp());
    EXPECT_EQ(reader->comicVolume()->countOfPages(), pages);
    nav->popViewController(false);
    platform::DispatchQueue::global()->waitAll();
    // Once the chapter's pages were shown, leaving records the reading once.
    EXPECT_EQ(opener->reportsOfType(1).size(), 1u);
}

// Over mobile data without permission the page list still loads, but an alert with a message and
// no title is shown, no batch is made and no image is asked for.
TEST_F(ReaderLoad, WithoutWiFiOrPermissionNoPageIsRequested) {
    platform::Reachability::shared().setOverride(platform::NetworkStatus::Cellular);
    prefs().setBool("readInMobileNet", false);
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_FALSE(alerts().empty());
    EXPECT_EQ(alerts().back()->message(),
              std::optional<std::string>(platform::localizedString("noDownloadInCellular")));
    EXPECT_FALSE(alerts().back()->alertTitle());
    EXPECT_FALSE(reader->downloadQueue());
    EXPECT_EQ(imageRequests(), 0u);
}

// With permission for mobile data every page is asked for and no alert is shown.
TEST_F(ReaderLoad, OverMobileDataWithPermissionPagesAreRequested) {
    platform::Reachability::shared().setOverride(platform::NetworkStatus::Cellular);
    prefs().setBool("readInMobileNet", true);
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    EXPECT_EQ(imageRequests(), static_cast<size_t>(pages));
    EXPECT_TRUE(alerts().empty());
}

TEST_F(ReaderLoad, ATakenDownComicShowsTheNoticeOnlyWithTheSwitchOn) {
    // The take-down list is cached, and the reader is given a comic name taken from it, so only
    // the configuration switch decides.
    auto takeDown = ComicFileManager::getjsonSavedPath(catalogue().takeDownLink());
    ASSERT_TRUE(
        platform::writeFileAtomically(*takeDown, platform::gzipCompress(catalogue().takeDownDocument())));
    const std::string listed = catalogue().takeDowns()[1].mangas.at(0); // "US"
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        auto config = nlohmann::json::parse(catalogue().configDocument());
        // The switch is written as the strings "YES" or "NO"; writeConfiguration clears the
        // configuration state before reading the new document.
        config["shouldForceQuitView4License"] = on ? "YES" : "NO";
        writeConfiguration(config.dump());
        // The licensed list and the alert history are reset so each round judges only its own
        // opening.
        StaticParameters::resetLisensedList();
        platform::ui::Presenter::shared().reset();
        auto r = makeReader(kSite, comic, chapter);
        r->setComicName(listed);
        open(r);
        if (!on) {
            EXPECT_TRUE(alerts().empty());
            reader->willGoToShelfView();
            nav->popViewController(false);
            continue;
        }
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_EQ(alerts()[0]->alertTitle(), std::optional<std::string>("Licensed manga"));
        EXPECT_EQ(alerts()[0]->message(), std::optional<std::string>("Sorry, this manga is not available"));
        EXPECT_EQ(nav->topViewController(), reader.get());
        // The notice's first button takes the reader off the navigation stack and marks it as
        // left.
        alerts()[0]->pressButton(0);
        EXPECT_NE(nav->topViewController(), reader.get());
        EXPECT_TRUE(reader->hasLeft());
    }
}

// The preference is changed during the push already, with no set-up awaited: right to left is
// switched off and marked as modified, while this reader keeps its own setting.
TEST_F(ReaderLoad, APhoneWithVerticalPagingSuspendsRightToLeftButThisReaderKeepsIt) {
    prefs().setBool("isScrollToLeft", true);
    prefs().setBool("isScrollHorizontally", false);
    open(makeReader(kSite, comic, chapter));
    EXPECT_FALSE(prefs().boolForKey("isScrollToLeft"));
    EXPECT_TRUE(prefs().boolForKey("isScrollToLeftModified"));
    EXPECT_TRUE(reader->isScrollLeft());
}

// A request already under way when the reader goes runs to its end and its page is kept: written as the
// reader writes it, and counted by the chapter's offline record, though no reader is left to tell. The next
// opening finds it on disk and asks for nothing.
TEST_F(ReaderLoad, APageArrivingAfterTheReaderWentIsStillWrittenAndCounted) {
    // Only the last page's first request is held.
    const int late = pages - 1;
    auto volume = std::make_shared<DownloadedVolume>();
    volume->setPageNum(pages);
    feedserver::Fault held;
    held.hold = true;
    held.times = 1;
    server->setFault(imagePath(kSite, comic, chapter, late), held);
    {
        auto r = makeReader(kSite, comic, chapter);
        r->setDownloadedVol(volume);
        open(r);
    }
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return server->heldCount() == 1 && reader->pendingPageWork() == 1; }, kWaitLimitSeconds));
    // Every page but the held one is counted before the person leaves.
    EXPECT_EQ(volume->downloadedPageCount(), pages - 1);

    std::weak_ptr<ComicReaderViewController> gone = reader;
    nav->popViewController(false);
    ASSERT_TRUE(reader->hasLeft());
    reader.reset();
    ASSERT_TRUE(drainMain("the reader to go"));
    ASSERT_TRUE(gone.expired());
    const std::string file = pagePath(kSite, comic, chapter, late);
    EXPECT_FALSE(std::filesystem::exists(file));

    // Releasing the answer after the reader is destroyed must still write the page and complete
    // the count.
    server->releaseHeld();
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return std::filesystem::exists(file) && volume->downloadedPageCount() == pages; },
        kWaitLimitSeconds))
        << "page file " << std::filesystem::exists(file) << ", counted " << volume->downloadedPageCount();
    EXPECT_EQ(volume->failedCount(), 0);
    auto written = platform::readFile(file);
    ASSERT_TRUE(written);

    // The same bytes as the page an open reader writes.
    server->clearRequests();
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    EXPECT_FALSE(reader->downloadQueue()) << "a page on disk asked for again";
    EXPECT_EQ(imageRequests(), 0u);
    std::filesystem::remove(file);
    reader->willGoToShelfView();
    nav->popViewController(false);
    // The file was removed, so this opening asks for the page with a live reader, and its bytes
    // are compared with what the late answer wrote.
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    EXPECT_EQ(platform::readFile(file), written);
}

// The late answers of a reader that was left come in after the chapter was opened again and every page
// reached the disk: one page is written again, one fails. The offline record follows the pages on disk:
// what the left reader's batch counted itself is no reason to lower it.
TEST_F(ReaderLoad, LatePagesOfALeftReaderNeverLowerTheCountOfAReopenedChapter) {
    auto volume = std::make_shared<DownloadedVolume>();
    volume->setPageNum(pages);
    const int rewritten = 1, failed = 2;
    ASSERT_GT(pages, failed);
    feedserver::Fault held;
    held.hold = true;
    // The copy set on the failed page keeps times = 1 and adds 404: the first reader's request is
    // held and then fails, while the second reader's request is answered normally.
    held.times = 1; // the first reader's request only
    server->setFault(imagePath(kSite, comic, chapter, rewritten), held);
    held.status = 404;
    server->setFault(imagePath(kSite, comic, chapter, failed), held);
    auto openWithRecord = [&] {
        auto r = makeReader(kSite, comic, chapter);
        r->setDownloadedVol(volume);
        open(r);
        ASSERT_TRUE(waitForSetUp());
    };
    openWithRecord();
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return server->heldCount() == 2 && reader->pendingPageWork() == 2; }, kWaitLimitSeconds));
    EXPECT_EQ(volume->downloadedPageCount(), pages - 2);
    // A weak pointer keeps the left reader's queue waitable later without keeping it alive.
    const std::weak_ptr<TagedOperationQueue> leftQueue = reader->downloadQueue();
    ASSERT_FALSE(leftQueue.expired());
    nav->popViewController(false);
    ASSERT_TRUE(reader->hasLeft());
    reader.reset();
    ASSERT_TRUE(drainMain("the first reader to go"));

    // Opened again: the two pages come this time, and the record is complete.
    openWithRecord();
    ASSERT_TRUE(settle());
    ASSERT_EQ(volume->downloadedPageCount(), pages);
    for (int page : {rewritten, failed})
        ASSERT_TRUE(std::filesystem::exists(pagePath(kSite, comic, chapter, page)));
    // The two answers of the left reader are still held while the second reader finishes the
    // chapter.
    EXPECT_EQ(server->heldCount(), 2);

    // The left reader's answers: its requests end, their results reach the main thread, the page writers
    // write the one page, and what they report reaches the main thread.
    server->releaseHeld();
    // The steps follow the late answers through: requests end off the main thread, results are
    // handled on it, page writers run, and their reports land on the main thread again.
    ASSERT_TRUE(waitOffMain("the left reader's requests to end", [leftQueue] {
        if (auto q = leftQueue.lock()) q->waitAll();
    }));
    ASSERT_TRUE(drainMain("the left reader's answers"));
    ASSERT_TRUE(waitOffMain("the page writers", [] { ComicReaderViewController::waitForPageWriters(); }));
    ASSERT_TRUE(drainMain("the page writers' reports"));
    // The late 404 of the left reader neither lowers the count nor records a failure.
    EXPECT_EQ(volume->downloadedPageCount(), pages);
    EXPECT_EQ(volume->failedCount(), 0);
    for (int page : {rewritten, failed})
        EXPECT_TRUE(std::filesystem::exists(pagePath(kSite, comic, chapter, page)));
}

TEST_F(ReaderLoad, ALatePageOfThePreviousChapterWritesItsFileAndNothingElse) {
    // The next chapter is on disk whole, so only the old chapter's late page can move anything.
    const int next =
        chapter + 1 < static_cast<int>(catalogue().chapters(kSite, comic).size()) ? chapter + 1 : chapter - 1;
    ASSERT_GE(next, 0);
    {
        // A full opening of the other chapter puts every one of its pages on disk first.
        auto warm = makeReader(kSite, comic, next);
        open(warm);
        ASSERT_TRUE(waitForSetUp());
        ASSERT_TRUE(settle());
        reader->willGoToShelfView();
        nav->popViewController(false);
    }
    feedserver::Fault held;
    held.hold = true;
    server->setFault(imagePath(kSite, comic, chapter, 0), held);
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    // Page 0 of this chapter is held, so its request is still under way at the change.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return reader->pendingPageWork() == 1 && server->heldCount() == 1; }, 30));

    // In place to the next chapter.
    auto ch = catalogue().chapter(kSite, comic, next);
    reader->setJLink(catalogue().chapterLink(kSite, comic, next));
    reader->setChapterName(ch.name);
    reader->setVolumeId(next);
    // With link, name and volume id set, reloading the list in place sets the reader up a second
    // time.
    reader->getChapterJson(false);
    ASSERT_TRUE(waitForSetUp(2));
    EXPECT_FALSE(reader->downloadQueue()); // all on disk
    EXPECT_TRUE(reader->dlProgressView()->isHidden());

    // The old chapter's answer arrives after the change: its file is written while the bar of the
    // new chapter stays hidden and empty.
    server->releaseHeld();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(std::filesystem::exists(pagePath(kSite, comic, chapter, 0)));
    EXPECT_TRUE(reader->dlProgressView()->isHidden());
    EXPECT_EQ(reader->dlProgressView()->progress(), 0.0);
}

} // namespace

namespace {

TEST_F(ReaderLoad, ARebuildKeepsThePageShown) {
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    auto before = reader->pageViewController();
    before->moveToPage(2);
    // Advancing the clock lets what the move scheduled run before the page is read back.
    clock->advanceBy(1);
    ASSERT_EQ(before->currentPage(), 2);

    // The reading direction flips: the same page, mirrored.
    prefs().setBool("isScrollToLeft", true);
    // Flipping the direction builds a new container: the same image 2 now sits at the mirrored
    // index, and the old container's view is removed.
    reader->switchPageScrollDirection();
    auto after = reader->pageViewController();
    ASSERT_NE(after, before);
    EXPECT_EQ(after->currentPage(), pages - 1 - 2);
    EXPECT_EQ(reader->currentPageId(), 2);
    EXPECT_TRUE(reader->isScrollLeft());
    EXPECT_EQ(after->view()->superview(), reader->view().get());
    EXPECT_FALSE(before->view()->superview());

    // The strip takes the page in reading order and suspends right to left.
    after->moveToPage(pages - 1);
    clock->advanceBy(1);
    reader->switchToContinualReadMode();
    EXPECT_EQ(reader->toPageNum(), 0);
    EXPECT_FALSE(reader->pageViewController());
    EXPECT_FALSE(prefs().boolForKey("isScrollToLeft"));
    EXPECT_TRUE(prefs().boolForKey("isScrollToLeftModified"));
}

// Right to left, display page pages - 1 holds image 0; each curl step moves the display index down
// by one and the image id up by one, and back.
TEST_F(ReaderLoad, CurlStepsMoveOnePageAndChangeNothingElse) {
    prefs().setBool("isScrollToLeft", true);
    prefs().setBool("isScrollHorizontally", true);
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    clock->advanceBy(1);
    auto container = reader->pageViewController();
    ASSERT_EQ(container->currentPage(), pages - 1); // page 0, right to left
    reader->nextPage4PageCurl();
    clock->advanceBy(1);
    EXPECT_EQ(container->currentPage(), pages - 2);
    EXPECT_EQ(reader->currentPageId(), 1);
    reader->previousPage4PageCurl();
    clock->advanceBy(1);
    EXPECT_EQ(reader->currentPageId(), 0);
}

} // namespace

// A page answer still on its way when the reader goes frees its memory after the reader's own give-back:
// that memory goes back too once the last page work of the reader has ended.
TEST_F(ReaderLoad, MemoryOfPageWorkEndingAfterTheReaderWentGoesBack) {
    feedserver::Fault held;
    held.hold = true;
    held.times = 1;
    server->setFault(imagePath(kSite, comic, chapter, pages - 1), held);
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return server->heldCount() == 1 && reader->pendingPageWork() == 1; }, kWaitLimitSeconds));
    // The page written just before may still be let go by its writer: wait until only the held one counts.
    auto& work = ComicReaderViewController::pageWorkMemory();
    // Waits until the held page is the only page work still holding memory.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return work.inFlight() == 1; }, kWaitLimitSeconds))
        << work.inFlight();

    std::weak_ptr<ComicReaderViewController> gone = reader;
    nav->popViewController(false);
    reader.reset();
    ASSERT_TRUE(drainMain("the reader to go"));
    ASSERT_TRUE(gone.expired());
    ASSERT_TRUE(waitOffMain("the give-back of the reader's going", [] {
        platform::DispatchQueue::global(platform::QueuePriority::Low)->waitAll();
    }));
    // The count after the reader's own give-back, the baseline for the last check.
    const size_t givenBack = platform::freedMemoryReturns();

    server->releaseHeld();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return work.inFlight() == 0; }, kWaitLimitSeconds));
    ASSERT_TRUE(waitOffMain("the give-back after the last page work", [] {
        platform::DispatchQueue::global(platform::QueuePriority::Low)->waitAll();
    }));
    EXPECT_EQ(platform::freedMemoryReturns(), givenBack + 1);
}
