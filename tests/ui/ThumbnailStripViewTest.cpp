#include "platform/ui/ThumbnailStripView.h"

#include <algorithm>

#include "platform/ui/ImageView.h"
#include "ui/UiTestSupport.h"

using namespace uitest;

namespace {

// Images named by their index; records the picks.
class Source final : public ThumbnailStripDataSource, public ThumbnailStripDelegate {
public:
    size_t count = 0;
    std::vector<size_t> picks;
    std::vector<size_t> asked;
    size_t numberOfImagesForThumbStripView(ThumbnailStripView&) override { return count; }
    std::optional<Image> thumbStripViewImageAtIndex(ThumbnailStripView&, size_t index) override {
        asked.push_back(index);
        if (index == 3) return std::nullopt; // a page without a thumbnail yet
        return Image::named("page" + std::to_string(index) + "-v" + std::to_string(version));
    }
    void thumbStripViewDidSelectImageWithIndex(ThumbnailStripView&, size_t index) override {
        picks.push_back(index);
    }
    int version = 0;
};

class ThumbnailStrip : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        window = showRoot(root);
        strip = std::make_shared<ThumbnailStripView>(Rect{0, 500, 200, 44});
        root->view()->addSubview(strip);
        source = std::make_shared<Source>();
        strip->setDataSource(source);
        strip->setStripDelegate(source);
    }
    void TearDown() override {
        m_clock.advanceBy(1); // the selection's animations end
        UiTest::TearDown();
    }
    // The window point over the middle of thumbnail `index` (as the strip is scrolled now).
    Point windowPointOf(size_t index) const {
        Rect r = strip->frameOfThumbnail(index);
        return strip->convertPointTo(r.center(), nullptr);
    }
    std::shared_ptr<ViewController> root;
    std::shared_ptr<Window> window;
    std::shared_ptr<ThumbnailStripView> strip;
    std::shared_ptr<Source> source;
};

TEST_F(ThumbnailStrip, ShowsWhatItsSourceGivesAndAsksAgainOnlyWhenTold) {
    source->count = 30;
    strip->reloadData();
    ASSERT_EQ(strip->numberOfImages(), 30u);
    EXPECT_EQ(strip->imageAtIndex(2)->name, "page2-v0");
    EXPECT_FALSE(strip->imageAtIndex(3));
    EXPECT_FALSE(strip->imageAtIndex(30));
    // A row wider than the strip scrolls sideways.
    EXPECT_GT(strip->contentSize().width, strip->bounds().width());

    source->version = 1;
    source->asked.clear();
    strip->reloadImageAtIndex(2);
    strip->reloadImageAtIndex(99); // beyond the count: ignored
    EXPECT_EQ(source->asked, std::vector<size_t>{2});
    EXPECT_EQ(strip->imageAtIndex(2)->name, "page2-v1");
    EXPECT_EQ(strip->imageAtIndex(1)->name, "page1-v0");

    // A shorter chapter drops the views and a selection beyond its end.
    strip->setSelectedIndex(20, false);
    source->count = 5;
    strip->reloadData();
    EXPECT_EQ(strip->numberOfImages(), 5u);
    EXPECT_FALSE(strip->selectedIndex());
    size_t views = 0;
    for (const auto& v : strip->subviews())
        if (dynamic_cast<ImageView*>(v.get())) ++views;
    EXPECT_EQ(views, 5u);
}

TEST_F(ThumbnailStrip, TheSelectedThumbnailIsEnlargedAndInView) {
    source->count = 30;
    strip->reloadData();
    const Rect plain = strip->frameOfThumbnail(12);
    strip->setSelectedIndex(12, true);
    EXPECT_EQ(strip->selectedIndex(), std::optional<size_t>(12));
    const Rect big = strip->frameOfThumbnail(12);
    EXPECT_GT(big.width(), plain.width());
    EXPECT_GT(big.height(), plain.height());
    EXPECT_LE(big.maxY(), strip->bounds().height()); // drawn inside the strip, which clips
    EXPECT_GE(big.minY(), 0);
    // Scrolled so that it is in the middle.
    EXPECT_NEAR(big.midX() - strip->contentOffset().x, strip->bounds().width() / 2, 1);
    EXPECT_EQ(strip->viewOfThumbnail(12)->frame(), big);
    // It grows into the gaps, not over its neighbours.
    EXPECT_GE(big.minX(), strip->frameOfThumbnail(11).maxX());
    EXPECT_LE(big.maxX(), strip->frameOfThumbnail(13).minX());
    // An index beyond the count clears the selection.
    strip->setSelectedIndex(30, false);
    EXPECT_FALSE(strip->selectedIndex());
}

