// After a turn of the device the page is fitted to the page view it is shown in, not to the screen: on the
// phones that keep 44 points clear on either side in landscape (812 and 896 points long) the page view is
// 88 points narrower than the screen, and a page fitted to the screen's width spilt past its right edge.
// Every other device keeps its fit. Zooming in and back out after the turn brings the page back inside.

#include <algorithm>
#include <vector>

#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ImageViewCell.h"
#include "Classes/Reader/ImageViewController.h"
#include "Classes/Reader/ReaderStrip.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "reader/ReaderFixture.h"

using namespace readertest;
using platform::ui::DeviceClass;
using platform::ui::Orientation;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

class TurnFit : public ChapterTest {
protected:
    TurnFit() : ChapterTest(6) {}

    // Opens the chapter in the first orientation, every page a tall picture, and turns through the others.
    void openAndTurn(DeviceClass device, const std::vector<Orientation>& orientations) {
        useDevice(device);
        ASSERT_TRUE(turn(orientations.front()) ||
                    platform::ui::Screen::main().interfaceOrientation() == orientations.front());
        writePages(Size{640, 920});
        openChapter();
        for (size_t i = 1; i < orientations.size(); ++i)
            ASSERT_TRUE(turn(orientations[i]));
        clock->advanceBy(1);
        reader->view()->layoutIfNeeded();
    }

    void closeReader() {
        reader->willGoToShelfView();
        nav->popViewController(false);
        drainMain("the reader to leave");
        reader.reset();
        turn(Orientation::Portrait);
    }

    // The picture and its page view on the screen.
    static Rect onScreen(const platform::ui::View& v) { return v.convertRectTo(v.bounds(), nullptr); }

    // The picture spans its page view's width (`width` points) from its left edge, and scrolls no further
    // sideways.
    static void expectFitted(const platform::ui::ScrollView& view, const platform::ui::View& picture,
                             double width, const char* when) {
        SCOPED_TRACE(when);
        const Rect place = onScreen(view), drawn = onScreen(picture);
        EXPECT_DOUBLE_EQ(place.width(), width) << "the page view at " << describe(place);
        EXPECT_NEAR(drawn.width(), width, 0.5) << "drawn at " << describe(drawn) << " in " << describe(place);
        EXPECT_NEAR(drawn.minX(), place.minX(), 0.5)
            << "drawn at " << describe(drawn) << " in " << describe(place);
        EXPECT_LE(view.contentSize().width, view.bounds().width() + 0.5);
        EXPECT_EQ(view.contentOffset().x, 0);
    }

    // Every strip row on the screen shows its page at zoom 1 across the strip's `width`.
    static void expectRowsSpan(platform::ui::CollectionView& cv, double width, const char* when) {
        const auto visible = cv.indexPathsForVisibleItems();
        ASSERT_FALSE(visible.empty());
        for (const auto& ip : visible) {
            SCOPED_TRACE(::testing::Message() << "row " << ip.row);
            auto* cell = dynamic_cast<ImageViewCell*>(cv.cellForItem(ip).get());
            ASSERT_TRUE(cell);
            auto& view = *cell->imageScrollView();
            ASSERT_TRUE(view.showsImage());
            EXPECT_DOUBLE_EQ(view.zoomScale(), 1);
            expectFitted(view, *view.zoomImageView(), width, when);
        }
    }

    // A pinch to the smallest zoom: the picture is half its page view's width, in the middle of it.
    static void expectInsideAtSmallest(const platform::ui::ScrollView& view,
                                       const platform::ui::View& picture, double width) {
        const Rect place = onScreen(view), drawn = onScreen(picture);
        EXPECT_NEAR(drawn.width(), width / 2, 0.5) << "drawn at " << describe(drawn);
        EXPECT_NEAR(drawn.midX(), place.midX(), 0.5)
            << "drawn at " << describe(drawn) << " in " << describe(place);
        EXPECT_EQ(view.contentOffset().x, 0);
    }
};

