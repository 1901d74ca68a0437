/*
 * Computes where the reader's page container and spread pages go, and how a page image is sized
 * and zoomed in its page view, from device, orientation and the screen's portrait size. Each
 * function takes short and long sides from the portrait size itself, so callers pass the same size
 * in every orientation. The image functions return an empty result for zero or negative sizes
 * before dividing, and they compare shape ratios as float.
 */
#include "Classes/Reader/ReaderLayout.h"

#include "Classes/Detail/PageRequest.h"

#include <algorithm>
#include <cmath>

using platform::ui::Rect;

bool ReaderLayout::hasLandscapeSideInsets(const Screen& screen) {
    const double longSide = std::max(screen.portraitSize.width, screen.portraitSize.height);
    // Only an exact long side qualifies: 812 and 896 do, 844 does not, and a tablet never does.
    return !screen.isPad && (longSide == 812 || longSide == 896);
}

std::optional<Rect> ReaderLayout::insetStripFrame(const Screen& screen, platform::ui::Size viewSize) {
    if (!screen.landscape || !hasLandscapeSideInsets(screen)) return std::nullopt;
    // For an 896 × 414 view this gives x 44 and width 808.
    return Rect{44, 0, viewSize.width - 88, viewSize.height};
}

Rect ReaderLayout::setUpContainerFrame(const Screen& screen, bool twoPages) {
    const double shortSide = std::min(screen.portraitSize.width, screen.portraitSize.height);
    const double longSide = std::max(screen.portraitSize.width, screen.portraitSize.height);
    const double w = screen.landscape ? longSide : shortSide;
    const double h = screen.landscape ? shortSide : longSide;
    // A tablet spread takes 10 points off each side: on a 768 × 1024 pad, {10, 0, 1004, 768}.
    if (screen.isPad && screen.landscape && twoPages) return {10, 0, w - 20, h};
    if (screen.landscape && hasLandscapeSideInsets(screen)) return {44, 0, w - 88, h};
    return {0, 0, w, h};
}

Rect ReaderLayout::rebuiltContainerFrame(const Screen& screen, bool singlePageInLandscape) {
    // W and H are the portrait short and long sides, swapped for landscape: a 375 × 812 portrait
    // size gives {44, 0, 724, 375}.
    const double W = std::min(screen.portraitSize.width, screen.portraitSize.height);
    const double H = std::max(screen.portraitSize.width, screen.portraitSize.height);
    if (!screen.landscape) return {0, 0, W, H};
    if (!screen.isPad) return hasLandscapeSideInsets(screen) ? Rect{44, 0, H - 88, W} : Rect{0, 0, H, W};
    if (singlePageInLandscape) return {0, 0, H, W};
    // The same spread as at set-up: a spread rebuilt later is drawn at the size of the first.
    return setUpContainerFrame(screen, true);
}

std::optional<ReaderLayout::SpreadPage>
ReaderLayout::spreadPage(const Screen& screen, bool singlePageInLandscape, int64_t displayIndex) {
    if (!screen.isPad || !screen.landscape || singlePageInLandscape) return std::nullopt;
    const double W = std::min(screen.portraitSize.width, screen.portraitSize.height);
    const double half = std::max(screen.portraitSize.width, screen.portraitSize.height) / 2;
    // On a 768 × 1024 pad, half is 512: the even page's view is {10, 0, 492, 768} with its page at
    // x 0, and the odd page's view is {522, 0, 492, 768} with its page at x 10.
    if (displayIndex % 2 == 0) return SpreadPage{{10, 0, half - 20, W}, {0, 0, half - 20, W}};
    return SpreadPage{{half + 10, 0, half - 20, W}, {10, 0, half - 20, W}};
}

using platform::ui::Point;
using platform::ui::Size;

Rect ReaderPageGeometry::fitFrame(bool isPad, Size frame, Size image, Size screen, bool scrollHorizontally) {
    const double fw = frame.width, fh = frame.height, iw = image.width, ih = image.height;
    // Any zero side returns an empty rect, so the ratios below never divide by zero.
    if (fw <= 0 || fh <= 0 || iw <= 0 || ih <= 0) return {0, 0, 0, 0};
    // r is the frame's height over width and a the image's; r > a means the image is wider in
    // shape than the frame.
    const float r = static_cast<float>(fh / fw);
    const float a = static_cast<float>(ih / iw);
    const Rect toWidth{0, 0, fw, fw * ih / iw};
    const Rect toHeight{0, 0, fh * iw / ih, fh};
    if (isPad) {
        // A landscape tablet frame always fits to height and centres the result both ways.
        if (fw > fh) {
            Rect centred = toHeight;
            centred.origin = {(fw - centred.size.width) / 2, (fh - centred.size.height) / 2};
            return centred;
        }
        // A portrait tablet fits to width when the image is wider in shape than the frame, or when
        // it is at least 1.5 times taller in shape and 200 or more wide, so that a long strip
        // scrolls instead of shrinking.
        if (r > a || (r > 0 && a / r >= 1.5f && iw >= 200)) return toWidth;
        return toHeight;
    }
    // A phone fits to height only in portrait, without horizontal scrolling, and only when the
    // image is taller in shape by less than 1.26 times: r 1.5 and a 1.8 give 1.2, so it fits to
    // height.
    if (screen.height > screen.width && !scrollHorizontally && r > 0 && r < a && a / r < 1.26f)
        return toHeight;
    return toWidth;
}

