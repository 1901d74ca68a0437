#include <gtest/gtest.h>

#include "platform/ui/Button.h"

using namespace platform::ui;

// Where a button draws its image: the content insets and then the image insets take room from its edges,
// the image is placed in what is left by the content alignment, and shrunk to it where it is smaller.
TEST(ButtonImageRect, InsetsMoveAndShrinkTheImagesRoom) {
    struct Case {
        const char* what;
        Size button;
        Size image;
        EdgeInsets content;
        EdgeInsets insets;
        ContentHorizontalAlignment across = ContentHorizontalAlignment::Center;
        ContentVerticalAlignment down = ContentVerticalAlignment::Center;
        Rect expected;
    };
    using H = ContentHorizontalAlignment;
    using V = ContentVerticalAlignment;
    const Case cases[] = {
        {"centred without insets", {64, 64}, {30, 30}, {}, {}, H::Center, V::Center, {17, 17, 30, 30}},
        {"24 at the bottom raises it by 12",
         {64, 64},
         {30, 30},
         {},
         {0, 0, 24, 0},
         H::Center,
         V::Center,
         {17, 5, 30, 30}},
        {"content and image insets add up",
         {64, 64},
         {30, 30},
         {0, 0, 20, 0},
         {0, 10, 0, 0},
         H::Center,
         V::Center,
         {22, 7, 30, 30}},
        {"shrunk to a room smaller than the image",
         {40, 40},
         {30, 30},
         {},
         {0, 0, 24, 0},
         H::Center,
         V::Center,
         {5, 0, 30, 16}},
        {"insets wider than the button leave no room",
         {20, 20},
         {10, 10},
         {},
         {0, 15, 0, 15},
         H::Center,
         V::Center,
         {15, 5, 0, 10}},
        {"left and top", {64, 64}, {30, 30}, {}, {4, 6, 0, 0}, H::Left, V::Top, {6, 4, 30, 30}},
        {"right and bottom", {64, 64}, {30, 30}, {}, {0, 0, 4, 6}, H::Right, V::Bottom, {28, 30, 30, 30}},
        {"filled", {64, 64}, {30, 30}, {}, {2, 4, 6, 8}, H::Fill, V::Fill, {4, 2, 52, 56}},
    };
    for (const auto& c : cases) {
        Button button(Rect{{100, 200}, c.button});
        button.setImage(Image::named("face", c.image));
        button.setContentEdgeInsets(c.content);
        button.setImageEdgeInsets(c.insets);
        button.setContentHorizontalAlignment(c.across);
        button.setContentVerticalAlignment(c.down);
        EXPECT_EQ(button.imageRect(), c.expected) << c.what;
    }
}

// A centred image shares the middle with its title: the pair is centred, the image on the left.
TEST(ButtonImageRect, ACentredImageMakesRoomForItsTitle) {
    Button button(Rect{0, 0, 200, 44});
    button.setImage(Image::named("face", {20, 20}));
    button.setImageEdgeInsets({0, 0, 10, 0});
    button.setTitle("Share");
    const double title = TextMeasurer::measure("Share", button.titleFont()).width;
    EXPECT_EQ(button.imageRect(), (Rect{(200 - 20 - title) / 2, 7, 20, 20}));
    EXPECT_EQ(Button(Rect{0, 0, 64, 64}).imageRect(), Rect{}) << "no image";
}
