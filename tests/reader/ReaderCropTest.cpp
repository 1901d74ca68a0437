#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ImageScrollView.h"
#include "Classes/Reader/ImageViewCell.h"
#include "Classes/Reader/ImageViewController.h"
#include "Classes/Reader/ReaderStrip.h"
#include "platform/foundation/Strings.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/MailComposer.h"
#include "platform/services/PhotoAlbum.h"
#include "platform/services/ShareSheet.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CropViewController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toast.h"
#include "reader/ReaderFixture.h"

using namespace readertest;
using platform::ui::DeviceClass;
using platform::ui::Orientation;

namespace {

using Bitmap = std::shared_ptr<const platform::media::Image>;

Bitmap bitmapOf(const std::shared_ptr<ImageScrollView>& page) {
    if (!page || !page->zoomImageView() || !page->zoomImageView()->image()) return nullptr;
    return page->zoomImageView()->image()->bitmap;
}

class ReaderCrop : public ChapterTest {
protected:
    ReaderCrop() : ChapterTest(6) {}
    void SetUp() override {
        ChapterTest::SetUp();
        platform::MailComposer::resetForTesting();
        platform::PhotoAlbum::shared().resetForTesting();
        platform::ShareSheet::shared().resetForTesting();
    }
    void TearDown() override {
        platform::ShareSheet::shared().resetForTesting();
        platform::PhotoAlbum::shared().resetForTesting();
        platform::MailComposer::resetForTesting();
        ReaderTest::TearDown();
    }
    // The page container's page views, in the order the container holds them.
    std::vector<std::shared_ptr<ImageScrollView>> containerPages() const {
        std::vector<std::shared_ptr<ImageScrollView>> out;
        for (const auto& c : reader->pageViewController()->viewControllers())
            if (auto page = std::dynamic_pointer_cast<ImageViewController>(c))
                out.push_back(page->scrollView());
        return out;
    }
    bool waitForBitmap(const std::function<Bitmap()>& of) {
        return platform::RunLoop::main().runUntil([&] { return of() != nullptr; }, 30);
    }
    std::shared_ptr<platform::ui::ViewController> presentedOverReader() const {
        return nav->presentedViewControllerShared();
    }
    size_t alertsTitled(const std::string& title) const {
        size_t n = 0;
        for (const auto& a : alerts())
            if (a->alertTitle() == title) ++n;
        return n;
    }
};

TEST_F(ReaderCrop, TheShareButtonCropsThePageShownAndDoneOffersItToTheShareSheet) {
    openChapter();
    ASSERT_TRUE(waitForBitmap([&] { return bitmapOf(containerPages().at(0)); }));
    reader->bookPageSharePressed();
    auto crop = reader->cropViewController();
    ASSERT_TRUE(crop);
    EXPECT_EQ(presentedOverReader(), crop);
    EXPECT_EQ(crop->image().bitmap, bitmapOf(containerPages().at(0)));
    EXPECT_TRUE(crop->showActivitySheetOnDone());

    crop->setCropRect({0, 0, 40, 30});
    ASSERT_TRUE(crop->done());
    // The share sheet holds the cropped page as a JPEG of 40 × 30 pixels.
    ASSERT_EQ(platform::ShareSheet::shared().requests().size(), 1u);
    const auto& shared = platform::ShareSheet::shared().requests()[0];
    ASSERT_TRUE(shared.image);
    auto decoded = platform::media::decodeImage(*shared.image);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 40);
    EXPECT_EQ(decoded->height, 30);
    // Saving from the sheet puts the file in the album and then closes the crop screen.
    auto sheet = platform::ShareSheet::shared().sheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->pressButton(0));
    platform::RunLoop::main().drain();
    clock->advanceBy(1);
    EXPECT_TRUE(std::filesystem::exists(platform::PhotoAlbum::albumFolder() / "IMG_0001.jpg"));
    EXPECT_FALSE(presentedOverReader());
    crop.reset();
    EXPECT_FALSE(reader->cropViewController());
}

TEST_F(ReaderCrop, ASpreadWhoseFirstPageIsEmptyGivesTheSecondPage) {
    platform::ui::Device::current().setDeviceClass(DeviceClass::Pad97);
    platform::ui::Screen::main().setInterfaceOrientation(Orientation::LandscapeLeft);
    feedserver::Fault gone;
    gone.status = 404;
    server->setFault(imagePath(0, comic, chapter, 0), gone);
    openChapter();
    ASSERT_TRUE(reader->isTwoPageMode());
    ASSERT_EQ(containerPages().size(), 2u);
    ASSERT_TRUE(waitForBitmap([&] { return bitmapOf(containerPages()[1]); }));
    EXPECT_FALSE(bitmapOf(containerPages()[0]));
    reader->cropImage();
    auto crop = reader->cropViewController();
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->image().bitmap, bitmapOf(containerPages()[1]));
    platform::ui::Screen::main().setInterfaceOrientation(Orientation::Portrait);
}

