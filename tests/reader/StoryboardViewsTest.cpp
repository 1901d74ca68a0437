// The two view classes of the reader's scene: the back view's triangle and the label's middle line.
#include <gtest/gtest.h>

#include "Classes/Reader/BackViewInReader.h"
#include "Classes/Reader/MiddleLineLabel.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/ImageView.h"

using platform::ui::Rect;

namespace {

// Draws the back view into a 200 by 120 image, then samples pixels inside the triangle, on its
// slanted stroke and outside it.
TEST(BackViewInReaderTest, DrawsALightGreyTriangleOnAClearGround) {
    BackViewInReader view(Rect{0, 0, 200, 120});
    const auto image = view.drawRect(view.bounds());
    ASSERT_EQ(image.width, 200);
    ASSERT_EQ(image.height, 120);
    // 255 × 2 / 3 = 170, so a light grey pixel has red 170.
    const uint8_t grey = 170; // light grey: white at two thirds
    struct Probe {
        const char* where;
        int x, y;
        bool grey;
    } probes[] = {
        {"inside, near the right angle", 160, 5, true},     {"inside, along the top", 40, 2, true},
        {"on the slanted edge (the stroke)", 82, 52, true}, {"below the slanted edge", 40, 60, false},
        {"right of the triangle", 180, 10, false},          {"below the triangle", 164, 110, false},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.where);
        // px[0] is red and px[3] alpha: grey pixels need red 170 at full opacity, while clear ones
        // only need alpha 0.
        const uint8_t* px = image.pixelAt(p.x, p.y);
        if (p.grey) {
            EXPECT_EQ(px[0], grey);
            EXPECT_EQ(px[3], 255);
        } else {
            EXPECT_EQ(px[3], 0) << "clear";
        }
    }
    // Laid out, it shows that drawing at its size.
    view.layoutSubviews();
    // Layout should add exactly one image view, whose bitmap matches the drawing above pixel for
    // pixel.
    ASSERT_EQ(view.subviews().size(), 1u);
    auto picture = std::dynamic_pointer_cast<platform::ui::ImageView>(view.subviews().front());
    ASSERT_TRUE(picture && picture->image() && picture->image()->bitmap);
    EXPECT_EQ(picture->image()->bitmap->pixels, image.pixels);
}

TEST(MiddleLineLabelTest, EachDrawingStrikesTheLabelThroughFromLeftToRightInThreeSeconds) {
    // Time moves only through advanceBy, so the stroke's progress can be checked at exact moments.
    platform::ScopedManualClock clock;
    auto label = std::make_shared<MiddleLineLabel>();
    label->setFrame({0, 0, 200, 40});
    label->setText("Ch.12");
    label->drawRect();
    auto layer = label->animationLayer();
    auto path = label->pathLayer();
    ASSERT_TRUE(layer && path);
    EXPECT_EQ(layer->frame(), (Rect{0, 0, 200, 40}));
    EXPECT_EQ(path->superview(), layer.get());
    EXPECT_TRUE(path->isGeometryFlipped());
    // The line runs across mid-height: 40 / 2 = 20, from x 0 to the 200 width.
    EXPECT_EQ(path->start(), (platform::ui::Point{0, 20}));
    EXPECT_EQ(path->end(), (platform::ui::Point{200, 20}));
    EXPECT_EQ(path->strokeColor(), platform::ui::Color::red());
    EXPECT_EQ(path->lineWidth(), 2);
    EXPECT_EQ(path->strokeEnd(), 0);
    clock.advanceBy(1.5);
    // 1.5 s of a 3 s stroke is half, within 0.02.
    EXPECT_NEAR(path->strokeEnd(), 0.5, 0.02);
    clock.advanceBy(1.6);
    // 1.5 + 1.6 = 3.1 s passes the end, so the stroke is complete and no longer animating.
    EXPECT_EQ(path->strokeEnd(), 1);
    EXPECT_FALSE(path->isAnimating());

    // Drawn again: the previous layers make way, and the line starts over.
    label->drawRect();
    EXPECT_FALSE(layer->superview());
    // Counting subviews equal to the current layer shows that redrawing adds one layer rather than
    // stacking a second.
    size_t layers = 0;
    for (const auto& v : label->subviews())
        layers += v == label->animationLayer();
    EXPECT_EQ(layers, 1u);
    EXPECT_EQ(label->pathLayer()->strokeEnd(), 0);
    EXPECT_TRUE(label->pathLayer()->isAnimating());
    label.reset(); // a layer gone with its label stops its animation
    // The clock then runs past the stroke's end with the label already destroyed.
    clock.advanceBy(5);
}

} // namespace
