// Screen metrics and the drawn images of Common.
#include <gtest/gtest.h>

#include "Classes/App/Common.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using namespace platform::ui;

class CommonViewTest : public ::testing::Test {
protected:
    // Resetting the shared application before and after each test clears the state a test sets on
    // it, so cases do not leak into each other.
    void SetUp() override { Application::shared().reset(); }
    void TearDown() override { Application::shared().reset(); }
};

// On the Phone47 class, screenSize reports 375 by 667 in portrait and in both landscapes, so width
// and height never swap with the status bar orientation.
TEST_F(CommonViewTest, ScreenSizeKeepsThePortraitShape) {
    Device::current().setDeviceClass(DeviceClass::Phone47);
    for (auto o : {Orientation::Portrait, Orientation::LandscapeLeft, Orientation::LandscapeRight}) {
        Application::shared().setStatusBarOrientation(o);
        EXPECT_EQ(Common::screenSize(), (Size{375, 667})) << static_cast<int>(o);
    }
}

// Notched phones need the safe area even before any window exists. Pad11 needs it only once a key
// window is shown. Phone55 and Pad97 do not need it, even with a window.
TEST_F(CommonViewTest, SafeAreaOnNotchedPhonesAndInsetWindows) {
    struct Case {
        const char* name;
        DeviceClass device;
        bool keyWindow;
        bool expected;
    } cases[] = {
        {"notched phone before any window", DeviceClass::Phone58, false, true},
        {"large notched phone", DeviceClass::Phone65, false, true},
        {"phone with a home button", DeviceClass::Phone55, true, false},
        {"pad without inset", DeviceClass::Pad97, true, false},
        {"pad with a home indicator, window shown", DeviceClass::Pad11, true, true},
        {"pad with a home indicator, no window yet", DeviceClass::Pad11, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets the application so the key window from the previous case is gone before
        // the device class changes.
        Application::shared().reset();
        Device::current().setDeviceClass(c.device);
        // The window lives only for this iteration; it is released when the case ends.
        std::shared_ptr<Window> window;
        if (c.keyWindow) {
            window = std::make_shared<Window>();
            window->makeKeyAndVisible();
        }
        EXPECT_EQ(Common::shouldAddSafeArea(), c.expected);
    }
}

// An item without a view gives the empty Rect. With a view it gives that view's frame in window
// coordinates: a button at (300, 5) inside a bar at (0, 20) gives (300, 25), with the size
// unchanged.
TEST_F(CommonViewTest, BarButtonRectIsZeroWithoutAView) {
    auto item = BarButtonItem::withTitle("Edit", BarButtonStyle::Plain, "edit", nullptr);
    EXPECT_EQ(Common::uiBarButtonRect(*item), Rect());
    auto window = std::make_shared<Window>();
    auto bar = std::make_shared<View>(Rect{0, 20, 375, 44});
    auto button = std::make_shared<View>(Rect{300, 5, 60, 34});
    window->addSubview(bar);
    bar->addSubview(button);
    item->setView(button);
    EXPECT_EQ(Common::uiBarButtonRect(*item), (Rect{300, 25, 60, 34}));
}

// The image takes the frame's size, 6 by 4, while the fill keeps the frame's origin. Pixel (3, 2)
// lies inside the fill and carries the colour with alpha 255. A zero-width frame yields an invalid
// image.
TEST_F(CommonViewTest, ImageWithColorFillsTheFrameAtItsOrigin) {
    auto image = Common::imageWithColor(Color::rgb255(228, 45, 88), Rect{2, 1, 6, 4});
    ASSERT_EQ(image.width, 6);
    ASSERT_EQ(image.height, 4);
    // Filled from (2, 1); the first two columns and the top row stay transparent.
    const uint8_t* filled = image.pixelAt(3, 2);
    EXPECT_EQ((std::vector<int>{filled[0], filled[1], filled[2], filled[3]}),
              (std::vector<int>{228, 45, 88, 255}));
    EXPECT_EQ(image.pixelAt(1, 2)[3], 0);
    EXPECT_EQ(image.pixelAt(3, 0)[3], 0);
    EXPECT_FALSE(Common::imageWithColor(Color::black(), Rect{0, 0, 0, 5}).isValid());
}

// The result is drawn at the screen scale: a 20 by 10 source at scale 2 gives 40 by 20 pixels. A
// radius of 4 clears the corner pixels but keeps the middle and the edges between corners.
TEST_F(CommonViewTest, RoundCornersClipAtTheScreenScale) {
    Device::current().setDeviceClass(DeviceClass::Phone47); // scale 2
    auto source = Common::imageWithColor(Color::black(), Rect{0, 0, 20, 10});
    auto rounded = Common::makeRoundCornersWithRadius(4, source);
    ASSERT_EQ(rounded.width, 40);
    ASSERT_EQ(rounded.height, 20);
    EXPECT_DOUBLE_EQ(rounded.scale, 2);
    EXPECT_EQ(rounded.pixelAt(0, 0)[3], 0) << "corner cut away";
    EXPECT_EQ(rounded.pixelAt(39, 19)[3], 0);
    EXPECT_EQ(rounded.pixelAt(20, 10)[3], 255) << "middle kept";
    EXPECT_EQ(rounded.pixelAt(20, 0)[3], 255) << "edge between the corners kept";
    EXPECT_EQ(rounded.pixelAt(0, 10)[3], 255);
    // A radius beyond half the shorter side rounds the ends fully, never more.
    auto pill = Common::makeRoundCornersWithRadius(100, source);
    EXPECT_EQ(pill.pixelAt(20, 0)[3], 255);
    // At mid height the pill's left end is smoothed but nearly opaque (above 240), while (1, 1)
    // near the corner is cut away.
    EXPECT_GT(pill.pixelAt(0, 10)[3], 240) << "the arc's leftmost point, smoothed";
    EXPECT_EQ(pill.pixelAt(1, 1)[3], 0);
}

} // namespace
