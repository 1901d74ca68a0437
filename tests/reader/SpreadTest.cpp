// A tablet in landscape shows two pages side by side, each page view 20 points short of half the screen
// with a 20-point gutter between them: each picture keeps to its own page, whole, whatever the shapes of the
// pages and however the reader came to landscape. Opened in landscape, or a page no taller than wide turned
// into the spread, it is as large as its shape allows; a tall page turned into it takes the rotation's own
// scale, a little smaller (RotationZoomTest).

#include <cmath>

#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ImageViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "reader/ReaderFixture.h"

using namespace readertest;
using platform::ui::Orientation;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

// The largest rectangle of the picture's shape inside `area`, centred in it.
Rect aspectFit(Size picture, const Rect& area) {
    const double s = std::min(area.width() / picture.width, area.height() / picture.height);
    const Size fitted{picture.width * s, picture.height * s};
    return {area.x() + (area.width() - fitted.width) / 2, area.y() + (area.height() - fitted.height) / 2,
            fitted.width, fitted.height};
}

bool near(const Rect& a, const Rect& b) {
    return std::abs(a.x() - b.x()) < 1 && std::abs(a.y() - b.y()) < 1 &&
           std::abs(a.width() - b.width()) < 1 && std::abs(a.height() - b.height()) < 1;
}

bool overlap(const Rect& a, const Rect& b) {
    return std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX()) > 0.5 &&
           std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY()) > 0.5;
}

class Spread : public ChapterTest {
protected:
    Spread() : ChapterTest(6) {}
};

TEST_F(Spread, EachPictureFitsItsOwnHalfWhateverTheShapesAndTheWayIntoLandscape) {
    const Size tall{640, 920}, wide{1280, 920}, wider{1200, 900};
    struct Shapes {
        const char* name;
        std::function<Size(int)> shape;
    } shapes[] = {
        {"tall pages", [&](int) { return tall; }},
        {"wide pages", [&](int) { return wide; }},
        {"a wide first page among tall ones", [&](int p) { return p == 0 ? wide : tall; }},
        {"tall and wide in turn", [&](int p) { return p % 2 ? wider : tall; }},
    };
    enum class Way { OpenedTurned, TurnedAfterOpening };
    for (const auto& shapes : shapes)
        for (Orientation side : {Orientation::LandscapeLeft, Orientation::LandscapeRight})
            for (Way way : {Way::OpenedTurned, Way::TurnedAfterOpening}) {
                SCOPED_TRACE(std::string(shapes.name) +
                             (side == Orientation::LandscapeLeft ? ", landscape left" : ", landscape right") +
                             (way == Way::OpenedTurned ? ", opened turned" : ", turned after opening"));
                platform::ui::Device::current().setDeviceClass(platform::ui::DeviceClass::Pad97);
                ASSERT_TRUE(turn(way == Way::OpenedTurned ? side : Orientation::Portrait));
                writePages(shapes.shape);
                openChapter();
                if (way == Way::TurnedAfterOpening) {
                    ASSERT_EQ(reader->pageViewController()->viewControllers().size(), 1u);
                    ASSERT_TRUE(turn(side));
                }
                clock->advanceBy(1);
                auto container = reader->pageViewController();
                ASSERT_TRUE(container);
                container->view()->layoutIfNeeded();
                const auto shown = container->viewControllers();
                ASSERT_EQ(shown.size(), 2u);
                EXPECT_TRUE(reader->pageIndicatorLabel()->text().starts_with("(1,2) / "))
                    << reader->pageIndicatorLabel()->text();

                const Rect screen = platform::ui::Screen::main().bounds();
                // The container stands 10 points in from either side; in its halves, the left page at the
                // left edge of its half, the right one 10 points in: 492 wide, 20 points apart.
                const Rect pageFrames[] = {{10, 0, 492, 768}, {522, 0, 492, 768}};
                std::vector<Rect> pictures;
                for (size_t i = 0; i < shown.size(); ++i) {
                    auto* page = dynamic_cast<ImageViewController*>(shown[i].get());
                    ASSERT_TRUE(page);
                    auto picture = page->imageView();
                    ASSERT_TRUE(picture && picture->image()) << "page " << i + 1 << " shows no picture";
                    auto& pageView = *page->scrollView();
                    const Rect half = pageView.convertRectTo(pageView.bounds(), nullptr);
                    EXPECT_TRUE(near(half, pageFrames[i])) << "page " << i + 1 << " at " << describe(half)
                                                           << ", not " << describe(pageFrames[i]);
                    const Rect drawn = picture->convertRectTo(picture->bounds(), nullptr);
                    const Size file = shapes.shape(static_cast<int>(i));
                    if (way == Way::OpenedTurned || file.height <= file.width) {
                        EXPECT_TRUE(near(drawn, aspectFit(file, half)))
                            << "page " << i + 1 << " drawn at " << describe(drawn) << " in its half "
                            << describe(half);
                    }
                    EXPECT_TRUE(drawn.minX() >= half.minX() - 0.5 && drawn.maxX() <= half.maxX() + 0.5 &&
                                drawn.minY() >= half.minY() - 0.5 && drawn.maxY() <= half.maxY() + 0.5)
                        << "page " << i + 1 << " drawn at " << describe(drawn) << " beyond its half "
                        << describe(half);
                    EXPECT_TRUE(drawn.minX() >= screen.minX() - 0.5 && drawn.maxX() <= screen.maxX() + 0.5 &&
                                drawn.minY() >= screen.minY() - 0.5 && drawn.maxY() <= screen.maxY() + 0.5)
                        << "page " << i + 1 << " leaves the screen: " << describe(drawn);
                    pictures.push_back(drawn);
                }
                EXPECT_FALSE(overlap(pictures[0], pictures[1]))
                    << describe(pictures[0]) << " and " << describe(pictures[1]);

                reader->willGoToShelfView();
                nav->popViewController(false);
                drainMain("the reader to leave");
                reader.reset();
            }
}

