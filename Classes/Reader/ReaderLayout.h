#pragma once

#include <cstdint>
#include <optional>

#include "platform/media/ImageCodec.h"
#include "platform/ui/Geometry.h"

// Where the reader puts its page container, by device, orientation and layout. Pure; any thread.
class ReaderLayout final {
public:
    ReaderLayout() = delete;

    struct Screen {
        bool isPad = false;
        bool landscape = false;          // the status bar's orientation
        platform::ui::Size portraitSize; // the screen's portrait size in points
    };

    // A container built at a chapter's set-up. A tablet spread sits 10 points in from either side.
    static platform::ui::Rect setUpContainerFrame(const Screen& screen, bool twoPages);
    // A container rebuilt while reading (mode, direction, layout or orientation changed). A tablet spread
    // is framed as at set-up, so every spread of a chapter is drawn at one size.
    static platform::ui::Rect rebuiltContainerFrame(const Screen& screen, bool singlePageInLandscape);
    // Phones whose long side is 812 or 896 points keep 44 points clear on either side in landscape.
    static bool hasLandscapeSideInsets(const Screen& screen);
    // The continual strip in a reader's view of `viewSize`: between those 44-point sides on such a phone in
    // landscape, however the strip came to be built there (opened turned, switched to while turned, or
    // turned); nullopt where it takes the reader's whole view.
    static std::optional<platform::ui::Rect> insetStripFrame(const Screen& screen,
                                                             platform::ui::Size viewSize);

    // A page of a tablet's landscape spread (one page in landscape off): its controller's view and, inside
    // that view, its page view, 20 points short of half the screen. The left page (even display index)
    // stands at its view's left edge and the right one 10 points in, so that in the container's two halves
    // the pages keep 20 points apart across the middle. nullopt in any other layout, where the page view
    // fills its controller's view.
    struct SpreadPage {
        platform::ui::Rect controllerView;
        platform::ui::Rect pageView;
    };
    static std::optional<SpreadPage> spreadPage(const Screen& screen, bool singlePageInLandscape,
                                                int64_t displayIndex);
};

// How a page image sits in its zoomable page view. Pure; any thread.
class ReaderPageGeometry final {
public:
    ReaderPageGeometry() = delete;

    // The image view's frame at zoom 1: fitted to the width (the page scrolls) or to the height (the page
    // shows whole). `screen` is the screen's size in the current orientation.
    static platform::ui::Rect fitFrame(bool isPad, platform::ui::Size frame, platform::ui::Size image,
                                       platform::ui::Size screen, bool scrollHorizontally);

    // The fitted zoom scale after a rotation, for a picture of `imageSize` (its size at zoom 1) in a page
    // view of `frame` on a screen of `screen` (current orientation). A tablet's two-page spread gives each
    // page view half the screen: there the scale goes no larger than the one that fits the picture's width
    // to its page view, so it is never drawn over its neighbour (a long page still scrolls down in its own
    // page view). nullopt while no image is shown (a zero size would make the limits infinite).
    static std::optional<double> fittedZoomScale(bool isPad, platform::ui::Size screen,
                                                 platform::ui::Size imageSize, platform::ui::Size frame,
                                                 bool singlePageInLandscape);

    // How large a page's bitmap is decoded for showing on a screen of that portrait size (points) and
    // scale: as wide as the screen's long side in pixels (twice that for an image cut in halves), with no
    // more pixels than a page file holds. A page declaring more is decoded brought down to it.
    static platform::media::DecodeFit decodeFit(platform::ui::Size portraitScreen, double scale, bool split);

    // Which half of a wide image a display index of a split chapter shows.
    static bool showsLeftHalf(int64_t display, bool rightToLeft, bool noExchangeAfterCut);

    enum class EdgeDrag { None, Next, Previous };
    // A drag that starts against an edge of a zoomed page asks for the neighbouring page (page curl only).
    static EdgeDrag edgeDrag(bool horizontal, bool rightToLeft, platform::ui::Point offset,
                             platform::ui::Size frame, platform::ui::Size content,
                             platform::ui::Point velocity);

    // Where a double tap zooms: the rectangle of frame / maximumZoom centred on the point; a tablet spread
    // in landscape takes the point into its own page first.
    static platform::ui::Rect zoomRect(platform::ui::Point point, platform::ui::Size frame,
                                       double maximumZoom, bool padSpreadLandscape, double screenLongSide);
};
