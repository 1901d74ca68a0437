/*
 * Drives the downloads screen's offline reading path against five stored chapters of one comic.
 * Opening a row pushes a reader filled from the stored record and its cached page list. Chapter
 * moves either push further readers or refill the current one in place. The reader's page and
 * bookmark reports come back to update favourites and history. The fixture writes each chapter's
 * gzip page list into the feed cache before the screen opens, so every reader finds a two-page
 * volume without a network. Reports take effect only once the main run loop is drained, so each
 * report test drains before it checks.
 */
#include "DownloadsFixture.h"

#include <thread>

#include "Classes/Model/ChapterJson.h"
#include "platform/ui/NavigationBar.h"

using namespace dlscreen;
using platform::ui::IndexPath;

namespace {

// Five stored chapters of one comic, numbered 10 to 14, with their page lists in the feed cache.
class OfflineReadingTest : public DownloadsScreenTest {
protected:
    void SetUp() override {
        DownloadsScreenTest::SetUp();
        // The unrelated record is added first; the tests then address Alpha's chapters as section
        // 1, rows 0 to 4.
        addRecord("Other", {{1, 1}});
        comic = addRecord("Alpha", {{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}});
        int n = 0;
        for (auto& v : *comic->downloadedVolumesArray()) {
            // Numbers run from 10 to 14, apart from the row index, so a check can tell a chapter's
            // own number (row 2 gives 12) from its position.
            v->setVolumeId(10 + n);
            const std::string link = "http://127.0.0.1:1/ch/" + std::to_string(n);
            v->setChJlink(link);
            const std::string list = R"([{"pId":"p1","pUrl":"http://127.0.0.1:1/1.jpg"},)"
                                     R"({"pId":"p2","pUrl":"http://127.0.0.1:1/2.jpg"}])";
            // The cache path is derived from the chapter link, so each list lands where a reader
            // of that link looks it up; a missing path or a failed write stops the setup.
            auto path = ComicFileManager::getjsonSavedPath(link);
            ASSERT_TRUE(path);
            ASSERT_TRUE(platform::writeFileAtomically(*path, platform::gzipCompress(list)));
            ++n;
        }
        // Opened only after the records and caches exist, so the screen's first load sees all five
        // chapters.
        openScreen();
    }
    std::shared_ptr<DownloadedVolume> vol(int row) { return (*comic->downloadedVolumesArray())[row]; }
    // Counts the controllers above the root of the navigation stack, that is, the readers pushed
    // so far.
    size_t readersPushed() const { return nav->viewControllers().size() - 1; }

    std::shared_ptr<ComicBookItem> comic;
};

} // namespace

TEST_F(OfflineReadingTest, ARowOpensTheReaderWithTheContract) {
    // A nonzero failure count, which opening the row must reset to 0.
    vol(2)->setFailedCount(9);
    // The selection goes through the table as a user's would, after a tap on section 1's header.
    screen->sectionHeaderViewdidTaped(1);
    screen->tableView()->userSelectRow({1, 2});
    auto reader = topReader();
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->isFromDownloader());
    EXPECT_EQ(reader->volIndexInDownloadedComicItem(), 2);
    EXPECT_EQ(reader->volumeId(), 12) << "the record's own number";
    EXPECT_EQ(reader->chapterName(), "Alpha ch2");
    EXPECT_EQ(reader->jLink(), "http://127.0.0.1:1/ch/2");
    EXPECT_EQ(reader->downloadedVol(), vol(2));
    EXPECT_EQ(vol(2)->failedCount(), 0);
    ASSERT_TRUE(reader->comicVolume());
    EXPECT_EQ(reader->comicVolume()->countOfPages(), 2);
    // Five is the number of stored chapters of the comic.
    EXPECT_EQ(reader->countOfVlolumes(), 5);
    EXPECT_FALSE(reader->isDescendingOrder());
    EXPECT_FALSE(reader->isSlideToPre());
    EXPECT_EQ(reader->toPageNum(), 0);
    EXPECT_EQ(reader->comicName(), "Alpha");
    EXPECT_EQ(reader->comicWebsite(), "mangachan");
    EXPECT_FALSE(reader->isFavorited());
    EXPECT_TRUE(reader->hidesBottomBarWhenPushed());
    EXPECT_EQ(reader->comicReaderViewControllerDelegate().get(),
              static_cast<ComicReaderViewControllerDelegate*>(screen.get()));
    EXPECT_EQ(nav->navigationBar().barStyle(), platform::ui::BarStyle::Black);
    EXPECT_EQ(screen->readingItem(), comic);
    EXPECT_EQ(screen->currentReadingIndexPath(), (IndexPath{1, 2}));
    // The tapped row is deselected once the reader is pushed, while the screen still keeps it as
    // the reading position.
    EXPECT_TRUE(screen->tableView()->indexPathsForSelectedRows().empty());
}

