#include "UiTestSupport.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/Screen.h"

namespace uitest {
namespace {

class DeviceTextTest : public UiTest {};

TEST_F(DeviceTextTest, TextMeasuresTheSameEverywhere) {
    struct Case {
        const char* text;
        Font font;
        double maxWidth;
        Size expected;
    };
    const Case cases[] = {
        {"", Font::system(14), 0, {0, 0}},
        {"abcd", Font::system(14), 0, {28, 16.8}},
        {"abcd", Font::boldSystem(20), 0, {44, 24}},
        {"漫画", Font::system(14), 0, {28, 16.8}},
        {"two words", Font::system(10), 25, {25, 24}},  // "two" / "words": the longer line fills the width
        {"aaaaaaaaaa", Font::system(10), 20, {20, 36}}, // a word longer than a line is cut
        {"一二三四五", Font::system(10), 20, {20, 36}}, // ideographs break anywhere
        {"line\nbreak", Font::system(10), 0, {25, 24}},
        {"\xff\xfe", Font::system(10), 0, {10, 12}}, // malformed bytes still measure
    };
    for (const auto& c : cases) {
        Size s = TextMeasurer::measure(c.text, c.font, c.maxWidth);
        EXPECT_NEAR(s.width, c.expected.width, 1e-9) << c.text;
        EXPECT_NEAR(s.height, c.expected.height, 1e-9) << c.text;
    }
    EXPECT_EQ(TextMeasurer::lineCount("aaaaaaaaaa", Font::system(10), 20, 2), 2);
}

TEST_F(DeviceTextTest, DeviceClassesSetIdiomSidesAndSafeArea) {
    struct Case {
        DeviceClass c;
        bool pad;
        double longSide, shortSide, bottom;
    };
    const Case cases[] = {
        {DeviceClass::Phone35, false, 480, 320, 0},  {DeviceClass::Phone40, false, 568, 320, 0},
        {DeviceClass::Phone47, false, 667, 375, 0},  {DeviceClass::Phone55, false, 736, 414, 0},
        {DeviceClass::Phone58, false, 812, 375, 34}, {DeviceClass::Phone65, false, 896, 414, 34},
        {DeviceClass::Pad97, true, 1024, 768, 0},    {DeviceClass::Pad105, true, 1112, 834, 0},
        {DeviceClass::Pad11, true, 1194, 834, 20},   {DeviceClass::Pad129, true, 1366, 1024, 0},
    };
    for (const auto& c : cases) {
        Device::current().setDeviceClass(c.c);
        EXPECT_EQ(Device::current().isPad(), c.pad);
        EXPECT_EQ(Device::current().longSide(), c.longSide);
        EXPECT_EQ(Device::current().shortSide(), c.shortSide);
        EXPECT_EQ(Device::current().bottomSafeAreaInset(), c.bottom);
        EXPECT_EQ(Storyboard::deviceStoryboardName(), c.pad ? "Main_iPad" : "Main_iPhone");
    }
    Screen::main().setInterfaceOrientation(Orientation::LandscapeRight);
    EXPECT_EQ(Screen::main().bounds(), (Rect{0, 0, 1366, 1024}));
}

// The safe area as the screen lays it out each way up: a phone's sensor housing goes to a side in landscape
// (both sides keep clear of it) with a lower home indicator; a tablet's status bar and home indicator stay
// where they are. The snapshot a front end draws carries it.
TEST_F(DeviceTextTest, SafeAreaFollowsTheInterfaceOrientation) {
    struct Case {
        DeviceClass c;
        Orientation o;
        EdgeInsets expected;
    };
    const Case cases[] = {
        {DeviceClass::Phone47, Orientation::Portrait, {}},
        {DeviceClass::Phone47, Orientation::LandscapeLeft, {}},
        {DeviceClass::Phone58, Orientation::Portrait, {44, 0, 34, 0}},
        {DeviceClass::Phone58, Orientation::LandscapeLeft, {0, 44, 21, 44}},
        {DeviceClass::Phone65, Orientation::LandscapeRight, {0, 44, 21, 44}},
        {DeviceClass::Pad97, Orientation::LandscapeRight, {}},
        {DeviceClass::Pad11, Orientation::Portrait, {24, 0, 20, 0}},
        {DeviceClass::Pad11, Orientation::LandscapeLeft, {24, 0, 20, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.c));
        SCOPED_TRACE(static_cast<int>(c.o));
        Device::current().setDeviceClass(c.c);
        Screen::main().setInterfaceOrientation(c.o);
        EXPECT_EQ(Screen::main().safeAreaInsets(), c.expected);
        const auto shown = Application::shared().snapshot()["screen"]["safeArea"];
        EXPECT_EQ(shown,
                  nlohmann::json({c.expected.top, c.expected.left, c.expected.bottom, c.expected.right}));
    }
}

TEST_F(DeviceTextTest, SystemColoursFollowTheAppearanceOnlyFromSystem13On) {
    Color label = Color::system(SystemColor::Label);
    EXPECT_EQ(label.hex(), "#000000ff");
    Device::current().setDarkModeSetting(true);
    EXPECT_EQ(label.hex(), "#ffffffff");
    // The key window's forced style wins over the system's.
    Device::current().setKeyWindowStyle(UserInterfaceStyle::Light);
    EXPECT_EQ(label.hex(), "#000000ff");
    Device::current().setDarkModeSetting(false);
    Device::current().setKeyWindowStyle(UserInterfaceStyle::Dark);
    EXPECT_EQ(label.hex(), "#ffffffff");
    EXPECT_FALSE(Device::current().isSystemDarkMode());
    Device::current().setSystemVersion("12.4");
    EXPECT_FALSE(Device::current().isDarkMode());
    EXPECT_EQ(label.hex(), "#000000ff");
    EXPECT_EQ(Color::white(0.25, 0.5).hex(false), "#40404080");
    EXPECT_EQ(Color::rgb(2, -1, 0.5).hex(false), "#ff0080ff") << "components are clamped";
}

TEST_F(DeviceTextTest, IconGlyphsByName) {
    auto star = IconFont::image("fa-star", 22, Color::white(1), {22, 22});
    ASSERT_TRUE(star);
    EXPECT_EQ(star->codepoint, 0xf005u);
    EXPECT_EQ(IconFont::fontName("ion-ios-bookmarks-outline"), "Ionicons");
    EXPECT_EQ(IconFont::codepoint("fi-list-bullet"), 0xf166u);
    EXPECT_FALSE(IconFont::image("fa-no-such-glyph", 22, Color::white(1)));
}

} // namespace
} // namespace uitest
