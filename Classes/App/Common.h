#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Http.h"
#include "platform/media/Image.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {
class BarButtonItem;
class Button;
class ImageView;
class Label;
class NavigationItem;
class SearchBar;
class View;
} // namespace platform::ui

// The class-level toolbox every screen and engine leans on: feed requests with a Referer, sizes on disk,
// locale tests and the page image operations. Stateless; safe from any thread.
class Common final {
public:
    Common() = delete;

    // The application's short version, set once by the build (the About screen shows the same).
    static std::string currentAPPVersion();

    // A GET for the link with the default cache policy and time-out; "Referer" only when not empty.
    static platform::HttpRequest urlRequestWithRefer(const std::string& referer, const std::string& url);
    // That request sent synchronously on the calling thread (never the main thread) through the shared
    // HTTP client. The body of any response, an error page's too; nothing when no complete response came.
    static std::optional<std::string> urlCollectionSynchronousWithRefer(const std::string& referer,
                                                                        const std::string& url);

    // Free space of the volume holding the documents folder in MiB, fractions kept; 0 when unknown.
    static float getFreeSpace();
    // Total size of the files below the folder in whole MiB, rounded down; 0 for a missing folder.
    static uint64_t folderSize(const std::string& path);
    // Size of the file in bytes; 0 when it cannot be read.
    static int64_t filesize(const std::string& path);
    // Today's local date as "%d-%d-%d" (year, month, day without leading zeros), from the shared clock.
    static std::string getCurrentDate();

    // Reverses the array in place.
    template <typename T> static void sortArrayByInvert(std::vector<T>& array) {
        std::reverse(array.begin(), array.end());
    }

    // Below 256 MiB of physical memory.
    static bool isLowMemory();
    // On a low-memory device an image taller than 1500 points comes back redrawn at height 1500 and scale 1;
    // any other image comes back as it was.
    static platform::media::Image downsizeImageIfNeeded(platform::media::Image image);
    // The left (or right) half of the image's width at full height; an odd middle column goes to both
    // halves, as the platform's integral cut does. Nothing for an empty image.
    static std::optional<platform::media::Image> halfCutImage(const platform::media::Image& image,
                                                              bool leftHalf);

    // The user's language, written in itself ("English", "русский"); the identifier when not known.
    static std::string systemLanguageInUse();
    static bool isRussian();
    // The first preferred language is "zh-Hans" or "zh-Hant".
    static bool isChinese();
    // The current region is "CN".
    static bool isChinaMainLand();
    // The current region is "HK" or "TW".
    static bool isInHongkongOrTaiwan();

    // The preferred language identifiers, first the one in use: the language (with the script for Chinese,
    // "zh-Hans" / "zh-Hant"), read from LANGUAGE, LC_ALL, LC_MESSAGES and LANG. "en" when none is set.
    static std::vector<std::string> preferredLanguages();
    // The region of the locale ("US", "CN"); empty when the locale names none.
    static std::string currentRegionCode();
    // Tests pin the languages and the region; nullopt reads the environment again.
    static void setLocaleOverride(std::optional<std::vector<std::string>> languages,
                                  std::optional<std::string> region);

    // ---- Screen metrics and view styling (Common+View.cpp) -------------------------------------
    // Main thread, like all view work; the two image operations run on any thread.

    // The main screen's size in portrait terms, whatever the interface orientation.
    static platform::ui::Size screenSize();
    // A bottom safe-area inset on the key window, or a notched phone screen (long side 812 or 896)
    // even before there is a key window.
    static bool shouldAddSafeArea();
    // The frame, in window coordinates, of the view that draws the item; zero when it has none.
    static platform::ui::Rect uiBarButtonRect(const platform::ui::BarButtonItem& item);
    // A black shadow of opacity 0.8 with the radius and offset, or no shadow at all.
    static void setView(platform::ui::View& view, bool withShadow, float shadowRadius,
                        platform::ui::Size shadowOffset);
    // A new centred bold-20 title label as the item's title view.
    static void changeTitleFont(const std::optional<std::string>& title, platform::ui::NavigationItem& item,
                                const platform::ui::Color& colour);
    // The same styling on an existing label.
    static void changeTitleFont(const std::optional<std::string>& title, platform::ui::Label& label,
                                const platform::ui::Color& colour);
    // The colour the bar draws the item's title in.
    static void setBarItemColor4ios6(platform::ui::BarButtonItem& item, const platform::ui::Color& colour);
    // Hides everything of the bar's first subview but its text field, whose text turns white.
    static void customSearchBar(platform::ui::SearchBar& bar);
    // A cover with rounded corners (8 on tablets, 4 on phones) inside a container that casts a thin shadow.
    static void drawRoundCornerShadowImageView(const std::shared_ptr<platform::ui::ImageView>& imageView,
                                               platform::ui::View& container);
    static void roundCornerButton(platform::ui::Button& button);
    // A bitmap of the frame's size (scale 1) with the frame, at its own origin, filled with the colour
    // as the current appearance resolves it; the rest stays transparent.
    static platform::media::Image imageWithColor(const platform::ui::Color& colour, platform::ui::Rect frame);
    // A copy clipped to a rounded rectangle of that corner radius (points), drawn at the screen's scale.
    static platform::media::Image makeRoundCornersWithRadius(double radius,
                                                             const platform::media::Image& image);
    // ---- end of screen metrics and view styling --------------------------------------------------

    static constexpr double kDownsizeHeight = 1500;
    static constexpr uint64_t kLowMemoryBytes = uint64_t{1} << 28;
};
