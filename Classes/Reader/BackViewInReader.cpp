/*
 * Renders a fixed triangle into a bitmap in software and shows it through a non-interactive image
 * view that covers the bounds. layoutSubviews resizes the image view on every pass but redraws
 * only when the size differs from m_drawnFor, the size last drawn. drawRect tests each pixel
 * centre against the triangle's interior with edge cross products, and against its outline by
 * distance to the nearest edge, painting the fill colour where either holds.
 */
#include "Classes/Reader/BackViewInReader.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

using namespace platform::ui;

namespace {

// Twice the signed area of the triangle a, b, p: its sign tells which side of line a–b p lies on,
// and it is zero on the line.
double cross(Point a, Point b, Point p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// How far p lies from the segment a–b.
double distanceToSegment(Point a, Point b, Point p) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // The projection of p onto the line, as a fraction of the segment; a zero-length segment
    // measures from a. Clamping to 0…1 makes points beyond either end measure to the nearer
    // endpoint.
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

} // namespace

BackViewInReader::BackViewInReader(Rect frame) : View(frame) {
    setBackgroundColor(Color::clear());
    m_picture = std::make_shared<ImageView>(Rect{{0, 0}, frame.size});
    m_picture->setUserInteractionEnabled(false);
    addSubview(m_picture);
    setNeedsLayout();
}

void BackViewInReader::layoutSubviews() {
    const Size size = bounds().size;
    m_picture->setFrame({{0, 0}, size});
    // Layout runs often, and the bitmap is rebuilt only when the size changes.
    if (size == m_drawnFor) return;
    m_drawnFor = size;
    m_picture->setImage(
        Image::fromBitmap(std::make_shared<platform::media::Image>(drawRect({{0, 0}, size}))));
}

platform::media::Image BackViewInReader::drawRect(Rect rect) const {
    const int width = static_cast<int>(std::ceil(rect.size.width));
    const int height = static_cast<int>(std::ceil(rect.size.height));
    // The clear colour first: every pixel transparent.
    auto image = platform::media::Image::blank(width, height);
    // An invalid blank image is returned undrawn.
    if (!image.isValid()) return image;
    const auto grey = fillColour().resolved();
    const uint8_t colour[4] = {
        static_cast<uint8_t>(std::lround(grey.r * 255)), static_cast<uint8_t>(std::lround(grey.g * 255)),
        static_cast<uint8_t>(std::lround(grey.b * 255)), static_cast<uint8_t>(std::lround(grey.a * 255))};
    const Point a = kCorners[0], b = kCorners[1], c = kCorners[2];
    // Dividing by the whole triangle's signed area gives inside points three non-negative weights
    // whichever way the corners wind. For pixel (100.5, 10.5) the area is 17325 and u, v, w come
    // to about 0.10, 0.39 and 0.51, so the pixel is filled.
    const double area = cross(a, b, c);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Each pixel by its centre, in the view's points.
            const Point p{rect.origin.x + x + 0.5, rect.origin.y + y + 0.5};
            const double u = cross(a, b, p) / area, v = cross(b, c, p) / area, w = cross(c, a, p) / area;
            const bool filled = u >= 0 && v >= 0 && w >= 0;
            const bool stroked = std::min({distanceToSegment(a, b, p), distanceToSegment(b, c, p),
                                           distanceToSegment(c, a, p)}) <= kLineWidth / 2;
            if (!filled && !stroked) continue;
            // Pixels are 4 bytes each in row-major order, so pixel (x, y) starts at byte (y ×
            // width + x) × 4; with width 165, pixel (2, 1) starts at byte 668.
            std::copy(colour, colour + 4, image.pixels.begin() + (static_cast<size_t>(y) * width + x) * 4);
        }
    return image;
}
