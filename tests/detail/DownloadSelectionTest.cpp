// The download selection: select all, the size estimate against free space, the enqueue, the engine's
// start, and the deletion of chapters with their page files.
#include "tests/detail/DetailFixture.h"

#include "Classes/Detail/ComicDownloader.h"
#include "Classes/Model/ChapterJson.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/StatusBarNotification.h"

namespace detailtest {
namespace {

// A page list of n pages.
json pageList(int n) {
    // Builds a page list of n entries with ids 1 to n, each with the same reference and image
    // address; an n of zero gives an empty array.
    json pages = json::array();
    for (int i = 1; i <= n; ++i)
        pages.push_back({{"pId", i}, {"pRef", "http://127.0.0.1:1/r"}, {"pUrl", "http://127.0.0.1:1/p.jpg"}});
    return pages;
}

// A detail fixture for downloads: free space is set to 100000 MiB, so an estimate fits unless a
// test lowers it, and each test ends with the download engine idle.
class DownloadSelectionTest : public DetailTest {
protected:
    void SetUp() override {
        DetailTest::SetUp();
        platform::setFreeSpaceOverrideMiB(100000);
    }
    void TearDown() override {
        auto engine = ComicDownloader::shareDownloader();
        // Held requests are let go first; otherwise an engine waiting on them would stay busy and
        // the wait below would run out its 30 instead of ending early.
        releaseServer();
        platform::RunLoop::main().runUntil([&] { return !engine->isBusy(); }, 30);
        // The free-space override is cleared only after the engine stops, so a download still
        // running never sees the real disk.
        platform::setFreeSpaceOverrideMiB(std::nullopt);
        DetailTest::TearDown();
    }

    // A comic of `chapters` chapters named 1..n (n newest), whose page lists the server answers with
    // the given page counts (by "chs" index; missing: the server's 404).
    std::shared_ptr<ComicDetail> openSized(int chapters, const std::map<int64_t, int>& pagesByIndex) {
        // Kept in m_comic so downloadRecord and recordChapters find this comic's record.
        m_comic = comicWith(chapters);
        json chs = json::array();
        // "chs" lists the newest chapter first, so "chs" index 0 is chapter n, whose link uses
        // number n - 1.
        for (int n = chapters; n >= 1; --n)
            chs.push_back({{"cName", "Ch." + std::to_string(n)},
                           {"cJLink", catalogue().chapterLink(0, m_comic, n - 1)}});
        // Each "chs" index maps to file chapters - 1 - index; with 5 chapters, index 0 is "4.gz"
        // and index 2 is "2.gz". An index missing from pagesByIndex gets a 404 from the server.
        for (int64_t index = 0; index < chapters; ++index) {
            const std::string path = "/site/0/comic/" + std::to_string(m_comic) + "/" +
                                     std::to_string(chapters - 1 - index) + ".gz";
            auto it = pagesByIndex.find(index);
            if (it != pagesByIndex.end())
                serveInstead(path, platform::gzipCompress(pageList(it->second).dump()));
            else
                server().setFault(path, {.status = 404});
        }
        serveDetail(m_comic, {{"name", "Sized"}, {"chs", chs}});
        return open(m_comic);
    }

    // Succeeds once any status-bar message styled "error" or "success" has been shown, within 30.
    // The history keeps past messages, so a test that starts a second estimate must reset the Hud
    // first, or the first outcome would satisfy this at once.
    bool waitEstimate() {
        return platform::RunLoop::main().runUntil(
            [&] {
                for (const auto& m : Hud::shared().statusBarHistory())
                    if (m.styleName == "error" || m.styleName == "success") return true;
                return false;
            },
            30);
    }
    // A negative index from the store means the comic has no download record, and this gives
    // nullptr.
    std::shared_ptr<ComicBookItem> downloadRecord() {
        const int64_t at = downloads()->indexOfComicBook(comicName(m_comic), siteName());
        return at >= 0 ? downloads()->comicBookAtIndex(at) : nullptr;
    }
    // Volume ids of the record's chapters in stored order. Gives an empty list when there is no
    // record or no volume array.
    std::vector<int64_t> recordChapters() {
        std::vector<int64_t> numbers;
        if (auto item = downloadRecord(); item && item->downloadedVolumesArray())
            for (const auto& v : *item->downloadedVolumesArray())
                numbers.push_back(v->volumeId());
        return numbers;
    }

