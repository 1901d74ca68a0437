#include "Classes/Reader/ReaderChrome.h"
#include "Classes/Reader/ComicPageViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toolbar.h"
#include "reader/ReaderFixture.h"

using namespace readertest;
using Zone = ReaderChrome::Zone;
using End = ReaderChrome::ChapterEnd;

namespace {

TEST(ReaderChromeRules, TapZonesAreStrict) {
    struct Case {
        double x;
        bool pad;
        Zone zone;
    } cases[] = {
        {79, false, Zone::Left},   {80, false, Zone::Middle}, {295, false, Zone::Middle},
        {296, false, Zone::Right}, {119, true, Zone::Left},   {120, true, Zone::Middle},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReaderChrome::zoneOf(c.x, c.pad ? 768 : 375, c.pad), c.zone) << c.x;
}

TEST(ReaderChromeRules, SideTapsStepByPagesOrSpreadsAndChangeChapterByReadingDirection) {
    struct Case {
        Zone zone;
        int64_t pageNumber, n;
        bool spread, rtl;
        std::optional<int64_t> target;
        End chapter;
    } cases[] = {
        {Zone::Right, 3, 10, false, false, 4, End::None},
        {Zone::Left, 3, 10, false, false, 2, End::None},
        {Zone::Right, 9, 10, false, false, std::nullopt, End::Next},
        {Zone::Left, 0, 10, false, false, std::nullopt, End::Previous},
        {Zone::Left, 0, 10, false, true, std::nullopt, End::Next}, // right to left: the left is onwards
        {Zone::Right, 9, 10, false, true, std::nullopt, End::Previous},
        {Zone::Right, 8, 10, true, false, std::nullopt, End::Next}, // the last spread
        {Zone::Right, 4, 10, true, false, 6, End::None},            // a spread is one step
        {Zone::Right, 5, 10, true, false, 6, End::None},
        {Zone::Left, 4, 10, true, false, 2, End::None},
        {Zone::Right, 6, 7, true, false, std::nullopt, End::Next},
        {Zone::Middle, 3, 10, false, false, std::nullopt, End::None},
    };
    for (const auto& c : cases) {
        auto tap = ReaderChrome::sideTap(c.zone, c.pageNumber, c.n, c.spread, c.rtl);
        EXPECT_EQ(tap.target, c.target)
            << c.pageNumber << "/" << c.n << " spread " << c.spread << " rtl " << c.rtl;
        EXPECT_EQ(tap.chapter, c.chapter) << c.pageNumber << "/" << c.n;
    }
}

TEST(ReaderChromeRules, PageLabelsNameThePagesShownInReadingOrder) {
    struct Case {
        int64_t display, n;
        bool rtl, spread;
        std::string text;
    } cases[] = {
        {3, 10, false, false, "4 / 10"},    {2, 10, false, true, "(3,4) / 10"},
        {3, 10, false, true, "(3,4) / 10"}, {6, 7, false, true, "7 / 7"},
        {0, 10, true, false, "10 / 10"},    {2, 10, true, true, "(7,8) / 10"},
        {0, 10, true, true, "(9,10) / 10"}, {6, 7, true, true, "1 / 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReaderChrome::pageLabelText(c.display, c.n, c.rtl, c.spread), c.text)
            << c.display << "/" << c.n << " rtl " << c.rtl << " spread " << c.spread;
    EXPECT_EQ(ReaderChrome::statusText("4 / 10", "Comic", "Ch.1", "09:05 PM", false),
              " Ch.1  4/10  09:05 PM  ");
    EXPECT_EQ(ReaderChrome::statusText("4 / 10", "Comic", "Ch.1", "09:05 PM", true),
              "Comic Ch.1  4/10  09:05 PM  ");
}

class Chrome : public ChapterTest {
protected:
    void openReader(bool splash = false) { openChapter({.splash = splash, .settle = false}); }
    bool barsVisible() const { return !nav->isNavigationBarHidden(); }
};

TEST_F(Chrome, TheReaderOpensInFullScreenAndAMiddleTapToggles) {
    openReader();
    clock->advanceBy(0.1);
    EXPECT_FALSE(barsVisible());
    EXPECT_TRUE(reader->toolBar()->isHidden());
    EXPECT_TRUE(reader->prefersStatusBarHidden());
    const auto size = reader->view()->bounds().size;
    reader->handleSingleTapAt({size.width / 2, size.height / 2});
    clock->advanceBy(ComicReaderViewController::kFullScreenAnimation);
    EXPECT_TRUE(barsVisible());
    EXPECT_FALSE(reader->toolBar()->isHidden());
    EXPECT_EQ(reader->toolBar()->frame().origin.y, size.height - reader->toolBar()->frame().size.height);
    EXPECT_FALSE(reader->prefersStatusBarHidden());
    reader->handleSingleTapAt({size.width / 2, size.height / 2});
    clock->advanceBy(ComicReaderViewController::kFullScreenAnimation);
    EXPECT_FALSE(barsVisible());
    EXPECT_TRUE(reader->toolBar()->isHidden());

    // Leaving gives every bar back at once.
    nav->popViewController(false);
    EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(Chrome, TheAnimatedOpeningEntersFullScreenLater) {
    openReader(true);
    EXPECT_TRUE(barsVisible());
    clock->advanceBy(ComicReaderViewController::kSplashFullScreenDelay);
    EXPECT_FALSE(barsVisible());
}

TEST_F(Chrome, SideTapsTurnPagesInTheScrollModeAndHideTheBars) {
    prefs().setBool("isScrollMode", true);
    prefs().setBool("isScrollHorizontally", true);
    openReader();
    const auto size = reader->view()->bounds().size;
    reader->exitFullScreen();
    clock->advanceBy(1);
    reader->handleSingleTapAt({size.width - 10, size.height / 2});
    EXPECT_EQ(reader->pageViewController()->currentPage(), 1);
    EXPECT_FALSE(barsVisible());
    EXPECT_EQ(reader->pageIndicatorLabel()->text(), "2 / " + std::to_string(reader->pagesCount()));
    reader->handleSingleTapAt({10, size.height / 2});
    EXPECT_EQ(reader->pageViewController()->currentPage(), 0);
    // With horizontal page curl the container takes side taps itself.
    prefs().setBool("isScrollMode", false);
    reader->handleSingleTapAt({size.width - 10, size.height / 2});
    EXPECT_EQ(reader->pageViewController()->currentPage(), 0);
}

TEST_F(Chrome, ABookmarkMovesTheFlagAndTellsAFavouritesOpener) {
    openReader();
    auto r = reader;
    r->setIsFavorited(true);
    r->bookPageMarkPressed();
    EXPECT_FALSE(r->bookPageMarkRed()->isHidden());
    EXPECT_EQ(opener->reportsOfType(2).size(), 1u);
    r->bookPageMarkPressed(); // already marked
    EXPECT_EQ(opener->reportsOfType(2).size(), 1u);
    r->bookPageMarkRedPressed();
    clock->advanceBy(ComicReaderViewController::kFlagAnimation);
    EXPECT_TRUE(r->bookPageMarkRed()->isHidden());
    EXPECT_EQ(opener->reportsOfType(3).size(), 1u);

    // An opener that answers nothing: only the flag moves.
    opener->responds = false;
    r->bookPageMarkPressed();
    EXPECT_FALSE(r->bookPageMarkRed()->isHidden());
    EXPECT_EQ(opener->reportsOfType(2).size(), 1u);
}

class ShelfOpener final : public ComicReaderViewControllerDelegate {
public:
    void goToVolume(int64_t) override {}
    bool respondsToAddToShelf() const override { return true; }
    void addToShelf() override { ++added; }
    bool respondsToComicReaderByPageId() const override { return true; }
    void comicReaderByPageId(int64_t, int64_t, const std::string&, uint64_t type) override {
        if (type == 2) ++bookmarks;
    }
    int added = 0, bookmarks = 0;
};

TEST_F(Chrome, ABookmarkOnAComicNotOnTheShelfAsksFirst) {
    openReader();
    auto shelf = std::make_shared<ShelfOpener>();
    reader->setComicReaderViewControllerDelegate(shelf);
    int posted = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "updated_latest_in_my_comics", [&](const platform::Notification&) { ++posted; });
    reader->bookPageMarkPressed();
    ASSERT_FALSE(alerts().empty());
    auto prompt = alerts().back();
    EXPECT_EQ(prompt->message(), std::optional<std::string>(platform::localizedString("addBookmarkNote")));
    prompt->pressButton(0);
    EXPECT_EQ(shelf->added, 0);
    EXPECT_TRUE(reader->bookPageMarkRed()->isHidden());

    reader->bookPageMarkPressed();
    alerts().back()->pressButton(1);
    EXPECT_EQ(shelf->added, 1);
    EXPECT_EQ(shelf->bookmarks, 1);
    EXPECT_TRUE(reader->isFavorited());
    EXPECT_FALSE(reader->bookPageMarkRed()->isHidden());
    EXPECT_EQ(posted, 1);
}

} // namespace