// A double tap in a spread zooms the right page from half the screen's long side on (x in the container,
// which stands 10 points in from the screen's edge), the left page short of it: a tap in the gutter, or in
// the container's own right half before the screen's middle, zooms the left page. A second double tap there
// zooms it back.
TEST_F(Spread, ADoubleTapZoomsThePageOnItsSideOfHalfTheScreensLongSide) {
    struct Case {
        platform::ui::DeviceClass device;
        double x;      // in the container's view
        size_t zoomed; // 0 the left page, 1 the right one
    } cases[] = {
        {platform::ui::DeviceClass::Pad97, 501, 0},  {platform::ui::DeviceClass::Pad97, 502, 0},
        {platform::ui::DeviceClass::Pad97, 511, 0},  {platform::ui::DeviceClass::Pad97, 512, 1},
        {platform::ui::DeviceClass::Pad129, 673, 0}, {platform::ui::DeviceClass::Pad129, 682, 0},
        {platform::ui::DeviceClass::Pad129, 683, 1},
    };
    auto& app = platform::ui::Application::shared();
    for (const auto& c : cases) {
        platform::ui::Device::current().setDeviceClass(c.device);
        const auto screen = platform::ui::Screen::main().bounds().size;
        SCOPED_TRACE(testing::Message()
                     << "long side " << std::max(screen.width, screen.height) << ", x " << c.x);
        ASSERT_TRUE(turn(Orientation::LandscapeLeft) ||
                    platform::ui::Screen::main().interfaceOrientation() == Orientation::LandscapeLeft);
        window->setFrame(platform::ui::Screen::main().bounds());
        writePages(Size{640, 920});
        openChapter();
        clock->advanceBy(1);
        reader->view()->layoutIfNeeded();
        auto container = reader->pageViewController();
        ASSERT_TRUE(container);
        const auto shown = container->viewControllers();
        ASSERT_EQ(shown.size(), 2u);
        std::shared_ptr<ImageScrollView> pages[2];
        double fitted[2];
        for (size_t i = 0; i < 2; ++i) {
            auto* controller = dynamic_cast<ImageViewController*>(shown[i].get());
            ASSERT_TRUE(controller && controller->scrollView() && controller->scrollView()->showsImage());
            pages[i] = controller->scrollView();
            fitted[i] = pages[i]->zoomScale();
        }
        const auto bounds = container->view()->bounds();
        const auto tap = container->view()->convertPointTo({c.x, bounds.midY()}, nullptr);
        ASSERT_TRUE(app.handleTap(tap, 2));
        EXPECT_GT(pages[c.zoomed]->zoomScale(), fitted[c.zoomed] * 1.5);
        EXPECT_EQ(pages[1 - c.zoomed]->zoomScale(), fitted[1 - c.zoomed]) << "the other page zoomed";
        ASSERT_TRUE(app.handleTap(tap, 2));
        EXPECT_NEAR(pages[c.zoomed]->zoomScale(), fitted[c.zoomed], 1e-9);

        reader->willGoToShelfView();
        nav->popViewController(false);
        drainMain("the reader to leave");
        reader.reset();
    }
}

TEST_F(Spread, TheRingsOfPagesStillComingStandInTheirOwnHalves) {
    platform::ui::Device::current().setDeviceClass(platform::ui::DeviceClass::Pad97);
    server->setFault("/img/*", {.hold = true});
    ASSERT_TRUE(turn(Orientation::LandscapeLeft));
    openChapter({.settle = false});
    auto container = reader->pageViewController();
    container->view()->layoutIfNeeded();
    const auto shown = container->viewControllers();
    ASSERT_EQ(shown.size(), 2u);
    for (size_t i = 0; i < shown.size(); ++i) {
        auto* page = dynamic_cast<ImageViewController*>(shown[i].get());
        ASSERT_TRUE(page && page->radialView());
        const Rect half = page->scrollView()->convertRectTo(page->scrollView()->bounds(), nullptr);
        const Rect ring = page->radialView()->convertRectTo(page->radialView()->bounds(), nullptr);
        EXPECT_LT(std::abs(ring.midX() - half.midX()), 1)
            << "ring " << describe(ring) << " in " << describe(half);
        EXPECT_LT(std::abs(ring.midY() - half.midY()), 1)
            << "ring " << describe(ring) << " in " << describe(half);
    }
}

} // namespace