    // Stays 0 until openSized runs or a test sets it. The record helpers look up the record
    // through it.
    int m_comic = 0;
};

// Select all picks only chapters not yet downloaded and puts the downloaded ones in the delete
// list. With ten chapters, stored chapters 1, 4 and 8 sit at "chs" indices 9-1=8, 9-4=5 and 9-8=1,
// so the delete list sorts to {1, 5, 8} and 7 are left for download. A second press clears both
// lists.
TEST_F(DownloadSelectionTest, SelectAllSplitsDownloadedFromTheRest) {
    const int comic = comicWith(10);
    json document = detailDocument(comic);
    // Keeps only the first ten "chs" entries, so the screen counts ten chapters.
    document["chs"].erase(document["chs"].begin() + 10, document["chs"].end());
    serveDetail(comic, document);
    storeDownloaded(comic, {1, 4, 8});
    auto detail = open(comic);
    ASSERT_EQ(detail->countOfVols(), 10);
    detail->multiSelectBtnClicked();
    detail->selectAllClicked();
    EXPECT_EQ(detail->selectedItemsArray().size(), 7u);
    auto deletes = detail->selectedItems4DeleteArray();
    std::sort(deletes.begin(), deletes.end());
    EXPECT_EQ(deletes, (std::vector<int64_t>{1, 5, 8}));
    EXPECT_EQ(Presenter::shared().topAlert(), nullptr);
    detail->selectAllClicked();
    EXPECT_TRUE(detail->selectedItemsArray().empty());
    EXPECT_TRUE(detail->selectedItems4DeleteArray().empty());
}

// A glyph the icon table does not know gives an empty picture, which the display draws as an empty box.
TEST_F(DownloadSelectionTest, EveryBarButtonShowsAPictureOrATitleWhileBrowsingAndSelecting) {
    auto detail = open(comicWith(3));
    auto expectDrawn = [&](const char* mode) {
        SCOPED_TRACE(mode);
        auto items = detail->navigationItem().leftBarButtonItems();
        for (const auto& b : detail->navigationItem().rightBarButtonItems())
            items.push_back(b);
        for (const auto& b : detail->toolbarItems())
            items.push_back(b);
        for (const auto& b : items) {
            // Null items, custom views and system items are skipped. Every other item must carry
            // either a named image or a non-empty title.
            if (!b || b->customView() || b->systemItem() != BarButtonSystemItem::None) continue;
            const bool picture = b->image() && !b->image()->name.empty();
            const bool title = b->title() && !b->title()->empty();
            EXPECT_TRUE(picture || title) << b->actionName();
        }
    };
    expectDrawn("browsing");
    detail->multiSelectBtnClicked();
    expectDrawn("selecting");
}

// Three lists of 20, 25 and 15 pages are expected to give an estimate of 12. Free space of 12.5 is
// more than 12, so the chapters are queued. Free space of 12.0 is not strictly more, so the disk
// alert shows instead. Both messages show the free space cut to a whole number, 12.
TEST_F(DownloadSelectionTest, TheEstimateAgainstFreeSpace) {
    for (double free : {12.5, 12.0}) {
        SCOPED_TRACE(free);
        // Each round starts from the root with an empty message history and an empty download
        // store, so the previous round's record and outcome do not carry over.
        m_nav->popToViewController(m_root.get(), false);
        Hud::shared().reset();
        downloads()->deleteAllBooks();
        platform::setFreeSpaceOverrideMiB(free);
        auto detail = openSized(5, {{0, 20}, {1, 25}, {2, 15}});
        detail->multiSelectBtnClicked();
        // Indices 0, 1 and 2 are chapters 5, 4 and 3, which are volume ids 4, 3 and 2.
        detail->selectedItemsArray() = {0, 1, 2};
        detail->beginDownloadClicked();
        // Before any page list answers, the bar shows the loading text with an activity indicator.
        ASSERT_TRUE(StatusBarNotification::current());
        EXPECT_EQ(StatusBarNotification::current()->text, platform::localizedString("loadingIndex"));
        EXPECT_TRUE(StatusBarNotification::current()->showsActivityIndicator);
        ASSERT_TRUE(waitEstimate());
        const std::string text =
            platform::localizedFormat("selectedVolSizeMsg", 12, static_cast<int64_t>(free));
        if (free > 12) {
            EXPECT_EQ(StatusBarNotification::current()->text, text);
            // The record lists volume ids in ascending order. Its first entry is therefore Ch.3,
            // index 2, with its 15 pages.
            EXPECT_EQ(recordChapters(), (std::vector<int64_t>{2, 3, 4}));
            EXPECT_FALSE(detail->selectDownloadMode());
            EXPECT_TRUE(prefs().boolForKey(AppDelegate::kDownloadsChangedKey));
            EXPECT_FALSE(prefs().boolForKey(ComicDownloader::kDownloadOverallPausedKey));
            auto item = downloadRecord();
            ASSERT_TRUE(item && item->downloadedVolumesArray() && !item->downloadedVolumesArray()->empty());
            EXPECT_EQ((*item->downloadedVolumesArray())[0]->pageNum(), 15);
            EXPECT_EQ((*item->downloadedVolumesArray())[0]->downloadedVolName(), "Ch.3");
        } else {
            ASSERT_TRUE(Presenter::shared().topAlert());
            EXPECT_EQ(Presenter::shared().topAlert()->alertTitle(),
                      platform::localizedString("diskNotEnough"));
            EXPECT_EQ(Presenter::shared().topAlert()->message(), text);
            // Button 0 dismisses the alert. Nothing is queued, and the screen stays in selection
            // mode so the choice can be changed.
            Presenter::shared().pressButton(0);
            EXPECT_TRUE(recordChapters().empty());
            EXPECT_TRUE(detail->selectDownloadMode());
        }
    }
}

// An estimate started while a message shows (the index's 3-second "ready") puts no message of its own
// over it: the message showing takes the estimate's activity indicator and progress, and the estimate's
// outcome takes its place the moment it is known.
TEST_F(DownloadSelectionTest, AnEstimateShowsItsProgressOnTheMessageShowingAndItsOutcomeAtOnce) {
    // "chs" index 0 of four chapters is file "3.gz", which is held. Index 1, file "2.gz", answers
    // with 3 pages.
    auto detail = openSized(4, {{0, 2}, {1, 3}});
    // The newest chapter's page list waits at the server; the other answers.
    server().setFault("/site/0/comic/" + std::to_string(m_comic) + "/3.gz", {.hold = true});
    const std::string ready = platform::localizedFormat("createDBDone", siteName());
    // A "success" message shown for 3, standing in for the index's ready notice.
    StatusBarNotification::show(ready, "success", 3);
    detail->multiSelectBtnClicked();
    detail->selectedItemsArray() = {0, 1};
    detail->beginDownloadClicked();
    ASSERT_TRUE(StatusBarNotification::current());
    EXPECT_EQ(StatusBarNotification::current()->text, ready);
    EXPECT_TRUE(StatusBarNotification::current()->showsActivityIndicator);
    // One of the two lists has answered, so progress reads 0.5. The ready text is still the one
    // showing.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [] { return StatusBarNotification::current() && StatusBarNotification::current()->progress == 0.5; },
        30));
    EXPECT_EQ(StatusBarNotification::current()->text, ready);