TEST_F(OfflineReadingTest, ChapterMovesStayInsideTheStoredChapters) {
    // Starts from row 2. Each move that succeeds pushes a new reader, so the push count records
    // which moves happened.
    screen->gotoReaderFromOffLineDownloader({1, 2}, false, true);
    screen->goToNextVol();
    ASSERT_EQ(readersPushed(), 2u);
    EXPECT_EQ(topReader()->volIndexInDownloadedComicItem(), 3);
    screen->goToNextVol();
    EXPECT_EQ(topReader()->volIndexInDownloadedComicItem(), 4);
    screen->goToNextVol();
    EXPECT_EQ(readersPushed(), 3u) << "nothing past the last";

    // Jumping to a chapter by number pushes nothing in offline reading.
    screen->goToVolume(1);
    EXPECT_EQ(readersPushed(), 3u);

    // Row 0 opens a fourth reader, and neither backward move can go below it, so the count stays
    // at 4.
    screen->gotoReaderFromOffLineDownloader({1, 0}, false, true);
    screen->goToPreviousVol();
    screen->slideToPreVol(std::nullopt);
    EXPECT_EQ(readersPushed(), 4u) << "nothing before the first";

    screen->gotoReaderFromOffLineDownloader({1, 3}, false, true);
    // From row 3, sliding back gives row 2 and asks the reader to start at its last page; the
    // button move after it gives row 1 from its first page.
    screen->slideToPreVol(std::nullopt);
    EXPECT_EQ(topReader()->volIndexInDownloadedComicItem(), 2);
    EXPECT_TRUE(topReader()->isSlideToPre()) << "starts at the last page";
    screen->goToPreviousVol();
    EXPECT_EQ(topReader()->volIndexInDownloadedComicItem(), 1);
    EXPECT_FALSE(topReader()->isSlideToPre());

    // A row or a section that names nothing pushes nothing.
    const size_t before = readersPushed();
    // Row 5 is one past the last stored chapter, and section 7 does not exist.
    screen->gotoReaderFromOffLineDownloader({1, 5}, false, true);
    screen->gotoReaderFromOffLineDownloader({7, 0}, false, true);
    EXPECT_EQ(readersPushed(), before);
}

TEST_F(OfflineReadingTest, InPlaceJumpRefillsTheReaderWithoutAPush) {
    screen->gotoReaderFromOffLineDownloader({1, 3}, false, true);
    auto reader = topReader();
    // Unlike the goTo moves, this refills the given reader with the neighbouring chapter: forward
    // from 3 gives 4, numbered 14, and the screen's reading position follows.
    screen->preperJumpChapterInDownload(*reader, true);
    EXPECT_EQ(readersPushed(), 1u);
    EXPECT_EQ(reader->volIndexInDownloadedComicItem(), 4);
    EXPECT_EQ(reader->volumeId(), 14);
    EXPECT_EQ(reader->chapterName(), "Alpha ch4");
    EXPECT_EQ(reader->downloadedVol(), vol(4));
    EXPECT_EQ(screen->currentReadingIndexPath(), (IndexPath{1, 4}));
    screen->preperJumpChapterInDownload(*reader, true);
    EXPECT_EQ(reader->volIndexInDownloadedComicItem(), 4) << "nothing follows the last";
    // Backward from 4 gives 3, still on the same single reader.
    screen->preperJumpChapterInDownload(*reader, false);
    EXPECT_EQ(reader->volIndexInDownloadedComicItem(), 3);
    EXPECT_EQ(readersPushed(), 1u);
}