TEST_F(ThumbnailStrip, ATapPicksTheThumbnailUnderItAndNothingReachesThePageBelow) {
    source->count = 30;
    strip->reloadData();
    strip->setSelectedIndex(10, false);
    const Point p = windowPointOf(11);
    EXPECT_TRUE(Application::shared().handleTap(p));
    EXPECT_EQ(source->picks, std::vector<size_t>{11});
    EXPECT_EQ(strip->selectedIndex(), std::optional<size_t>(11));
    // The enlarged thumbnail reaches into the gap beside it: a tap there is its own.
    const Rect big = strip->frameOfThumbnail(11);
    EXPECT_EQ(strip->indexAtPoint({big.minX() + 0.5, big.midY()}), std::optional<size_t>(11));
    // Past the last thumbnail: nothing picked, but the tap stays with the strip.
    source->count = 2;
    strip->reloadData();
    source->picks.clear();
    EXPECT_TRUE(Application::shared().handleTap(strip->convertPointTo({190, 30}, nullptr)));
    EXPECT_TRUE(source->picks.empty());
}

TEST_F(ThumbnailStrip, DragsAndEitherWheelMoveTheRowSideways) {
    source->count = 40;
    strip->reloadData();
    const Point inside = strip->convertPointTo({100, 22}, nullptr);
    EXPECT_TRUE(Application::shared().handleScroll(inside, {0, 50}));
    EXPECT_EQ(strip->contentOffset(), (Point{50, 0}));
    EXPECT_TRUE(Application::shared().handleScroll(inside, {30, 0}));
    EXPECT_EQ(strip->contentOffset(), (Point{80, 0}));
    EXPECT_TRUE(Application::shared().handlePan(inside, {-40, 0}));
    EXPECT_EQ(strip->contentOffset().x, 120);
    // Not past the end of the row.
    Application::shared().handleScroll(inside, {0, 100000});
    EXPECT_EQ(strip->contentOffset().x, strip->contentSize().width - strip->bounds().width());
    // The picked thumbnail is the one under the finger, wherever the row is.
    source->picks.clear();
    Application::shared().handleTap(windowPointOf(35));
    EXPECT_EQ(source->picks, std::vector<size_t>{35});
}

// A row of thousands has views and images only for the thumbnails in view (and one either side): the
// source is asked for an index as it scrolls into view, never for the rest.
TEST_F(ThumbnailStrip, OnlyTheThumbnailsInViewHaveViewsAndAreAskedFor) {
    auto imageViews = [&] {
        size_t n = 0;
        for (const auto& v : strip->subviews())
            if (dynamic_cast<ImageView*>(v.get())) ++n;
        return n;
    };
    source->count = 10'000;
    strip->reloadData();
    EXPECT_EQ(strip->numberOfImages(), 10'000u);
    const auto [first, end] = strip->indexesInView();
    EXPECT_EQ(first, 0u);
    EXPECT_LT(end, 20u);
    EXPECT_EQ(imageViews(), end);
    EXPECT_EQ(source->asked.size(), end);
    EXPECT_EQ(strip->imageAtIndex(2)->name, "page2-v0");
    EXPECT_FALSE(strip->imageAtIndex(500)); // out of view: nothing held
    EXPECT_FALSE(strip->viewOfThumbnail(500));

    // Out of view, a changed image waits until it is shown.
    source->asked.clear();
    source->version = 1;
    strip->reloadImageAtIndex(5000);
    EXPECT_TRUE(source->asked.empty());

    // Selecting a far thumbnail scrolls it into the middle: only the indexes coming into view are asked for.
    strip->setSelectedIndex(5000, false);
    const auto [first2, end2] = strip->indexesInView();
    EXPECT_LE(first2, 5000u);
    EXPECT_GT(end2, 5000u);
    EXPECT_EQ(source->asked.size(), end2 - first2);
    EXPECT_EQ(*std::min_element(source->asked.begin(), source->asked.end()), first2);
    EXPECT_EQ(strip->imageAtIndex(5000)->name, "page5000-v1");
    EXPECT_EQ(strip->viewOfThumbnail(5000)->frame(), strip->frameOfThumbnail(5000));
    EXPECT_EQ(imageViews(), end2 - first2);
    // The views keep the row's order on screen.
    for (size_t i = first2; i + 1 < end2; ++i)
        EXPECT_LT(strip->viewOfThumbnail(i)->frame().minX(), strip->viewOfThumbnail(i + 1)->frame().minX());
    // A small scroll asks only for what comes into view.
    source->asked.clear();
    strip->setContentOffset({strip->contentOffset().x + 30, 0});
    const auto [first3, end3] = strip->indexesInView();
    EXPECT_EQ(source->asked.size(), end3 - std::max(end2, first3));
    // A tap there picks the thumbnail under it.
    Application::shared().handleTap(windowPointOf(5002));
    EXPECT_EQ(source->picks, std::vector<size_t>{5002});

    // A shorter row is not left scrolled past its end.
    source->count = 40;
    strip->reloadData();
    EXPECT_LE(strip->contentOffset().x, strip->contentSize().width - strip->bounds().width());
    EXPECT_TRUE(strip->viewOfThumbnail(39));
}

} // namespace