    releaseServer();
    // The 2 and 3 pages are expected to give an estimate of 1. The 100000 is the free space set in
    // SetUp.
    const std::string queued = platform::localizedFormat("selectedVolSizeMsg", 1, 100000);
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return StatusBarNotification::current() && StatusBarNotification::current()->text == queued; },
        30));
    // Index 0 is volume 3 and index 1 is volume 2, stored in ascending order.
    EXPECT_EQ(recordChapters(), (std::vector<int64_t>{2, 3}));
}

TEST_F(DownloadSelectionTest, TheAlternateModeQueuesWithoutMessageBar) {
    // With "notManga" set, the status bar stays unused. The test waits on the record instead of on
    // a message.
    json config = configDocument();
    config["notManga"] = "YES";
    installConfiguration(config);
    auto detail = openSized(3, {{0, 4}});
    detail->multiSelectBtnClicked();
    detail->selectedItemsArray() = {0};
    detail->beginDownloadClicked();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !recordChapters().empty(); }, 30));
    // Index 0 of three chapters is volume 2.
    EXPECT_EQ(recordChapters(), (std::vector<int64_t>{2}));
    EXPECT_FALSE(detail->selectDownloadMode());
    EXPECT_TRUE(Hud::shared().statusBarHistory().empty());
}

