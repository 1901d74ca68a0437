#pragma once

#include <cstdint>

#include "platform/ui/Geometry.h"

// The reader's advertising rules, apart from the screen: where the banner goes, who gets one, and what a
// return from a followed banner earns.
namespace ReaderAdRules {

inline constexpr double kBannerWidth = 320;
inline constexpr double kBannerHeight = 50;
// The only phone screen height (in the current orientation) that has room for the banner.
inline constexpr double kBannerPhoneHeight = 568;
// How long a followed banner must have held the user for the ads to go.
inline constexpr double kModalVisitSeconds = 3.0;
inline constexpr double kAwayVisitSeconds = 1.8;
// The close mark's centre sits this far inside the banner's lower right corner.
inline constexpr double kCloseMarkInset = 20;
// A chapter of this many display pages or fewer is too short to earn a full-screen ad.
inline constexpr int64_t kShortChapterPages = 4;

// Tablets always; a phone only while its screen is 568 points high in the current orientation.
bool bannerAllowed(bool isPad, double screenHeightNow);

// Centred at the bottom of the view once loaded; just below it until then.
platform::ui::Rect bannerFrame(platform::ui::Size view, platform::ui::Size banner, bool loaded);
platform::ui::Point closeMarkCentre(const platform::ui::Rect& banner);

enum class VisitOutcome { RemoveAds, Notice };
// A visit of `elapsed` seconds against its threshold; the threshold itself counts as long enough.
VisitOutcome visitOutcome(double elapsed, double threshold);

bool fullScreenAdWanted(int64_t pagesCount);

} // namespace ReaderAdRules
