#include "Classes/Reader/ReaderChromeLayout.h"

#include <algorithm>

using platform::ui::Rect;

ReaderChromeLayout::Frames ReaderChromeLayout::frames(const Input& in) {
    const double w = in.view.width, h = in.view.height;
    Frames f;
    const double toolbarHeight = in.safeArea ? kSafeAreaToolbarHeight : kToolbarHeight;
    const double toolbarTop = h - toolbarHeight;
    f.toolbar = {0, in.barsShown ? toolbarTop : h, w, toolbarHeight};
    f.thumbContainer = {0, 0, w, toolbarHeight};
    // The three buttons keep the right end of the toolbar; the strip takes the rest of its width.
    f.share = {w - 3 * kToolbarButton, 0, kToolbarButton, kToolbarButton};
    f.bookmark = {w - 2 * kToolbarButton, 0, kToolbarButton, kToolbarButton};
    f.settings = {w - kToolbarButton, 0, kToolbarButton, kToolbarButton};
    f.thumbStrip = {0, 0, w - 3 * kToolbarButton, kToolbarHeight};
    // Where the toolbar sits while it shows, whether it shows now or not: the bar reports the chapter's
    // download and stays put when the bars slide.
    f.progress = {0, toolbarTop - kProgressHeight, w, kProgressHeight};
    const double labelCentreY = h - 80 - (in.safeArea ? 20 : 0);
    f.pageLabel = {(w - kPageLabelWidth) / 2, labelCentreY - kPageLabelHeight / 2, kPageLabelWidth,
                   kPageLabelHeight};
    const double side = arrowSide(in.isPad);
    const double arrowY = toolbarTop - side;
    f.nextArrow = {w - side, arrowY, side, side};
    f.previousArrow = {0, arrowY, side, side};
    f.nextArrowAway = {w, arrowY, side, side};
    f.previousArrowAway = {-side, arrowY, side, side};
    f.nightLayer = {0, 0, w, h};
    // Below the navigation bar while the bars show: over the status bar it would sit under the clock.
    const double top = in.barsShown ? in.barsBottom.value_or(0) : 0;
    const double back = backButtonSide(in.isPad);
    f.backButton = {0, top, back, back};
    // The red bookmark hangs below the status strip when the strip shows at the top, never under it.
    const double flagTop = std::max(top, in.statusStripBottom.value_or(0));
    f.bookmarkFlag = {w - 60, flagTop, kFlagSide, kFlagSide};
    f.bookmarkFlagAway = {w - 60, -kFlagSide, kFlagSide, kFlagSide};
    return f;
}