TEST_F(DownloadSelectionTest, FailingPageListsQueueNothingAndKeepTheCachedLists) {
    // Every list gets a 404 at first. The wildcard fault below then makes every ".gz" answer with
    // wrong content.
    auto detail = openSized(4, {});
    // A good cached list stays when the server answers with an error page.
    const std::string link = catalogue().chapterLink(0, m_comic, 3);
    const std::string cached = platform::gzipCompress(pageList(3).dump());
    ASSERT_TRUE(platform::writeFileAtomically(*ComicFileManager::getjsonSavedPath(link), cached));
    server().setFault("/site/0/comic/*/*.gz", {.wrongContent = true});
    detail->multiSelectBtnClicked();
    detail->selectedItemsArray() = {0, 1};
    detail->beginDownloadClicked();
    ASSERT_TRUE(waitEstimate());
    EXPECT_EQ(StatusBarNotification::current()->text, platform::localizedString("loadIndexFailed"));
    EXPECT_TRUE(recordChapters().empty());
    EXPECT_TRUE(detail->selectDownloadMode());
    // The cached file must come back byte for byte; a bad answer must not overwrite it.
    EXPECT_EQ(platform::readFile(*ComicFileManager::getjsonSavedPath(link)), cached);
}

// The estimate uses the selection as it stood at the click. Index 3, added while both lists were
// held, is not queued. Only indices 0 and 1, which are volumes 5 and 4, reach the record.
TEST_F(DownloadSelectionTest, ChaptersTappedDuringTheEstimateWait) {
    auto detail = openSized(6, {{0, 2}, {1, 2}, {3, 2}});
    server().setFault("/site/0/comic/*/*.gz", {.hold = true});
    detail->multiSelectBtnClicked();
    detail->selectedItemsArray() = {0, 1};
    detail->beginDownloadClicked();
    // Waits until both list requests are held at the server, so the estimate is known to be in
    // flight.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server().heldCount() >= 2; }, 30));
    detail->selectedItemsArray().push_back(3);
    releaseServer();
    ASSERT_TRUE(waitEstimate());
    EXPECT_EQ(recordChapters(), (std::vector<int64_t>{4, 5}));
}

