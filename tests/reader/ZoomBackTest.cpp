// A page zoomed and zoomed back, by a double tap or a pinch through the window's own input, shows its
// picture where it was fitted: the scroll view brings its offset back within the content on every zoom, so
// no page is left shifted with most of the screen blank. Phone and tablet, upright and turned, one page, a
// spread's pages and the continual strip. The strip itself moves only as its double tap asks (upright, the
// tapped row centred; turned, not at all), whether the bars were shown or hidden before the gesture.

#include <algorithm>
#include <string>
#include <string_view>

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
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

// Where the picture stands in its page view's frame: the image view's frame less the content offset.
Rect pictureIn(const ImageScrollView& page) {
    const Rect f = page.zoomImageView()->frame();
    const Point o = page.contentOffset();
    return {f.x() - o.x, f.y() - o.y, f.width(), f.height()};
}

void expectOffsetWithinContent(const ImageScrollView& page, const char* when) {
    const Point o = page.contentOffset(), lo = page.minimumContentOffset(), hi = page.maximumContentOffset();
    EXPECT_TRUE(o.x >= lo.x - 1e-6 && o.x <= hi.x + 1e-6 && o.y >= lo.y - 1e-6 && o.y <= hi.y + 1e-6)
        << when << ": offset (" << o.x << ", " << o.y << ") outside (" << lo.x << ", " << lo.y << ") ... ("
        << hi.x << ", " << hi.y << ")";
}

class ZoomBack : public ChapterTest {
protected:
    ZoomBack() : ChapterTest(6) {}
};