// The page controller's page (page curl and page scroll) after turns on each device. `width` is the page
// view's width once turned, which the picture spans: 88 points less than the screen on the 5.8- and 6.5-inch
// phones in landscape, the screen's width on every other device and upright.
TEST_F(TurnFit, ThePageSpansItsPageViewAfterATurn) {
    const auto P = Orientation::Portrait, L = Orientation::LandscapeLeft, R = Orientation::LandscapeRight;
    struct Case {
        const char* name;
        DeviceClass device;
        bool scrollMode;
        std::vector<Orientation> orientations; // opened in the first, then turned to each of the others
        double width;
    } cases[] = {
        {"5.8-inch, page curl, turned", DeviceClass::Phone58, false, {P, L}, 812 - 88},
        {"5.8-inch, page scroll, turned", DeviceClass::Phone58, true, {P, R}, 812 - 88},
        {"6.5-inch, page curl, turned", DeviceClass::Phone65, false, {P, R}, 896 - 88},
        {"6.5-inch, page scroll, turned", DeviceClass::Phone65, true, {P, L}, 896 - 88},
        {"5.8-inch, opened turned, to the other side", DeviceClass::Phone58, false, {L, R}, 812 - 88},
        {"6.5-inch, turned and back to the first side", DeviceClass::Phone65, true, {L, P, L}, 896 - 88},
        {"5.8-inch, turned and upright again", DeviceClass::Phone58, false, {P, L, P}, 375},
        {"6.5-inch, opened turned, upright", DeviceClass::Phone65, true, {L, P}, 414},
        // Every other device as before: the screen's width, which is its page view's.
        {"5.5-inch, page curl, turned", DeviceClass::Phone55, false, {P, L}, 736},
        {"4.7-inch, page scroll, turned", DeviceClass::Phone47, true, {P, R}, 667},
        {"4.7-inch, turned and upright again", DeviceClass::Phone47, false, {P, L, P}, 375},
        {"11-inch tablet, one page, turned", DeviceClass::Pad11, true, {P, L}, 1194},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs().setBool("isScrollMode", c.scrollMode);
        prefs().setBool("singlePageInLandscape", true);
        openAndTurn(c.device, c.orientations);
        if (HasFatalFailure()) return;
        auto container = reader->pageViewController();
        ASSERT_TRUE(container);
        const auto shown = container->viewControllers();
        ASSERT_EQ(shown.size(), 1u);
        auto* page = dynamic_cast<ImageViewController*>(shown.front().get());
        ASSERT_TRUE(page && page->showsImage());
        auto& view = *page->scrollView();
        const double s = view.zoomScaleOriganal();
        EXPECT_DOUBLE_EQ(view.zoomScale(), s);
        EXPECT_DOUBLE_EQ(view.minimumZoomScale(), s / 2);
        EXPECT_DOUBLE_EQ(view.maximumZoomScale(), 2 * s);
        expectFitted(view, *page->imageView(), c.width, "after the turn");

        // A double tap zooms to twice the fit about the middle, a second comes back to it.
        const Rect place = onScreen(view);
        const platform::ui::Point middle{place.midX(), place.midY()};
        ASSERT_TRUE(platform::ui::Application::shared().handleTap(middle, 2));
        clock->advanceBy(1);
        EXPECT_DOUBLE_EQ(view.zoomScale(), 2 * s);
        EXPECT_NEAR(view.contentSize().width, 2 * c.width, 0.5);
        EXPECT_LE(view.contentOffset().x, view.contentSize().width - view.bounds().width() + 0.5);
        ASSERT_TRUE(platform::ui::Application::shared().handleTap(middle, 2));
        clock->advanceBy(1);
        EXPECT_DOUBLE_EQ(view.zoomScale(), s);
        expectFitted(view, *page->imageView(), c.width, "zoomed in and back");
        // A pinch out as far as it goes.
        ASSERT_TRUE(platform::ui::Application::shared().handlePinch(middle, 0.1));
        EXPECT_DOUBLE_EQ(view.zoomScale(), s / 2);
        expectInsideAtSmallest(view, *page->imageView(), c.width);

        closeReader();
    }
}

