// After a turn of the device the pages shown take the fitted zoom scale of the new screen: zoomed to it,
// limits from half to twice it, content at its top-left corner, and the double tap goes to twice it and back.
// A phone fills a portrait screen's height with a wide page; a tablet showing one page in landscape spans
// the screen's width; a tablet's two-page spread keeps every picture within its own page's width (a long
// page scrolls down in its own page view).

#include <cmath>

#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ImageViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "reader/ReaderFixture.h"

using namespace readertest;
using platform::ui::DeviceClass;
using platform::ui::Orientation;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

class RotationZoom : public ChapterTest {
protected:
    RotationZoom() : ChapterTest(6) {}
};

TEST_F(RotationZoom, TheShownPagesTakeTheFittedScaleOfTheNewScreen) {
    const Size tall{640, 920}, wide{1280, 920}, longPage{700, 2000};
    const auto P = Orientation::Portrait, L = Orientation::LandscapeLeft;
    struct Case {
        const char* name;
        DeviceClass device;
        bool singlePageInLandscape;
        Size page;
        std::vector<Orientation> orientations; // opened in the first, then turned to each of the others
        Size drawn;                            // the picture at the fitted scale, points
    } cases[] = {
        // One page in landscape spans the screen's width: a tall page, fitted to the height at first
        // (534 x 768), is drawn 1024 wide and scrolls down.
        {"tablet, one page in landscape, a tall page turned",
         DeviceClass::Pad97,
         true,
         tall,
         {P, L},
         {1024, 1024 * 920.0 / 640}},
        {"tablet, one page in landscape, a wide page turned",
         DeviceClass::Pad97,
         true,
         wide,
         {P, L},
         {1024, 1024 * 920.0 / 1280}},
        // The spread's pages are 492 x 768. A tall page: the smaller of the width basis and
        // (1024 - 104) / 2 for the page's width, so 460 wide.
        {"tablet spread, tall pages turned",
         DeviceClass::Pad97,
         false,
         tall,
         {P, L},
         {460, 460 * 920.0 / 640}},
        // A long page the same: 460 wide, and it scrolls down in its own page view.
        {"tablet spread, long pages turned",
         DeviceClass::Pad97,
         false,
         longPage,
         {P, L},
         {460, 460 * 2000.0 / 700}},
        // A wide page: the screen's width would draw it over its neighbour; it spans its own page's width.
        {"tablet spread, wide pages turned",
         DeviceClass::Pad97,
         false,
         wide,
         {P, L},
         {492, 492 * 920.0 / 1280}},
        // Upright again: the height basis for a page nearly the screen's shape, the width basis otherwise.
        {"tablet, a tall page turned upright",
         DeviceClass::Pad97,
         false,
         tall,
         {L, P},
         {1024 * 640.0 / 920, 1024}},
        {"tablet, a wide page turned upright",
         DeviceClass::Pad97,
         true,
         wide,
         {L, P},
         {768, 768 * 920.0 / 1280}},
        // A phone: a wide page on a portrait screen fills the height and pans sideways; otherwise the width.
        {"phone, a wide page turned and back",
         DeviceClass::Phone47,
         false,
         wide,
         {P, L, P},
         {667 * 1280.0 / 920, 667}},
        {"phone, a wide page turned", DeviceClass::Phone47, false, wide, {P, L}, {667, 667 * 920.0 / 1280}},
        {"phone, a tall page turned", DeviceClass::Phone47, false, tall, {P, L}, {667, 667 * 920.0 / 640}},
        {"phone, a tall page turned upright",
         DeviceClass::Phone47,
         true,
         tall,
         {L, P},
         {375, 375 * 920.0 / 640}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ui::Device::current().setDeviceClass(c.device);
        prefs().setBool("singlePageInLandscape", c.singlePageInLandscape);
        ASSERT_TRUE(turn(c.orientations.front()) ||
                    platform::ui::Screen::main().interfaceOrientation() == c.orientations.front());
        writePages(c.page);
        openChapter();
        for (size_t i = 1; i < c.orientations.size(); ++i)
            ASSERT_TRUE(turn(c.orientations[i]));
        clock->advanceBy(1);
        auto container = reader->pageViewController();
        ASSERT_TRUE(container);
        reader->view()->layoutIfNeeded();
        const auto shown = container->viewControllers();
        const bool spread = c.device == DeviceClass::Pad97 && !c.singlePageInLandscape &&
                            platform::ui::isLandscape(c.orientations.back());
        ASSERT_EQ(shown.size(), spread ? 2u : 1u);
        const Orientation now = c.orientations.back();
        std::vector<Rect> pictures;
        for (size_t i = 0; i < shown.size(); ++i) {
            auto* page = dynamic_cast<ImageViewController*>(shown[i].get());
            ASSERT_TRUE(page && page->showsImage()) << "page " << i + 1 << " shows no picture";
            auto& view = *page->scrollView();
            const double s = view.zoomScaleOriganal();
            const Rect drawn = page->imageView()->convertRectTo(page->imageView()->bounds(), nullptr);
            const Rect place = view.convertRectTo(view.bounds(), nullptr);
            EXPECT_NEAR(drawn.width(), c.drawn.width, 1)
                << "page " << i + 1 << " drawn at " << describe(drawn);
            EXPECT_NEAR(drawn.height(), c.drawn.height, 1)
                << "page " << i + 1 << " drawn at " << describe(drawn);
            EXPECT_DOUBLE_EQ(view.zoomScale(), s);
            EXPECT_DOUBLE_EQ(view.minimumZoomScale(), s / 2);
            EXPECT_DOUBLE_EQ(view.maximumZoomScale(), 2 * s);
            EXPECT_EQ(view.contentOffset().x, 0);
            EXPECT_EQ(view.contentOffset().y, 0);
            if (spread) {
                // Within its page's width; down the page, whole or, when taller, from its page's top.
                const bool across = drawn.minX() >= place.minX() - 0.5 && drawn.maxX() <= place.maxX() + 0.5;
                const bool down =
                    drawn.height() > place.height()
                        ? std::abs(drawn.minY() - place.minY()) < 0.5
                        : drawn.minY() >= place.minY() - 0.5 && drawn.maxY() <= place.maxY() + 0.5;
                EXPECT_TRUE(across && down) << "page " << i + 1 << " drawn at " << describe(drawn)
                                            << " beyond its page " << describe(place);
                pictures.push_back(drawn);
            }
            // The double tap goes to twice the fitted scale and back to it.
            const Rect b = view.bounds();
            page->handleZoom({b.width() / 2, b.height() / 2}, now);
            EXPECT_DOUBLE_EQ(view.zoomScale(), 2 * s);
            EXPECT_TRUE(view.isZoomed());
            page->handleZoom({b.width() / 2, b.height() / 2}, now);
            EXPECT_DOUBLE_EQ(view.zoomScale(), s);
            EXPECT_FALSE(view.isZoomed());
        }
        if (pictures.size() == 2) {
            EXPECT_LE(pictures[0].maxX(), pictures[1].minX() + 0.5)
                << describe(pictures[0]) << " and " << describe(pictures[1]);
        }

        reader->willGoToShelfView();
        nav->popViewController(false);
        drainMain("the reader to leave");
        reader.reset();
    }
}

} // namespace