TEST_F(DownloadSelectionTest, EnqueueKeepsTheRecordInChapterOrder) {
    // Keys written as 10 - 1 - n give the "chs" index of chapter n; here chapters 7, 3 and 5 have
    // two-page lists.
    auto detail = openSized(10, {{10 - 1 - 7, 2}, {10 - 1 - 3, 2}, {10 - 1 - 5, 2}});
    // Chapter 5 is queued already.
    detail->multiSelectBtnClicked();
    detail->selectedItemsArray() = {10 - 1 - 5};
    detail->beginDownloadClicked();
    ASSERT_TRUE(waitEstimate());
    ASSERT_EQ(recordChapters(), (std::vector<int64_t>{5}));
    // Clears the first outcome, so the next waitEstimate waits for the second estimate.
    Hud::shared().reset();
    detail->multiSelectBtnClicked();
    detail->selectedItemsArray() = {10 - 1 - 7, 10 - 1 - 3};
    detail->beginDownloadClicked();
    ASSERT_TRUE(waitEstimate());
    // Volumes added later are sorted into the record by chapter. The screen's indices are 9-7, 9-5
    // and 9-3, in ascending order.
    EXPECT_EQ(recordChapters(), (std::vector<int64_t>{3, 5, 7}));
    EXPECT_EQ(detail->downloadedVolumesInJsonIndexsArray(), (std::vector<int64_t>{2, 4, 6}));
}

// wifi picks Wi-Fi or cellular, and mobileAllowed is the mobile-download setting. started is
// whether the engine is expected to be busy right after the enqueue.
struct EnqueueCase {
    bool wifi;
    bool mobileAllowed;
    bool started;
};

class EnqueueNetworkTest : public DownloadSelectionTest, public ::testing::WithParamInterface<EnqueueCase> {};

// Uses open rather than openSized, so page lists and images come from the catalogue. m_comic is
// set by hand for the record helpers.
TEST_P(EnqueueNetworkTest, TheEngineStartsWhereDownloadingMay) {
    const auto c = GetParam();
    platform::Reachability::shared().setOverride(c.wifi ? platform::NetworkStatus::WiFi
                                                        : platform::NetworkStatus::Cellular);
    prefs().setBool(ComicDownloader::kDownloadInMobileNetKey, c.mobileAllowed);
    const int comic = comicWith(3);
    auto detail = open(comic);
    m_comic = comic;
    detail->multiSelectBtnClicked();
    detail->selectedItemsArray() = {0};
    detail->beginDownloadClicked();
    ASSERT_TRUE(waitEstimate());
    ASSERT_EQ(recordChapters().size(), 1u);
    auto engine = ComicDownloader::shareDownloader();
    EXPECT_EQ(engine->isBusy(), c.started);
    // When the engine did not start, the chapter only waits in the record, and there are no files
    // to check.
    if (!c.started) return;
    // The engine stores the chapter's pages from the feed server.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !engine->isBusy(); }, 60));
    auto volume = (*downloadRecord()->downloadedVolumesArray())[0];
    EXPECT_EQ(volume->downloadedPageCount(), volume->pageNum());
    const auto pages = catalogue().pages(0, comic, static_cast<int>(volume->volumeId()));
    // Every catalogue page must be stored under the site, the comic and a name built from the
    // chapter name and the page id.
    for (const auto& page : pages) {
        auto path = ComicFileManager::getMangaImageSavePathByWebsite(
            siteName(), comicName(comic),
            ComicFileManager::getImageNameByChapter(volume->downloadedVolName(), page.pId));
        EXPECT_TRUE(fs::exists(*path)) << *path;
    }
}

// Wi-Fi starts the engine even without the mobile setting. Cellular starts it only when the
// setting allows mobile downloads.
INSTANTIATE_TEST_SUITE_P(Networks, EnqueueNetworkTest,
                         ::testing::Values(EnqueueCase{true, false, true}, EnqueueCase{false, true, true},
                                           EnqueueCase{false, false, false}));