TEST_F(ReaderCrop, TheStripGivesItsCentreCell) {
    prefs().setBool("isContinualScroll", true);
    openChapter();
    ASSERT_TRUE(reader->strip());
    auto centre = [&]() -> Bitmap {
        const auto row = static_cast<int>(reader->strip()->indexPathForCenterItem());
        auto cell = std::dynamic_pointer_cast<ImageViewCell>(
            reader->strip()->collectionView()->cellForItem(platform::ui::IndexPath::forItem(row, 0)));
        return cell ? bitmapOf(cell->imageScrollView()) : nullptr;
    };
    ASSERT_TRUE(waitForBitmap(centre));
    reader->cropImage();
    ASSERT_TRUE(reader->cropViewController());
    EXPECT_EQ(reader->cropViewController()->image().bitmap, centre());
}

TEST_F(ReaderCrop, APageNotLoadedYetCannotBeCropped) {
    feedserver::Fault held;
    held.hold = true;
    server->setFault("/img/*", held);
    auto r = makeReader(0, comic, chapter);
    open(r);
    ASSERT_TRUE(waitForSetUp());
    reader->cropImage();
    EXPECT_FALSE(reader->cropViewController());
    EXPECT_FALSE(presentedOverReader());
    EXPECT_EQ(alertsTitled("This page has not loaded yet"), 1u);
    // The report still goes, without a picture.
    reader->reportByEmail();
    auto composer = std::dynamic_pointer_cast<platform::MailComposer>(presentedOverReader());
    ASSERT_TRUE(composer);
    EXPECT_TRUE(composer->message().attachments.empty());
    server->releaseHeld();
}

TEST_F(ReaderCrop, TheAttachmentNameFromTheFeedStaysOneFileName) {
    auto r = makeReader(0, comic, chapter);
    r->setChapterName("Ch/7\r\nBcc: x@y");
    open(r);
    ASSERT_TRUE(waitForSetUp());
    ASSERT_TRUE(settle());
    ASSERT_TRUE(waitForBitmap([&] { return bitmapOf(containerPages().at(0)); }));
    reader->reportByEmail();
    auto composer = std::dynamic_pointer_cast<platform::MailComposer>(presentedOverReader());
    ASSERT_TRUE(composer);
    ASSERT_EQ(composer->message().attachments.size(), 1u);
    const std::string name = composer->message().attachments[0].fileName;
    EXPECT_EQ(name.find_first_of("\r\n/"), std::string::npos) << name;
    EXPECT_EQ(name.rfind("Ch7Bcc: x@y_", 0), 0u) << name;
}

TEST_F(ReaderCrop, TheReportMailNamesThePageFileOfTheImageShown) {
    struct Case {
        const char* name;
        bool split, rightToLeft;
        int64_t display;
        int expectedImage;
    } cases[] = {
        {"plain", false, false, 2, 2},
        {"split: two display pages per image", true, false, 7, 3},
        {"right to left: mirrored", false, true, 1, -2}, // pages − 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs().setBool("isScrollToLeft", c.rightToLeft);
        prefs().setBool("isScrollHorizontally", true);
        openChapter({.split = c.split});
        reader->pageViewController()->moveToPage(c.display);
        clock->advanceBy(1);
        const int image = c.expectedImage >= 0 ? c.expectedImage : pages + c.expectedImage;
        ASSERT_EQ(reader->pageRecord(), image);
        const auto pageIds = catalogue().pages(0, comic, chapter);
        const std::string chapterName = catalogue().chapter(0, comic, chapter).name;
        const std::string file = chapterName + "_" + pageIds.at(static_cast<size_t>(image)).pId + ".jpg";
        ASSERT_TRUE(waitForBitmap([&] {
            for (const auto& p : containerPages())
                if (auto b = bitmapOf(p)) return b;
            return Bitmap{};
        }));

        reader->reportByEmail();
        auto composer = std::dynamic_pointer_cast<platform::MailComposer>(presentedOverReader());
        ASSERT_TRUE(composer);
        const auto& mail = composer->message();
        EXPECT_EQ(mail.subject, "Report a page");
        EXPECT_EQ(mail.to, std::vector<std::string>{ComicReaderViewController::kDefaultSupportAddress});
        // Comic (website), chapter, page file: in that order.
        const std::string comicName = catalogue().comic(0, comic).name;
        EXPECT_EQ(mail.body, "Comic: " + comicName + "(" + siteName(0) + ")\nChapter: " + chapterName +
                                 "\nPage file: " + file + "\n\nWhat is wrong with this page:\n");
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].fileName, file);
        EXPECT_EQ(mail.attachments[0].mimeType, "image/jpeg");
        EXPECT_TRUE(platform::media::decodeImage(mail.attachments[0].data));
        auto written = composer->send();
        ASSERT_TRUE(written);
        auto eml = platform::readFile(*written);
        ASSERT_TRUE(eml);
        EXPECT_NE(eml->find("Subject: Report a page"), std::string::npos);
        EXPECT_NE(eml->find("filename=\"" + file + "\""), std::string::npos);

        clock->advanceBy(1);
        reader->willGoToShelfView();
        nav->popViewController(false);
        reader.reset();
        platform::RunLoop::main().drain();
    }
}

