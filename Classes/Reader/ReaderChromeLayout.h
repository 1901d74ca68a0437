#pragma once

#include <optional>

#include "platform/ui/Geometry.h"

// Where the reader's own controls sit over its pages, for the view's size now: the bottom toolbar with
// its thumbnail strip and three buttons, the download progress bar above it, the page label, the chapter
// arrows, the night layer, the corner back button and the red bookmark. Computed again at every size
// change (a turn), so nothing keeps the geometry of the orientation it was built in. Pure; any thread.
class ReaderChromeLayout final {
public:
    ReaderChromeLayout() = delete;

    struct Input {
        platform::ui::Size view; // the reader's view, in the orientation it has now
        bool isPad = false;
        bool safeArea = false;                   // a taller toolbar above the home indicator
        bool barsShown = false;                  // the navigation bar and the toolbar show
        std::optional<double> barsBottom;        // the navigation bar's bottom edge while it shows
        std::optional<double> statusStripBottom; // the status strip's bottom edge while it shows at the top
    };

    struct Frames {
        platform::ui::Rect toolbar;        // below the view's bottom edge while the bars are hidden
        platform::ui::Rect thumbContainer; // the safe-area toolbar's holder of the strip (toolbar's bounds)
        platform::ui::Rect thumbStrip;     // in the toolbar (or its holder)
        platform::ui::Rect share, bookmark, settings; // in the toolbar
        platform::ui::Rect progress;
        platform::ui::Rect pageLabel;
        platform::ui::Rect nextArrow, previousArrow;         // slid in
        platform::ui::Rect nextArrowAway, previousArrowAway; // slid out past the edges
        platform::ui::Rect nightLayer;
        platform::ui::Rect backButton;
        platform::ui::Rect bookmarkFlag, bookmarkFlagAway; // hanging down, and pulled up out of sight
    };

    static Frames frames(const Input& in);

    static constexpr double kToolbarHeight = 44;
    static constexpr double kSafeAreaToolbarHeight = 66;
    static constexpr double kToolbarButton = 44;
    static constexpr double kProgressHeight = 2;
    static constexpr double kPageLabelWidth = 120;
    static constexpr double kPageLabelHeight = 24;
    static constexpr double kFlagSide = 40;
    static double arrowSide(bool isPad) { return isPad ? 48 : 44; }
    static double backButtonSide(bool isPad) { return isPad ? 60 : 46; }
};