TEST_F(OfflineReadingTest, StartPageAndSplitSettingComeFromHistoryAndPreferences) {
    // A history entry for chapter 1 at page 7, matched through the chapter name the screen gives
    // that row.
    auto history = std::make_shared<ComicBookItem>();
    history->setComicName(std::string("Alpha"));
    history->setWebsite(std::string("mangachan"));
    history->setComicUrl(std::string("http://127.0.0.1:1/detail/Alpha"));
    history->setRecordChapterName(std::string("Alpha ch1"));
    history->setRecordPage(7);
    ComicHistroyManager::shareHisManager()->addBook(history);
    // Chapter 1's page list is long enough for page 7 to stand.
    std::string list = "[";
    // Builds entries p1 to p10 with a comma before each one after the first, replacing the
    // two-page list from setup.
    for (int page = 1; page <= 10; ++page)
        list += std::string(page > 1 ? "," : "") + R"({"pId":"p)" + std::to_string(page) +
                R"(","pUrl":"http://127.0.0.1:1/)" + std::to_string(page) + R"(.jpg"})";
    ASSERT_TRUE(platform::writeFileAtomically(*ComicFileManager::getjsonSavedPath(*vol(1)->chJlink()),
                                              platform::gzipCompress(list + "]")));

    screen->gotoReaderFromOffLineDownloader({1, 1}, false, true);
    EXPECT_EQ(topReader()->toPageNum(), 7);
    screen->gotoReaderFromOffLineDownloader({1, 2}, false, true);
    EXPECT_EQ(topReader()->toPageNum(), 0) << "another chapter";

    struct Case {
        int64_t cut;
        bool after;
    };
    // The reader scene's own default stands unless the setting says otherwise.
    auto fresh = std::dynamic_pointer_cast<ComicReaderViewController>(
        platform::ui::Storyboard::main()->instantiateViewController(
            ComicReaderViewController::kSceneIdentifier));
    ASSERT_TRUE(fresh);
    const bool byDefault = fresh->isLandscapeVol();
    // Cut setting 2 turns the split on and 1 turns it off, while 0 and 3 leave the scene's
    // default; each case opens another reader on row 0 with the setting just written.
    for (const Case c : {Case{2, true}, Case{1, false}, Case{0, byDefault}, Case{3, byDefault}}) {
        prefs().setInteger(MyComicDownloadedViewController::kCutTypeIndexKey, c.cut);
        screen->gotoReaderFromOffLineDownloader({1, 0}, false, true);
        EXPECT_EQ(topReader()->isLandscapeVol(), c.after) << c.cut;
    }
}