// The continual strip after turns: each row's page is drawn across the strip's width, which on the 5.8- and
// 6.5-inch phones in landscape keeps 44 points clear on either side, and a double tap in and out of it
// leaves the page inside.
TEST_F(TurnFit, TheStripsPagesSpanTheStripAfterATurn) {
    const auto P = Orientation::Portrait, L = Orientation::LandscapeLeft, R = Orientation::LandscapeRight;
    struct Case {
        const char* name;
        DeviceClass device;
        std::vector<Orientation> orientations;
        Rect strip; // on the screen
    } cases[] = {
        {"5.8-inch, turned", DeviceClass::Phone58, {P, L}, {44, 0, 812 - 88, 375}},
        {"6.5-inch, turned", DeviceClass::Phone65, {P, R}, {44, 0, 896 - 88, 414}},
        {"5.8-inch, turned and upright again", DeviceClass::Phone58, {P, L, P}, {0, 0, 375, 812}},
        {"4.7-inch, turned", DeviceClass::Phone47, {P, L}, {0, 0, 667, 375}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs().setBool("isContinualScroll", true);
        openAndTurn(c.device, c.orientations);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(reader->strip());
        auto cv = reader->strip()->collectionView();
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return reader->strip()->decodesInFlight() == 0; }, kWaitLimitSeconds));
        reader->view()->layoutIfNeeded();
        EXPECT_EQ(onScreen(*cv), c.strip);
        expectRowsSpan(*cv, c.strip.width(), "after the turn");
        if (HasFatalFailure()) return;
        const auto visible = cv->indexPathsForVisibleItems();
        // A double tap on the first row shown zooms it in; a second brings it back to the strip's width.
        auto* cell = dynamic_cast<ImageViewCell*>(cv->cellForItem(visible.front()).get());
        auto& view = *cell->imageScrollView();
        Rect row = onScreen(view);
        const Rect screen = platform::ui::Screen::main().bounds();
        const platform::ui::Point inside{row.midX(), std::max(row.minY(), 0.0) + 40};
        ASSERT_LT(inside.y, std::min(row.maxY(), screen.maxY()));
        ASSERT_TRUE(platform::ui::Application::shared().handleTap(inside, 2));
        clock->advanceBy(1);
        EXPECT_DOUBLE_EQ(view.zoomScale(), 2);
        row = onScreen(view);
        const platform::ui::Point again{row.midX(), std::max(row.minY(), 0.0) + 40};
        ASSERT_TRUE(platform::ui::Application::shared().handleTap(again, 2));
        clock->advanceBy(1);
        EXPECT_DOUBLE_EQ(view.zoomScale(), 1);
        expectFitted(view, *view.zoomImageView(), c.strip.width(), "zoomed in and back");
        ASSERT_TRUE(platform::ui::Application::shared().handlePinch(again, 0.1));
        EXPECT_DOUBLE_EQ(view.zoomScale(), 0.5);
        expectInsideAtSmallest(view, *view.zoomImageView(), c.strip.width());

        closeReader();
        prefs().setBool("isContinualScroll", false);
    }
}

// A strip built while the phone is already turned (a chapter opened turned in the strip, or the strip chosen
// from the settings panel while turned) takes the frame a turn gives it: between the 44-point sides on the
// 5.8- and 6.5-inch phones, so no page runs under the housing; the whole view elsewhere.
TEST_F(TurnFit, AStripBuiltWhileTurnedTakesTheFrameATurnGives) {
    const auto P = Orientation::Portrait, L = Orientation::LandscapeLeft, R = Orientation::LandscapeRight;
    struct Case {
        const char* name;
        DeviceClass device;
        bool chosenWhileTurned; // else the chapter is opened in the strip
        std::vector<Orientation> orientations;
        Rect strip; // on the screen
    } cases[] = {
        {"5.8-inch, chosen while turned", DeviceClass::Phone58, true, {L}, {44, 0, 812 - 88, 375}},
        {"6.5-inch, chosen while turned", DeviceClass::Phone65, true, {P, R}, {44, 0, 896 - 88, 414}},
        {"5.8-inch, opened turned", DeviceClass::Phone58, false, {R}, {44, 0, 812 - 88, 375}},
        {"6.5-inch, opened turned", DeviceClass::Phone65, false, {L}, {44, 0, 896 - 88, 414}},
        {"5.8-inch, chosen upright", DeviceClass::Phone58, true, {P}, {0, 0, 375, 812}},
        {"4.7-inch, chosen while turned", DeviceClass::Phone47, true, {L}, {0, 0, 667, 375}},
        {"5.5-inch, opened turned", DeviceClass::Phone55, false, {R}, {0, 0, 736, 414}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs().setBool("isContinualScroll", !c.chosenWhileTurned);
        openAndTurn(c.device, c.orientations);
        if (HasFatalFailure()) return;
        if (c.chosenWhileTurned) {
            ASSERT_FALSE(reader->strip());
            reader->switchToContinualReadMode();
        }
        ASSERT_TRUE(reader->strip());
        auto cv = reader->strip()->collectionView();
        // Until every row on the screen shows its page.
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] {
                reader->view()->layoutIfNeeded();
                const auto rows = cv->indexPathsForVisibleItems();
                return !rows.empty() && std::ranges::all_of(rows, [&](const auto& ip) {
                    auto* cell = dynamic_cast<ImageViewCell*>(cv->cellForItem(ip).get());
                    return cell && cell->imageScrollView()->showsImage();
                });
            },
            kWaitLimitSeconds));
        EXPECT_EQ(onScreen(*cv), c.strip) << "the strip at " << describe(onScreen(*cv));
        expectRowsSpan(*cv, c.strip.width(), "as built");
        if (HasFatalFailure()) return;
        closeReader();
        prefs().setBool("isContinualScroll", false);
    }
}

} // namespace
