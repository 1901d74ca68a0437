// The detail screen's document: cached copy, refresh, failure label, new chapters, favourites, the
// hand-over to the reader and the reader's call-backs.
#include "tests/detail/DetailFixture.h"

#include <mutex>
#include <thread>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Label.h"

namespace detailtest {
namespace {

// The served document without its two newest chapters: the copy an earlier visit cached.
json olderCopy(json document) {
    // The reference edits the copy that came in by value. The first two "chs" entries are dropped,
    // so chapters A, B, C, D come back as C, D. A and B (indices 0 and 1) then count as the
    // chapters this copy has not seen. Callers pass comics with at least four chapters.
    auto& chs = document["chs"];
    chs.erase(chs.begin(), chs.begin() + 2);
    return document;
}

// None writes no cache file before the screen opens. Good writes olderCopy of the served document.
enum class Cache { None, Good };
// Each failing answer maps to one feedserver::Fault setting below: NotFound sets status 404,
// HtmlPage sets wrongContent, Offline sets dropConnection. Good leaves the server alone.
enum class Answer { Good, NotFound, HtmlPage, Offline };

struct LoadCase {
    Cache cache;
    Answer answer;
};

// Runs once for each LoadCase listed in INSTANTIATE_TEST_SUITE_P, eight combinations in all.
class DetailLoadTest : public DetailTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(DetailLoadTest, ShowsTheBestDocumentAndKeepsTheGoodCachedCopy) {
    const auto [cache, answer] = GetParam();
    // Four chapters make the served and cached chapter counts differ, for example 4 against 2.
    // That tells which document the screen is showing.
    const int comic = comicWith(4);
    const json served = detailDocument(comic);
    const json older = olderCopy(served);
    if (cache == Cache::Good) cacheDetail(comic, older);
    // Captured after any cacheDetail call, so the comparison in the failing branch checks that the
    // cache file is byte-for-byte unchanged. This also covers the case where there is no file at
    // all.
    const auto before = cachedBytes(comic);
    feedserver::Fault fault;
    if (answer == Answer::NotFound) fault.status = 404;
    if (answer == Answer::HtmlPage) fault.wrongContent = true;
    if (answer == Answer::Offline) fault.dropConnection = true;
    // The fault is keyed by the same path the screen requests, so only this comic's detail
    // document fails.
    if (answer != Answer::Good) server().setFault(detailPath(comic), fault);

    // Not waiting here lets the checks below see the state while the refresh is still running.
    auto detail = open(comic, false);
    // Without a cached copy the spinner turns while the refresh runs.
    EXPECT_EQ(detail->spinner() && detail->spinner()->isAnimating(), cache == Cache::None);
    // The network indicator shows during the refresh whether or not a cached copy is already on
    // screen.
    EXPECT_TRUE(detail->isNetworkActivityIndicatorVisible());
    waitLoaded(*detail);

