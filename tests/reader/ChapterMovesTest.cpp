/*
 * Tests chapter-to-chapter moves in the reader. ReaderChapterMoves is first checked as a pure rule
 * table: given a position, it says whether the next or previous chapter exists, is at the end, or
 * is out of range, and it gives the toast font size. The fixture tests open real readers through
 * ReaderTest with a MoveOpener delegate, which records each call and whether the reader was still
 * on top of the navigation stack at that moment. They cover arrow moves, moves that replace the
 * pages inside the same container, moves by downloaded row, a next chapter whose list fails to
 * load, and the hidden-arrows preference.
 */
#include <nlohmann/json.hpp>

#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ImageViewController.h"
#include "Classes/Reader/ReaderChapterMoves.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Toast.h"
#include "reader/ReaderFixture.h"

using namespace readertest;
using Move = ReaderChapterMoves::Move;

namespace {

// Cases cover both modes: not from downloads, index 4 of 5 is the end going forward and index 0
// the end going back; an index at or past the count is out of range both ways, and a lone chapter
// is at the end both ways.
TEST(ReaderChapterMovesRule, OneRulePerOpenerKind) {
    struct Case {
        bool downloads;
        int64_t index, count;
        Move next, previous;
    } cases[] = {
        {false, 4, 5, Move::AtEnd, Move::Exists},
        {false, 0, 5, Move::Exists, Move::AtEnd},
        {false, 2, 5, Move::Exists, Move::Exists},
        {false, 5, 5, Move::OutOfRange, Move::OutOfRange}, // at or past the count: nothing
        {false, 9, 5, Move::OutOfRange, Move::OutOfRange},
        {true, 0, 3, Move::Exists, Move::AtEnd},
        {true, 2, 3, Move::AtEnd, Move::Exists},
        {true, 3, 3, Move::OutOfRange, Move::OutOfRange}, // no walking past the last downloaded chapter
        {false, 0, 1, Move::AtEnd, Move::AtEnd},
    };
    for (const auto& c : cases) {
        // The volume index is read only outside downloads and the downloaded row only inside; the
        // unused slot holds 77, so reading the wrong field would break these cases.
        ReaderChapterMoves::Position p{c.downloads, c.downloads ? 77 : c.index, c.downloads ? c.index : 77,
                                       c.count};
        EXPECT_EQ(ReaderChapterMoves::next(p), c.next) << c.downloads << " " << c.index << "/" << c.count;
        EXPECT_EQ(ReaderChapterMoves::previous(p), c.previous)
            << c.downloads << " " << c.index << "/" << c.count;
    }
    // Across these four cases the true flag gives 5 points more than false, and 9 gives 5 points
    // less than 8.
    EXPECT_EQ(ReaderChapterMoves::toastFontSize(8, true), 30);
    EXPECT_EQ(ReaderChapterMoves::toastFontSize(8, false), 25);
    EXPECT_EQ(ReaderChapterMoves::toastFontSize(9, true), 25);
    EXPECT_EQ(ReaderChapterMoves::toastFontSize(9, false), 20);
}

// An opener that notes, at each call, whether the reader was still on the navigation stack.
class MoveOpener final : public ComicReaderViewControllerDelegate {
public:
    // Each navigation call goes through note, so calls and readerStillShown stay in step for these
    // four methods.
    void goToVolume(int64_t v) override { note("goToVolume " + std::to_string(v)); }
    void goToNextVol() override { note("goToNextVol"); }
    void goToPreviousVol() override { note("goToPreviousVol"); }
    void slideToPreVol(std::optional<int64_t> v) override {
        note("slideToPreVol " + (v ? std::to_string(*v) : std::string("nil")));
    }
    bool respondsToComicReaderByPageId() const override { return true; }
    // Only type-1 reports are counted, and under the mutex, because the test reads the count after
    // waiting on the global dispatch queue.
    void comicReaderByPageId(int64_t, int64_t, const std::string&, uint64_t type) override {
        std::lock_guard lock(mutex);
        if (type == 1) ++progressReports;
    }
    // Reports support only when a lookup is set; SetUp sets both.
    bool respondsToGetJlink() const override { return static_cast<bool>(linkOf); }
    std::optional<std::string> getJlink(int64_t v) override { return linkOf(v); }
    bool respondsToGetChName() const override { return static_cast<bool>(nameOf); }
    std::optional<std::string> getChName(int64_t v) override { return nameOf(v); }
    std::function<std::string(int64_t)> linkOf, nameOf;
    // Recorded without note, so this call adds to calls but not to readerStillShown; refill may
    // rewrite the reader's chapter before it loads.
    void preperJumpChapterInDownload(ComicReaderViewController& reader, bool next) override {
        calls.push_back(next ? "preperJump next" : "preperJump previous");
        if (refill) refill(reader, next);
    }
    void note(const std::string& call) {
        calls.push_back(call);
        // True only when a navigation controller is set and the recorded reader is its top
        // controller.
        readerStillShown.push_back(nav && nav->topViewController() == reader);
    }
    std::vector<std::string> calls;
    std::vector<bool> readerStillShown;
    platform::ui::NavigationController* nav = nullptr;
    const platform::ui::ViewController* reader = nullptr;
    std::function<void(ComicReaderViewController&, bool)> refill;
    std::mutex mutex;
    int progressReports = 0;
};

class ChapterMoves : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        // Picks the first comic with at least three chapters; comic stays 0 if none has that many.
        for (int c = 0; c < catalogue().comicCount(kSite); ++c)
            if (catalogue().chapters(kSite, c).size() >= 3) {
                comic = c;
                break;
            }
        movesOpener = std::make_shared<MoveOpener>();
        movesOpener->nav = nav.get();
        // The lookups read comic through this, so a test that changes comic later is followed.
        movesOpener->linkOf = [this](int64_t v) {
            return catalogue().chapterLink(kSite, comic, static_cast<int>(v));
        };
        movesOpener->nameOf = [this](int64_t v) {
            return catalogue().chapter(kSite, comic, static_cast<int>(v)).name;
        };
    }
    // The delegate and the reader pointer are set before open, so calls made during setup are
    // already recorded; downloads mode also sets the row and the row count.
    std::shared_ptr<ComicReaderViewController> openChapter(int chapter, bool fromDownloads = false,
                                                           int row = 0, int count = 0) {
        auto r = makeReader(kSite, comic, chapter);
        r->setComicReaderViewControllerDelegate(movesOpener);
        if (fromDownloads) {
            r->setIsFromDownloader(true);
            r->setVolIndexInDownloadedComicItem(row);
            r->setCountOfVlolumes(count);
        }
        movesOpener->reader = r.get();
        open(r);
        EXPECT_TRUE(waitForSetUp());
        return r;
    }
    // Collects the text of every toast currently among the reader view's subviews.
    std::vector<std::string> toasts() const {
        std::vector<std::string> texts;
        for (const auto& v : reader->view()->subviews())
            if (auto t = std::dynamic_pointer_cast<platform::ui::Toast>(v)) texts.push_back(t->text());
        return texts;
    }
    int chapters() const { return static_cast<int>(catalogue().chapters(kSite, comic).size()); }
    static constexpr int kSite = 0;
    int comic = 0;
    std::shared_ptr<MoveOpener> movesOpener;
};

