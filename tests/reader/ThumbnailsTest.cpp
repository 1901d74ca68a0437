#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ReaderStrip.h"
#include "Classes/Reader/ReaderThumbnails.h"
#include "platform/foundation/Log.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ThumbnailStripView.h"
#include "reader/ReaderFixture.h"
#include "support/Settle.h"

using namespace readertest;
using platform::media::ImageSize;
using platform::ui::Size;

namespace {

// ---- Rules without a reader ------------------------------------------------------------------------

TEST(ThumbnailRules, APageKeepsItsProportionsUnlessItIsTallerThanTheBox) {
    struct Case {
        int w, h;
        double scale;
        std::optional<ImageSize> expected;
    };
    const Size box{60, 80};
    for (const Case& c : std::vector<Case>{
             {200, 100, 1, ImageSize{60, 30}},  // 2 : 1
             {100, 100, 1, ImageSize{60, 60}},  // square: its height becomes the width
             {300, 400, 1, ImageSize{60, 80}},  // 3 : 4
             {100, 500, 1, ImageSize{60, 80}},  // very tall: fills the box
             {200, 100, 2, ImageSize{120, 60}}, // doubled at scale 2
             {300, 400, 2, ImageSize{120, 160}},
             {300, 400, 3, ImageSize{60, 80}}, // only scale 2 doubles
             {0, 100, 1, std::nullopt},
             {100, 0, 1, std::nullopt},
         })
        EXPECT_EQ(ReaderThumbnails::drawSize(c.w, c.h, box, c.scale), c.expected) << c.w << "x" << c.h;

    auto drawn = ReaderThumbnails::render(platform::media::Image::blank(400, 200), box, 2);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->width, 120);
    EXPECT_EQ(drawn->height, 60);
    EXPECT_EQ(drawn->scale, 1);
    EXPECT_FALSE(ReaderThumbnails::render(platform::media::Image{}, box, 1)); // no image, no thumbnail
    EXPECT_EQ(ReaderThumbnails::thumbnailSize(true), (Size{60, 80}));
    EXPECT_EQ(ReaderThumbnails::thumbnailSize(false), (Size{54, 72}));
}

