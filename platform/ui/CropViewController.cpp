/*
 * Shows an image full screen with a movable crop rectangle. The rectangle is kept in image pixels
 * (m_crop) and converted to points for display. setCropRect and dragCorner clamp the rectangle and
 * lay the views out again. layoutCropViews derives the image frame, crop box, four shades and four
 * corner handles from m_crop and the safe area. Cancel and Done notify the delegate at most once
 * between them; Done crops the bitmap and then either dismisses or first shows an activity sheet.
 */
#include "platform/ui/CropViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/media/ImageTransform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SafeArea.h"
#include "platform/ui/View.h"

namespace platform::ui {

namespace {

// The index order (top-left, top-right, bottom-left, bottom-right) must agree with the Corner
// values cast from the loop index in loadView and with the corner points in layoutCropViews.
constexpr const char* kCornerIds[4] = {"cropCorner.topLeft", "cropCorner.topRight", "cropCorner.bottomLeft",
                                       "cropCorner.bottomRight"};
constexpr double kDotSize = 16;
// The bar is tall enough for a status bar's room above its buttons; taller where the sensor housing
// reaches further down.
constexpr double kCropStatusBarRoom = 20;

// Grows only by the part of the top inset beyond 20 points. A top inset of 47 adds 27; an inset of
// 20 or less leaves kBarHeight.
double cropBarHeight(const View& root) {
    return CropViewController::kBarHeight + std::max(0.0, safeAreaInsetsOn(root).top - kCropStatusBarRoom);
}

// The screen's root: lays the crop views out whenever its size changes.
class CropRootView final : public View {
public:
    std::string typeName() const override { return "CropView"; }
    // Forwards every layout pass to the controller, so a rotation or resize moves the crop views
    // too.
    void layoutSubviews() override {
        if (onLayout) onLayout();
    }
    std::function<void()> onLayout;
};

// The bold style marks the confirming button, which gets a coloured title; the others are plain
// white.
std::shared_ptr<Button> barButton(const char* title, const char* id, bool bold) {
    auto button = std::make_shared<Button>();
    button->setTitle(std::string(title));
    button->setTitleColor(bold ? Color::rgb255(255, 204, 0) : Color::white(1));
    button->setTitleFont(bold ? Font::boldSystem(17) : Font::system(17));
    button->setAccessibilityIdentifier(id);
    return button;
}

} // namespace

// The crop starts as the whole image.
CropViewController::CropViewController(Image image, std::shared_ptr<ActivitySheetPresenting> activitySheet)
    : m_image(std::move(image)), m_activitySheet(std::move(activitySheet)) {
    const auto size = pixelSize();
    m_crop = {0, 0, size.width, size.height};
    setModalPresentationStyle(ModalPresentationStyle::FullScreen);
}

// Prefers the bitmap's real pixel size. Without a valid bitmap it uses the image's size rounded,
// so 99.5 becomes 100.
media::ImageSize CropViewController::pixelSize() const {
    if (m_image.bitmap && m_image.bitmap->isValid()) return {m_image.bitmap->width, m_image.bitmap->height};
    return {static_cast<int>(std::lround(m_image.size.width)),
            static_cast<int>(std::lround(m_image.size.height))};
}

// The origin is clamped first so that at least the minimum size fits after it; the size is then
// clamped to the room left. For an image narrower than kMinimumCropPixels, minW becomes its width,
// so x is forced to 0 and the width to the full width.
void CropViewController::setCropRect(media::PixelRect rect) {
    const auto size = pixelSize();
    const int64_t minW = std::min<int64_t>(kMinimumCropPixels, size.width);
    const int64_t minH = std::min<int64_t>(kMinimumCropPixels, size.height);
    rect.x = std::clamp<int64_t>(rect.x, 0, std::max<int64_t>(0, size.width - minW));
    rect.y = std::clamp<int64_t>(rect.y, 0, std::max<int64_t>(0, size.height - minH));
    rect.width = std::clamp<int64_t>(rect.width, minW, size.width - rect.x);
    rect.height = std::clamp<int64_t>(rect.height, minH, size.height - rect.y);
    m_crop = rect;
    layoutCropViews();
}

// Fits the image by aspect inside the area below the bar, the safe area and the margins, then
// centres it. For example, an area of 300×400 and an image of 600×400 pixels give a scale of
// min(0.5, 1) = 0.5, a 300×200 frame and a 100-point vertical offset.
Rect CropViewController::imageFrame() const {
    auto root = viewIfLoaded();
    const auto size = pixelSize();
    if (!root || size.width <= 0 || size.height <= 0) return {};
    // The image and its corner handles keep inside the safe area: clear of a turned phone's housing and of
    // the home indicator.
    const EdgeInsets safe = safeAreaInsetsOn(*root);
    const double top = cropBarHeight(*root) + kMargin;
    const Rect area{safe.left + kMargin, top,
                    std::max(0.0, root->bounds().width() - safe.left - safe.right - 2 * kMargin),
                    std::max(0.0, root->bounds().height() - safe.bottom - top - kMargin)};
    const double scale = std::min(area.width() / size.width, area.height() / size.height);
    const double w = size.width * scale, h = size.height * scale;
    return {area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h};
}

// With the 600-pixel image shown 300 points wide this is 2. An empty frame gives 1, which avoids a
// division by zero.
double CropViewController::pixelsPerPoint() const {
    const Rect frame = imageFrame();
    return frame.width() > 0 ? pixelSize().width / frame.width() : 1;
}

// Divides pixel positions by pixelsPerPoint; a crop x of 100 pixels at 2 pixels per point lies 50
// points right of the image frame's left edge.
Rect CropViewController::cropFrame() const {
    const Rect frame = imageFrame();
    const double k = 1 / pixelsPerPoint();
    return {frame.x() + m_crop.x * k, frame.y() + m_crop.y * k, m_crop.width * k, m_crop.height * k};
}

// Converts the drag from points to whole pixels. For example, 10.3 points at 2 pixels per point is
// 20.6, rounded to 21.
void CropViewController::dragCorner(Corner corner, Point translation) {
    const double k = pixelsPerPoint();
    const auto dx = static_cast<int64_t>(std::lround(translation.x * k));
    const auto dy = static_cast<int64_t>(std::lround(translation.y * k));
    const auto size = pixelSize();
    const int64_t minW = std::min<int64_t>(kMinimumCropPixels, size.width);
    const int64_t minH = std::min<int64_t>(kMinimumCropPixels, size.height);
    int64_t left = m_crop.x, top = m_crop.y, right = m_crop.x + m_crop.width,
            bottom = m_crop.y + m_crop.height;
    // The dragged corner moves; it stops at the image's edge and short of the opposite corner.
    if (corner == Corner::TopLeft || corner == Corner::BottomLeft)
        left = std::clamp<int64_t>(left + dx, 0, right - minW);
    else
        right = std::clamp<int64_t>(right + dx, left + minW, size.width);
    if (corner == Corner::TopLeft || corner == Corner::TopRight)
        top = std::clamp<int64_t>(top + dy, 0, bottom - minH);
    else
        bottom = std::clamp<int64_t>(bottom + dy, top + minH, size.height);
    // setCropRect clamps the result once more and lays the views out again.
    setCropRect({left, top, right - left, bottom - top});
}

// Must be called before the view loads: loadView creates the extra button only if an action is set
// by then.
void CropViewController::setExtraBarButton(std::string title, std::string accessibilityId,
                                           std::function<void()> action) {
    m_extraTitle = std::move(title);
    m_extraId = std::move(accessibilityId);
    m_extraAction = std::move(action);
}

// Empty when there is no valid bitmap or the crop fails. The cut uses the current m_crop in
// pixels.
std::optional<Image> CropViewController::croppedImage() const {
    if (!m_image.bitmap || !m_image.bitmap->isValid()) return std::nullopt;
    auto cut = media::cropImage(*m_image.bitmap, m_crop);
    if (!cut) return std::nullopt;
    return Image::fromBitmap(std::make_shared<media::Image>(std::move(*cut)));
}

// m_finished makes later calls to cancel or done no-ops. The delegate is told before the dismissal
// starts.
void CropViewController::cancel() {
    if (m_finished) return;
    m_finished = true;
    if (auto d = m_delegate.lock()) d->cropViewControllerDidCancel(*this);
    if (presentingViewController()) dismissViewController(true);
}

// The controller is marked finished only after the crop succeeds, so a failed crop leaves Done
// usable. With the activity sheet, dismissal waits for the sheet's completion. That completion
// holds only a weak pointer, so it does not keep the controller alive.
std::optional<Image> CropViewController::done() {
    if (m_finished) return std::nullopt;
    auto cropped = croppedImage();
    if (!cropped) return std::nullopt;
    m_finished = true;
    if (auto d = m_delegate.lock()) d->cropViewControllerDidCropImage(*this, *cropped, m_crop);
    if (m_showActivitySheetOnDone && m_activitySheet) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_activitySheet->presentActivitySheet(*this, *cropped, [weak] {
            auto self = weak.lock();
            if (self && self->presentingViewController()) self->dismissViewController(true);
        });
    } else if (presentingViewController()) {
        dismissViewController(true);
    }
    return cropped;
}

