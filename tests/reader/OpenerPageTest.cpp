// What the opener is told about the page being read: the page a container was built at or moved to, in
// the reading order, whatever the container still shows while it folds.
#include "Classes/Reader/ComicPageViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "reader/ReaderFixture.h"

using namespace readertest;

namespace {

constexpr int kSite = 0;

// Records every history report with its chapter name, and the type 1 saves; names the chapters an
// in-place move asks for.
class PageOpener final : public ComicReaderViewControllerDelegate {
public:
    // One history report as the reader sent it: a page index and a chapter name. The defaulted
    // equality lets ASSERT_EQ compare whole reports.
    struct Told {
        int64_t page;
        std::string name;
        bool operator==(const Told&) const = default;
    };
    void goToVolume(int64_t) override {}
    bool respondsToComicReaderByPageId() const override { return true; }
    // Only type 1 reports are kept, as saves. The list is guarded by the mutex that quit() also
    // takes before it reads the last save.
    void comicReaderByPageId(int64_t page, int64_t chapter, const std::string& name, uint64_t type) override {
        std::lock_guard lock(mutex);
        if (type == 1) saves.push_back({page, chapter, name});
    }
    bool respondsToUpdateHistoryItemByPageId() const override { return true; }
    // Reports are appended in arrival order, and last() reads the back, so each check sees the
    // most recent report.
    void updateHistoryItemByPageId(int64_t page, const std::string& name) override {
        history.push_back({page, name});
    }
    bool respondsToGetJlink() const override { return true; }
    // Forwards to the callback set in SetUp, so the reader gets the catalogue link of chapter
    // index v of the chosen comic.
    std::optional<std::string> getJlink(int64_t v) override { return linkOf(v); }
    bool respondsToGetChName() const override { return true; }
    std::optional<std::string> getChName(int64_t v) override { return nameOf(v); }

    // Both callbacks must be set before the reader asks for links or names. SetUp sets them before
    // any test opens a reader.
    std::function<std::string(int64_t)> linkOf, nameOf;
    std::vector<Told> history;
    // A type 1 report: the page, the chapter index and the chapter name, which quit() returns to
    // be checked.
    struct Save {
        int64_t page, chapter;
        std::string name;
    };
    std::vector<Save> saves;
    std::mutex mutex;
};

class OpenerPage : public ReaderTest {
protected:
    // Picks the first comic on the site whose first three chapters each have at least 8 pages. The
    // cases open chapter 1 as far in as page 5 and move to chapters 0 and 2. For example, chapters
    // of 10, 7 and 12 pages are skipped, because chapter 1 has only 7.
    void SetUp() override {
        ReaderTest::SetUp();
        for (int c = 0; c < catalogue().comicCount(kSite) && comic < 0; ++c) {
            const auto chapters = catalogue().chapters(kSite, c);
            if (chapters.size() < 3) continue;
            bool long_enough = true;
            for (int ch = 0; ch < 3; ++ch)
                long_enough = long_enough && catalogue().chapter(kSite, c, ch).pageCount >= 8;
            if (long_enough) comic = c;
        }
        // A failed ASSERT in SetUp ends the test before any case runs.
        ASSERT_GE(comic, 0) << "no comic of three chapters of 8 pages or more";
        told = std::make_shared<PageOpener>();
        told->linkOf = [this](int64_t v) {
            return catalogue().chapterLink(kSite, comic, static_cast<int>(v));
        };
        told->nameOf = [this](int64_t v) { return name(v); };
    }
    std::string name(int64_t chapter) const {
        return catalogue().chapter(kSite, comic, static_cast<int>(chapter)).name;
    }
    int pages(int64_t chapter) const {
        return catalogue().chapter(kSite, comic, static_cast<int>(chapter)).pageCount;
    }
    // The delegate and the start page are set before open(), so the very first report already
    // carries the start page.
    void openAt(int64_t chapter, int64_t start) {
        auto r = makeReader(kSite, comic, static_cast<int>(chapter));
        r->setComicReaderViewControllerDelegate(told);
        r->setToPageNum(start);
        open(r);
        ASSERT_TRUE(waitForSetUp());
    }
    // An empty history gives {-1, ""}, which no real report equals, because pages are never
    // negative.
    PageOpener::Told last() const {
        return told->history.empty() ? PageOpener::Told{-1, ""} : told->history.back();
    }
    // Leaves at once, as a person quitting before the next turn, and returns the last save.
    PageOpener::Save quit() {
        // The pop is not animated, and all work on the global queue is waited for, so a save made
        // while the reader closes is recorded before the saves list is read.
        nav->popViewController(false);
        platform::DispatchQueue::global()->waitAll();
        std::lock_guard lock(told->mutex);
        return told->saves.empty() ? PageOpener::Save{-1, -1, ""} : told->saves.back();
    }
    int comic = -1;
    std::shared_ptr<PageOpener> told;
};

// Each report the tests compare against is the page index together with the chapter name, so a
// report that keeps the page but names the wrong chapter still fails.
TEST_F(OpenerPage, TheOpenerIsToldThePageTheContainerWasBuiltAt) {
    // What each case does after the opening report is checked: nothing, flip the reading order, or
    // move one chapter in place.
    enum class Then { Nothing, FlipDirection, NextInPlace, PreviousInPlace };
    struct Case {
        const char* name;
        bool rightToLeft;
        int64_t chapter, start;
        Then then;
        int64_t toldChapter;
        int64_t toldPage; // -1: the told chapter's last page
    } cases[] = {
        {"open at 3, left to right", false, 1, 3, Then::Nothing, 1, 3},
        {"open at 3, right to left", true, 1, 3, Then::Nothing, 1, 3},
        {"open at 0, right to left", true, 1, 0, Then::Nothing, 1, 0},
        {"direction switched on page 1", false, 1, 1, Then::FlipDirection, 1, 1},
        {"direction switched back on page 1", true, 1, 1, Then::FlipDirection, 1, 1},
        {"next chapter in place", false, 1, 5, Then::NextInPlace, 2, 0},
        {"next chapter in place, right to left", true, 1, 5, Then::NextInPlace, 2, 0},
        {"previous chapter in place", false, 1, 2, Then::PreviousInPlace, 0, -1},
        {"previous chapter in place, right to left", true, 1, 2, Then::PreviousInPlace, 0, -1},
    };
    // Each case sets the preferences, clears the history and opens a fresh reader. It drops the
    // reader at the end, so no state carries into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Horizontal paging is set, so that isScrollToLeft decides the reading order.
        prefs().setBool("isScrollHorizontally", true);
        prefs().setBool("isScrollToLeft", c.rightToLeft);
        told->history.clear();
        openAt(c.chapter, c.start);
        ASSERT_EQ(last(), (PageOpener::Told{c.start, name(c.chapter)})) << "at the opening";
        switch (c.then) {
        case Then::Nothing:
            break;
        case Then::FlipDirection:
            // The preference is flipped before switchPageScrollDirection is called, so the rebuilt
            // container reads the new order. The reported page must stay 1.
            prefs().setBool("isScrollToLeft", !c.rightToLeft);
            reader->switchPageScrollDirection();
            break;
        case Then::NextInPlace:
            reader->nextChaperWithoutQuit();
            // The in-place move must finish its own set-up before the reports are checked.
            ASSERT_TRUE(waitForSetUp(2));
            break;
        case Then::PreviousInPlace:
            reader->preChaperWithoutQuit();
            ASSERT_TRUE(waitForSetUp(2));
            break;
        }
        // A negative toldPage means the last page of the told chapter. For example, moving back
        // from chapter 1 to a 10-page chapter 0 expects page 9. Moving forward always expects page
        // 0 of chapter 2.
        const int64_t page = c.toldPage >= 0 ? c.toldPage : pages(c.toldChapter) - 1;
        EXPECT_EQ(last(), (PageOpener::Told{page, name(c.toldChapter)}));
        // The reader's own record must agree with what the opener was told.
        EXPECT_EQ(reader->pageRecord(), page);
        // Quitting before the fold of an in-place move ends saves the same page under the same chapter.
        const auto save = quit();
        EXPECT_EQ(save.page, page);
        EXPECT_EQ(save.chapter, c.toldChapter);
        EXPECT_EQ(save.name, name(c.toldChapter));
        // Drops the reader, so the next case's openAt builds a new one.
        reader.reset();
    }
}

