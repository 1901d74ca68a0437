#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/Image.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

class Button;
class ImageView;
class View;
class CropViewController;

// What the crop screen tells its owner.
class CropViewControllerDelegate {
public:
    virtual ~CropViewControllerDelegate() = default;
    // Done: the image cut to `rect` (in the image's pixels).
    virtual void cropViewControllerDidCropImage(CropViewController& /*controller*/, const Image& /*cropped*/,
                                                const media::PixelRect& /*rect*/) {}
    virtual void cropViewControllerDidCancel(CropViewController& /*controller*/) {}
};

// Where Done hands the cropped image when the activity sheet is on (the share sheet, a service).
class ActivitySheetPresenting {
public:
    virtual ~ActivitySheetPresenting() = default;
    // Shows the sheet over `from`; `finished` runs once the user is done with it.
    virtual void presentActivitySheet(ViewController& from, const Image& image,
                                      std::function<void()> finished) = 0;
};

// A screen that crops one image: the image fitted below a bar with Cancel and Done, a crop rectangle over
// it (the whole image at first) whose four corners a person drags, and the rest of the image dimmed.
// Cancel dismisses it; Done cuts the image, tells the delegate and either hands the result to the
// activity sheet (dismissing itself when the sheet is finished) or dismisses itself. Main thread only.
class CropViewController final : public ViewController {
public:
    enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };
    static constexpr double kBarHeight = 64;
    static constexpr double kMargin = 16;
    static constexpr double kHandleSize = 44;
    // The crop never gets narrower or shorter than this many pixels (or the image, when it is smaller).
    static constexpr int64_t kMinimumCropPixels = 16;

    explicit CropViewController(Image image,
                                std::shared_ptr<ActivitySheetPresenting> activitySheet = nullptr);

    const Image& image() const { return m_image; }
    void setDelegate(std::weak_ptr<CropViewControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    bool showActivitySheetOnDone() const { return m_showActivitySheetOnDone; }
    void setShowActivitySheetOnDone(bool show) { m_showActivitySheetOnDone = show; }

    // The crop, in the image's pixels; kept inside the image and at least the minimum size.
    media::PixelRect cropRect() const { return m_crop; }
    void setCropRect(media::PixelRect rect);
    // A person drags a corner by `translation` points; the opposite corner stays.
    void dragCorner(Corner corner, Point translation);

    // Where the image and the crop are drawn, in the screen's view.
    Rect imageFrame() const;
    Rect cropFrame() const;

    // One more button in the bar, between Cancel and Done (a report, say); set before the screen shows.
    void setExtraBarButton(std::string title, std::string accessibilityId, std::function<void()> action);
    const std::shared_ptr<Button>& extraBarButton() const { return m_extraButton; }

    // The image cut to the crop; nothing when the image has no pixels to cut.
    std::optional<Image> croppedImage() const;
    // The buttons.
    void cancel();
    std::optional<Image> done();

    void loadView() override;
    // The whole screen is the crop's: no status bar over its buttons.
    bool prefersStatusBarHidden() const override { return true; }
    void layoutCropViews();

private:
    media::ImageSize pixelSize() const;
    double pixelsPerPoint() const;

    Image m_image;
    std::shared_ptr<ActivitySheetPresenting> m_activitySheet;
    std::weak_ptr<CropViewControllerDelegate> m_delegate;
    bool m_showActivitySheetOnDone = false;
    bool m_finished = false;
    media::PixelRect m_crop;
    media::PixelRect m_dragStart;
    std::shared_ptr<ImageView> m_imageView;
    std::shared_ptr<View> m_cropBox;
    std::shared_ptr<View> m_shades[4];
    std::shared_ptr<View> m_handles[4];
    std::shared_ptr<Button> m_cancelButton, m_doneButton, m_extraButton;
    std::string m_extraTitle, m_extraId;
    std::function<void()> m_extraAction;
};

} // namespace platform::ui