TEST_F(DownloadSelectionTest, AnEngineBusyElsewhereIsNotRestarted) {
    // A comic id one past this test's comic, used as the other comic already in the store.
    const int other = comicWith(3) + 1;
    storeDownloaded(other, {0});
    // Holding every image keeps the engine downloading the other comic while this screen enqueues.
    server().setFault("/img/*", {.hold = true});
    auto engine = ComicDownloader::shareDownloader();
    engine->nextVolDownloadBegin();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return engine->isDownloading(); }, 30));
    const int comic = comicWith(3);
    m_comic = comic;
    auto detail = open(comic);
    detail->multiSelectBtnClicked();
    detail->selectedItemsArray() = {0};
    detail->beginDownloadClicked();
    ASSERT_TRUE(waitEstimate());
    EXPECT_EQ(recordChapters().size(), 1u);
    // The new chapter joins the record, but the engine keeps its place on the first record, index
    // 0.
    EXPECT_EQ(engine->currentDownloadingComicItemIndex(), 0) << "still on the other comic";
}

// ---- Deletion ----------------------------------------------------------------------------------------

class DeletionTest : public DownloadSelectionTest {
protected:
    // Confirms the deletion and waits for the overlay to go.
    void confirmDeletion(ComicDetail& detail) {
        // Tag 1 marks the deletion confirmation. Button 1 confirms it, and the overlay then shows
        // "deleting".
        detail.deleteSelectedVolsBtnClicked();
        auto alert = Presenter::shared().topAlert();
        ASSERT_TRUE(alert);
        ASSERT_EQ(alert->tag(), 1);
        Presenter::shared().pressButton(1);
        ASSERT_TRUE(detail.progressHud());
        EXPECT_EQ(detail.progressHud()->labelText(), platform::localizedString("deleting"));
        // The store and the lists change first; a second later the overlay says done, and goes a
        // second after that.
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return detail.selectedItemsArray().empty() && detail.selectedItems4DeleteArray().empty(); },
            30));
        // Lets the deletion's queued work and the main loop's pending calls run before the fake
        // clock moves. The done label is expected only after that first second.
        platform::DispatchQueue::global(platform::QueuePriority::High)->waitAll();
        platform::RunLoop::main().drain();
        clock.advanceBy(1);
        EXPECT_EQ(detail.progressHud()->mode(), ProgressHud::Mode::CustomView);
        EXPECT_EQ(detail.progressHud()->labelText(), platform::localizedString("deleteDone"));
        EXPECT_TRUE(detail.progressHud()->isShowing());
        clock.advanceBy(1);
        EXPECT_FALSE(detail.progressHud()->isShowing());
    }
    // Builds the path of a page file from the chapter's catalogue name and the page id, the same
    // way the engine names stored pages.
    std::string pagePath(int comic, int number, const feedserver::Page& page) {
        return *ComicFileManager::getMangaImageSavePathByWebsite(
            siteName(), comicName(comic),
            ComicFileManager::getImageNameByChapter(catalogue().chapter(0, comic, number).name, page.pId));
    }
};

// Queues the two newest-numbered-first chapters 0 and 1. Images are held so the engine stays on
// record entry 0, chapter 0.
TEST_F(DeletionTest, TheChapterBeingDownloadedStopsAndLosesItsFiles) {
    const int comic = comicWith(3);
    m_comic = comic;
    auto detail = open(comic);
    const int64_t count = detail->countOfVols();
    detail->multiSelectBtnClicked();
    detail->selectedItemsArray() = {count - 1 - 0, count - 1 - 1};
    server().setFault("/img/*", {.hold = true});
    detail->beginDownloadClicked();
    ASSERT_TRUE(waitEstimate());
    auto engine = ComicDownloader::shareDownloader();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return engine->isDownloading(); }, 30));
    ASSERT_EQ(engine->currentDownloadingVolIndex(), 0);

    // Selection mode is entered again to pick the deletion, which is why the screen is still
    // selecting afterwards.
    detail->multiSelectBtnClicked();
    detail->selectedItems4DeleteArray() = {count - 1 - 0};
    confirmDeletion(*detail);
    EXPECT_EQ(recordChapters(), (std::vector<int64_t>{1}));
    EXPECT_EQ(detail->downloadedVolumesInJsonIndexsArray(), (std::vector<int64_t>{count - 1 - 1}));
    EXPECT_TRUE(detail->selectDownloadMode());
    releaseServer();
    // After release, the engine moves on to chapter 1, and none of chapter 0's pages may reappear
    // on disk.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !engine->isBusy(); }, 60));
    for (const auto& page : catalogue().pages(0, comic, 0))
        EXPECT_FALSE(fs::exists(pagePath(comic, 0, page))) << "no page of the deleted chapter returns";
    // The walk went on to the chapter left.
    for (const auto& page : catalogue().pages(0, comic, 1))
        EXPECT_TRUE(fs::exists(pagePath(comic, 1, page)));
}

