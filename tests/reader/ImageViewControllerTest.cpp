/*
 * Tests how a reader page controller maps a display index to an image of a ten-page chapter, and
 * when it shows that image, a split half, a progress ring or an error mark. The fixture builds the
 * chapter, writes JPEG page files where the reader looks for them, and makes controllers that
 * share one chapter and one failure delegate. Each controller loads its view on creation, so later
 * notices act on views that already exist.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Reader/ImageViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressView.h"
#include "support/TempHome.h"

namespace {

class NoFailures final : public ImageVCDelegate {
public:
    // Reports a failure only for the index held in failed; the default of -1 matches no page of
    // the chapter.
    bool failedYet(int64_t index) const override { return index == failed; }
    int64_t failed = -1;
};

class PageControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::Device::current().reset();
        nlohmann::json pages = nlohmann::json::array();
        for (int i = 0; i < 10; ++i)
            pages.push_back(
                {{"pId", i + 100}, {"pRef", "http://127.0.0.1/r"}, {"pUrl", "http://127.0.0.1/p.jpg"}});
        // Page ids run from 100 to 109, so writePage must look ids up through pageId rather than
        // use i.
        volume = std::make_shared<ChapterJson>(pages.dump());
        volume->setChapterName("Ch.1");
        volume->setComicName("Comic");
        volume->setWebsite("site");
    }
    // Writes the page file of image i, w x h pixels.
    void writePage(int64_t i, int w, int h) {
        auto name = ComicFileManager::getImageNameByChapter(std::string("Ch.1"), volume->pageId(i));
        auto path =
            ComicFileManager::getMangaImageSavePathByWebsite(std::string("site"), std::string("Comic"), name);
        auto jpeg = platform::media::encodeJpeg(platform::media::Image::blank(w, h), 0.7);
        // A failed ASSERT here returns only from this helper; gtest still records the failure for
        // the calling test.
        ASSERT_TRUE(platform::writeFileAtomically(*path, *jpeg));
    }
    std::shared_ptr<ImageViewController> make(int64_t index, int64_t count) {
        auto c = ImageViewController::initWithPageIndex(index, volume, count);
        if (c) {
            c->setImageVCDelegate(delegate);
            // Loading the view builds the image view, ring and buttons that the tests query.
            c->view();
        }
        return c;
    }
    TempHome home;
    std::shared_ptr<ChapterJson> volume;
    // Every controller from make shares this delegate, so setting failed affects all of them.
    std::shared_ptr<NoFailures> delegate = std::make_shared<NoFailures>();
};

TEST_F(PageControllerTest, OnlyPagesOfTheChapterAndTheBackPageOfAnOddSpreadExist) {
    struct Case {
        int64_t index, count;
        bool exists;
    } cases[] = {{-1, 5, false}, {0, 5, true},  {4, 5, true}, {5, 5, true},
                 {4, 4, false},  {6, 5, false}, {0, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ImageViewController::initWithPageIndex(c.index, volume, c.count) != nullptr, c.exists)
            << c.index << " of " << c.count;
    auto back = ImageViewController::initWithPageIndex(5, volume, 5);
    EXPECT_TRUE(back->isBlank());
}

TEST_F(PageControllerTest, NoticesReachOnlyThePageOfTheirImage) {
    platform::Preferences::standard().setBool("isScrollToLeft", true);
    std::vector<std::shared_ptr<ImageViewController>> shown;
    for (int64_t d = 0; d < 10; ++d)
        shown.push_back(make(d, 10));
    writePage(0, 800, 1200);
    for (auto& c : shown)
        c->updateDownloadedImage(0);
    // Right to left, display d shows image 9 - d, so only display 9 owns image 0.
    for (int64_t d = 0; d < 10; ++d)
        EXPECT_EQ(shown[static_cast<size_t>(d)]->showsImage(), d == 9) << d;
    shown[3]->updateProgress(5, 6); // display 3 of 10 right to left is image 6
    EXPECT_EQ(shown[3]->radialView()->completedSlices(), 5);
    // The ring is capped at 10 slices: 12 completed gives 10, not 12.
    shown[3]->updateProgress(12, 6);
    EXPECT_EQ(shown[3]->radialView()->completedSlices(), 10);
    // Display 4 shows image 5, so a notice for image 6 leaves its ring at 0.
    shown[4]->updateProgress(5, 6);
    EXPECT_EQ(shown[4]->radialView()->completedSlices(), 0);
}

TEST_F(PageControllerTest, ASplitImageShowsOneHalfOnEachOfItsPages) {
    writePage(3, 1600, 1200);
    writePage(4, 800, 1200);
    // Only widths are checked, so the test passes with either order of the two halves.
    for (bool noExchange : {false, true}) {
        platform::Preferences::standard().setBool("no_exchange_after_cut", noExchange);
        // By these expectations, displays 6 and 7 are the two halves of the 1600-wide image 3, and
        // display 8 is image 4.
        auto six = make(6, 20), seven = make(7, 20), eight = make(8, 20);
        ASSERT_TRUE(six->showsImage());
        ASSERT_TRUE(seven->showsImage());
        EXPECT_EQ(six->imageView()->image()->bitmap->width, 800);
        EXPECT_EQ(seven->imageView()->image()->bitmap->width, 800);
        // A tall image shows whole on both of its pages.
        EXPECT_EQ(eight->imageView()->image()->bitmap->width, 800);
    }
}

TEST_F(PageControllerTest, ThePollShowsAFileWrittenWithoutANoticeThenStops) {
    platform::ScopedManualClock clock;
    platform::Preferences::standard().setBool("isScrollMode", true);
    auto page = make(2, 10);
    EXPECT_FALSE(page->showsImage());
    EXPECT_TRUE(page->isPolling());
    EXPECT_FALSE(page->radialView()->isHidden());
    writePage(2, 800, 1200);
    // The poll fires once a full second has passed: nothing at 0.9 s, the image at 1.0 s.
    clock.advanceBy(0.9);
    EXPECT_FALSE(page->showsImage());
    clock.advanceBy(0.1);
    EXPECT_TRUE(page->showsImage());
    EXPECT_FALSE(page->isPolling());
    EXPECT_FALSE(page->radialView()->superview()); // the ring leaves once the page shows

    // A controller let go of is freed with its poll.
    auto other = make(5, 10);
    std::weak_ptr<ImageViewController> weak = other;
    other.reset();
    EXPECT_TRUE(weak.expired());
    // The clock runs past later poll ticks after the controller is freed, so any tick still queued
    // would have to run with no controller behind it.
    clock.advanceBy(3);
}

TEST_F(PageControllerTest, AFailedPageShowsTheErrorMarkInsteadOfTheRing) {
    delegate->failed = 4;
    auto page = make(4, 10);
    ASSERT_TRUE(page->errorButton());
    EXPECT_FALSE(page->errorButton()->isHidden());
    // A page that has already failed gets no ring at all, not a hidden one.
    EXPECT_FALSE(page->radialView());
    auto waiting = make(5, 10);
    // A failure notice for another image must not add an error mark.
    waiting->showErrorInfo(4); // not its image
    EXPECT_FALSE(waiting->errorButton());
    waiting->showErrorInfo(5);
    EXPECT_TRUE(waiting->errorButton());
}

} // namespace