TEST_F(OpenerPage, ATabletSwitchedToOnePageTellsAndShowsThePageAtOnce) {
    // A tablet in landscape shows two pages side by side, which is what the first assertion
    // depends on.
    platform::ui::Device::current().setDeviceClass(platform::ui::DeviceClass::Pad97);
    ASSERT_TRUE(platform::ui::Application::shared().rotate(platform::ui::Orientation::LandscapeLeft));
    prefs().setBool("isScrollHorizontally", true);
    // Opening at index 5 gives the spread of indexes 4 and 5. The indicator is one-based, so it
    // shows "(5,6)", and the report names page 4.
    openAt(1, 5);
    ASSERT_EQ(reader->pageViewController()->viewControllers().size(), 2u);
    EXPECT_EQ(last(), (PageOpener::Told{4, name(1)})) << "the spread starts on its even page";
    EXPECT_TRUE(reader->pageIndicatorLabel()->text().starts_with("(5,6) / "))
        << reader->pageIndicatorLabel()->text();

    prefs().setBool("singlePageInLandscape", true);
    // Going to one page keeps the reported page at 4 and shows it straight away as "5 / ", with no
    // turn needed.
    reader->switchToOneOrTwoPagesInLandscapIpad();
    ASSERT_EQ(reader->pageViewController()->viewControllers().size(), 1u);
    EXPECT_EQ(last(), (PageOpener::Told{4, name(1)}));
    EXPECT_TRUE(reader->pageIndicatorLabel()->text().starts_with("5 / "))
        << reader->pageIndicatorLabel()->text();

    prefs().setBool("singlePageInLandscape", false);
    // Back to two pages: the same spread, "(5,6)", returns.
    reader->switchToOneOrTwoPagesInLandscapIpad();
    EXPECT_TRUE(reader->pageIndicatorLabel()->text().starts_with("(5,6) / "))
        << reader->pageIndicatorLabel()->text();
    // The save made on leaving is also page 4, the start of the spread.
    EXPECT_EQ(quit().page, 4);
}

} // namespace
