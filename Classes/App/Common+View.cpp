// Screen metrics and view styling of Common.
#include "Classes/App/Common.h"

#include <algorithm>
#include <cmath>

#include "platform/media/ImageTransform.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

using namespace platform::ui;

namespace {

constexpr double kShadowOpacity = 0.8;
constexpr double kTitleFontSize = 20;
constexpr double kPadCoverRadius = 8;
constexpr double kPhoneCoverRadius = 4;
constexpr double kCoverShadowRadius = 0.3;
constexpr double kButtonCornerRadius = 4;
// Notched phones, whose screens need the safe area even before a window can report it.
constexpr double kNotchedLongSides[] = {812, 896};

// Clamps a colour component to 0..1 and rounds it to the nearest byte: 0.5 gives lround(127.5) =
// 128, 1.2 gives 255 and -0.1 gives 0.
uint8_t channel(double component) {
    return static_cast<uint8_t>(std::lround(std::clamp(component, 0.0, 1.0) * 255));
}

} // namespace

// The bounds are taken to follow the interface orientation, so in landscape the swap turns a
// 812×375 size into 375×812.
Size Common::screenSize() {
    Size size = Screen::main().bounds().size;
    if (isLandscape(Application::shared().statusBarOrientation())) std::swap(size.width, size.height);
    return size;
}

// The reported inset counts only on system 11 or later with a key window. Failing that, tablets
// never count, and a phone counts only when its long side is exactly 812 or 896; 667 does not.
bool Common::shouldAddSafeArea() {
    auto& device = Device::current();
    if (device.systemMajorVersion() >= 11 && Application::shared().keyWindow() &&
        Screen::main().safeAreaInsets().bottom > 0)
        return true;
    if (device.isPad()) return false;
    const double longSide = device.longSide();
    return std::find(std::begin(kNotchedLongSides), std::end(kNotchedLongSides), longSide) !=
           std::end(kNotchedLongSides);
}

Rect Common::uiBarButtonRect(const BarButtonItem& item) {
    auto view = item.view();
    if (!view) return {};
    return view->convertRectTo(view->bounds(), nullptr);
}

// Turning the shadow off sets a clear colour with zero opacity, radius and offset, so calling with
// withShadow false removes a shadow that an earlier call set.
void Common::setView(View& view, bool withShadow, float shadowRadius, Size shadowOffset) {
    if (withShadow)
        view.setShadow({Color::black(), kShadowOpacity, shadowRadius, shadowOffset});
    else
        view.setShadow({Color::clear(), 0, 0, {0, 0}});
}

// A new label is made on each call and sized to fit its text, so the title view's width follows
// the title.
void Common::changeTitleFont(const std::optional<std::string>& title, NavigationItem& item,
                             const Color& colour) {
    auto label = std::make_shared<Label>();
    changeTitleFont(title, *label, colour);
    item.setTitleView(label);
}

void Common::changeTitleFont(const std::optional<std::string>& title, Label& label, const Color& colour) {
    label.setBackgroundColor(Color::clear());
    label.setFont(Font::boldSystem(kTitleFontSize));
    label.setTextAlignment(TextAlignment::Center);
    label.setTextColor(colour);
    // An absent title leaves the label's current text as it was.
    if (title) label.setText(*title);
    label.sizeToFit();
}

void Common::setBarItemColor4ios6(BarButtonItem& item, const Color& colour) {
    // Our bars draw an item's title (and its shadow-free text) in the item's tint.
    item.setTintColor(colour);
}

// Only the direct children of the bar's first subview are walked, and a bar with no subviews is
// left alone. Every child that is not a text field is both made transparent and hidden.
void Common::customSearchBar(SearchBar& bar) {
    if (bar.subviews().empty()) return;
    for (const auto& view : bar.subviews().front()->subviews()) {
        if (auto field = std::dynamic_pointer_cast<TextField>(view)) {
            field->setTextColor(Color::system(SystemColor::White));
        } else {
            view->setAlpha(0);
            view->setHidden(true);
        }
    }
}

