/*
 * Checks where the HUD places a notification banner across phones and tablets, in portrait and
 * landscape, with the status bar shown and hidden. Each case opens a plain screen through the
 * fixture, shows one banner, and compares Hud::notificationBannerArea with the expected rectangle.
 * The area is then checked against the live screen: it must not touch the sensor housing, must
 * start below the safe-area top or the status bar, whichever is lower, and must end inside the
 * side and bottom insets. Finally, the application snapshot must carry the same rectangle and
 * exactly one banner.
 */
#include "UiTestSupport.h"

#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"

namespace uitest {
namespace {

// Adds nothing to UiTest, so each test runs with whatever setup and teardown that base provides.
class NotificationBannerAreaTest : public UiTest {};

// Banners come down below the status bar, and below the sensor housing (the safe area's top) when the
// status bar is hidden, as the reader hides it; turned, they keep inside the side insets clear of the
// housing. The gap and the margins stay as they are where nothing is in the way.
TEST_F(NotificationBannerAreaTest, BannersStandBelowTheHousingAndInsideTheSafeArea) {
    // One device state per row. The expected area is x, y, width, height: on a 375-wide portrait
    // phone, 8 + 359 leaves the same 8-point margin on the right.
    struct Case {
        const char* what;
        DeviceClass device;
        Orientation orientation;
        bool statusBarHidden;
        Rect area;
    };
    // The 4.7-inch portrait rows differ only in the status bar: the top is 26 with it and 6
    // without, so the bar there accounts for 20 points. Turned, the phones with a housing start at
    // x 52 while the 4.7-inch starts at 8.
    const Case cases[] = {
        {"5.8-inch phone", DeviceClass::Phone58, Orientation::Portrait, false, {8, 50, 359, 728}},
        {"5.8-inch phone, the status bar hidden",
         DeviceClass::Phone58,
         Orientation::Portrait,
         true,
         {8, 50, 359, 728}},
        {"6.5-inch phone, the status bar hidden",
         DeviceClass::Phone65,
         Orientation::Portrait,
         true,
         {8, 50, 398, 812}},
        {"6.5-inch phone turned left",
         DeviceClass::Phone65,
         Orientation::LandscapeLeft,
         true,
         {52, 6, 792, 387}},
        {"5.8-inch phone turned right",
         DeviceClass::Phone58,
         Orientation::LandscapeRight,
         true,
         {52, 6, 708, 348}},
        {"4.7-inch phone", DeviceClass::Phone47, Orientation::Portrait, false, {8, 26, 359, 641}},
        {"4.7-inch phone, the status bar hidden",
         DeviceClass::Phone47,
         Orientation::Portrait,
         true,
         {8, 6, 359, 661}},
        {"4.7-inch phone turned", DeviceClass::Phone47, Orientation::LandscapeLeft, true, {8, 6, 651, 369}},
        {"9.7-inch tablet turned",
         DeviceClass::Pad97,
         Orientation::LandscapeRight,
         false,
         {8, 26, 1008, 742}},
        {"11-inch tablet", DeviceClass::Pad11, Orientation::Portrait, false, {8, 30, 818, 1144}},
        {"11-inch tablet, the status bar hidden",
         DeviceClass::Pad11,
         Orientation::Portrait,
         true,
         {8, 30, 818, 1144}},
    };
    // Each case builds its own screen and banner, so no state is meant to carry from one row to
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept in a local so the screen stays shown until the case's checks are done.
        auto window = showPlainScreenOn(c.device, c.orientation, c.statusBarHidden);
        // The count check below expects exactly one banner, so banners from earlier cases must not
        // still be listed.
        Hud::shared().showNotificationBanner("Lonely Dragon: Chapter 10");

        const Rect area = Hud::notificationBannerArea();
        EXPECT_EQ(area, c.area);
        EXPECT_FALSE(area.intersects(Screen::main().sensorHousing())) << "clear of the housing";
        const Rect screen = Screen::main().bounds();
        const EdgeInsets safe = Screen::main().safeAreaInsets();
        // The top must clear both the safe area and the status bar, whichever reaches lower.
        EXPECT_GE(area.minY(), std::max(safe.top, Application::shared().statusBarHeight()));
        EXPECT_GE(area.minX(), safe.left);
        EXPECT_LE(area.maxX(), screen.width() - safe.right);
        EXPECT_LE(area.maxY(), screen.height() - safe.bottom);
        const auto snapshot = Application::shared().snapshot();
        // Compared through Rect's JSON conversion, so the snapshot must hold the same four numbers
        // that the HUD computed.
        EXPECT_EQ(snapshot.at("notificationBannerArea"), nlohmann::json(c.area)) << "what the display draws";
        EXPECT_EQ(snapshot.at("notificationBanners").size(), 1u);
    }
}

} // namespace
} // namespace uitest