// The order of addSubview sets the stacking, bottom to top: image, shades, crop box, handles, bar.
// Shades and the box take no touches, so drags reach the handles.
void CropViewController::loadView() {
    auto root = std::make_shared<CropRootView>();
    root->setBackgroundColor(Color::black());
    root->setAccessibilityIdentifier("cropScreen");

    m_imageView = std::make_shared<ImageView>();
    m_imageView->setImage(m_image);
    m_imageView->setContentMode(ContentMode::ScaleToFill);
    m_imageView->setAccessibilityIdentifier("cropImage");
    root->addSubview(m_imageView);

    // What the crop leaves out is dimmed.
    for (auto& shade : m_shades) {
        shade = std::make_shared<View>();
        shade->setBackgroundColor(Color::rgb(0, 0, 0, 0.6));
        shade->setUserInteractionEnabled(false);
        root->addSubview(shade);
    }
    m_cropBox = std::make_shared<View>();
    m_cropBox->setBorderWidth(2);
    m_cropBox->setBorderColor(Color::white(1));
    m_cropBox->setUserInteractionEnabled(false);
    m_cropBox->setAccessibilityIdentifier("cropRect");
    root->addSubview(m_cropBox);

    // The closures are stored in views this controller owns; capturing weakly avoids an ownership
    // cycle.
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (int i = 0; i < 4; ++i) {
        // A touch area larger than the dot drawn in its middle.
        auto handle = std::make_shared<View>();
        handle->setAccessibilityIdentifier(kCornerIds[i]);
        auto dot = std::make_shared<View>(
            Rect{(kHandleSize - kDotSize) / 2, (kHandleSize - kDotSize) / 2, kDotSize, kDotSize});
        dot->setBackgroundColor(Color::white(1));
        dot->setCornerRadius(3);
        dot->setUserInteractionEnabled(false);
        handle->addSubview(dot);
        const auto corner = static_cast<Corner>(i);
        handle->addGestureRecognizer(
            GestureRecognizer::pan("dragCorner:", [weak, corner](GestureRecognizer& g) {
                // The cast relies on the weak pointer having come from this CropViewController.
                auto self = std::static_pointer_cast<CropViewController>(weak.lock());
                if (!self) return;
                // The crop is saved when the drag begins, so each later step can be measured from
                // it.
                if (g.state() == GestureState::Began) self->m_dragStart = self->m_crop;
                // Each step moves the corner from where the drag began.
                self->m_crop = self->m_dragStart;
                self->dragCorner(corner, g.translationInView(nullptr));
            }));
        m_handles[i] = handle;
        root->addSubview(handle);
    }

    auto bar = std::make_shared<View>();
    bar->setBackgroundColor(Color::rgb255(28, 28, 30));
    // Tag 1 is how layoutCropViews finds the bar again.
    bar->setTag(1);
    root->addSubview(bar);
    m_cancelButton = barButton("Cancel", "cropCancel", false);
    m_doneButton = barButton("Done", "cropDone", true);
    m_cancelButton->addAction(ControlEvent::TouchUpInside, "cancel:", [weak](Control&) {
        if (auto self = std::static_pointer_cast<CropViewController>(weak.lock())) self->cancel();
    });
    m_doneButton->addAction(ControlEvent::TouchUpInside, "done:", [weak](Control&) {
        if (auto self = std::static_pointer_cast<CropViewController>(weak.lock())) self->done();
    });
    bar->addSubview(m_cancelButton);
    bar->addSubview(m_doneButton);
    // Created only when setExtraBarButton ran before loading.
    if (m_extraAction) {
        m_extraButton = barButton(m_extraTitle.c_str(), m_extraId.c_str(), false);
        // Framed, so it reads as a button and not as the screen's title.
        m_extraButton->setBorderWidth(1);
        m_extraButton->setBorderColor(Color::white(1, 0.6));
        m_extraButton->setCornerRadius(8);
        m_extraButton->addAction(ControlEvent::TouchUpInside, "extra:", [weak](Control&) {
            if (auto self = std::static_pointer_cast<CropViewController>(weak.lock()))
                if (self->m_extraAction) self->m_extraAction();
        });
        bar->addSubview(m_extraButton);
    }

    root->onLayout = [weak] {
        if (auto self = std::static_pointer_cast<CropViewController>(weak.lock())) self->layoutCropViews();
    };
    setView(root);
    // Lays the views out once now; before the root has a size, imageFrame gives a zero-sized
    // frame.
    layoutCropViews();
}

