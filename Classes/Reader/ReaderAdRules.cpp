/*
 * Pure rules for the reader's banner: which devices get one, where it and its close mark sit,
 * whether a timed visit removes the ads, and whether a chapter earns a full-screen ad.
 */
#include "Classes/Reader/ReaderAdRules.h"

namespace ReaderAdRules {

using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;

bool bannerAllowed(bool isPad, double screenHeightNow) {
    // Exact equality: a phone 568 high qualifies, while one 567.5 or 667 high does not.
    return isPad || screenHeightNow == kBannerPhoneHeight;
}

Rect bannerFrame(Size view, Size banner, bool loaded) {
    const double y = loaded ? view.height - banner.height : view.height;
    return {(view.width - banner.width) / 2, y, banner.width, banner.height};
}

Point closeMarkCentre(const Rect& banner) {
    return {banner.maxX() - kCloseMarkInset, banner.maxY() - kCloseMarkInset};
}

VisitOutcome visitOutcome(double elapsed, double threshold) {
    // Times are differences of dates in seconds: allow for the rounding of the subtraction.
    return elapsed + 1e-6 >= threshold ? VisitOutcome::RemoveAds : VisitOutcome::Notice;
}

bool fullScreenAdWanted(int64_t pagesCount) {
    return pagesCount > kShortChapterPages;
}

} // namespace ReaderAdRules
