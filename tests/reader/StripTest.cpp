#include "ReaderFixture.h"

#include <nlohmann/json.hpp>

#include "Classes/App/FullScreenAds.h"
#include "Classes/Reader/ImageViewCell.h"
#include "Classes/Reader/ReaderAdRules.h"
#include "Classes/Reader/ReaderStrip.h"
#include "Classes/Reader/ReaderStripGeometry.h"
#include "platform/foundation/Strings.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Toast.h"

using namespace readertest;
using platform::ui::IndexPath;

namespace {

constexpr int kSite = 0; // the website ChapterTest opens

class Strip : public ChapterTest {
protected:
    Strip() : ChapterTest(14) {}
    void SetUp() override {
        ChapterTest::SetUp();
        prefs().setBool("isContinualScroll", true);
    }
    ImageViewCell* cellAt(int row) {
        return dynamic_cast<ImageViewCell*>(reader->strip()->collectionView()->cellForItem({0, row}).get());
    }
    bool decoded() {
        return platform::RunLoop::main().runUntil([&] { return reader->strip()->decodesInFlight() == 0; },
                                                  30);
    }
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

TEST_F(Strip, TheCentreRowFallsBackToTheFirstVisibleRowThenTheLastRow) {
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(decoded());
    auto cv = reader->strip()->collectionView();
    const double h = reader->view()->bounds().size.height;
    cv->setContentOffset({0, 300});
    cv->layoutIfNeeded();
    EXPECT_EQ(reader->strip()->indexPathForCenterItem(), cv->indexPathForItemAtPoint({10, 300 + h / 2})->row);
    // Pulled down past the top: the middle of the view is above every row, row 0 still shows.
    cv->setContentOffset({0, -h / 2 - 40});
    cv->layoutIfNeeded();
    ASSERT_FALSE(cv->indexPathsForVisibleItems().empty());
    EXPECT_EQ(reader->strip()->indexPathForCenterItem(), 0);
    // Past the end: no row shows at all.
    cv->setContentOffset({0, cv->contentSize().height + 100});
    cv->layoutIfNeeded();
    ASSERT_TRUE(cv->indexPathsForVisibleItems().empty());
    EXPECT_EQ(reader->strip()->indexPathForCenterItem(), pages - 1);
}

TEST_F(Strip, AFileThatDoesNotDecodeShowsTheRingNeverAnotherPicture) {
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(decoded());
    ASSERT_TRUE(platform::writeFileAtomically(pagePath(kSite, comic, chapter, 0), "<html>gone</html>"));
    auto cv = reader->strip()->collectionView();
    reader->strip()->pageImageArrived(0);
    ASSERT_TRUE(decoded());
    auto* cell = cellAt(0);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->imageScrollView()->zoomImageView()->image().has_value());
    const auto& ring = cell->imageScrollView()->radialView();
    ASSERT_TRUE(ring);
    EXPECT_FALSE(ring->isHidden());
    EXPECT_EQ(ring->superview(), cell->imageScrollView().get());
    // The row keeps the default height: its header gives no size.
    EXPECT_EQ(cv->frameForItem({0, 0})->size.height, ReaderStripGeometry::defaultRowHeight(true));
}

// The page file's size from its header: JPEG size markers behind long metadata are still found within the
// bound read, and headers without a usable size give nothing (the row keeps the default height).
TEST(StripPageSize, ReadFromTheHeaderOnlyWithinTheBoundAndTheLimits) {
    TempHome home;
    const auto jpeg = *platform::media::encodeJpeg(platform::media::Image::blank(40, 60), 0.7);
    const auto png = *platform::media::encodePng(platform::media::Image::blank(40, 60));
    // An APP1 segment of `n` bytes right after the JPEG's start marker.
    auto withMetadata = [&](size_t segments) {
        std::string out = jpeg.substr(0, 2);
        for (size_t i = 0; i < segments; ++i) {
            const size_t length = 60000;
            out += "\xFF\xE1";
            out += static_cast<char>(length >> 8);
            out += static_cast<char>(length & 0xFF);
            out += std::string(length - 2, 'm');
        }
        return out + jpeg.substr(2);
    };
    // The PNG with its IHDR width (bytes 16..19) replaced.
    auto pngWide = [&](uint32_t width) {
        std::string out = png;
        for (int i = 0; i < 4; ++i)
            out[16 + i] = static_cast<char>(width >> (24 - 8 * i));
        return out;
    };
    struct Case {
        const char* name;
        std::optional<std::string> bytes;
        std::optional<platform::ui::Size> size;
    } cases[] = {
        {"jpeg", jpeg, platform::ui::Size{40, 60}},
        {"jpeg behind 60 KB of metadata", withMetadata(1), platform::ui::Size{40, 60}},
        {"jpeg behind 300 KB of metadata", withMetadata(5), std::nullopt},
        {"png", png, platform::ui::Size{40, 60}},
        {"png of zero width", pngWide(0), std::nullopt},
        {"png beyond the decode limits", pngWide(40000), std::nullopt},
        {"jpeg cut before its size", jpeg.substr(0, 20), std::nullopt},
        {"text", std::string("<html>not found</html>"), std::nullopt},
        {"missing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto path = (home.path() / "page").string();
        std::filesystem::remove(path);
        if (c.bytes) {
            ASSERT_TRUE(platform::writeFileAtomically(path, *c.bytes));
        }
        EXPECT_EQ(ReaderStrip::getImageSizeWithoutLoading(path), c.size) << c.name;
    }
}

TEST_F(Strip, AFileWrittenAgainIsSizedAgain) {
    open(makeReader(kSite, comic, chapter));
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(decoded());
    auto cv = reader->strip()->collectionView();
    const double w = cv->frame().size.width;
    // Row 1's file replaced by a picture twice as tall as wide: its row follows once the file is reported.
    ASSERT_TRUE(platform::writeFileAtomically(
        pagePath(kSite, comic, chapter, 1),
        *platform::media::encodeJpeg(platform::media::Image::blank(100, 200), 0.7)));
    reader->strip()->pageImageArrived(1);
    cv->layoutIfNeeded();
    EXPECT_NEAR(cv->frameForItem({0, 1})->size.height, 2 * w, 1e-6);
    ASSERT_TRUE(decoded());
}

// An opener that notes the chapter calls and whether the reader had left the stack by then.
class EndDragOpener final : public ComicReaderViewControllerDelegate {
public:
    void goToVolume(int64_t v) override { note("goToVolume " + std::to_string(v)); }
    void slideToPreVol(std::optional<int64_t> v) override {
        note("slideToPreVol " + (v ? std::to_string(*v) : std::string("nil")));
    }
    void note(const std::string& call) {
        calls.push_back(call);
        readerShown.push_back(nav && nav->topViewController() == reader);
    }
    std::vector<std::string> calls;
    std::vector<bool> readerShown;
    platform::ui::NavigationController* nav = nullptr;
    const platform::ui::ViewController* reader = nullptr;
};

// Drags on the strip as a person's finger does, through the window's input: the pages inside the strip
// fit their rows, so the strip itself moves.
class StripEndDrag : public ReaderTest {
protected:
    void SetUp() override {
        ReaderTest::SetUp();
        prefs().setBool("isContinualScroll", true);
        for (int c = 0; c < catalogue().comicCount(kSite) && comic < 0; ++c)
            if (catalogue().chapters(kSite, c).size() >= 3) comic = c;
        ASSERT_GE(comic, 0);
        endOpener = std::make_shared<EndDragOpener>();
        endOpener->nav = nav.get();
    }
    void openStrip(int chapter) {
        auto r = makeReader(kSite, comic, chapter);
        r->setComicReaderViewControllerDelegate(endOpener);
        endOpener->reader = r.get();
        open(r);
        ASSERT_TRUE(waitForSetUp());
        ASSERT_TRUE(settle());
        ASSERT_TRUE(reader->strip());
        cv = reader->strip()->collectionView();
        ASSERT_GT(cv->contentSize().height, cv->frame().size.height);
    }
    // A vertical drag by dy from the middle of the reader's view.
    bool drag(double dy) {
        const auto b = reader->view()->bounds();
        const auto middle = reader->view()->convertPointTo({b.size.width / 2, b.size.height / 2}, nullptr);
        return platform::ui::Application::shared().handlePan(middle, {0, dy});
    }
    double remaining() const {
        return cv->contentSize().height - cv->contentOffset().y - cv->frame().size.height;
    }
    int comic = -1;
    std::shared_ptr<EndDragOpener> endOpener;
    std::shared_ptr<platform::ui::CollectionView> cv;
};

TEST_F(StripEndDrag, DraggingOnPastTheLastPageLeavesForTheNextChapter) {
    openStrip(1);
    // Down the chapter a screen at a time: nothing but the pages moving until the end is reached.
    const double screen = cv->frame().size.height;
    for (int i = 0; i < 200 && remaining() > 0; ++i)
        ASSERT_TRUE(drag(-screen));
    EXPECT_NEAR(remaining(), 0, 1e-6);
    EXPECT_TRUE(endOpener->calls.empty());
    EXPECT_EQ(nav->topViewController(), reader.get());
    // The drag that starts at the bottom and goes on up: the reader leaves, then asks for the next.
    ASSERT_TRUE(drag(-120));
    EXPECT_EQ(endOpener->calls, (std::vector<std::string>{"goToVolume 2"}));
    EXPECT_EQ(endOpener->readerShown, (std::vector<bool>{false}));
    EXPECT_TRUE(reader->hasLeft());
}

TEST_F(StripEndDrag, DraggingDownAtTheTopOpensThePreviousChapterAtItsEnd) {
    openStrip(1);
    // A drag down from a row below the top only moves back up to it.
    ASSERT_TRUE(drag(-300));
    ASSERT_TRUE(drag(250));
    EXPECT_GT(cv->contentOffset().y, ReaderStripGeometry::kEndSlack);
    ASSERT_TRUE(drag(250));
    EXPECT_EQ(cv->contentOffset().y, 0);
    EXPECT_TRUE(endOpener->calls.empty());
    // A drag down from 3 points below the top is no move, nor one up from the top; one down from 2
    // points below it is.
    ASSERT_TRUE(drag(-3));
    ASSERT_TRUE(drag(3));
    EXPECT_EQ(cv->contentOffset().y, 0);
    ASSERT_TRUE(drag(-2));
    EXPECT_TRUE(endOpener->calls.empty());
    ASSERT_TRUE(drag(2));
    EXPECT_EQ(endOpener->calls, (std::vector<std::string>{"slideToPreVol 0"}));
    EXPECT_EQ(endOpener->readerShown, (std::vector<bool>{false}));
}

TEST_F(StripEndDrag, AtTheLastChapterTheDragSaysSoAndStays) {
    const int last = static_cast<int>(catalogue().chapters(kSite, comic).size()) - 1;
    openStrip(last);
    for (int i = 0; i < 200 && remaining() > 0; ++i)
        ASSERT_TRUE(drag(-cv->frame().size.height));
    ASSERT_NEAR(remaining(), 0, 1e-6);
    ASSERT_TRUE(drag(-120));
    EXPECT_TRUE(endOpener->calls.empty());
    EXPECT_EQ(nav->topViewController(), reader.get());
    bool toast = false;
    for (const auto& v : reader->view()->subviews())
        if (auto t = std::dynamic_pointer_cast<platform::ui::Toast>(v))
            toast = toast || t->text() == platform::localizedString("alreadyLastVolume");
    EXPECT_TRUE(toast);
}

// The advertising layer as the reader reaches it through the application delegate: notes each full-screen
// ad shown and the controller it was shown over.
class NotingFullScreenAds final : public FullScreenAds {
public:
    void startNetworks(float) override {}
    void loadFullByAdType(const std::optional<std::string>&) override {}
    void showFullScreenAdsByAdType(const std::optional<std::string>& adType,
                                   platform::ui::ViewController* over) override {
        shows.push_back(adType.value_or("<none>"));
        shownOver.push_back(over);
    }
    bool isPortraitWhenAdShown() const override { return true; }
    std::vector<std::string> shows;
    std::vector<platform::ui::ViewController*> shownOver;
};

// The end drags with the full-screen ad switched on: the application delegate holds the ad layer and the
// configuration names the second full-screen network.
class StripEndDragAds : public StripEndDrag {
protected:
    void SetUp() override {
        StripEndDrag::SetUp();
        auto config = nlohmann::json::parse(catalogue().configDocument());
        config["fullAd2"] = "chartboost";
        writeConfiguration(config.dump());
        ads = std::make_shared<NotingFullScreenAds>();
        app = std::make_shared<AppDelegate>();
        app->setWindow(window);
        app->setFullScreenAds(ads);
        AppDelegate::setSharedDelegate(app);
    }
    void TearDown() override {
        StripEndDrag::TearDown();
        AppDelegate::setSharedDelegate(nullptr);
        app.reset();
    }
    void dragToTheEnd() {
        for (int i = 0; i < 200 && remaining() > 0; ++i)
            ASSERT_TRUE(drag(-cv->frame().size.height));
        ASSERT_NEAR(remaining(), 0, 1e-6);
        ASSERT_TRUE(ads->shows.empty()) << "no ad on the way down";
    }
    // The ad was asked for by the drag itself: it shows when its delay, counted from the drag, is over.
    void expectTheAdOnceItsDelayFromTheDragIsOver() {
        clock->advanceBy(AppDelegate::kShowFullScreen2Delay - 0.01);
        EXPECT_TRUE(ads->shows.empty());
        clock->advanceBy(0.01);
        EXPECT_EQ(ads->shows, (std::vector<std::string>{"chartboost"}));
        EXPECT_EQ(ads->shownOver, (std::vector<platform::ui::ViewController*>{nav.get()}));
        clock->advanceBy(10);
        EXPECT_EQ(ads->shows.size(), 1u) << "one ad per drag";
    }
    std::shared_ptr<NotingFullScreenAds> ads;
    std::shared_ptr<AppDelegate> app;
};

TEST_F(StripEndDragAds, TheEndDragAsksForTheAdBeforeTheNextChapterAndAtTheLastChapterToo) {
    const int last = static_cast<int>(catalogue().chapters(kSite, comic).size()) - 1;
    for (int chapter : {1, last}) {
        SCOPED_TRACE(chapter);
        ads->shows.clear();
        ads->shownOver.clear();
        endOpener->calls.clear();
        endOpener->readerShown.clear();
        openStrip(chapter);
        ASSERT_GT(reader->pagesCount(), ReaderAdRules::kShortChapterPages)
            << "a chapter long enough for the ad";
        dragToTheEnd();
        ASSERT_TRUE(drag(-120));
        if (chapter == last) {
            // Nothing to open: the reader stays and says so, and the ad still comes.
            EXPECT_TRUE(endOpener->calls.empty());
            EXPECT_EQ(nav->topViewController(), reader.get());
        } else {
            EXPECT_EQ(endOpener->calls,
                      (std::vector<std::string>{"goToVolume " + std::to_string(chapter + 1)}));
            EXPECT_TRUE(reader->hasLeft());
        }
        expectTheAdOnceItsDelayFromTheDragIsOver();
        if (chapter != last) continue;
        reader->willGoToShelfView();
        nav->popViewController(false);
        platform::RunLoop::main().drain();
    }
}

TEST_F(StripEndDragAds, TheDragBackToThePreviousChapterAndDragsInsideTheStripAskForNoAd) {
    openStrip(1);
    ASSERT_TRUE(drag(-300));
    ASSERT_TRUE(drag(300));
    ASSERT_EQ(cv->contentOffset().y, 0);
    ASSERT_TRUE(drag(2));
    EXPECT_EQ(endOpener->calls, (std::vector<std::string>{"slideToPreVol 0"}));
    clock->advanceBy(10);
    EXPECT_TRUE(ads->shows.empty());
}

} // namespace