TEST_F(ReaderCrop, TheReportGoesFromTheCropScreenAndNotWhereMailCannotBeSent) {
    openChapter();
    ASSERT_TRUE(waitForBitmap([&] { return bitmapOf(containerPages().at(0)); }));
    platform::MailComposer::setCanSendMail(false);
    reader->reportByEmail();
    EXPECT_FALSE(presentedOverReader());
    EXPECT_EQ(alertsTitled("noEmailAccountNote") +
                  alertsTitled(platform::localizedString("noEmailAccountNote")),
              1u);

    platform::MailComposer::setCanSendMail(true);
    reader->cropImage();
    auto crop = reader->cropViewController();
    ASSERT_TRUE(crop);
    ASSERT_TRUE(crop->extraBarButton());
    reader->reportByEmail();
    auto composer = std::dynamic_pointer_cast<platform::MailComposer>(crop->presentedViewControllerShared());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->message().attachments.size(), 1u);
}

TEST_F(ReaderCrop, AnAlbumSaveIsAnnouncedOnlyWhenTheAlbumSaysItWorked) {
    openChapter();
    ASSERT_TRUE(waitForBitmap([&] { return bitmapOf(containerPages().at(0)); }));
    const auto page = reader->currentPageImage();
    ASSERT_TRUE(page);
    const std::string saved = "Saved to your photo album", none = "This page has not loaded yet",
                      failed = "The image could not be saved";
    struct Case {
        const char* name;
        bool withImage;
        std::optional<std::string> failure;
        std::string title;
    } cases[] = {{"saved", true, std::nullopt, saved},
                 {"refused", true, "denied", failed},
                 {"nothing", false, {}, none}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::PhotoAlbum::shared().setFailure(c.failure);
        const size_t before = alerts().size();
        reader->saveCropedImagedToRoll(c.withImage ? page : std::nullopt);
        if (c.withImage) {
            EXPECT_EQ(alerts().size(), before); // not before the album answers
        }
        platform::RunLoop::main().drain();
        ASSERT_EQ(alerts().size(), before + 1);
        EXPECT_EQ(alerts().back()->alertTitle(), c.title);
        alerts().back()->dismiss();
    }
    EXPECT_EQ(platform::PhotoAlbum::shared().savedImages().size(), 1u);
}

TEST_F(ReaderCrop, TheLandscapeTipShowsOnceOnSmallPhonesHeldUpright) {
    struct Case {
        DeviceClass device;
        Orientation orientation;
        bool shown;
    } cases[] = {
        {DeviceClass::Phone40, Orientation::LandscapeLeft, false},
        {DeviceClass::Phone47, Orientation::Portrait, false},
        {DeviceClass::Pad97, Orientation::Portrait, false},
        {DeviceClass::Phone35, Orientation::Portrait, true},
        {DeviceClass::Phone40, Orientation::Portrait, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.device) * 10 + static_cast<int>(c.orientation));
        prefs().removeObjectForKey("iphoneLandscapeReadTip");
        platform::ui::Device::current().setDeviceClass(c.device);
        platform::ui::Screen::main().setInterfaceOrientation(c.orientation);
        open(makeReader(0, comic, chapter));
        ASSERT_TRUE(waitForSetUp());
        clock->advanceBy(3.9);
        EXPECT_FALSE(prefs().boolForKey("iphoneLandscapeReadTip"));
        clock->advanceBy(0.1);
        EXPECT_EQ(prefs().boolForKey("iphoneLandscapeReadTip"), c.shown);
        bool toast = false;
        for (const auto& v : reader->view()->subviews())
            if (auto* t = dynamic_cast<platform::ui::Toast*>(v.get()))
                toast = toast || t->text() == ComicReaderViewController::kLandscapeTipText;
        EXPECT_EQ(toast, c.shown);
        reader->willGoToShelfView();
        nav->popViewController(false);
        reader.reset();
        platform::RunLoop::main().drain();
    }
    platform::ui::Screen::main().setInterfaceOrientation(Orientation::Portrait);
}

} // namespace
