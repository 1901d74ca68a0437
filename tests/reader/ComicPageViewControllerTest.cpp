/*
 * Tests the reader's page container through a fake delegate that hands out plain view controllers
 * tagged with their display index and records which pages were asked for, which chapter calls
 * arrived and which page turns were reported. The fixture resets the device and screen around each
 * test, turns horizontal scrolling on and gives every test a temporary home and a manual clock,
 * which the tests advance before checking anything that follows an animation or a tick. The last
 * three tests check the pure helpers for curl step targets, container frames and display-to-page
 * and image index mapping.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ComicPageViewControllerDelegate.h"
#include "Classes/Reader/ImageViewController.h"
#include "Classes/Reader/ReaderLayout.h"
#include "Classes/Reader/ReaderPageIndex.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Preferences.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "support/TempHome.h"

using namespace platform::ui;

namespace {

// A reader stand-in: pages are plain controllers tagged with their display index.
class FakeBook final : public ComicPageViewControllerDelegate {
public:
    explicit FakeBook(int64_t n) : n(n) {}
    std::shared_ptr<ViewController> viewControllerForPage(int64_t page) override {
        asked.push_back(page);
        // The container pointer is still null while the factory in make runs, since it is set only
        // after the factory returns, so pages requested during construction never count as part of
        // a spread.
        const bool spread = container && container->viewControllers().size() >= 2;
        // Pages 0 to n-1 are served. Page n is also served when the container already shows two
        // controllers and n is odd: with n = 7 in a spread, page 7 returns a controller. Anything
        // else gives nullptr.
        if (page < 0 || !(page < n || (spread && page == n && n % 2 == 1))) return nullptr;
        auto c = std::make_shared<ViewController>();
        // The tag carries the display index, so tags() can read back which pages are on screen.
        c->view()->setTag(static_cast<int>(page));
        return c;
    }
    int64_t pagesCount() const override { return n; }
    void nextChaper() override { calls.push_back("nextChaper"); }
    void previousChapter() override { calls.push_back("previousChapter"); }
    void nextChaperWithoutQuit() override { calls.push_back("nextChaperWithoutQuit"); }
    void preChaperWithoutQuit() override { calls.push_back("preChaperWithoutQuit"); }
    bool isTwoPageModeInLandscape4Pad() const override { return two; }
    void bookControllerDidTurnToPage(int64_t page) override { reported.push_back(page); }

    int64_t n;
    bool two = false;
    // Not owned. make clears it before each new container because the previous container may
    // already be destroyed.
    ComicPageViewController* container = nullptr;
    std::vector<int64_t> asked, reported;
    std::vector<std::string> calls;
};

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Device::current().reset();
        Screen::main().setInterfaceOrientation(Orientation::Portrait);
        // Baseline for every test. Tests that change other preferences set them back at their end,
        // so later tests start from the same state.
        prefs().setBool("isScrollHorizontally", true);
    }
    void TearDown() override {
        Screen::main().setInterfaceOrientation(Orientation::Portrait);
        Device::current().reset();
    }
    static platform::Preferences& prefs() { return platform::Preferences::standard(); }
    // A Pad97 device in landscape-left, the only setup in these tests in which a two-page spread
    // with a middle spine is expected.
    void tabletLandscape() {
        Device::current().setDeviceClass(DeviceClass::Pad97);
        Screen::main().setInterfaceOrientation(Orientation::LandscapeLeft);
    }
    // The frame is set only when the factory returned a container, because mode 2 gives null off a
    // tablet in landscape.
    std::shared_ptr<ComicPageViewController> make(FakeBook& book, int64_t mode, int64_t first,
                                                  bool two = false) {
        book.container = nullptr; // the previous one may be gone
        auto c = ComicPageViewController::bookWithDelegate(&book, mode, nullptr, false, first, two);
        if (c) {
            book.container = c.get();
            c->view()->setFrame({0, 0, 400, 600});
        }
        return c;
    }
    // Reports -1 for a blank ImageViewController standing in the spread and the view tag
    // otherwise, so an odd chapter's last spread reads as {6, -1}.
    static std::vector<int64_t> tags(const ComicPageViewController& c) {
        std::vector<int64_t> out;
        for (auto& vc : c.viewControllers()) {
            auto blank = std::dynamic_pointer_cast<ImageViewController>(vc);
            out.push_back(blank && blank->isBlank() ? -1 : vc->view()->tag());
        }
        return out;
    }
    TempHome home;
    platform::ScopedManualClock clock;
};

// Negative first pages become 0, pages past the end become the last page (2500 of 2000 gives
// 1999), and page 1000 is kept as is. Mode 0 is a curl with the spine at the minimum, mode 1 a
// scroll with a scroll view, and mode 2 only builds on a tablet in landscape.
TEST_F(ContainerTest, TheFactoryChoosesStyleAndSpineAndClampsTheFirstPage) {
    FakeBook book(2000);
    EXPECT_EQ(make(book, 0, -1)->pageNumber(), 0u);
    EXPECT_EQ(make(book, 0, 999)->pageNumber(), 999u);
    EXPECT_EQ(make(book, 0, 1000)->pageNumber(), 1000u); // a long chapter reopens where it was
    EXPECT_EQ(make(book, 0, 2500)->pageNumber(), 1999u);
    EXPECT_FALSE(make(book, 2, 0));

    auto curl = make(book, 0, 0);
    EXPECT_EQ(curl->transitionStyle(), PageViewTransitionStyle::PageCurl);
    EXPECT_EQ(curl->spineLocation(), PageViewSpineLocation::Min);
    auto scroll = make(book, 1, 0);
    EXPECT_EQ(scroll->transitionStyle(), PageViewTransitionStyle::Scroll);
    EXPECT_TRUE(scroll->theScrollView());
    // With the two-page flag set on a phone, the mode alone still picks the scroll style.
    EXPECT_EQ(make(book, 1, 0, true)->transitionStyle(),
              PageViewTransitionStyle::Scroll); // a phone: the mode

    tabletLandscape();
    auto spread = make(book, 2, 0, true);
    ASSERT_TRUE(spread);
    EXPECT_EQ(spread->transitionStyle(), PageViewTransitionStyle::PageCurl);
    EXPECT_EQ(spread->spineLocation(), PageViewSpineLocation::Mid);
    EXPECT_TRUE(spread->isDoubleSided());
    EXPECT_EQ(spread->navigationOrientation(), PageViewNavigationOrientation::Horizontal);
}

// An odd start page rounds down to its even partner (7 pages from page 5 shows {4, 5} and reports
// 4), and a lone last page is paired with a blank.
TEST_F(ContainerTest, ASpreadStartsAtAnEvenPageAndEndsWithABlankPage) {
    tabletLandscape();
    struct Case {
        int64_t n, p;
        std::vector<int64_t> shown;
        int64_t reported;
    } cases[] = {
        {7, 5, {4, 5}, 4},
        {7, 6, {6, -1}, 6},
        {8, 6, {6, 7}, 6},
        {8, 0, {0, 1}, 0},
    };
    for (const auto& c : cases) {
        FakeBook book(c.n);
        book.two = true;
        auto container = make(book, 0, c.p, true);
        // One tick lets the container finish its setup before the shown pages are read.
        clock.advanceBy(1);
        EXPECT_EQ(tags(*container), c.shown) << c.n << "/" << c.p;
        EXPECT_EQ(container->pageNumber(), static_cast<uint32_t>(c.reported));
        EXPECT_EQ(container->currentPage(), c.reported);
    }
}

// From 5 to 3 is Reverse and 3 to 7 is Forward. With the second argument set, 7 to 4 stays Reverse
// while 4 to 0 is Forward, so the flag does not simply follow page order.
TEST_F(ContainerTest, MovesTakeTheirDirectionAndSkipOnlyTheSamePages) {
    FakeBook book(10);
    auto container = make(book, 1, 5);
    container->moveToPage(3);
    EXPECT_EQ(container->lastDirection(), PageViewNavigationDirection::Reverse);
    container->moveToPage(7);
    EXPECT_EQ(container->lastDirection(), PageViewNavigationDirection::Forward);
    container->moveToPage(4, true);
    EXPECT_EQ(container->lastDirection(), PageViewNavigationDirection::Reverse);
    container->moveToPage(0, true);
    EXPECT_EQ(container->lastDirection(), PageViewNavigationDirection::Forward);

    // The page already shown: nothing, unless the chapter changed underneath.
    book.reported.clear();
    auto shown = container->viewControllers().front();
    // Page 0 is already shown, so this call neither reports nor replaces the controller. The next
    // call, with the flag, does both.
    container->moveToPage(0);
    EXPECT_TRUE(book.reported.empty());
    EXPECT_EQ(container->viewControllers().front(), shown);
    container->moveToPage(0, true);
    EXPECT_NE(container->viewControllers().front(), shown);
    EXPECT_EQ(book.reported, (std::vector<int64_t>{0}));
}

// At the last page a forward curl fails, asks the delegate for the neighbouring chapter without
// leaving, and disables touches. Which chapter is asked for swaps with the right-to-left
// preference, and the same holds backwards at page 0.
TEST_F(ContainerTest, ACurlPastTheLastPageChangesChapterInPlaceByReadingDirection) {
    for (bool rightToLeft : {false, true}) {
        prefs().setBool("isScrollToLeft", rightToLeft);
        FakeBook book(10);
        auto container = make(book, 0, 9);
        EXPECT_FALSE(container->userTurn(true));
        EXPECT_EQ(book.calls,
                  (std::vector<std::string>{rightToLeft ? "preChaperWithoutQuit" : "nextChaperWithoutQuit"}));
        EXPECT_FALSE(container->view()->isUserInteractionEnabled());
        // A later move gives the touches back once its curl has run.
        container->moveToPage(3);
        // Touches come back only after a full curl duration of the later move.
        clock.advanceBy(PageViewController::kCurlDuration);
        EXPECT_TRUE(container->view()->isUserInteractionEnabled());

        book.calls.clear();
        auto first = make(book, 0, 0);
        EXPECT_FALSE(first->userTurn(false));
        EXPECT_EQ(book.calls,
                  (std::vector<std::string>{rightToLeft ? "nextChaperWithoutQuit" : "preChaperWithoutQuit"}));
    }
    prefs().setBool("isScrollToLeft", false);
}

TEST_F(ContainerTest, TurnsReportTheirPageOnlyWhenTheyComplete) {
    FakeBook book(10);
    auto container = make(book, 0, 3);
    book.reported.clear();
    // The second argument false stands for a release before halfway: a transition runs, but the
    // page stays 3 and nothing is reported.
    EXPECT_TRUE(container->userTurn(true, false)); // let go before halfway
    EXPECT_TRUE(container->isTransitionInFlight());
    clock.advanceBy(PageViewController::kCurlDuration);
    EXPECT_EQ(container->currentPage(), 3);
    EXPECT_TRUE(book.reported.empty());
    EXPECT_TRUE(container->userTurn(true));
    clock.advanceBy(PageViewController::kCurlDuration);
    EXPECT_EQ(container->currentPage(), 4);
    EXPECT_EQ(book.reported, (std::vector<int64_t>{4}));
    EXPECT_TRUE(container->userTurn(false));
    clock.advanceBy(PageViewController::kCurlDuration);
    EXPECT_EQ(container->currentPage(), 3);
}

// In scroll mode a forward turn at page 9 of 10 fails with no chapter call, while a backward turn
// still reaches 8.
TEST_F(ContainerTest, TheScrollStyleStopsAtItsEndsWithoutChangingChapter) {
    prefs().setBool("isScrollMode", true);
    FakeBook book(10);
    auto container = make(book, 1, 9);
    EXPECT_FALSE(container->userTurn(true));
    EXPECT_TRUE(book.calls.empty());
    EXPECT_TRUE(container->userTurn(false));
    EXPECT_EQ(container->currentPage(), 8);
    prefs().setBool("isScrollMode", false);
}

// From spread 8 of 10 a forward turn changes chapter. From page 2 one forward turn moves a whole
// spread to {4, 5}.
TEST_F(ContainerTest, ASpreadPastItsLastPagesChangesChapter) {
    tabletLandscape();
    FakeBook book(10);
    book.two = true;
    auto container = make(book, 0, 8, true);
    clock.advanceBy(1);
    EXPECT_FALSE(container->userTurn(true));
    EXPECT_EQ(book.calls, (std::vector<std::string>{"nextChaperWithoutQuit"}));
    book.calls.clear();
    container->moveToPage(2);
    clock.advanceBy(1);
    EXPECT_TRUE(container->userTurn(true));
    clock.advanceBy(1);
    EXPECT_EQ(tags(*container), (std::vector<int64_t>{4, 5}));
    EXPECT_EQ(container->pageNumber(), 4u);
}

// Only a drag at an end of the chapter, along the paging axis and toward outside the chapter,
// changes chapter. Right to left swaps previous and next. A mostly vertical velocity such as {1,
// 5}, a middle page, and a leftward drag on a one-page chapter all give no call.
TEST_F(ContainerTest, ScrollDragsAtTheEndsLeaveForTheNeighbouringChapter) {
    struct Case {
        int64_t n, page;
        bool horizontal, rightToLeft;
        Point velocity;
        std::vector<std::string> calls;
    } cases[] = {
        {10, 0, true, false, {5, 1}, {"previousChapter"}},
        {10, 0, true, true, {5, 1}, {"nextChaper"}},
        {10, 0, true, false, {1, 5}, {}},
        {10, 9, true, false, {-5, 0}, {"nextChaper"}},
        {10, 9, true, true, {-5, 0}, {"previousChapter"}},
        {10, 0, false, false, {0, 5}, {"previousChapter"}},
        {10, 9, false, false, {0, -5}, {"nextChaper"}},
        {10, 4, true, false, {5, 0}, {}},
        {1, 0, true, false, {-5, 0}, {}},
        {1, 0, true, false, {5, 0}, {"previousChapter"}},
    };
    for (const auto& c : cases) {
        prefs().setBool("isScrollHorizontally", c.horizontal);
        prefs().setBool("isScrollToLeft", c.rightToLeft);
        FakeBook book(c.n);
        auto container = make(book, 1, c.page);
        container->theScrollView()->beginDrag(c.velocity);
        EXPECT_EQ(book.calls, c.calls)
            << c.n << " " << c.page << " h" << c.horizontal << " rtl" << c.rightToLeft;
    }
    // Between two pages the drag is no end drag.
    prefs().setBool("isScrollHorizontally", true);
    prefs().setBool("isScrollToLeft", false);
    FakeBook book(10);
    auto container = make(book, 1, 0);
    // An offset of 120 lies between two pages, so a rightward drag there is not at an end.
    container->theScrollView()->setContentOffset({120, 0});
    container->theScrollView()->beginDrag({5, 0});
    EXPECT_TRUE(book.calls.empty());
}

// doubleTap() is true by default and false once the doubleTapToZoom preference is set to true.
TEST_F(ContainerTest, DoubleTapZoomIsOffWhenThePreferenceSaysSo) {
    FakeBook book(4);
    EXPECT_TRUE(make(book, 0, 0)->doubleTap());
    prefs().setBool("doubleTapToZoom", true);
    EXPECT_FALSE(make(book, 0, 0)->doubleTap());
    prefs().setBool("doubleTapToZoom", false);
}

TEST(ReaderCurlSteps, OnePageOrOneSpreadInReadingOrder) {
    struct Case {
        int64_t pageNumber, n;
        bool rtl, spread, forward;
        std::optional<int64_t> target;
    } cases[] = {
        {6, 10, true, false, true, 5},  // page index 3 right to left: next is display 5
        {6, 10, true, false, false, 7}, // previous is display 7
        {3, 10, false, false, true, 4},
        {3, 10, false, false, false, 2},
        {9, 10, false, false, true, std::nullopt}, // the last page: next chapter
        {0, 10, false, false, false, std::nullopt},
        {0, 10, true, false, true, std::nullopt}, // right to left, display 0 is the last page
        {0, 1, false, false, true, std::nullopt},
        {0, 1, false, false, false, std::nullopt},
        {4, 10, false, true, true, 6}, // a spread is one step
        {5, 10, false, true, true, 6}, // from its even first page
        {8, 10, false, true, true, std::nullopt},
        {6, 7, false, true, true, std::nullopt}, // the last spread of an odd chapter
        {4, 7, false, true, true, 6},            // reaches page 6
        {2, 10, false, true, false, 0},
        {0, 10, false, true, false, std::nullopt},
        {4, 10, true, true, true, 2},
    };
    // Right to left, display indexes run backwards (display 6 of 10 steps forward to 5). A spread
    // steps two pages from its even first page, and std::nullopt marks the ends, where the chapter
    // changes.
    for (const auto& c : cases)
        EXPECT_EQ(ReaderPageIndex::curlStepTarget(c.pageNumber, c.n, c.rtl, c.spread, c.forward), c.target)
            << c.pageNumber << "/" << c.n << " rtl" << c.rtl << " spread" << c.spread << " fwd" << c.forward;
}

// Phone landscape on a 375x812 screen insets 44 points each side (812 - 88 = 724), while 375x667
// gets no inset. Tablet landscape insets 10 points (1024 - 20 = 1004) unless the single flag is
// set, and portrait is the screen itself.
TEST(ReaderLayoutFrames, ContainerFramesByDeviceAndOrientation) {
    struct Case {
        bool pad, landscape, single;
        Size portrait;
        Rect rebuilt;
    } cases[] = {
        {false, true, false, {375, 812}, {44, 0, 724, 375}},
        {false, true, false, {375, 667}, {0, 0, 667, 375}},
        {false, false, false, {375, 812}, {0, 0, 375, 812}},
        {true, true, false, {768, 1024}, {10, 0, 1004, 768}},
        {true, true, true, {768, 1024}, {0, 0, 1024, 768}},
        {true, false, false, {768, 1024}, {0, 0, 768, 1024}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReaderLayout::rebuiltContainerFrame({c.pad, c.landscape, c.portrait}, c.single), c.rebuilt)
            << c.portrait.width << "x" << c.portrait.height << " pad" << c.pad << " land" << c.landscape;
    // The tablet landscape inset of 10 here comes with the flag true, unlike
    // rebuiltContainerFrame, where true removes it.
    EXPECT_EQ(ReaderLayout::setUpContainerFrame({true, true, {768, 1024}}, true), (Rect{10, 0, 1004, 768}));
    EXPECT_EQ(ReaderLayout::setUpContainerFrame({false, true, {375, 812}}, false), (Rect{44, 0, 724, 375}));
    EXPECT_EQ(ReaderLayout::setUpContainerFrame({false, false, {375, 667}}, false), (Rect{0, 0, 375, 667}));
}

TEST(ReaderPageMapping, WorkedExamplesOfTheThreeIndexes) {
    // 3 images split, right to left: display 0 is page 5, image 2; display 5 is page 0, image 0.
    EXPECT_EQ(ReaderPageIndex::pageIndexOfDisplay(0, 6, true), 5);
    EXPECT_EQ(ReaderPageIndex::imageIndexOfDisplay(0, 6, true, true), 2);
    EXPECT_EQ(ReaderPageIndex::imageIndexOfDisplay(5, 6, true, true), 0);
    // 10 unsplit, right to left, display 2 is page and image 7.
    EXPECT_EQ(ReaderPageIndex::imageIndexOfDisplay(2, 10, true, false), 7);
    // 7 split, left to right, display 7 is image 3.
    EXPECT_EQ(ReaderPageIndex::imageIndexOfDisplay(7, 14, false, true), 3);
}

} // namespace
