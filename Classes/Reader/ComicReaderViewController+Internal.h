#pragma once

// What the reader's own source files share: its preference keys, sizes and colours, and a few small
// helpers. Internal to ComicReaderViewController; nothing outside the reader includes it.

#include <filesystem>
#include <optional>
#include <string>

#include "Classes/Reader/ReaderLayout.h"
#include "platform/foundation/Preferences.h"
#include "platform/ui/Color.h"
#include "platform/ui/Device.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace readerparts {

using namespace platform::ui;

// Reading preferences.
inline constexpr const char* kIsScrollToLeft = "isScrollToLeft";
inline constexpr const char* kIsScrollToLeftModified = "isScrollToLeftModified";
inline constexpr const char* kIsScrollHorizontally = "isScrollHorizontally";
inline constexpr const char* kIsScrollMode = "isScrollMode";
inline constexpr const char* kIsContinualScroll = "isContinualScroll";
inline constexpr const char* kSinglePageInLandscape = "singlePageInLandscape";
inline constexpr const char* kBlackBgInReader = "blackBgInReader";
inline constexpr const char* kTimeInfoTopRight = "timeInfoTopRight";
inline constexpr const char* kIphoneLandscapeReadTip = "iphoneLandscapeReadTip";
inline constexpr const char* kNightModeEnabled = "night_mode_enabled";
inline constexpr const char* kReadInMobileNet = "readInMobileNet";
inline constexpr const char* kDownloadThread = "downloadThread";

inline constexpr double kToolbarHeight = 44;
inline constexpr double kSafeAreaToolbarHeight = 66;
inline constexpr double kBarImageHeight = 60;
inline constexpr double kProgressHeight = 2;
inline constexpr double kPageLabelHeight = 20;

inline const Color kBrandColour = Color::rgb255(228, 45, 88);
inline const Color kProgressSkyBlue = Color::rgb255(0, 178, 238);
inline const Color kProgressGreen = Color::rgb255(83, 215, 106);
inline const Color kRedFlag = Color::rgb255(229, 0, 15);

inline platform::Preferences& prefs() {
    return platform::Preferences::standard();
}

inline bool pref(const char* key) {
    return prefs().boolForKey(key);
}

inline std::optional<Image> glyph(const char* name, double size, const Color& colour) {
    return IconFont::image(name, size, colour, Size{size, size});
}

// The screen's size in the current interface orientation.
inline Size orientedScreenSize() {
    Size portrait = Device::current().portraitScreenSize();
    if (isLandscape(Screen::main().interfaceOrientation())) return {portrait.height, portrait.width};
    return portrait;
}

inline bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The display draws a frame change at once, with no slide between: a view moved past the screen's edge
// is out of sight from that moment, and is hidden from that moment too, so that nothing a person cannot
// see or reach counts as shown.
inline void slidOutOfSight(View& view) {
    view.setHidden(true);
}

inline bool isLongPhone() {
    const double longSide = Device::current().longSide();
    return !Device::current().isPad() && (longSide == 812 || longSide == 896);
}

inline ReaderLayout::Screen readerScreen() {
    return {Device::current().isPad(), isLandscape(Screen::main().interfaceOrientation()),
            Device::current().portraitScreenSize()};
}

} // namespace readerparts