// Chapter 0 is picked in the download list, not the delete list. Deleting it removes only its
// cached page files, and stored chapter 2 stays in the record.
TEST_F(DeletionTest, ASelectedChapterNeverDownloadedLosesOnlyItsCachedPages) {
    const int comic = comicWith(3);
    m_comic = comic;
    storeDownloaded(comic, {2});
    auto detail = open(comic);
    const int64_t count = detail->countOfVols();
    // Chapter 0 was read online: its page list and pages are cached.
    ASSERT_TRUE(platform::writeFileAtomically(
        *ComicFileManager::getjsonSavedPath(catalogue().chapterLink(0, comic, 0)),
        platform::gzipCompress(catalogue().pageListDocument(0, comic, 0))));
    const auto pages = catalogue().pages(0, comic, 0);
    // The content is only placeholder bytes; the test only checks that the files exist.
    for (const auto& page : pages)
        ASSERT_TRUE(platform::writeFileAtomically(pagePath(comic, 0, page), "jpeg"));
    detail->multiSelectBtnClicked();
    detail->selectedItemsArray() = {count - 1 - 0};
    confirmDeletion(*detail);
    for (const auto& page : pages)
        EXPECT_FALSE(fs::exists(pagePath(comic, 0, page)));
    EXPECT_EQ(recordChapters(), (std::vector<int64_t>{2}));
}

// Record entry 1 is chapter 1, removed directly in the store. This screen then deletes chapter 2
// by its index count - 1 - 2, and chapters 0 and 3 remain, at indices 3 and 0, listed ascending.
TEST_F(DeletionTest, AfterAnotherScreenRemovedAChapterTheChosenOnesGo) {
    const int comic = comicWith(4);
    m_comic = comic;
    storeDownloaded(comic, {0, 1, 2, 3});
    auto detail = open(comic);
    const int64_t count = detail->countOfVols();
    // The downloads screen removes chapter 1 behind this screen's back.
    downloads()->deleteVolsByIndexset({1}, downloads()->indexOfComicBook(comicName(comic), siteName()));
    detail->multiSelectBtnClicked();
    detail->selectedItems4DeleteArray() = {count - 1 - 2};
    confirmDeletion(*detail);
    EXPECT_EQ(recordChapters(), (std::vector<int64_t>{0, 3}));
    EXPECT_EQ(detail->downloadedVolumesInJsonIndexsArray(),
              (std::vector<int64_t>{count - 1 - 3, count - 1 - 0}));
}

TEST_F(DeletionTest, NothingSelectedExplainsItself) {
    auto detail = open(comicWith(2));
    detail->multiSelectBtnClicked();
    // With both lists empty, deleting and downloading each show the "select none" note. Button 0
    // dismisses the first note before the second action.
    detail->deleteSelectedVolsBtnClicked();
    ASSERT_TRUE(Presenter::shared().topAlert());
    EXPECT_EQ(Presenter::shared().topAlert()->message(), platform::localizedString("selectNoneNote"));
    Presenter::shared().pressButton(0);
    detail->beginDownloadClicked();
    ASSERT_TRUE(Presenter::shared().topAlert());
    EXPECT_EQ(Presenter::shared().topAlert()->message(), platform::localizedString("selectNoneNote"));
}

} // namespace
} // namespace detailtest