// The container gets its shadow even when imageView is null. Clipping is off on the container so
// its shadow shows, and on on the image view so the rounded corners cut the cover.
void Common::drawRoundCornerShadowImageView(const std::shared_ptr<ImageView>& imageView, View& container) {
    const double radius = Device::current().isPad() ? kPadCoverRadius : kPhoneCoverRadius;
    container.setShadow({Color::black(), 1, kCoverShadowRadius, {0, 0}});
    container.setClipsToBounds(false);
    container.setBackgroundColor(Color::clear());
    if (!imageView) return;
    imageView->setCornerRadius(radius);
    imageView->setClipsToBounds(true);
    imageView->setBackgroundColor(Color::rgb255(255, 248, 250));
    container.addSubview(imageView);
}

void Common::roundCornerButton(Button& button) {
    button.setClipsToBounds(true);
    button.setCornerRadius(kButtonCornerRadius);
    button.setBorderColor(Color::white(0, 0.5));
    button.setBorderWidth(0);
}

// Sizes are clamped at 0 and rounded up. A pixel is filled only when its centre lies in the frame.
// With x = 0.6 and width 10.2 the bitmap is 11 pixels wide: column 0 (centre 0.5) stays
// transparent and column 10 (centre 10.5) is filled.
platform::media::Image Common::imageWithColor(const Color& colour, Rect frame) {
    const int width = static_cast<int>(std::ceil(std::max(0.0, frame.width())));
    const int height = static_cast<int>(std::ceil(std::max(0.0, frame.height())));
    auto image = platform::media::Image::blank(width, height);
    // A zero-sized or failed bitmap comes back as it is, unfilled.
    if (!image.isValid()) return image;
    const Rgba rgba = colour.resolved();
    const uint8_t fill[4] = {channel(rgba.r), channel(rgba.g), channel(rgba.b), channel(rgba.a)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (frame.contains({x + 0.5, y + 0.5})) std::copy(fill, fill + 4, image.pixelAt(x, y));
    return image;
}

// The image is first brought to its point size times the screen scale, so a 100-point-wide image
// on a scale-2 screen becomes 200 pixels wide. It is copied as it is when the sizes already match,
// and a failed scaling gives an empty image.
platform::media::Image Common::makeRoundCornersWithRadius(double radius,
                                                          const platform::media::Image& image) {
    if (!image.isValid()) return {};
    const double scale = Screen::main().scale();
    const int width = std::max(1, static_cast<int>(std::lround(image.pointWidth() * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(image.pointHeight() * scale)));
    platform::media::Image out;
    if (width == image.width && height == image.height) {
        out = image;
    } else if (auto scaled = platform::media::scaleImage(image, width, height)) {
        out = std::move(*scaled);
    } else {
        return {};
    }
    out.scale = scale;

    // A rounded rectangle cannot have a radius beyond half its shorter side.
    const double r = std::clamp(radius * scale, 0.0, std::min(width, height) / 2.0);
    // A zero or negative radius leaves square corners.
    if (r <= 0) return out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Clamping the pixel centre into the rectangle inset by r gives the nearest
            // corner-circle centre. When either coordinate comes out unchanged, the pixel lies in
            // an edge band and keeps its alpha.
            const double cx = std::clamp(px, r, width - r);
            const double cy = std::clamp(py, r, height - r);
            if (cx == px || cy == py) continue; // outside the four corner squares
            // Coverage of the pixel by the corner's arc, smoothed over one pixel.
            const double coverage = std::clamp(r - std::hypot(px - cx, py - cy) + 0.5, 0.0, 1.0);
            uint8_t* pixel = out.pixelAt(x, y);
            // Only alpha is scaled and the colour channels stay as they are. With r = 8, a centre
            // 8.3 from the arc's centre gets coverage 0.2, so alpha 255 becomes 51. The corner
            // pixel at (0.5, 0.5) lies about 10.6 away and becomes fully transparent.
            pixel[3] = static_cast<uint8_t>(std::lround(pixel[3] * coverage));
        }
    }
    return out;
}
