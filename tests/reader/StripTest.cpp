#include "ReaderFixture.h"

#include "Classes/Reader/ImageViewCell.h"
#include "Classes/Reader/ReaderStrip.h"
#include "Classes/Reader/ReaderStripGeometry.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressView.h"

using namespace readertest;
using platform::ui::IndexPath;

namespace {

constexpr int kSite = 0;

class Strip : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        comic = comicWithPages(kSite, 14, chapter);
        pages = catalogue().chapter(kSite, comic, chapter).pageCount;
        prefs().setBool("isContinualScroll", true);
    }
    ImageViewCell* cellAt(int row) {
        return dynamic_cast<ImageViewCell*>(reader->strip()->collectionView()->cellForItem({0, row}).get());
    }
    bool decoded() {
        return platform::RunLoop::main().runUntil([&] { return reader->strip()->decodesInFlight() == 0; },
                                                  30);
    }
    int comic = 0, chapter = 0, pages = 0;
};

TEST_F(Strip, OpensAtTheStartRowReportsItAtOnceAndSizesRowsFromTheFiles) {
    auto r = makeReader(kSite, comic, chapter);
    r->setToPageNum(12);
    open(r);
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(reader->strip());
    EXPECT_FALSE(reader->pageViewController());
    auto cv = reader->strip()->collectionView();
    EXPECT_EQ(cv->numberOfItems(0), pages);
    ASSERT_FALSE(opener->historyPages.empty());
    EXPECT_EQ(opener->historyPages.back(), 12);
    // Rows whose files are missing wait at the default height with their 1-based number on the ring.
    auto frame = cv->frameForItem({0, 12});
    ASSERT_TRUE(frame);
    EXPECT_DOUBLE_EQ(cv->contentOffset().y,
                     std::min(frame->origin.y, cv->contentSize().height - cv->frame().size.height));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(decoded());
    // Once written, every row takes its image's height at the strip's width.
    const double w = cv->frame().size.width;
    for (int row : {0, 12}) {
        auto px = ReaderStrip::getImageSizeWithoutLoading(pagePath(kSite, comic, chapter, row));
        ASSERT_TRUE(px) << row;
        EXPECT_NEAR(cv->frameForItem({0, row})->size.height, w * px->height / px->width, 1e-6) << row;
    }
    for (const auto& ip : cv->indexPathsForVisibleItems()) {
        auto* cell = dynamic_cast<ImageViewCell*>(cv->cellForItem(ip).get());
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->imageScrollView()->zoomImageView()->image().has_value()) << ip.row;
    }
}

TEST_F(Strip, StopReportsFollowTheOffsetRule) {
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    auto cv = reader->strip()->collectionView();
    cv->userScroll({0, 150});
    EXPECT_EQ(opener->historyPages.back(), 0);
    EXPECT_EQ(reader->currentPageId(), 0);
    cv->userScroll({0, 2000});
    EXPECT_EQ(reader->currentPageId(), reader->strip()->indexPathForCenterItem());
    EXPECT_EQ(opener->historyPages.back(), reader->strip()->indexPathForCenterItem());
    EXPECT_GT(reader->currentPageId(), 0);
    cv->userScroll({0, cv->contentSize().height});
    EXPECT_EQ(opener->historyPages.back(), pages - 1);
    ASSERT_TRUE(decoded());
}

TEST_F(Strip, ALateDecodeForARowScrolledAwayIsDroppedAndReusedCellsStartBlank) {
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(decoded());
    auto cv = reader->strip()->collectionView();
    // Refill row 0, then move it out of view before its decode comes back.
    cv->reloadItems({IndexPath{0, 0}});
    auto* first = cellAt(0);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->imageScrollView()->zoomImageView()->image().has_value());
    cv->userScroll({0, cv->contentSize().height});
    ASSERT_TRUE(decoded());
    EXPECT_FALSE(cellAt(0));
    for (const auto& ip : cv->indexPathsForVisibleItems()) {
        auto* cell = dynamic_cast<ImageViewCell*>(cv->cellForItem(ip).get());
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->imageScrollView()->zoomImageView()->image().has_value()) << ip.row;
    }
}

TEST_F(Strip, AReaderGoneBeforeItsDecodesReturnIsLeftAlone) {
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    auto strip = reader->strip();
    strip->collectionView()->reloadData();
    strip->collectionView()->layoutIfNeeded();
    reader->removeCollectionView();
    platform::DispatchQueue::global()->waitAll();
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return strip->decodesInFlight() == 0; }, 30));
}

TEST_F(Strip, DoubleTapZoomsOnlyWhenSwitchedOn) {
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(decoded());
    auto* cell = cellAt(0);
    ASSERT_TRUE(cell);
    prefs().setBool("doubleTapToZoom", true); // stored inverted: zoom off
    reader->strip()->handleDoubleTap({100, 100});
    EXPECT_DOUBLE_EQ(cell->imageScrollView()->zoomScale(), 1);
    prefs().setBool("doubleTapToZoom", false);
    reader->strip()->handleDoubleTap({100, 100});
    EXPECT_GT(cell->imageScrollView()->zoomScale(), 1);
}

} // namespace