TEST(ThumbnailRules, BothWalksStartWithTheChaptersFirstPage) {
    EXPECT_EQ(ReaderThumbnails::walkOrder(4, false), (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(ReaderThumbnails::walkOrder(4, true), (std::vector<int64_t>{3, 2, 1, 0}));
    for (int64_t i : {0, 1, 3})
        EXPECT_EQ(ReaderThumbnails::imageOfStripIndex(ReaderThumbnails::walkOrder(4, true)[i], 4, true), i);
    EXPECT_TRUE(ReaderThumbnails::walkOrder(0, true).empty());
}

// A thumbnail set of 10 indexes whose budget holds three 10 × 10 thumbnails: the least recently used goes
// first, a replaced index is counted once, and a direction switch mirrors what is kept.
TEST(ThumbnailRules, TheSetKeepsWhatItsBudgetHoldsAndLetsTheLeastRecentlyUsedGo) {
    auto image = [](const std::string& name, int side = 10) {
        auto bitmap =
            std::make_shared<const platform::media::Image>(platform::media::Image::blank(side, side));
        auto out = platform::ui::Image::fromBitmap(bitmap);
        out.name = name;
        return out;
    };
    const size_t one = 10 * 10 * 4;
    ReaderThumbnails::ThumbnailSet set(10, image("placeholder"), 3 * one);
    EXPECT_EQ(set.room(), 3u);
    EXPECT_EQ(set.at(4)->name, "placeholder");
    EXPECT_FALSE(set.at(-1));
    EXPECT_FALSE(set.at(10));
    set.put(10, image("beyond")); // outside the count: ignored
    set.put(-1, image("before"));
    EXPECT_EQ(set.kept(), 0u);

    for (int i : {0, 1, 2})
        // Appended: GCC 12 at -O3 takes "t" + text for an overlapping copy (-Wrestrict).
        set.put(i, image(std::string("t").append(std::to_string(i))));
    EXPECT_EQ(set.bytes(), 3 * one);
    EXPECT_FALSE(set.hasRoomForAnother());
    set.touch(0); // shown again: 1 is now the least recently used
    set.put(3, image("t3"));
    EXPECT_EQ(set.bytes(), 3 * one);
    EXPECT_TRUE(set.holds(0));
    EXPECT_FALSE(set.holds(1));
    EXPECT_EQ(set.at(1)->name, "placeholder");
    set.put(3, image("t3 again")); // replaced, counted once
    EXPECT_EQ(set.kept(), 3u);
    EXPECT_EQ(set.bytes(), 3 * one);
    EXPECT_EQ(set.at(3)->name, "t3 again");
    set.put(5, image("too large", 20)); // larger than the whole budget: not kept, and nothing let go for it
    EXPECT_FALSE(set.holds(5));
    EXPECT_LE(set.bytes(), set.budget());

    set.mirror();
    EXPECT_EQ(set.at(9)->name, "t0");
    EXPECT_EQ(set.at(6)->name, "t3 again");
    EXPECT_EQ(set.at(0)->name, "placeholder");
    // The order of use survives the mirror: 2 (now 7) is the next to go.
    set.put(1, image("t8"));
    EXPECT_FALSE(set.holds(7));
    EXPECT_TRUE(set.holds(9));
    EXPECT_TRUE(set.holds(6));
}

// ---- The reader's strip -----------------------------------------------------------------------------

class Thumbnails : public ChapterTest {
protected:
    void TearDown() override {
        // A test that stopped while holding the loaders back must not leave the tear-down waiting on them.
        lowQueue()->setSuspended(false);
        ChapterTest::TearDown();
    }
    static std::shared_ptr<platform::DispatchQueue> lowQueue() {
        return platform::DispatchQueue::global(platform::QueuePriority::Low);
    }
    // Opens the chapter without fetching a page (mobile data, not allowed): only the files already on
    // disk show.
    void openOffline(bool split = false) {
        platform::Reachability::shared().setOverride(platform::NetworkStatus::Cellular);
        openChapter({.split = split, .settle = false});
        platform::ui::Presenter::shared().pressButton(0);
    }
    // One page file of a single colour, its red channel naming the page.
    void writePage(int page, int w = 300, int h = 400) {
        auto image = platform::media::Image::blank(w, h);
        for (size_t i = 0; i < image.pixels.size(); i += 4) {
            image.pixels[i] = static_cast<uint8_t>(20 + 20 * page);
            image.pixels[i + 3] = 255;
        }
        ASSERT_TRUE(platform::writeFileAtomically(pagePath(0, comic, chapter, page),
                                                  *platform::media::encodePng(image)));
    }
    // The thumbnails in place once every load has finished, loads started by a load's result included.
    void settleThumbnails() { testsupport::settle({lowQueue()}); }
    // The page whose thumbnail strip index `index` shows; -1 for a placeholder.
    int pageShownAt(size_t index) const {
        auto image = reader->thumbnails().at(static_cast<int64_t>(index));
        if (!image) return -2;
        const auto& bitmap = image->bitmap;
        if (!bitmap || !bitmap->isValid()) return -2;
        const uint8_t* px = bitmap->pixelAt(bitmap->width / 2, bitmap->height / 2);
        if (px[3] == 0) return -1;
        return (px[0] - 20 + 10) / 20;
    }
    std::vector<int> shown() const {
        std::vector<int> out;
        for (int64_t i = 0; i < reader->thumbnails().count(); ++i)
            out.push_back(pageShownAt(static_cast<size_t>(i)));
        return out;
    }
    std::shared_ptr<platform::ui::ThumbnailStripView> strip() const { return reader->thumbnailStrip(); }
};

TEST_F(Thumbnails, MissingPagesKeepTheirPlaceholdersAndRightToLeftRunsTheStripBackwards) {
    ASSERT_GE(pages, 5);
    writePage(0);
    writePage(2);
    openOffline();
    ASSERT_TRUE(strip());
    // Nothing before the 0.3 s delay.
    EXPECT_TRUE(reader->thumbnails().empty());
    clock->advanceBy(ComicReaderViewController::kThumbnailStartDelay);
    settleThumbnails();
    std::vector<int> expected(static_cast<size_t>(pages), -1);
    expected[0] = 0;
    expected[2] = 2;
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(strip()->numberOfImages(), static_cast<size_t>(pages));
    EXPECT_EQ(strip()->selectedIndex(), std::optional<size_t>(0));
    // The strip shows what the reader holds.
    EXPECT_EQ(strip()->imageAtIndex(2), reader->thumbnails().at(2));
    const Size box = reader->thumbnailSize();
    EXPECT_EQ(reader->thumbnails().at(1)->bitmap->width, static_cast<int>(box.width * 2)); // placeholder

    // Right to left: page 0 at the far end.
    prefs().setBool("isScrollToLeft", true);
    reader->initThumbImages();
    settleThumbnails();
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(reader->localImagePath(static_cast<int64_t>(pages) - 1), pagePath(0, comic, chapter, 0));
}

TEST_F(Thumbnails, PublishesOutsideTheArrayOrWithoutAnImageAreRefusedAndLogged) {
    openOffline();
    platform::Log::Capture log;
    // Before the array is filled: nothing to publish into.
    reader->displayThumbnailImage(platform::ui::Image::named("x"), 0);
    EXPECT_TRUE(log.contains("thumb is nil or extend border,index 0, count 0"));
    clock->advanceBy(ComicReaderViewController::kThumbnailStartDelay);
    settleThumbnails();
    log.clear();
    const auto* set = &reader->thumbnails();
    const size_t kept = set->kept();
    reader->displayThumbnailImage(platform::ui::Image::named("x"), pages); // out of range: silently ignored
    reader->displayThumbnailImage(platform::ui::Image::named("x"), -1);
    EXPECT_TRUE(log.lines().empty());
    reader->displayThumbnailImage(std::nullopt, 1);
    EXPECT_TRUE(log.contains("thumb is nil or extend border,index 1, count " + std::to_string(pages)));
    EXPECT_EQ(set->kept(), kept); // nothing kept

    // A written page whose file cannot be read.
    log.clear();
    reader->displayThumbnailOfBigImage(1);
    settleThumbnails();
    EXPECT_TRUE(log.contains("thumbnailImage 1 is nil, count " + std::to_string(pages)));
    // A page written to an array that was emptied builds it again.
    log.clear();
    reader->displayThumbnailImage(platform::ui::Image::named("kept"), 2);
    EXPECT_EQ(reader->thumbnails().at(2)->name, "kept");
    EXPECT_EQ(&reader->thumbnails(), set); // kept in place, the others neither copied nor moved
}

TEST_F(Thumbnails, APageWrittenLaterAppearsInItsPlaceInEitherOrder) {
    openOffline();
    clock->advanceBy(ComicReaderViewController::kThumbnailStartDelay);
    settleThumbnails();
    writePage(3);
    reader->displayThumbnailOfBigImage(3);
    settleThumbnails();
    EXPECT_EQ(pageShownAt(3), 3);
    EXPECT_EQ(strip()->imageAtIndex(3), reader->thumbnails().at(3));

    prefs().setBool("isScrollToLeft", true);
    reader->switchPageScrollDirection();
    writePage(1);
    reader->displayThumbnailOfBigImage(1);
    settleThumbnails();
    EXPECT_EQ(pageShownAt(static_cast<size_t>(pages) - 2), 1);
    EXPECT_EQ(pageShownAt(static_cast<size_t>(pages) - 4), 3);
}

TEST_F(Thumbnails, TheSplitChaptersThumbnailsSurviveADirectionSwitch) {
    for (int p = 0; p < pages; ++p)
        writePage(p, 400, 300); // wide pages
    openOffline(true);
    clock->advanceBy(ComicReaderViewController::kThumbnailStartDelay);
    settleThumbnails();
    ASSERT_EQ(reader->thumbnails().count(), pages); // one per image, not per half
    std::vector<int> forward(static_cast<size_t>(pages));
    for (int p = 0; p < pages; ++p)
        forward[static_cast<size_t>(p)] = p;
    EXPECT_EQ(shown(), forward);

    prefs().setBool("isScrollToLeft", true);
    reader->switchPageScrollDirection();
    std::vector<int> backward(forward.rbegin(), forward.rend());
    EXPECT_EQ(shown(), backward); // at once, before any loader ran again
    EXPECT_EQ(strip()->imageAtIndex(0), reader->thumbnails().at(0));
    clock->advanceBy(ComicReaderViewController::kThumbnailReloadDelay);
    settleThumbnails();
    EXPECT_EQ(shown(), backward);
}

TEST_F(Thumbnails, LeavingStopsTheLoaderBeforeItsNextPage) {
    for (int p = 0; p < pages; ++p)
        writePage(p);
    openOffline();
    lowQueue()->setSuspended(true);
    clock->advanceBy(ComicReaderViewController::kThumbnailStartDelay);
    EXPECT_EQ(reader->thumbnailLoadsInFlight(), 1);
    reader->willGoToShelfView();
    lowQueue()->setSuspended(false);
    settleThumbnails();
    EXPECT_EQ(reader->thumbnailLoadsInFlight(), 0);
    EXPECT_EQ(shown(), std::vector<int>(static_cast<size_t>(pages), -1));
    // The loader that saw the request cleared it.
    EXPECT_FALSE(reader->stopLoadThumbs());
}

// ---- Selection ------------------------------------------------------------------------------------

struct SelectionCase {
    bool rightToLeft, split;
    int64_t tapped;
    int64_t history, display;
};

TEST(ThumbnailRules, ATapLeadsToItsImageAndDisplayPage) {
    const int64_t n = 6;
    for (const SelectionCase& c : std::vector<SelectionCase>{
             {false, false, 2, 2, 2},
             {true, false, 2, 3, 2},
             {false, true, 2, 2, 4},
             {true, true, 2, 3, 5}, // right to left the image's first half is the later display page
             {true, true, 0, 5, 1},
         }) {
        EXPECT_EQ(ReaderThumbnails::selection(c.tapped, n, c.rightToLeft, c.split),
                  (ReaderThumbnails::Selection{c.history, c.display}))
            << c.rightToLeft << c.split << c.tapped;
    }
    EXPECT_EQ(ReaderThumbnails::stripIndexOfDisplay(5, true), 2);
    EXPECT_EQ(ReaderThumbnails::stripIndexOfDisplay(5, false), 5);
}

class ThumbnailSelection : public Thumbnails, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(ThumbnailSelection, ATapMovesTheContainerAndRecordsTheImage) {
    const auto [rightToLeft, split] = GetParam();
    prefs().setBool("isScrollToLeft", rightToLeft);
    prefs().setBool("isScrollHorizontally", true); // a phone keeps right to left only when paging sideways
    openOffline(split);
    clock->advanceBy(ComicReaderViewController::kThumbnailStartDelay);
    settleThumbnails();
    auto container = reader->pageViewController();
    ASSERT_TRUE(container);
    const int64_t start = container->currentPage();
    opener->historyPages.clear();

    // The thumbnail of the page shown: nothing moves and nothing is recorded.
    reader->thumbStripViewDidSelectImageWithIndex(
        static_cast<size_t>(ReaderThumbnails::stripIndexOfDisplay(start, split)));
    EXPECT_EQ(container->currentPage(), start);
    EXPECT_TRUE(opener->historyPages.empty());

    // Another, tapped on the shown toolbar: the container moves there, the opener hears the image index
    // and the strip follows.
    reader->exitFullScreenWithoutAnimation();
    ASSERT_TRUE(platform::ui::Application::shared().handleTap(
        strip()->convertPointTo(strip()->frameOfThumbnail(2).center(), nullptr)));
    clock->advanceBy(1);
    EXPECT_EQ(container->currentPage(), split ? (rightToLeft ? 5 : 4) : 2);
    ASSERT_FALSE(opener->historyPages.empty());
    const int64_t image = rightToLeft ? pages - 1 - 2 : 2;
    EXPECT_EQ(opener->historyPages.back(), image);
    EXPECT_EQ(reader->pageRecord(), image);
    EXPECT_EQ(strip()->selectedIndex(), std::optional<size_t>(2));
}

INSTANTIATE_TEST_SUITE_P(DirectionAndSplit, ThumbnailSelection,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

TEST_F(Thumbnails, InTheContinualStripATapScrollsThereEvenToTheRowShown) {
    prefs().setBool("isContinualScroll", true);
    openOffline();
    clock->advanceBy(ComicReaderViewController::kThumbnailStartDelay);
    settleThumbnails();
    ASSERT_TRUE(reader->strip());
    opener->historyPages.clear();
    reader->thumbStripViewDidSelectImageWithIndex(0);
    EXPECT_EQ(opener->historyPages, std::vector<int64_t>{0});
    reader->thumbStripViewDidSelectImageWithIndex(3);
    EXPECT_EQ(opener->historyPages.back(), 3);
    EXPECT_EQ(reader->strip()->indexPathForCenterItem(), 3);
}

TEST_F(Thumbnails, OnATabletSpreadTheSecondPagesThumbnailDoesNothing) {
    platform::ui::Device::current().setDeviceClass(platform::ui::DeviceClass::Pad97);
    platform::ui::Device::current().setOrientation(platform::ui::Orientation::LandscapeLeft);
    platform::ui::Screen::main().setInterfaceOrientation(platform::ui::Orientation::LandscapeLeft);
    openOffline();
    clock->advanceBy(ComicReaderViewController::kThumbnailStartDelay);
    settleThumbnails();
    auto container = reader->pageViewController();
    ASSERT_TRUE(container);
    ASSERT_GE(container->viewControllers().size(), 2u);
    const int64_t second = container->viewControllers()[1]->view()->tag();
    opener->historyPages.clear();
    reader->thumbStripViewDidSelectImageWithIndex(static_cast<size_t>(second));
    EXPECT_EQ(container->currentPage(), 0);
    EXPECT_TRUE(opener->historyPages.empty());
}

} // namespace