std::optional<double> ReaderPageGeometry::fittedZoomScale(bool isPad, Size screen, Size imageSize, Size frame,
                                                          bool singlePageInLandscape) {
    const double cw = screen.width, ch = screen.height, iw = imageSize.width, ih = imageSize.height;
    if (iw <= 0 || ih <= 0 || frame.width <= 0 || frame.height <= 0 || cw <= 0 || ch <= 0)
        return std::nullopt;
    const float r = static_cast<float>(frame.height / frame.width);
    const float a = static_cast<float>(ih / iw);
    // On a phone, a wide image on a portrait screen scales to the screen's height; every other
    // case scales to the width.
    if (!isPad) return (iw > ih && ch > cw) ? ch / ih : cw / iw;
    const bool widthBasis = r > a || (r > 0 && a / r >= 1.26f);
    const double q = widthBasis ? cw / iw : ch / ih;
    // The alternative fits a tall image into half of the width less 104, or a wide one into the
    // height less 20.
    const double alternative = ih > iw ? (cw - 104) / (2 * iw) : (ch - 20) / ih;
    const bool sameShape = (ch > cw && ih > iw) || (ch <= cw && ih <= iw);
    // When screen and image share an orientation, q stands; otherwise the smaller of the two
    // scales is used.
    double s = sameShape ? q : std::min(q, alternative);
    const bool landscape = ch <= cw;
    if (landscape && singlePageInLandscape) s = cw / iw;
    // Example: a page view 492 wide and an image 600 wide cap the scale at 0.82.
    if (landscape && !singlePageInLandscape) s = std::min(s, frame.width / iw);
    return s;
}

platform::media::DecodeFit ReaderPageGeometry::decodeFit(Size portraitScreen, double scale, bool split) {
    // A scale below 1 counts as 1: a 320 × 568 screen at scale 2 gives width 1136, or 2272 when
    // split.
    const double longSide = std::max(portraitScreen.width, portraitScreen.height) * std::max(scale, 1.0);
    const int width = static_cast<int>(std::ceil(longSide)) * (split ? 2 : 1);
    // At least 1 wide, even for an empty screen size.
    return {.maxWidth = std::max(width, 1),
            .maxPixels = PageRequest::kPageFileFit.maxPixels,
            .codecSlack = platform::media::kScreenCodecSlack};
}

bool ReaderPageGeometry::showsLeftHalf(int64_t display, bool rightToLeft, bool noExchangeAfterCut) {
    const bool even = display % 2 == 0;
    // An even index shows the left half in right-to-left reading and the right half otherwise;
    // noExchangeAfterCut inverts the choice.
    const bool left = even ? rightToLeft : !rightToLeft;
    return noExchangeAfterCut ? !left : left;
}

ReaderPageGeometry::EdgeDrag ReaderPageGeometry::edgeDrag(bool horizontal, bool rightToLeft, Point offset,
                                                          Size frame, Size content, Point v) {
    if (horizontal) {
        const bool mostlyAcross = std::abs(v.y) <= std::abs(v.x);
        // At the right end, where offset plus frame is within 2 of the content width, a leftward,
        // mostly horizontal drag steps on; at offset 0 or less a rightward one steps back.
        // Right-to-left swaps the two.
        if (offset.x > 0 && std::abs(offset.x + frame.width - content.width) < 2 && v.x < 0 && mostlyAcross)
            return rightToLeft ? EdgeDrag::Previous : EdgeDrag::Next;
        if (offset.x <= 0 && v.x > 0 && mostlyAcross)
            return rightToLeft ? EdgeDrag::Next : EdgeDrag::Previous;
        return EdgeDrag::None;
    }
    const bool mostlyAlong = std::abs(v.y) >= std::abs(v.x);
    // The same test vertically: at the bottom an upward drag asks for Next, and at the top a
    // downward one asks for Previous.
    if (offset.y > 0 && std::abs(offset.y + frame.height - content.height) < 2 && v.y < 0 && mostlyAlong)
        return EdgeDrag::Next;
    if (offset.y <= 0 && v.y > 0 && mostlyAlong) return EdgeDrag::Previous;
    return EdgeDrag::None;
}

Rect ReaderPageGeometry::zoomRect(Point point, Size frame, double maximumZoom, bool padSpreadLandscape,
                                  double screenLongSide) {
    const double w = frame.width / maximumZoom, h = frame.height / maximumZoom;
    double x = point.x;
    const float half = static_cast<float>(screenLongSide / 2);
    // In a landscape tablet spread, a point in the right half is moved into that page's own
    // coordinates: x 700 on a 1024 screen becomes 188.
    if (padSpreadLandscape && x > half) x -= half;
    // A 492 × 768 frame at maximumZoom 2 gives a 246 × 384 rect centred on the point.
    return {x - w / 2, point.y - h / 2, w, h};
}
