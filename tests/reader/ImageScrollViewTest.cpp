#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Reader/ImageScrollView.h"
#include "Classes/Reader/ReaderLayout.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "support/TempHome.h"

using namespace platform::ui;
using Drag = ReaderPageGeometry::EdgeDrag;

namespace {

TEST(ReaderPageGeometryTest, FitsToTheWidthUnlessThePageIsNearlyTheScreensShape) {
    struct Case {
        bool pad;
        Size frame, image, screen;
        bool horizontal;
        Rect expected;
    } cases[] = {
        // Phone, portrait, vertical paging: 1000 x 2000 is about 1.12 times the frame's shape: whole.
        {false, {375, 667}, {1000, 2000}, {375, 667}, false, {0, 0, 333.5, 667}},
        // 1000 x 2600, about 1.46: to the width, and it scrolls.
        {false, {375, 667}, {1000, 2600}, {375, 667}, false, {0, 0, 375, 975}},
        // Horizontal paging always fits a phone page to the width.
        {false, {375, 667}, {1000, 2000}, {375, 667}, true, {0, 0, 375, 750}},
        // Tablet: a long strip (a / r about 1.61, at least 200 wide) to the width; a narrow one to the
        // height.
        {true, {768, 1024}, {700, 1500}, {768, 1024}, false, {0, 0, 768, 768.0 * 1500 / 700}},
        {true, {768, 1024}, {150, 600}, {768, 1024}, false, {0, 0, 256, 1024}},
        // A landscape-shaped tablet page view: to the height, centred.
        {true, {1024, 768}, {800, 1200}, {1024, 768}, false, {(1024 - 512) / 2.0, 0, 512, 768}},
        // No image: nothing.
        {true, {768, 1024}, {0, 600}, {768, 1024}, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReaderPageGeometry::fitFrame(c.pad, c.frame, c.image, c.screen, c.horizontal), c.expected)
            << c.image.width << "x" << c.image.height << " pad " << c.pad;
}

TEST(ReaderPageGeometryTest, HalvesFollowParityDirectionAndTheExchangeSetting) {
    struct Case {
        int64_t display;
        bool rtl, noExchange, left;
    } cases[] = {
        {0, false, false, false}, {1, false, false, true}, // first the right half, then the left
        {0, true, false, true},   {1, true, false, false}, {0, false, true, true},
        {1, false, true, false},  {0, true, true, false},  {1, true, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReaderPageGeometry::showsLeftHalf(c.display, c.rtl, c.noExchange), c.left)
            << c.display << " rtl " << c.rtl << " x " << c.noExchange;
}

TEST(ReaderPageGeometryTest, EdgeDragsAskForTheNeighbouringPage) {
    const Size frame{375, 667}, content{750, 1334};
    struct Case {
        bool horizontal, rtl;
        Point offset, velocity;
        Drag expected;
    } cases[] = {
        {true, false, {375, 100}, {-5, 1}, Drag::Next},    // at the right edge, dragged left
        {true, true, {375, 100}, {-5, 1}, Drag::Previous}, // ... reading right to left
        {true, false, {375, 100}, {-1, 5}, Drag::None},    // mostly vertical
        {true, false, {374, 100}, {-5, 0}, Drag::Next},    // within 2 points of the edge
        {true, false, {372, 100}, {-5, 0}, Drag::None},
        {true, false, {0, 100}, {5, 0}, Drag::Previous}, // at the left edge, dragged right
        {true, true, {0, 100}, {5, 0}, Drag::Next},
        {true, false, {100, 100}, {5, 0}, Drag::None},
        {false, false, {0, 667}, {0, -5}, Drag::Next}, // at the bottom, dragged up
        {false, false, {0, 0}, {1, 5}, Drag::Previous},
        {false, false, {0, 0}, {5, 1}, Drag::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReaderPageGeometry::edgeDrag(c.horizontal, c.rtl, c.offset, frame, content, c.velocity),
                  c.expected)
            << c.offset.x << "," << c.offset.y << " v " << c.velocity.x << "," << c.velocity.y;
}

TEST(ReaderPageGeometryTest, ASpreadsDoubleTapZoomsWithinItsOwnPage) {
    EXPECT_EQ(ReaderPageGeometry::zoomRect({100, 200}, {375, 667}, 2, false, 667),
              (Rect{100 - 93.75, 200 - 166.75, 187.5, 333.5}));
    EXPECT_EQ(ReaderPageGeometry::zoomRect({600, 200}, {488, 748}, 2, true, 1024),
              (Rect{600 - 512 - 122, 200 - 187, 244, 374}));
}

class PageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Device::current().reset();
        nlohmann::json pages = nlohmann::json::array();
        for (int i = 0; i < 4; ++i)
            pages.push_back({{"pId", i}, {"pRef", "r"}, {"pUrl", "http://127.0.0.1/p.jpg"}});
        volume = std::make_shared<ChapterJson>(pages.dump());
        volume->setChapterName("Ch");
        volume->setComicName("C");
        volume->setWebsite("w");
    }
    void writePage(int64_t i, int w, int h) {
        auto name = ComicFileManager::getImageNameByChapter(std::string("Ch"), volume->pageId(i));
        auto path =
            ComicFileManager::getMangaImageSavePathByWebsite(std::string("w"), std::string("C"), name);
        // The left half dark, the right half light, so a half tells which it is.
        auto image = platform::media::Image::blank(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* at = image.pixelAt(x, y);
                const uint8_t level = x < w / 2 ? 20 : 230;
                at[0] = at[1] = at[2] = level;
                at[3] = 255;
            }
        ASSERT_TRUE(platform::writeFileAtomically(*path, *platform::media::encodeJpeg(image, 0.9)));
    }
    static bool isDark(const platform::media::Image& image) {
        return image.pixelAt(image.width / 2, image.height / 2)[0] < 128;
    }
    TempHome home;
    std::shared_ptr<ChapterJson> volume;
};

TEST_F(PageViewTest, ASplitChapterShowsTheRightHalfFirstAndATallPageWhole) {
    writePage(0, 1600, 1200);
    writePage(1, 800, 1200);
    auto view = ImageScrollView::create({0, 0, 375, 667}, volume, 8);
    auto first = view->imageAtIndex(0), second = view->imageAtIndex(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->width, 800);
    EXPECT_FALSE(isDark(*first)); // the right half
    EXPECT_TRUE(isDark(*second));
    EXPECT_EQ(view->imageAtIndex(2)->width, 800); // a tall page shows whole on both of its pages
    EXPECT_EQ(view->imageAtIndex(3)->width, 800);

    platform::Preferences::standard().setBool("isScrollToLeft", true);
    EXPECT_FALSE(isDark(*view->imageAtIndex(7))); // the last display index is the first page, right half
    EXPECT_TRUE(isDark(*view->imageAtIndex(6)));
    platform::Preferences::standard().setBool("isScrollToLeft", false);
}

TEST_F(PageViewTest, DoubleTapZoomsToTwiceTheFitAndBack) {
    writePage(0, 750, 1334);
    auto view = ImageScrollView::create({0, 0, 375, 667}, volume, 4);
    view->setIndex(0);
    ASSERT_TRUE(view->showsImage());
    EXPECT_EQ(view->zoomScale(), 1);
    view->handleZoom({100, 100}, Orientation::Portrait);
    EXPECT_TRUE(view->isZoomed());
    EXPECT_EQ(view->zoomScale(), 2);
    view->handleZoom({100, 100}, Orientation::Portrait);
    EXPECT_FALSE(view->isZoomed());
    EXPECT_EQ(view->zoomScale(), 1);
    // A pinch back to the fitted scale is no zoom.
    view->userZoom(1.5);
    EXPECT_TRUE(view->isZoomed());
    view->userZoom(1);
    EXPECT_FALSE(view->isZoomed());
}

TEST_F(PageViewTest, RotatingBeforeTheImageArrivesKeepsFiniteLimits) {
    auto view = ImageScrollView::create({0, 0, 375, 667}, volume, 4);
    view->setIndex(0); // no file: the ring
    ASSERT_TRUE(view->radialView());
    view->recoverFromResizing();
    EXPECT_EQ(view->maximumZoomScale(), view->maximumZoomScale()); // not NaN
    EXPECT_TRUE(std::isfinite(view->minimumZoomScale()));
    EXPECT_TRUE(std::isfinite(view->zoomScaleOriganal()));
    EXPECT_EQ(view->radialView()->label(), "1");
}

} // namespace

namespace {

class StepRecorder final : public ScrollImageDelegate {
public:
    void nextPage4PageCurl() override { steps.push_back("next"); }
    void previousPage4PageCurl() override { steps.push_back("previous"); }
    void errorBtnClicked() override {}
    bool failedYetInView(int64_t) override { return false; }
    std::vector<std::string> steps;
};

// A person's drag (the scroll view's own drag, as the display sends it) past the edge of a zoomed page
// turns it: the finger's direction is read from the drag, not from a velocity only tests set.
TEST_F(PageViewTest, ARealDragPastTheEdgeOfAZoomedPageTurnsIt) {
    writePage(0, 750, 1334);
    writePage(3, 750, 1334); // display index 0 read right to left
    auto& prefs = platform::Preferences::standard();
    prefs.setBool("isScrollMode", false);
    prefs.setBool("isScrollHorizontally", true);
    struct Case {
        const char* name;
        bool rightToLeft;
        bool atRightEdge;
        double dx, dy; // the finger's move
        std::vector<std::string> steps;
    } cases[] = {
        {"at the right edge, dragged left", false, true, -40, 0, {"next"}},
        {"at the right edge, dragged left, right to left", true, true, -40, 0, {"previous"}},
        {"at the left edge, dragged right", false, false, 40, 0, {"previous"}},
        {"at the left edge, dragged right, right to left", true, false, 40, 0, {"next"}},
        {"at the right edge, dragged mostly down", false, true, -10, 40, {}},
        {"at the right edge, dragged right (back into the page)", false, true, 40, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.setBool("isScrollToLeft", c.rightToLeft);
        auto view = ImageScrollView::create({0, 0, 375, 667}, volume, 4);
        auto recorder = std::make_shared<StepRecorder>();
        view->setScrollImageDelegate(recorder);
        view->setIndex(0);
        view->handleZoom({187, 333}, Orientation::Portrait);
        ASSERT_TRUE(view->isZoomed());
        const auto edge = view->maximumContentOffset();
        const platform::ui::Point start{c.atRightEdge ? edge.x : 0, view->contentOffset().y};
        view->setContentOffset(start);
        // The content moves against the finger.
        view->userScroll({start.x - c.dx, start.y - c.dy}, false);
        EXPECT_EQ(recorder->steps, c.steps);
    }
    prefs.setBool("isScrollToLeft", false);
}

} // namespace