void CropViewController::layoutCropViews() {
    auto root = viewIfLoaded();
    // Does nothing before the view has loaded.
    if (!root || !m_imageView) return;
    const double width = root->bounds().width();
    if (auto* bar = root->viewWithTag(1)) {
        // The bar's background reaches the screen's top; its buttons keep clear of the sensor housing.
        const EdgeInsets safe = safeAreaInsetsOn(*root);
        const double height = cropBarHeight(*root);
        bar->setFrame({0, 0, width, height});
        m_cancelButton->setFrame({safe.left + 8, height - 44, 88, 44});
        // The Done button is 88 points wide in a 96-point slot, which leaves an 8-point gap at the
        // right safe edge.
        m_doneButton->setFrame({std::max(0.0, width - safe.right - 96), height - 44, 88, 44});
        // Centred in the safe width; with a width of 390 and no side insets, x is (390 - 120) / 2
        // = 135.
        if (m_extraButton)
            m_extraButton->setFrame(
                {safe.left + (width - safe.left - safe.right - 120) / 2, height - 40, 120, 34});
    }
    const Rect image = imageFrame();
    const Rect crop = cropFrame();
    m_imageView->setFrame(image);
    m_cropBox->setFrame(crop);
    // Above, below, left and right of the crop, within the image.
    m_shades[0]->setFrame({image.x(), image.y(), image.width(), crop.y() - image.y()});
    m_shades[1]->setFrame({image.x(), crop.maxY(), image.width(), image.maxY() - crop.maxY()});
    m_shades[2]->setFrame({image.x(), crop.y(), crop.x() - image.x(), crop.height()});
    m_shades[3]->setFrame({crop.maxX(), crop.y(), image.maxX() - crop.maxX(), crop.height()});
    const Point corners[4] = {
        {crop.x(), crop.y()}, {crop.maxX(), crop.y()}, {crop.x(), crop.maxY()}, {crop.maxX(), crop.maxY()}};
    // Centres each handle's touch square on its corner of the crop frame.
    for (int i = 0; i < 4; ++i)
        m_handles[i]->setFrame(
            {corners[i].x - kHandleSize / 2, corners[i].y - kHandleSize / 2, kHandleSize, kHandleSize});
}

} // namespace platform::ui