    EXPECT_FALSE(detail->isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(detail->spinner() && detail->spinner()->superview());
    const bool fresh = answer == Answer::Good;
    // Example: Cache::Good with Answer::Offline gives fresh false and shown true, so the expected
    // count comes from the older copy.
    const bool shown = fresh || cache == Cache::Good;
    ASSERT_EQ(detail->detailJsonDataSource() != nullptr, shown);
    if (shown) {
        // With a four-chapter comic this expects 4 after a good answer and 2 when only the cached
        // copy shows.
        EXPECT_EQ(detail->countOfVols(), static_cast<int64_t>((fresh ? served : older)["chs"].size()));
    }
    // The failure label and the refresh button are on screen exactly when no document is shown.
    const bool label = detail->failedInfo() && detail->failedInfo()->superview();
    EXPECT_EQ(label, !shown);
    EXPECT_EQ(detail->refreshButton() && detail->refreshButton()->superview(), !shown);
    // Only a real document replaces the cached copy.
    if (fresh) {
        // The cache holds gzip bytes, so they are inflated and parsed before being compared with
        // the served JSON.
        EXPECT_EQ(json::parse(*platform::inflate(*cachedBytes(comic))), served);
    } else {
        EXPECT_EQ(cachedBytes(comic), before);
    }

    // Only the four Cache::None cases with a failing answer get here.
    if (!shown) {
        // The refresh button tries again and the document arrives once the server answers.
        server().clearFaults();
        detail->refreshButton()->sendTap();
        waitLoaded(*detail);
        ASSERT_TRUE(detail->detailJsonDataSource());
        EXPECT_FALSE(detail->failedInfo()->superview());
        EXPECT_EQ(detail->countOfVols(), static_cast<int64_t>(served["chs"].size()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    CacheByAnswer, DetailLoadTest,
    ::testing::Values(LoadCase{Cache::None, Answer::Good}, LoadCase{Cache::None, Answer::NotFound},
                      LoadCase{Cache::None, Answer::HtmlPage}, LoadCase{Cache::None, Answer::Offline},
                      LoadCase{Cache::Good, Answer::Good}, LoadCase{Cache::Good, Answer::NotFound},
                      LoadCase{Cache::Good, Answer::HtmlPage}, LoadCase{Cache::Good, Answer::Offline}));

// The cached copy lacks the two newest chapters, so indices 0 and 1 must come out new. Index 0
// must also become the latest update.
TEST_F(DetailTest, ChaptersMissingFromTheCachedCopyAreNewAndRed) {
    const int comic = comicWith(4);
    const json served = detailDocument(comic);
    cacheDetail(comic, olderCopy(served));
    auto detail = open(comic);
    const std::set<std::string> expected{chName(comic, 0), chName(comic, 1)};
    EXPECT_EQ(detail->newChNames(), expected);
    EXPECT_TRUE(detail->hasNewCh());
    EXPECT_EQ(detail->latestUpdateVolumeName(), chName(comic, 0));
    // Grid positions 0 and 1 hold the new chapters and must be red. Position 2 is an old chapter
    // and must not be. The position is streamed into the failure message.
    for (int64_t p = 0; p < 3; ++p) {
        auto button = detail->buttonAtPosition(p);
        ASSERT_TRUE(button);
        const bool isNew = p < 2;
        EXPECT_EQ(button->backgroundColor() == Color::rgb255(242, 71, 63), isNew) << p;
    }
}

// With no cached copy there is nothing to compare against, so no chapter counts as new.
TEST_F(DetailTest, AFirstLoadHasNoNewChapters) {
    auto detail = open(comicWith(4));
    EXPECT_TRUE(detail->newChNames().empty());
    EXPECT_FALSE(detail->hasNewCh());
}

// No detail URL is set before the push, so the screen shows the failure label without ever
// loading.
TEST_F(DetailTest, AMissingLinkShowsTheFailureLabelAtOnce) {
    auto vc = Storyboard::main()->instantiateViewController(ComicDetail::kSceneIdentifier);
    auto detail = std::dynamic_pointer_cast<ComicDetail>(vc);
    detail->setComicName("Nameless");
    m_nav->pushViewController(detail, false);
    EXPECT_FALSE(detail->isLoading());
    ASSERT_TRUE(detail->failedInfo());
    EXPECT_TRUE(detail->failedInfo()->superview());
    // The website in use stands in for a missing one.
    EXPECT_EQ(detail->comicWebsite(), siteName());
}

// The failure label is one line as wide as the screen; its text shows whole on it on the narrowest phone
// as on the others and a tablet.
TEST_F(DetailTest, TheFailureLabelShowsItsWholeTextOnOneLineOnEveryDevice) {
    // A new window, root and navigation controller are built for each device class, so every pass
    // lays out a fresh hierarchy under that device.
    for (const auto device :
         {DeviceClass::Phone35, DeviceClass::Phone47, DeviceClass::Phone55, DeviceClass::Pad97}) {
        SCOPED_TRACE(static_cast<int>(device));
        Device::current().setDeviceClass(device);
        m_window = std::make_shared<Window>();
        m_root = std::make_shared<ViewController>();
        m_nav = std::make_shared<NavigationController>(m_root);
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        auto detail = std::dynamic_pointer_cast<ComicDetail>(
            Storyboard::main()->instantiateViewController(ComicDetail::kSceneIdentifier));
        ASSERT_TRUE(detail);
        detail->setComicName("Nameless");
        m_nav->pushViewController(detail, false);
        Application::shared().layoutIfNeeded();
        ASSERT_TRUE(detail->failedInfo() && detail->failedInfo()->superview());
        const auto& label = *detail->failedInfo();
        EXPECT_EQ(label.text(), platform::localizedString(ComicDetail::kNetWorkFailedInfoKey));
        EXPECT_EQ(label.numberOfLines(), 1);
        EXPECT_EQ(label.frame().width(), Screen::main().bounds().width());
        // The measured text width must fit the label frame, which equals the screen width.
        EXPECT_LE(TextMeasurer::width(label.text(), label.font()), label.frame().width())
            << '"' << label.text() << "\" is cut";
    }
    // Puts the device class back before the next test's SetUp.
    Device::current().reset();
}

// ---- The reader's opening values --------------------------------------------------------------------

struct Opening {
    // Shown through SCOPED_TRACE to tell the openings apart.
    const char* name;
    std::function<void(ComicDetail&)> open;
    // An index into "chs" (newest first). The reader's volume number is count - 1 - index.
    int64_t expectedIndex; // -1: the oldest
    int64_t expectedPage;
    // Whether the reader is expected to show its splash navigation.
    bool splash;
    // Whether the reader is expected to have been opened by sliding back.
    bool slideToPre;
};

TEST_F(DetailTest, EveryOpeningHandsTheReaderItsValues) {
    const int comic = comicWith(5);
    // Favouriting first lets every reader report isFavorited and gives the record checked at the
    // end.
    favourite(comic);
    // Only volume number 1 has a downloads record. With five chapters that is "chs" index 3, which
    // the bookmark and swipe-back openings reach.
    storeDownloaded(comic, {1});
    auto detail = open(comic);
    const int64_t count = detail->countOfVols();
    ASSERT_GE(count, 5);
    // Volume numbers count up from the oldest chapter, while indices count from the newest. For
    // example, goToVolume(2) with count 5 expects index 5-1-2 = 2, and slideToPreVol(1) expects
    // index 3.
    const std::vector<Opening> openings{
        {"continue, never read", [](ComicDetail& d) { d.continueReadClicked(); }, count - 1, 0, true, false},
        {"grid tap", [](ComicDetail& d) { d.cellButtonClicked(*d.buttonAtPosition(2)); }, 2, 0, true, false},
        {"bookmark", [&](ComicDetail& d) { d.didSelectBookMarkRowWithChName(chName(comic, 3), 7); }, 3, 7,
         true, false},
        {"next chapter", [](ComicDetail& d) { d.goToVolume(int64_t{2}); }, count - 1 - 2, 0, false, false},
        {"swipe back", [](ComicDetail& d) { d.slideToPreVol(int64_t{1}); }, count - 1 - 1, 0, false, true},
    };
    for (const auto& o : openings) {
        SCOPED_TRACE(o.name);
        // Popping back to the detail screen first makes topReader the reader pushed by this
        // opening, not one left over from the previous pass.
        m_nav->popToViewController(detail.get(), false);
        o.open(*detail);
        auto reader = topReader();
        ASSERT_TRUE(reader);
        const int64_t index = o.expectedIndex;
        EXPECT_EQ(reader->chapterName(), chName(comic, index));
        EXPECT_EQ(reader->volumeId(), count - 1 - index);
        EXPECT_EQ(reader->toPageNum(), o.expectedPage);
        EXPECT_EQ(reader->needSplashNav(), o.splash);
        EXPECT_EQ(reader->isSlideToPre(), o.slideToPre);
        EXPECT_EQ(reader->countOfVlolumes(), count);
        EXPECT_TRUE(reader->isFavorited());
        EXPECT_TRUE(reader->isDescendingOrder());
        EXPECT_EQ(reader->comicName(), comicName(comic));
        EXPECT_EQ(reader->comicWebsite(), siteName());
        EXPECT_EQ(reader->detailJson(), detail->detailJsonDataSource());
        EXPECT_EQ(reader->comicReaderViewControllerDelegate().get(),
                  static_cast<ComicReaderViewControllerDelegate*>(detail.get()));
        // The link is looked up by volume number, the reverse of the "chs" index.
        EXPECT_EQ(reader->jLink(), catalogue().chapterLink(0, comic, static_cast<int>(count - 1 - index)));
        // Only the downloaded chapter (number 1) comes with its downloads record.
        auto volume = reader->downloadedVol();
        EXPECT_EQ(volume != nullptr, reader->volumeId() == 1);
        if (volume) {
            EXPECT_EQ(volume->volumeId(), 1);
        }
        // Opening a chapter marks it read (the history's record takes the mark once a page of it shows)
        // and records it on the favourite.
        EXPECT_EQ(detail->comicItemForContinueRead()->recordChapterName(), chName(comic, index));
        EXPECT_TRUE(detail->isMarkedRead(chName(comic, index)));
        // The favourite record created by favourite(comic) above is found by name and site.
        auto record = books()->comicBookAtIndex(books()->indexOfComicBook(comicName(comic), siteName()));
        EXPECT_EQ(record->recordChapter(), count - 1 - index);
        // recordAllPage holds the chapter count, not a page count.
        EXPECT_EQ(record->recordAllPage(), count);
        EXPECT_EQ(record->recordPage(), 0);
    }
    // Flushing and then reading the saved file checks that the recorded values were written to
    // disk, not only kept in memory.
    books()->flush();
    auto saved = books()->loadBooksArrayFromFilePath(
        (platform::Sandbox::documents() / ComicBooksManager::kFileName).string());
    ASSERT_TRUE(saved && !saved->empty());
    EXPECT_EQ(saved->front()->recordAllPage(), count);
}

TEST_F(DetailTest, OnlyCutTypeTwoOpensTheSplitDisplay) {
    auto detail = open(comicWith(2));
    // Cut types 0, 1, 2 and an out-of-range 7. Only 2 must give the landscape (split) reader.
    for (int64_t cut : {0, 1, 2, 7}) {
        prefs().setObject(ComicDetail::kCutTypeIndexKey, platform::Value(cut));
        m_nav->popToViewController(detail.get(), false);
        detail->goToVolume(0, 0);
        ASSERT_TRUE(topReader());
        EXPECT_EQ(topReader()->isLandscapeVol(), cut == 2) << cut;
    }
}

TEST_F(DetailTest, ContinueReading) {
    const int comic = comicWith(4);
    std::shared_ptr<ComicDetail> previous;
    // Each call pops to the root, lets the previous reader's reports finish, applies setUp, opens
    // a new detail screen and taps continue. nullopt means no reader may be pushed; otherwise it
    // gives the expected "chs" index and page.
    auto check = [&](std::function<void()> setUp, std::optional<std::pair<int64_t, int64_t>> expected) {
        m_nav->popToViewController(m_root.get(), false);
        // The reader that just left reports its page from a worker, then on the main loop: that report
        // lands before the history is set up, not over it.
        platform::DispatchQueue::global()->waitAll();
        if (previous) {
            EXPECT_TRUE(platform::RunLoop::main().runUntil(
                [&] { return previous->pendingProgressReports() == 0; }, 30));
        }
        setUp();
        auto detail = open(comic);
        previous = detail;
        detail->continueReadClicked();
        if (!expected) {
            EXPECT_EQ(m_nav->topViewController(), detail.get());
            return;
        }
        ASSERT_TRUE(topReader());
        EXPECT_EQ(topReader()->chapterName(), chName(comic, expected->first));
        EXPECT_EQ(topReader()->toPageNum(), expected->second);
    };
    // Taken from the served document, so count - 1 is the oldest chapter's index.
    const int64_t count = static_cast<int64_t>(detailDocument(comic)["chs"].size());
    {
        SCOPED_TRACE("never read: the oldest chapter from its start");
        check([] {}, std::pair<int64_t, int64_t>{count - 1, 0});
    }
    {
        // A record whose chapter name matches no chapter falls back to index 0, the newest
        // chapter, and keeps page 6.
        SCOPED_TRACE("a recorded chapter that vanished: the newest at the recorded page");
        auto record = std::make_shared<ComicBookItem>();
        record->setComicName(comicName(comic));
        record->setWebsite(siteName());
        record->setComicUrl(detailLink(comic));
        record->setRecordChapterName(std::string("Gone"));
        record->setRecordPage(6);
        check(
            [&] {
                // Only this record: the reader opened above recorded the comic's oldest chapter.
                history()->removeBooks(history()->booksArraySnapshot());
                history()->addBook(record);
            },
            std::pair<int64_t, int64_t>{0, 6});
    }
    {
        SCOPED_TRACE("a recorded chapter: that chapter at its page");
        check(
            [&] {
                // Index 0 is the record added in the previous block, since history is not reset
                // between checks within one test.
                auto record = history()->comicBookAtIndex(0);
                record->setRecordChapterName(chName(comic, 2));
                record->setRecordPage(3);
            },
            std::pair<int64_t, int64_t>{2, 3});
    }
    {
        SCOPED_TRACE("taken down: nothing opens");
        check(
            [&] {
                // A takedown entry for country ALL listing this comic.
                auto document = json::array({{{"country", "ALL"}, {"mangas", {comicName(comic)}}}});
                ASSERT_TRUE(platform::writeFileAtomically(
                    *ComicFileManager::getjsonSavedPath(catalogue().takeDownLink()),
                    platform::gzipCompress(document.dump())));
                // Resetting the takedown list makes the next open use the file just written.
                StaticParameters::resetLisensedList();
            },
            std::nullopt);
    }
}

TEST_F(DetailTest, ATakenDownComicOffersNoChapters) {
    const int comic = comicWith(2);
    // The takedown entry is for country US and lists another name before this comic. The screen
    // must still treat the comic as taken down: an empty grid and the not-available text.
    auto document = json::array({{{"country", "US"}, {"mangas", {"SOMETHING ELSE", comicName(comic)}}}});
    ASSERT_TRUE(platform::writeFileAtomically(*ComicFileManager::getjsonSavedPath(catalogue().takeDownLink()),
                                              platform::gzipCompress(document.dump())));
    auto detail = open(comic);
    EXPECT_TRUE(detail->isLisened());
    EXPECT_EQ(detail->gridView()->numberOfItems(0), 0);
    EXPECT_EQ(detail->failedInfo()->text(), platform::localizedString(ComicDetail::kNotAvailableKey));
}

// ---- Reader call-backs ------------------------------------------------------------------------------

// What the reader does: the progress report from a worker queue while holding its own lock.
void reportFromReaderQueue(ComicDetail& detail, std::mutex& readerLock, int64_t page, int64_t chapter,
                           const std::string& name) {
    // The worker holds readerLock while it calls comicReaderByPageId. join() returns only once the
    // call has come back, before the main loop has run anything.
    std::thread worker([&] {
        std::lock_guard lock(readerLock);
        detail.comicReaderByPageId(page, chapter, name, 1);
    });
    worker.join();
}

TEST_F(DetailTest, ProgressReportsReachTheStoresInOrder) {
    const int comic = comicWith(4);
    favourite(comic);
    // Index 0 is the favourite just added. Its recent update is set to the newest chapter and
    // flagged as new, so the later reports can clear or keep that flag.
    auto record = books()->comicBookAtIndex(0);
    record->setComicRecentUpdate(chName(comic, 0));
    record->setHasNew(true);
    auto detail = open(comic);
    std::mutex readerLock;
    const int64_t count = detail->countOfVols();

    // Marks made before the comic was ever read travel to the history record.
    detail->multiSelectBtnClicked();
    detail->selectedItemsArray() = {3};
    detail->markAsRead();
    detail->backToNormalMode();

    // Cleared so the check below shows that this report is what set the history-changed flag.
    prefs().setBool(ComicDetail::kHistoryChangedKey, false);
    // Volume number count-1-2 is "chs" index 2, so the name and number refer to the same chapter.
    reportFromReaderQueue(*detail, readerLock, 4, count - 1 - 2, chName(comic, 2));
    EXPECT_EQ(history()->countOfBooks(), 0) << "applied on the main queue, not on the reader's";
    // The report applies on the main loop. Running it until no report is pending makes the history
    // record appear.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return detail->pendingProgressReports() == 0; }));
    ASSERT_EQ(history()->countOfBooks(), 1);
    auto his = history()->comicBookAtIndex(0);
    EXPECT_EQ(his->recordPage(), 4);
    EXPECT_EQ(his->recordChapter(), count - 1 - 2);
    EXPECT_EQ(his->recordChapterName(), chName(comic, 2));
    EXPECT_EQ(his->comicUrl(), detailLink(comic));
    // The mark made before any reading was carried over into the new history record.
    EXPECT_TRUE(his->readedChSet().count(chName(comic, 3)));
    EXPECT_TRUE(prefs().boolForKey(ComicDetail::kHistoryChangedKey));
    EXPECT_EQ(detail->comicItemForContinueRead(), his);
    EXPECT_EQ(record->recordPage(), 4);
    EXPECT_TRUE(record->hasNew()) << "an older chapter leaves the new flag";

    // Two quick reports: the later one wins, and the flag is not set again.
    prefs().setBool(ComicDetail::kHistoryChangedKey, false);
    reportFromReaderQueue(*detail, readerLock, 1, count - 1, chName(comic, 0));
    reportFromReaderQueue(*detail, readerLock, 9, count - 1, chName(comic, 0));
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return detail->pendingProgressReports() == 0; }));
    EXPECT_EQ(history()->countOfBooks(), 1);
    // The second report (page 9) ran after the first (page 1), so page 9 is what remains.
    EXPECT_EQ(his->recordPage(), 9);
    EXPECT_FALSE(prefs().boolForKey(ComicDetail::kHistoryChangedKey));
    EXPECT_EQ(record->recordPage(), 9);
    EXPECT_FALSE(record->hasNew()) << "reading the newest chapter clears it";
    EXPECT_TRUE(detail->continueReadBtn()->title()->find(chName(comic, 0)) != std::string::npos);

    // The page follows page turns in memory.
    detail->updateHistoryItemByPageId(11, chName(comic, 0));
    EXPECT_EQ(his->recordPage(), 11);
    detail->updateHistoryItemByPageId(12, chName(comic, 1));
    EXPECT_EQ(his->recordPage(), 11);
}

TEST_F(DetailTest, BookmarksOnlyForFavourites) {
    const int comic = comicWith(3);
    auto detail = open(comic);
    // The comic is not a favourite yet, so this call stores nothing and the page stays
    // unbookmarked.
    detail->comicReaderByPageId(5, 1, chName(comic, 1), 2);
    EXPECT_FALSE(detail->comicReaderIsBookmarkByPageIdByPageId(5, chName(comic, 1)));
    EXPECT_EQ(books()->countOfBooks(), 0);

    favourite(comic);
    detail->comicReaderByPageId(5, 1, chName(comic, 1), 2);
    EXPECT_TRUE(detail->comicReaderIsBookmarkByPageIdByPageId(5, chName(comic, 1)));
    EXPECT_FALSE(detail->comicReaderIsBookmarkByPageIdByPageId(5, chName(comic, 0)));
    // As the checks show, 2 bookmarks page 5, 7 leaves a single bookmark, and 3 removes it.
    detail->comicReaderByPageId(5, 1, chName(comic, 1), 7);
    EXPECT_EQ(books()->countOfBookmarkByBookIndex(0), 1);
    detail->comicReaderByPageId(5, 1, chName(comic, 1), 3);
    EXPECT_FALSE(detail->comicReaderIsBookmarkByPageIdByPageId(5, chName(comic, 1)));
}

TEST_F(DetailTest, ChapterLookupsOutsideTheDocumentAnswerNothing) {
    const int comic = comicWith(3);
    auto detail = open(comic);
    const int64_t count = detail->countOfVols();
    // Covers -1, one past the end, and a value far out of range. Each must give an empty result.
    for (int64_t number : {int64_t{-1}, count, int64_t{1} << 40}) {
        EXPECT_FALSE(detail->getChName(number)) << number;
        EXPECT_FALSE(detail->getJlink(number)) << number;
    }
    EXPECT_FALSE(detail->comicItemForContinueRead()->recordChapterName());
    // Volume number 0 is the oldest chapter, "chs" index count-1. Looking it up also sets the
    // continue-reading record's chapter name, which was empty just above.
    EXPECT_EQ(detail->getChName(0), chName(comic, count - 1));
    EXPECT_EQ(detail->getJlink(0), catalogue().chapterLink(0, comic, 0));
    EXPECT_EQ(detail->comicItemForContinueRead()->recordChapterName(), chName(comic, count - 1));
    // Marked read on the grid; the record takes the mark once a page of the chapter shows.
    EXPECT_TRUE(detail->isMarkedRead(chName(comic, count - 1)));
}

TEST_F(DetailTest, AReaderAddsToTheShelf) {
    const int comic = comicWith(2);
    auto detail = open(comic);
    detail->addToShelf();
    EXPECT_TRUE(books()->isFavoriteWithComicName(comicName(comic), siteName()));
    EXPECT_TRUE(prefs().boolForKey(ComicDetail::kFavoritesChangedKey));
    EXPECT_EQ(detail->favoriteButton()->currentTitle(),
              platform::localizedString(ComicDetail::kFavoritedKey));
    // Adding to the shelf records the newest chapter (index 0) as the favourite's recent update.
    EXPECT_EQ(books()->comicBookAtIndex(0)->comicRecentUpdate(), chName(comic, 0));
}

// ---- Favourites -------------------------------------------------------------------------------------

TEST_F(DetailTest, FavouriteToggle) {
    const int comic = comicWith(2);
    auto detail = open(comic);
    int posted = 0;
    // Counts each posting of the latest-update notification. It must fire once when favouriting
    // and once when unfavouriting.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        ComicDetail::kUpdatedLatestNotification, [&](const platform::Notification&) { ++posted; });
    const fs::path folder = *ComicFileManager::getMangaDirByWebsite(siteName(), comicName(comic));
    // A page file in the comic's folder, standing for a page read online.
    ASSERT_TRUE(platform::writeFileAtomically(folder / "a_1.jpg", "page"));

    detail->favoriteBtnClicked();
    EXPECT_TRUE(books()->isFavoriteWithComicName(comicName(comic), siteName()));
    EXPECT_TRUE(prefs().boolForKey(ComicDetail::kFavoritesChangedKey));
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(detail->favoriteButton()->backgroundColor(), Color::rgb255(255, 238, 240));
    EXPECT_EQ(detail->favoriteButton()->currentTitleColor(), Color::rgb255(20, 111, 154));

    detail->favoriteBtnClicked();
    EXPECT_FALSE(books()->isFavoriteWithComicName(comicName(comic), siteName()));
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(detail->favoriteButton()->backgroundColor(), Color::rgb255(244, 153, 108));
    EXPECT_EQ(detail->favoriteButton()->currentTitleColor(), Color::white(1));
    EXPECT_EQ(detail->favoriteButton()->currentTitle(), platform::localizedString(ComicDetail::kFavoriteKey));
    // The folder is removed on a background queue, so settle() waits before checking.
    settle();
    EXPECT_FALSE(fs::exists(folder)) << "pages read online go with the favourite";
}

TEST_F(DetailTest, UnfavouritingKeepsTheFolderOfADownloadedComic) {
    const int comic = comicWith(2);
    // A downloads record for chapter 0 makes the comic count as downloaded, so unfavouriting keeps
    // its folder.
    storeDownloaded(comic, {0});
    favourite(comic);
    auto detail = open(comic);
    const fs::path folder = *ComicFileManager::getMangaDirByWebsite(siteName(), comicName(comic));
    ASSERT_TRUE(platform::writeFileAtomically(folder / "a_1.jpg", "page"));
    detail->favoriteBtnClicked();
    settle();
    EXPECT_TRUE(fs::exists(folder / "a_1.jpg"));
}

TEST_F(DetailTest, HostileComicNamesLoseOnlyTheirOwnFolder) {
    const int comic = comicWith(2);
    const fs::path websiteFolder = *ComicFileManager::getWebsiteDir(siteName());
    const fs::path neighbour = *ComicFileManager::getMangaDirByWebsite(siteName(), "Neighbour");
    ASSERT_TRUE(platform::writeFileAtomically(neighbour / "keep.jpg", "page"));
    // Each of these names is used as the comic name. Favouriting and unfavouriting under it may
    // remove only that comic's folder, never the neighbour, the website folder or the documents
    // folder.
    for (const char* name : {".", "..", "/", "../..", "a/../.."}) {
        SCOPED_TRACE(name);
        m_nav->popToViewController(m_root.get(), false);
        auto detail = open(comic, true, name);
        detail->favoriteBtnClicked();
        detail->favoriteBtnClicked();
        settle();
        EXPECT_TRUE(fs::exists(neighbour / "keep.jpg"));
        EXPECT_TRUE(fs::exists(websiteFolder));
        EXPECT_TRUE(fs::exists(platform::Sandbox::documents()));
    }
}

TEST_F(DetailTest, FavouriteAndContinueNeedADocument) {
    const int comic = comicWith(2);
    // A 404 with no cached copy leaves the screen with no document.
    server().setFault(detailPath(comic), {.status = 404});
    auto detail = open(comic);
    detail->favoriteBtnClicked();
    detail->continueReadClicked();
    EXPECT_EQ(books()->countOfBooks(), 0);
    EXPECT_EQ(m_nav->topViewController(), detail.get());
    const auto& toasts = Hud::shared().toastHistory();
    // Both taps are refused, and each shows the data-not-ready toast once, so the toast appears
    // twice.
    EXPECT_EQ(
        std::count(toasts.begin(), toasts.end(), platform::localizedString(ComicDetail::kDataNotReadyKey)),
        2);
}

} // namespace
} // namespace detailtest
