// Small pieces of the application's toolbox: the tinted image, the thin progress bar, the segue that
// pushes without animation.
#include <gtest/gtest.h>

#include "Classes/App/CustomProgressView.h"
#include "Classes/App/NoAnimSegue.h"
#include "Classes/App/UIImage+ColorImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"

using namespace platform::ui;

namespace {

TEST(ColorImage, OpaquePixelsTakeTheColourAndTransparentOnesStayTransparent) {
    auto image = platform::media::Image::blank(3, 1);
    image.scale = 2;
    const uint8_t source[3][4] = {{0, 0, 0, 0}, {10, 200, 30, 255}, {250, 250, 250, 128}};
    for (int x = 0; x < 3; ++x)
        std::copy(source[x], source[x] + 4, image.pixelAt(x, 0));

    struct Case {
        const char* what;
        Color colour;
        uint8_t expected[3][4];
    };
    const Case cases[] = {
        {"opaque red", Color::rgb(1, 0, 0), {{255, 0, 0, 0}, {255, 0, 0, 255}, {255, 0, 0, 128}}},
        {"half-transparent blue",
         Color::rgb(0, 0, 1, 0.5),
         {{0, 0, 128, 0}, {5, 100, 143, 255}, {125, 125, 253, 128}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tinted = colorImageWithColor(image, c.colour);
        ASSERT_EQ(tinted.width, 3);
        ASSERT_EQ(tinted.height, 1);
        EXPECT_EQ(tinted.scale, 2) << "same size and scale";
        for (int x = 0; x < 3; ++x)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(tinted.pixelAt(x, 0)[ch], c.expected[x][ch]) << "pixel " << x << " channel " << ch;
    }
    EXPECT_FALSE(colorImageWithColor(platform::media::Image{}, Color::rgb(1, 0, 0)).isValid());
}

TEST(CustomProgressView, FitsItsOwnWidthAndFourPoints) {
    CustomProgressView bar(Rect{0, 0, 120, 2});
    EXPECT_EQ(bar.sizeThatFits({500, 300}), (Size{120, 4}));
    EXPECT_EQ(bar.sizeThatFits({0, 0}), (Size{120, 4}));
}

class RecordingNavigation final : public NavigationController {
public:
    using NavigationController::NavigationController;
    void pushViewController(std::shared_ptr<ViewController> vc, bool animated) override {
        pushes.push_back(animated);
        NavigationController::pushViewController(std::move(vc), animated);
    }
    std::vector<bool> pushes;
};

TEST(NoAnimSegue, PushesTheDestinationWithoutAnimation) {
    Storyboard::clearRegistry();
    Storyboard::registerScene("Main_iPhone", "from", [] { return std::make_shared<ViewController>(); });
    Storyboard::registerScene("Main_iPhone", "to", [] { return std::make_shared<ViewController>(); });
    Storyboard::registerSegue("Main_iPhone", "from", "animated", "to");
    Storyboard::registerCustomSegue("Main_iPhone", "from", "still", "to", NoAnimSegue::perform);
    auto source = Storyboard::named("Main_iPhone")->instantiateViewController("from");
    auto nav = std::make_shared<RecordingNavigation>(source);

    EXPECT_TRUE(Storyboard::performSegue(*source, "still", {}));
    EXPECT_TRUE(Storyboard::performSegue(*source, "animated", {}));
    EXPECT_EQ(nav->pushes, (std::vector<bool>{false, true}));
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    Storyboard::clearRegistry();
}

} // namespace
