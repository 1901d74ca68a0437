// The keyword sphere turns by the clock without touching the tree, and a touch finds the keywords where
// the turn has brought them.
#include <memory>
#include <vector>

#include "UiTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/KeywordSphereView.h"

namespace {

using namespace uitest;

class KeywordSphereTest : public UiTest {
protected:
    // A sphere of `count` keyword buttons on a shown screen; taps are counted per button.
    std::shared_ptr<KeywordSphereView> showSphere(size_t count) {
        auto root = std::make_shared<ViewController>();
        m_window = showRoot(root);
        auto sphere = std::make_shared<KeywordSphereView>(Rect{40, 100, 240, 240});
        std::vector<std::shared_ptr<View>> buttons;
        m_taps.assign(count, 0);
        for (size_t i = 0; i < count; ++i) {
            auto button = std::make_shared<Button>(Rect{0, 0, 60, 20}, ButtonType::System);
            // Appended: GCC 12 at -O3 takes "k" + text for an overlapping copy (-Wrestrict).
            button->setTitle(std::string("k").append(std::to_string(i)));
            button->addAction(ControlEvent::TouchUpInside, "tapped", [this, i](Control&) { ++m_taps[i]; });
            buttons.push_back(button);
        }
        root->view()->addSubview(sphere);
        sphere->setCloudTags(std::move(buttons));
        Application::shared().layoutIfNeeded();
        return sphere;
    }

    // The window point at the centre of the item that lies in front, and that item's index.
    static std::pair<Point, size_t> frontItem(KeywordSphereView& sphere) {
        const auto& items = sphere.cloudTags();
        size_t best = 0;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->alpha() > items[best]->alpha()) best = i;
        return {items[best]->convertPointTo(items[best]->bounds().center(), nullptr), best};
    }

    std::shared_ptr<Window> m_window;
    std::vector<int> m_taps;
};

TEST_F(KeywordSphereTest, ATurningSphereChangesNothingUntilATouchFindsItsItemsWhereTheTurnHasBroughtThem) {
    auto sphere = showSphere(12);
    ASSERT_TRUE(sphere->isRotating());
    const auto [before, item] = frontItem(*sphere);
    const Rect placed = sphere->cloudTags()[item]->frame();
    const uint64_t changes = Application::shared().changeCount();
    m_clock.advanceBy(30);
    platform::RunLoop::main().drain();
    EXPECT_EQ(Application::shared().changeCount(), changes) << "nothing to draw while nobody touches it";
    EXPECT_EQ(sphere->cloudTags()[item]->frame(), placed);

    // After a quarter turn a touch where that keyword stood does not press it; a touch where the front
    // keyword is now does.
    m_clock.advanceBy(3.14159265358979 / 2 / KeywordSphereView::kRadiansPerSecond);
    Application::shared().handleTap(before);
    sphere->catchUp();
    const auto [now, front] = frontItem(*sphere);
    EXPECT_NE(sphere->cloudTags()[item]->frame(), placed);
    std::fill(m_taps.begin(), m_taps.end(), 0);
    Application::shared().handleTap(now);
    EXPECT_EQ(m_taps[front], 1);
}

TEST_F(KeywordSphereTest, AStoppedSphereStaysWhereItStoppedAndTheTreeSaysHowToTurnIt) {
    auto sphere = showSphere(5);
    m_clock.advanceBy(2);
    const nlohmann::json turning = sphere->toJson()["spin"];
    EXPECT_DOUBLE_EQ(turning["speed"].get<double>(), KeywordSphereView::kRadiansPerSecond);
    ASSERT_EQ(turning["items"].size(), 5u);
    EXPECT_EQ(turning["items"][0]["id"].get<uint64_t>(), sphere->cloudTags()[0]->viewId());
    // The items' frames show the turn at "since".
    EXPECT_DOUBLE_EQ(turning["since"].get<double>(), 0);

    sphere->timerStop();
    EXPECT_FALSE(sphere->isRotating());
    const Rect stopped = sphere->cloudTags()[0]->frame();
    const nlohmann::json still = sphere->toJson()["spin"];
    EXPECT_EQ(still["speed"].get<double>(), 0);
    EXPECT_DOUBLE_EQ(still["since"].get<double>(), 2);
    m_clock.advanceBy(5);
    sphere->catchUp();
    EXPECT_EQ(sphere->cloudTags()[0]->frame(), stopped);

    sphere->timerStart();
    m_clock.advanceBy(1);
    sphere->catchUp();
    EXPECT_NE(sphere->cloudTags()[0]->frame(), stopped) << "it turns on from where it stopped";
}

} // namespace