// At the last chapter the next arrow only shows a toast and leaves the reader in place; the
// previous arrow pops the reader first and then asks for chapter last-1.
TEST_F(ChapterMoves, AtTheLastChapterTheNextArrowSaysSoAndThePreviousArrowLeaves) {
    const int last = chapters() - 1;
    openChapter(last);
    reader->volumeNextButton()->sendActions(platform::ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(movesOpener->calls.empty());
    EXPECT_EQ(toasts(), (std::vector<std::string>{platform::localizedString("alreadyLastVolume")}));
    EXPECT_EQ(nav->topViewController(), reader.get());

    reader->volumePreviousButton()->sendActions(platform::ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(movesOpener->calls, (std::vector<std::string>{"goToVolume " + std::to_string(last - 1)}));
    EXPECT_EQ(movesOpener->readerStillShown, (std::vector<bool>{false})); // popped before the call
    EXPECT_TRUE(reader->hasLeft());
    platform::DispatchQueue::global()->waitAll();
    // Waiting on the global queue lets the leaving steps finish; a count of 1 shows they ran once.
    EXPECT_EQ(movesOpener->progressReports, 1); // the leaving steps ran once
}

TEST_F(ChapterMoves, APreviousMoveThatIsNoArrowOpensThePreviousChapterAtItsEnd) {
    openChapter(1);
    // Used for moves that are not from an arrow, so the opener is asked to open chapter 0 sliding
    // in at its end.
    reader->previousChapter();
    EXPECT_EQ(movesOpener->calls, (std::vector<std::string>{"slideToPreVol 0"}));
}

TEST_F(ChapterMoves, PastTheChaptersNothingHappens) {
    auto r = makeReader(kSite, comic, 0);
    // A volume id equal to the chapter count is out of range, so neither arrow calls the opener or
    // shows a toast.
    r->setVolumeId(chapters());
    r->setComicReaderViewControllerDelegate(movesOpener);
    open(r);
    ASSERT_TRUE(waitForSetUp());
    reader->volumeNextButtonClicked();
    reader->volumePreviousButtonClicked(true);
    EXPECT_TRUE(movesOpener->calls.empty());
    EXPECT_TRUE(toasts().empty());
}

TEST_F(ChapterMoves, FromTheDownloadsScreenMovesGoByRow) {
    // Row 0 of 3 has no previous row, so the previous arrow gives the first-volume toast;
    // willGoToShelfView and the pop clear this reader before the next one opens.
    openChapter(0, true, 0, 3);
    reader->volumePreviousButtonClicked(true);
    EXPECT_EQ(toasts(), (std::vector<std::string>{platform::localizedString("alreadyFirstVolume")}));
    reader->willGoToShelfView();
    nav->popViewController(false);

    openChapter(0, true, 2, 3);
    reader->volumeNextButtonClicked();
    EXPECT_EQ(toasts(), (std::vector<std::string>{platform::localizedString("alreadyLastVolume")}));
    // In downloads mode the previous move passes no chapter number, as "nil" shows.
    reader->volumePreviousButtonClicked(false);
    EXPECT_EQ(movesOpener->calls, (std::vector<std::string>{"slideToPreVol nil"}));
}

TEST_F(ChapterMoves, InPlaceTheNextChapterReplacesThePagesInTheSameContainer) {
    openChapter(0);
    auto container = reader->pageViewController();
    // The next chapter loads into the same page container: a second setup, volume 1, and a title
    // matching its name.
    reader->nextChaperWithoutQuit();
    ASSERT_TRUE(waitForSetUp(2));
    EXPECT_EQ(reader->volumeId(), 1);
    EXPECT_FALSE(reader->isSlideToPre());
    EXPECT_EQ(reader->chapterName(), catalogue().chapter(kSite, comic, 1).name);
    EXPECT_EQ(reader->title(), std::optional<std::string>(reader->chapterName()));
    EXPECT_EQ(reader->pageViewController(), container);
    EXPECT_EQ(reader->comicVolume()->countOfPages(), catalogue().chapter(kSite, comic, 1).pageCount);
    EXPECT_EQ(nav->topViewController(), reader.get());

    // Back again: the previous chapter opens at its last page.
    reader->preChaperWithoutQuit();
    ASSERT_TRUE(waitForSetUp(3));
    EXPECT_EQ(reader->volumeId(), 0);
    EXPECT_TRUE(reader->isSlideToPre());
    EXPECT_EQ(reader->toPageNum(), reader->pagesCount() - 1);
}

TEST_F(ChapterMoves, ACurlPastTheLastPageMovesToTheNextChapterInPlace) {
    openChapter(0);
    auto container = reader->pageViewController();
    // The clock advance finishes the move to the last page; a forward turn from there finds no
    // page, returns false and starts the in-place move instead.
    container->moveToPage(reader->pagesCount() - 1);
    clock->advanceBy(1);
    EXPECT_FALSE(container->userTurn(true));
    ASSERT_TRUE(waitForSetUp(2));
    EXPECT_EQ(reader->volumeId(), 1);
    // A second advance finishes the jump's own curl, landing on page 0 with touches enabled again.
    clock->advanceBy(1); // the jump's curl
    EXPECT_EQ(container->currentPage(), 0);
    EXPECT_TRUE(container->view()->isUserInteractionEnabled());
    EXPECT_EQ(reader->pageViewController(), container);
}

// A drag back from the first page, through the container's own pan, into a longer previous chapter: the
// page the move lands on hears about its file even when the file is written while the curl still runs,
// and the thumbnail strip counts the new chapter's pages at once.
TEST_F(ChapterMoves, ADragBackIntoALongerChapterShowsItsLastPageOnceWritten) {
    // Forces page-curl paging with horizontal scrolling, the mode in which the container's own pan
    // drives turns.
    prefs().setBool("isScrollMode", false);
    prefs().setBool("isScrollHorizontally", true);
    prefs().setBool("isScrollToLeft", false);
    int later = -1;
    // Looks for a chapter k whose chapter k-1 has more pages, so the move back lands in a longer
    // chapter.
    for (int c = 0; c < catalogue().comicCount(kSite) && later < 0; ++c) {
        const auto list = catalogue().chapters(kSite, c);
        for (size_t k = 1; k < list.size() && later < 0; ++k)
            if (list[k - 1].pageCount > list[k].pageCount) {
                comic = c;
                later = static_cast<int>(k);
            }
    }
    ASSERT_GE(later, 1) << "no chapter follows a longer one";
    const int64_t longer = catalogue().chapter(kSite, comic, later - 1).pageCount;
    openChapter(later);
    ASSERT_TRUE(settle());
    clock->advanceBy(1); // the thumbnails start
    auto container = reader->pageViewController();
    ASSERT_TRUE(container);
    ASSERT_EQ(container->transitionStyle(), platform::ui::PageViewTransitionStyle::PageCurl);
    ASSERT_EQ(container->currentPage(), 0);

    const auto bounds = container->view()->bounds();
    // A pan starting at 10% of the width and moving right by 80% of the width drags back from page
    // 0.
    const auto start =
        container->view()->convertPointTo({bounds.size.width * 0.1, bounds.size.height / 2}, nullptr);
    ASSERT_TRUE(platform::ui::Application::shared().handlePan(start, {bounds.size.width * 0.8, 0}));
    ASSERT_TRUE(waitForSetUp(2));
    EXPECT_EQ(reader->volumeId(), later - 1);
    ASSERT_EQ(reader->pagesCount(), longer);
    ASSERT_TRUE(reader->thumbnailStrip());
    // The strip already counts the longer chapter's pages right after the move, before its files
    // are written.
    EXPECT_EQ(reader->thumbnailStrip()->numberOfImages(), static_cast<size_t>(longer));
    // Every page of the chapter is written while the move's curl is still under way.
    ASSERT_TRUE(settle());
    clock->advanceBy(1);
    ASSERT_FALSE(container->isTransitionInFlight());
    ASSERT_EQ(container->viewControllers().size(), 1u);
    auto* page = dynamic_cast<ImageViewController*>(container->viewControllers().front().get());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->imageIndex(), std::optional<int64_t>(longer - 1));
    EXPECT_TRUE(page->showsImage()) << "the page shown waits for a file already written";
    EXPECT_EQ(container->currentPage(), longer - 1);
}

TEST_F(ChapterMoves, AnInPlaceMoveWhoseListNeverComesStaysOnTheChapterShown) {
    openChapter(0);
    const std::string link = reader->jLink(), name = reader->chapterName();
    auto shown = reader->comicVolume();
    // The next chapter's list is not cached and the server refuses it.
    const std::string path =
        feedserver::decodedSpaces(catalogue().chapterLink(kSite, comic, 1).substr(server->baseUrl().size()));
    feedserver::Fault refused;
    refused.status = 404;
    server->setFault(path, refused);
    reader->pageViewController()->view()->setUserInteractionEnabled(
        false); // as a curl past the end leaves it
    reader->nextChaperWithoutQuit();
    EXPECT_TRUE(reader->isInPlaceMovePending());
    // Waits up to 30 for the pending move to give up; afterwards link, name and volume are
    // unchanged and setUpCount is still 1, so no second setup ran.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !reader->isInPlaceMovePending(); }, 30));
    EXPECT_EQ(reader->volumeId(), 0);
    EXPECT_EQ(reader->jLink(), link);
    EXPECT_EQ(reader->chapterName(), name);
    EXPECT_EQ(reader->comicVolume(), shown);
    EXPECT_TRUE(reader->pageViewController()->view()->isUserInteractionEnabled());
    EXPECT_EQ(reader->setUpCount(), 1);
}

TEST_F(ChapterMoves, AtTheLastChapterAnInPlaceMoveGivesTouchesBackAndSaysSo) {
    openChapter(chapters() - 1);
    reader->pageViewController()->view()->setUserInteractionEnabled(false);
    // At the last chapter the in-place move returns touches at once, shows the last-volume toast
    // and keeps the volume id.
    reader->nextChaperWithoutQuit();
    EXPECT_TRUE(reader->pageViewController()->view()->isUserInteractionEnabled());
    EXPECT_EQ(toasts(), (std::vector<std::string>{platform::localizedString("alreadyLastVolume")}));
    EXPECT_EQ(reader->volumeId(), chapters() - 1);
}

TEST_F(ChapterMoves, FromTheDownloadsScreenTheOpenerRefillsTheContract) {
    // The refill sets row, volume id, link and name to chapter 1 going forward or to chapter 0
    // going back, and the reader then loads whatever the opener wrote.
    movesOpener->refill = [this](ComicReaderViewController& r, bool next) {
        const int chapter = next ? 1 : 0;
        r.setVolIndexInDownloadedComicItem(chapter);
        r.setVolumeId(chapter);
        r.setJLink(catalogue().chapterLink(kSite, comic, chapter));
        r.setChapterName(catalogue().chapter(kSite, comic, chapter).name);
    };
    openChapter(0, true, 0, 3);
    reader->nextChaperWithoutQuit();
    ASSERT_TRUE(waitForSetUp(2));
    EXPECT_EQ(movesOpener->calls, (std::vector<std::string>{"preperJump next"}));
    EXPECT_EQ(reader->volIndexInDownloadedComicItem(), 1);
    EXPECT_EQ(reader->chapterName(), catalogue().chapter(kSite, comic, 1).name);
}

TEST_F(ChapterMoves, HiddenArrowsNeverShow) {
    // While hide_ch_button is set, show calls leave both arrows hidden; after clearing it, the
    // next arrow sits flush with the right edge.
    prefs().setBool("hide_ch_button", true);
    openChapter(1);
    ASSERT_TRUE(reader->volumeNextButton());
    EXPECT_TRUE(reader->volumeNextButton()->isHidden());
    EXPECT_TRUE(reader->volumePreviousButton()->isHidden());
    reader->showVolumeNext();
    reader->showVolumePrevious();
    EXPECT_TRUE(reader->volumeNextButton()->isHidden());
    EXPECT_TRUE(reader->volumePreviousButton()->isHidden());
    prefs().setBool("hide_ch_button", false);

    reader->showVolumeNext();
    EXPECT_FALSE(reader->volumeNextButton()->isHidden());
    EXPECT_EQ(reader->volumeNextButton()->frame().origin.x,
              reader->view()->bounds().size.width - reader->volumeNextButton()->frame().size.width);
    // Past the edge is out of sight at once: hidden as it moves, not only once its slide has ended.
    reader->hideVolumeNext();
    EXPECT_TRUE(reader->volumeNextButton()->isHidden());
    EXPECT_EQ(reader->volumeNextButton()->frame().origin.x, reader->view()->bounds().size.width);
}

} // namespace