TEST_F(ZoomBack, ADoubleTapOrAPinchInAndBackLeavesThePictureWhereItWasFitted) {
    const Size tall{640, 920};
    const auto P = Orientation::Portrait, L = Orientation::LandscapeLeft;
    struct Case {
        const char* name;
        DeviceClass device;
        bool singlePageInLandscape;
        bool strip;
        std::vector<Orientation> orientations; // opened in the first, then turned to each of the others
        size_t page;                           // which of the pages shown (the right one of a spread: 1)
    } cases[] = {
        {"phone upright", DeviceClass::Phone47, false, false, {P}, 0},
        {"phone turned", DeviceClass::Phone47, false, false, {P, L}, 0},
        {"tablet upright", DeviceClass::Pad97, false, false, {P}, 0},
        {"tablet turned, one page in landscape", DeviceClass::Pad97, true, false, {P, L}, 0},
        {"tablet turned into the spread, the right page", DeviceClass::Pad97, false, false, {P, L}, 1},
        {"tablet opened in the spread, the left page", DeviceClass::Pad97, false, false, {L}, 0},
        {"tablet opened in the spread, the right page", DeviceClass::Pad97, false, false, {L}, 1},
        {"strip, phone upright", DeviceClass::Phone47, false, true, {P}, 0},
        {"strip, tablet upright", DeviceClass::Pad97, false, true, {P}, 0},
        {"strip, tablet turned", DeviceClass::Pad97, false, true, {P, L}, 0},
        {"strip, tablet turned and back upright", DeviceClass::Pad97, false, true, {P, L, P}, 0},
    };
    auto& app = platform::ui::Application::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ui::Device::current().setDeviceClass(c.device);
        prefs().setBool("singlePageInLandscape", c.singlePageInLandscape);
        prefs().setBool("isContinualScroll", c.strip);
        ASSERT_TRUE(turn(c.orientations.front()) ||
                    platform::ui::Screen::main().interfaceOrientation() == c.orientations.front());
        window->setFrame(platform::ui::Screen::main().bounds()); // the new device's screen, turned or not
        writePages(tall);
        openChapter();
        for (size_t i = 1; i < c.orientations.size(); ++i)
            ASSERT_TRUE(turn(c.orientations[i]));
        clock->advanceBy(1);
        reader->view()->layoutIfNeeded();

        std::shared_ptr<ImageScrollView> page;
        if (c.strip) {
            ASSERT_TRUE(reader->strip());
            ASSERT_TRUE(platform::RunLoop::main().runUntil(
                [&] { return reader->strip()->decodesInFlight() == 0; }, kWaitLimitSeconds));
            reader->view()->layoutIfNeeded();
            auto cell = std::dynamic_pointer_cast<ImageViewCell>(
                reader->strip()->collectionView()->cellForItem({0, 0}));
            ASSERT_TRUE(cell);
            page = cell->imageScrollView();
        } else {
            auto container = reader->pageViewController();
            ASSERT_TRUE(container);
            const auto shown = container->viewControllers();
            ASSERT_GT(shown.size(), c.page);
            auto* controller = dynamic_cast<ImageViewController*>(shown[c.page].get());
            ASSERT_TRUE(controller);
            page = controller->scrollView();
        }
        ASSERT_TRUE(page && page->showsImage());
        const double fitted = page->zoomScale();
        const Rect before = pictureIn(*page);
        // The middle of the part of the page view on the screen (a strip row may run past its foot, under
        // the bars when they show): a double tap there zooms this page.
        const auto place = [&] {
            const Rect r = page->convertRectTo(page->bounds(), nullptr);
            const Rect screen = window->bounds();
            return Point{(std::max(r.minX(), screen.minX()) + std::min(r.maxX(), screen.maxX())) / 2,
                         (std::max(r.minY(), screen.minY()) + std::min(r.maxY(), screen.maxY())) / 2};
        };

        struct Gesture {
            const char* name;
            std::function<void()> in, back;
        } gestures[] = {
            {"double tap", [&] { ASSERT_TRUE(app.handleTap(place(), 2)); },
             [&] { ASSERT_TRUE(app.handleTap(place(), 2)); }},
            {"pinch out and back", [&] { ASSERT_TRUE(app.handlePinch(place(), 1.6)); },
             [&] { ASSERT_TRUE(app.handlePinch(place(), 1 / 1.6)); }},
        };
        // The strip is tried with the bars shown by a middle tap first, and hidden (as the reader opens).
        const std::vector<bool> barsShownBefore =
            c.strip ? std::vector<bool>{true, false} : std::vector<bool>{false};
        for (const auto& g : gestures) {
            for (const bool barsShown : barsShownBefore) {
                SCOPED_TRACE(std::string(g.name) +
                             (barsShown ? ", bars shown before" : ", bars hidden before"));
                const auto strip = c.strip ? reader->strip()->collectionView() : nullptr;
                if (barsShown == reader->navigationBarIsInvisible()) {
                    const double stood = strip->contentOffset().y;
                    tapMiddle();
                    clock->advanceBy(1);
                    platform::RunLoop::main().drain();
                    ASSERT_EQ(reader->navigationBarIsInvisible(), !barsShown);
                    // The bars are drawn over the strip: no inset follows them in or out to move its rows.
                    EXPECT_NEAR(strip->contentOffset().y, stood, 0.5) << "as the bars came or went";
                }
                const Rect stripFrame = strip ? strip->frame() : Rect{};
                const double stripBefore = strip ? strip->contentOffset().y : 0;

                g.in();
                EXPECT_GT(page->zoomScale(), fitted * 1.5);
                expectOffsetWithinContent(*page, "zoomed in");
                g.back();
                EXPECT_NEAR(page->zoomScale(), fitted, 1e-9);
                expectOffsetWithinContent(*page, "zoomed back");
                const Rect after = pictureIn(*page);
                const Size bounds = page->bounds().size;
                EXPECT_NEAR(after.width(), before.width(), 0.5);
                EXPECT_NEAR(after.height(), before.height(), 0.5);
                // Along a side the picture fits, it stands where it stood; along one it overflows, it covers
                // the page view (the offset check above) wherever the zoom left it.
                if (before.width() <= bounds.width + 0.5) {
                    EXPECT_NEAR(after.x(), before.x(), 0.5)
                        << describe(after) << ", fitted " << describe(before);
                }
                if (before.height() <= bounds.height + 0.5) {
                    EXPECT_NEAR(after.y(), before.y(), 0.5)
                        << describe(after) << ", fitted " << describe(before);
                }
                if (!strip) continue;

                // The double tap hides the bars and they stay hidden; a pinch leaves them as they were. The
                // strip keeps its frame and moves only as the gesture asks: a pinch not at all, a double tap
                // upright centres the tapped row, row 0 (as far as the strip reaches), turned it leaves the
                // strip where it stood.
                const bool doubleTap = std::string_view(g.name) == "double tap";
                EXPECT_EQ(reader->navigationBarIsInvisible(), doubleTap || !barsShown);
                EXPECT_EQ(strip->frame(), stripFrame);
                double expected = stripBefore;
                if (doubleTap && c.orientations.back() == P) {
                    const auto row = strip->frameForItem({0, 0});
                    ASSERT_TRUE(row);
                    expected = std::clamp(row->midY() - strip->bounds().size.height / 2,
                                          strip->minimumContentOffset().y, strip->maximumContentOffset().y);
                }
                EXPECT_NEAR(strip->contentOffset().y, expected, 0.5) << "the strip stood at " << stripBefore;
            }
        }

        reader->willGoToShelfView();
        nav->popViewController(false);
        drainMain("the reader to leave");
        reader.reset();
    }
}

} // namespace
