#include "platform/ui/CropViewController.h"
#include "UiTestSupport.h"
#include "platform/media/Image.h"

namespace {

using namespace uitest;
using platform::media::PixelRect;

// 200 × 100 pixels: the left half red, the right half blue.
std::shared_ptr<platform::media::Image> halves() {
    auto bitmap = std::make_shared<platform::media::Image>(platform::media::Image::blank(200, 100));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            uint8_t* p = bitmap->pixelAt(x, y);
            p[0] = x < 100 ? 255 : 0;
            p[2] = x < 100 ? 0 : 255;
            p[3] = 255;
        }
    return bitmap;
}

struct RecordingDelegate final : CropViewControllerDelegate {
    void cropViewControllerDidCropImage(CropViewController&, const Image& image,
                                        const PixelRect& rect) override {
        cropped = image;
        croppedRect = rect;
    }
    void cropViewControllerDidCancel(CropViewController&) override { ++cancels; }
    std::optional<Image> cropped;
    PixelRect croppedRect;
    int cancels = 0;
};

struct RecordingSheet final : ActivitySheetPresenting {
    void presentActivitySheet(ViewController& from, const Image& image, std::function<void()> done) override {
        presentedFrom = &from;
        shown = image;
        finished = std::move(done);
    }
    ViewController* presentedFrom = nullptr;
    std::optional<Image> shown;
    std::function<void()> finished;
};

View* findById(View& root, const std::string& id) {
    if (root.accessibilityIdentifier() == id) return &root;
    for (const auto& v : root.subviews())
        if (auto* found = findById(*v, id)) return found;
    return nullptr;
}

Point centreOf(View* v) {
    return v->convertPointTo(v->bounds().center(), nullptr);
}

bool samePixels(const PixelRect& a, const PixelRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

class CropScreenTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ViewController>();
        window = showRoot(root);
        sheet = std::make_shared<RecordingSheet>();
        delegate = std::make_shared<RecordingDelegate>();
        crop = std::make_shared<CropViewController>(Image::fromBitmap(halves()), sheet);
        crop->setDelegate(delegate);
        root->presentViewController(crop, false);
        Application::shared().layoutIfNeeded();
    }
    void settle() {
        m_clock.advanceBy(1);
        platform::RunLoop::main().drain();
    }

    std::shared_ptr<ViewController> root;
    std::shared_ptr<Window> window;
    std::shared_ptr<RecordingSheet> sheet;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<CropViewController> crop;
};

TEST_F(CropScreenTest, CornersMoveInImagePixelsAndStopAtTheEdgesAndTheMinimum) {
    EXPECT_TRUE(samePixels(crop->cropRect(), {0, 0, 200, 100}));
    const Rect image = crop->imageFrame();
    ASSERT_GT(image.width(), 0);
    // The image keeps its shape on screen; the crop starts over all of it.
    EXPECT_NEAR(image.width() / image.height(), 2.0, 1e-9);
    EXPECT_EQ(crop->cropFrame(), image);

    const double k = 200 / image.width(); // pixels per point
    struct Case {
        CropViewController::Corner corner;
        Point points;
        PixelRect expected;
    } cases[] = {
        // The top left corner in by 20 × 10 pixels: the opposite corner stays.
        {CropViewController::Corner::TopLeft, {20 / k, 10 / k}, {20, 10, 180, 90}},
        // Past the image's edge: stops there.
        {CropViewController::Corner::BottomRight, {1000, 1000}, {20, 10, 180, 90}},
        // Across the opposite corner: stops at the minimum size.
        {CropViewController::Corner::BottomRight, {-1000, -1000}, {20, 10, 16, 16}},
        {CropViewController::Corner::TopLeft, {-1000, -1000}, {0, 0, 36, 26}},
        {CropViewController::Corner::TopRight, {1000, 0}, {0, 0, 200, 26}},
        {CropViewController::Corner::BottomLeft, {100 / k, 1000}, {100, 0, 100, 100}},
    };
    for (const auto& c : cases) {
        crop->dragCorner(c.corner, c.points);
        const PixelRect r = crop->cropRect();
        EXPECT_TRUE(samePixels(r, c.expected))
            << static_cast<int>(c.corner) << ": " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
    // The crop drawn on screen follows.
    EXPECT_NEAR(crop->cropFrame().x(), image.x() + 100 / k, 1e-9);
    EXPECT_NEAR(crop->cropFrame().width(), 100 / k, 1e-9);
}

TEST_F(CropScreenTest, APersonDragsACornerHandle) {
    auto* handle = findById(*crop->view(), "cropCorner.topLeft");
    ASSERT_TRUE(handle);
    const Point at = centreOf(handle);
    const double k = 200 / crop->imageFrame().width();
    EXPECT_TRUE(Application::shared().handlePan(at, {50 / k, 20 / k}));
    EXPECT_TRUE(samePixels(crop->cropRect(), {50, 20, 150, 80}));
}

TEST_F(CropScreenTest, DoneCutsTheImageAndHandsItToTheActivitySheet) {
    crop->setShowActivitySheetOnDone(true);
    crop->setCropRect({120, 30, 50, 40});
    auto* done = findById(*crop->view(), "cropDone");
    ASSERT_TRUE(done);
    EXPECT_TRUE(Application::shared().handleTap(centreOf(done), 1));

    ASSERT_TRUE(delegate->cropped);
    ASSERT_TRUE(delegate->cropped->bitmap);
    EXPECT_EQ(delegate->cropped->bitmap->width, 50);
    EXPECT_EQ(delegate->cropped->bitmap->height, 40);
    // From the blue half only.
    EXPECT_EQ(delegate->cropped->bitmap->pixelAt(0, 0)[2], 255);
    EXPECT_EQ(delegate->cropped->bitmap->pixelAt(0, 0)[0], 0);
    EXPECT_TRUE(samePixels(delegate->croppedRect, {120, 30, 50, 40}));
    EXPECT_EQ(sheet->presentedFrom, crop.get());
    ASSERT_TRUE(sheet->shown);
    EXPECT_EQ(sheet->shown->bitmap, delegate->cropped->bitmap);

    // The screen stays while the sheet is up, and goes once the user is done with it.
    settle();
    EXPECT_EQ(root->presentedViewController(), crop.get());
    EXPECT_FALSE(crop->done()); // one Done per screen
    sheet->finished();
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(delegate->cancels, 0);
}

TEST_F(CropScreenTest, WithoutTheSheetDoneAndCancelDismissTheScreen) {
    ASSERT_TRUE(crop->done());
    EXPECT_FALSE(sheet->shown);
    settle();
    EXPECT_EQ(root->presentedViewController(), nullptr);

    auto again = std::make_shared<CropViewController>(Image::fromBitmap(halves()), sheet);
    again->setDelegate(delegate);
    root->presentViewController(again, false);
    again->cancel();
    settle();
    EXPECT_EQ(delegate->cancels, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // A picture without pixels cannot be cut: Done does nothing.
    auto named = std::make_shared<CropViewController>(Image::named("cover", {40, 40}), sheet);
    EXPECT_FALSE(named->done());
}

} // namespace