TEST_F(OfflineReadingTest, ReportsFromTheReadersQueueApplyOnMainInOrder) {
    // A favourite with Alpha's name, site and link; the reader's favourite flag reflects its
    // presence here.
    auto favourite = std::make_shared<ComicBookItem>();
    favourite->setComicName(std::string("Alpha"));
    favourite->setWebsite(std::string("mangachan"));
    favourite->setComicUrl(std::string("http://127.0.0.1:1/detail/Alpha"));
    ComicBooksManager::shareBooksManager()->addBook(favourite);
    screen->gotoReaderFromOffLineDownloader({1, 2}, false, true);
    EXPECT_TRUE(topReader()->isFavorited());

    // Sent from another thread, as the reader does, in this order.
    std::thread reporter([&] {
        // As exercised here, a last argument of 1 records progress at the page and 2 bookmarks it.
        // The chapter number is 12, the stored record's own number.
        screen->comicReaderByPageId(3, 12, "Alpha ch2", 1);
        screen->comicReaderByPageId(4, 12, "Alpha ch2", 2);
        screen->comicReaderByPageId(5, 12, "Alpha ch2", 1);
    });
    reporter.join();
    // Reports queue their work for the main run loop, and draining it applies all three in the
    // order sent before any check runs.
    platform::RunLoop::main().drain();

    auto fav = ComicBooksManager::shareBooksManager()->comicBookAtIndex(0);
    EXPECT_EQ(fav->recordPage(), 5) << "the later report wins";
    ASSERT_EQ(fav->bookmarkArray().size(), 1u);
    EXPECT_EQ(fav->bookmarkArray()[0]->bookmarkChapter(), 12) << "the chapter's own number";
    // The bookmark is found only under the chapter name it was made in.
    EXPECT_TRUE(screen->comicReaderIsBookmarkByPageIdByPageId(4, "Alpha ch2"));
    EXPECT_FALSE(screen->comicReaderIsBookmarkByPageIdByPageId(4, "Alpha ch1"));

    auto history = ComicHistroyManager::shareHisManager();
    ASSERT_EQ(history->countOfBooks(), 1);
    auto entry = history->comicBookAtIndex(0);
    EXPECT_EQ(entry->recordPage(), 5);
    EXPECT_EQ(entry->recordChapter(), 12);
    EXPECT_EQ(entry->recordChapterName(), "Alpha ch2");
    // The history write also sets this preference flag.
    EXPECT_TRUE(prefs().boolForKey(MyComicDownloadedViewController::kHistoryChangedKey));

    // Action 3 on the bookmarked page removes the bookmark.
    screen->comicReaderByPageId(4, 12, "Alpha ch2", 3);
    platform::RunLoop::main().drain();
    EXPECT_TRUE(fav->bookmarkArray().empty());
}

TEST_F(OfflineReadingTest, WithoutAFavouriteOnlyProgressIsKept) {
    // No favourite exists here, so the bookmark reports (2 and 3) change nothing, not even
    // history; only the progress report (1) creates a history entry, and it creates no favourite.
    screen->gotoReaderFromOffLineDownloader({1, 0}, false, true);
    screen->comicReaderByPageId(2, 10, "Alpha ch0", 2);
    screen->comicReaderByPageId(2, 10, "Alpha ch0", 3);
    platform::RunLoop::main().drain();
    EXPECT_EQ(ComicHistroyManager::shareHisManager()->countOfBooks(), 0);
    EXPECT_FALSE(screen->comicReaderIsBookmarkByPageIdByPageId(2, "Alpha ch0"));
    screen->comicReaderByPageId(2, 10, "Alpha ch0", 1);
    platform::RunLoop::main().drain();
    EXPECT_EQ(ComicHistroyManager::shareHisManager()->countOfBooks(), 1);
    EXPECT_EQ(ComicBooksManager::shareBooksManager()->countOfBooks(), 0);
}

TEST_F(OfflineReadingTest, AddToShelfStoresAnIndependentCopy) {
    // The cover and update text are set on the stored record so they can be seen in the shelf
    // copy.
    comic->setComicCoverUrl(std::string("http://127.0.0.1:1/c.jpg"));
    comic->setComicRecentUpdate(std::string("ch 9"));
    screen->gotoReaderFromOffLineDownloader({1, 0}, false, true);
    ASSERT_TRUE(screen->respondsToAddToShelf());
    screen->addToShelf();
    auto favourites = ComicBooksManager::shareBooksManager();
    ASSERT_EQ(favourites->countOfBooks(), 1);
    auto fav = favourites->comicBookAtIndex(0);
    // The shelf entry is a separate object from the stored record.
    EXPECT_NE(fav, comic);
    EXPECT_EQ(fav->comicName(), "Alpha");
    EXPECT_EQ(fav->comicUrl(), comic->comicUrl());
    EXPECT_EQ(fav->comicCoverUrl(), "http://127.0.0.1:1/c.jpg");
    EXPECT_EQ(fav->website(), "mangachan");
    EXPECT_EQ(fav->comicRecentUpdate(), "ch 9");
    // The copy carries no downloaded chapters: its list is either absent or empty.
    EXPECT_FALSE(fav->downloadedVolumesArray() && !fav->downloadedVolumesArray()->empty());
    EXPECT_TRUE(prefs().boolForKey(MyComicDownloadedViewController::kFavoritesChangedKey));
}
