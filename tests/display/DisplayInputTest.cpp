#include "DisplayTestSupport.h"

#include "DemoScreen.h"
#include "platform/display/DisplayInput.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace displaytest {
namespace {

// The demo driven the way the page drives it: commands in window coordinates, read back from the
// snapshot the page draws.
class DisplayInputTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        window = displaydemo::showDemo();
        Application::shared().layoutIfNeeded();
    }

    bool apply(const nlohmann::json& command) {
        auto r = DisplayInput::apply(command);
        EXPECT_TRUE(r.valid) << command.dump() << ": " << r.error;
        platform::RunLoop::main().drain();
        clock.advanceBy(1); // lets pushes, pops and alerts finish their animations
        return r.handled;
    }
    std::optional<Found> find(const std::string& key, const std::string& value) {
        return findInSnapshot(Application::shared().snapshot()["window"], key, value);
    }
    std::string title() {
        auto nav = std::dynamic_pointer_cast<NavigationController>(window->rootViewController());
        return nav->topViewController()->title().value_or("");
    }
    std::string detailText() { return find("accessibilityIdentifier", "detailLabel")->view["text"]; }
    // Taps the middle of the view the snapshot shows with that field.
    bool tapOn(const std::string& key, const std::string& value, int taps = 1) {
        auto f = find(key, value);
        EXPECT_TRUE(f) << key << "=" << value;
        return f && apply({{"type", "tap"}, {"x", f->midX()}, {"y", f->midY()}, {"taps", taps}});
    }
    void openRow(int row) {
        ASSERT_TRUE(tapOn("text", "Row " + std::to_string(row)));
        ASSERT_EQ(title(), "Row " + std::to_string(row));
    }

    platform::ScopedManualClock clock;
    std::shared_ptr<Window> window;
};

TEST_F(DisplayInputTest, ATapOnARowOpensItAndTheBackSwipeReturns) {
    openRow(3);
    EXPECT_EQ(detailText(), "Row 3");
    EXPECT_TRUE(apply({{"type", "back"}, {"y", 300}})) << "a swipe in from the edge pops";
    EXPECT_EQ(title(), "Demo");
    EXPECT_FALSE(apply({{"type", "back"}})) << "nothing left to pop";
}

TEST_F(DisplayInputTest, DoubleTapsTypingAndAlertsReachTheDetailScreen) {
    openRow(2);
    EXPECT_FALSE(tapOn("accessibilityIdentifier", "cover")) << "a single tap: the cover waits for two";
    EXPECT_TRUE(tapOn("accessibilityIdentifier", "cover", 2));
    EXPECT_EQ(detailText(), "Zoomed");

    auto field = find("accessibilityIdentifier", "nameField");
    ASSERT_TRUE(field);
    uint64_t id = field->view["id"];
    EXPECT_TRUE(apply({{"type", "text"}, {"view", id}, {"text", "Ann"}}));
    EXPECT_EQ(detailText(), "Hello, Ann");
    EXPECT_TRUE(apply({{"type", "return"}, {"view", id}}));
    EXPECT_FALSE(apply({{"type", "text"}, {"view", window->viewId()}, {"text", "x"}})) << "not a field";

    EXPECT_TRUE(tapOn("accessibilityIdentifier", "deleteButton"));
    ASSERT_TRUE(find("text", "Delete Row 2?")) << "the alert is drawn in the tree";
    EXPECT_FALSE(tapOn("accessibilityIdentifier", "cover", 2)) << "the alert's overlay takes the touches";
    EXPECT_TRUE(tapOn("title", "Delete"));
    EXPECT_EQ(detailText(), "Deleted Row 2");
    EXPECT_FALSE(find("text", "Delete Row 2?"));
}

TEST_F(DisplayInputTest, DragsAndTheWheelScrollTheTableWithinItsContent) {
    auto table = std::dynamic_pointer_cast<ScrollView>(
        Application::shared().viewWithId(find("accessibilityIdentifier", "rows")->view["id"]));
    ASSERT_TRUE(table);
    const double maxY = table->maximumContentOffset().y;
    // The list is laid out below the navigation bar, so the bar covers none of it: it starts at its top
    // with no bar inset.
    const double top = table->minimumContentOffset().y;
    EXPECT_DOUBLE_EQ(top, 0);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, top);
    struct Case {
        const char* type;
        double dy; // the finger's (pan) or the wheel's (scroll) movement
        double offset;
    };
    const Case cases[] = {
        {"pan", -100, top + 100},   // a finger moving up shows later rows
        {"scroll", 50, top + 150},  // the wheel moves down the list
        {"pan", -1e6, maxY},        // stops at the bottom
        {"swipe", 200, maxY - 200}, // a flick nothing takes as a swipe scrolls as a drag
        {"scroll", -1e6, top},      // and the wheel stops at the top
    };
    for (const auto& c : cases) {
        nlohmann::json command = {{"type", c.type}, {"x", 100}, {"y", 300}, {"dx", 0}, {"dy", c.dy}};
        if (std::string(c.type) == "swipe") command["direction"] = "down";
        EXPECT_TRUE(apply(command)) << c.type << " " << c.dy;
        EXPECT_DOUBLE_EQ(table->contentOffset().y, c.offset) << c.type << " " << c.dy;
    }
    EXPECT_FALSE(apply({{"type", "scroll"}, {"x", 100}, {"y", 300}, {"dx", 0}, {"dy", -10}}))
        << "already at the top: nothing moves";
}

TEST_F(DisplayInputTest, RotatingATabletRelaysOutTheScreen) {
    Application::shared().reset();
    Device::current().setDeviceClass(DeviceClass::Pad97);
    window = displaydemo::showDemo();
    openRow(1);
    EXPECT_EQ(find("accessibilityIdentifier", "deleteButton")->width, 768 - 152 - 16);
    EXPECT_TRUE(apply({{"type", "rotate"}, {"orientation", "landscapeLeft"}}));
    auto screen = Application::shared().snapshot()["screen"];
    EXPECT_EQ(screen["bounds"], nlohmann::json::parse("[0,0,1024,768]"));
    EXPECT_EQ(screen["orientation"], static_cast<int>(Orientation::LandscapeLeft));
    EXPECT_EQ(find("accessibilityIdentifier", "deleteButton")->width, 1024 - 152 - 16);
    EXPECT_FALSE(apply({{"type", "rotate"}, {"orientation", 4}})) << "already there";
    EXPECT_FALSE(apply({{"type", "rotate"}, {"orientation", "portraitUpsideDown"}})) << "the demo refuses it";
    EXPECT_TRUE(apply({{"type", "rotate"}, {"orientation", "portrait"}}));
    EXPECT_EQ(Screen::main().bounds().width(), 768);
}

TEST_F(DisplayInputTest, SwipesAndLongPressesGoToTheirRecognisers) {
    auto root = std::make_shared<ViewController>();
    auto pad = std::make_shared<View>(Rect{0, 100, 200, 200});
    std::vector<std::string> heard;
    pad->addGestureRecognizer(GestureRecognizer::swipe(SwipeDirection::Left, "next",
                                                       [&](GestureRecognizer&) { heard.push_back("left"); }));
    pad->addGestureRecognizer(GestureRecognizer::longPress("menu", [&](GestureRecognizer& g) {
        if (g.state() == GestureState::Began) heard.push_back("long");
    }));
    root->view()->addSubview(pad);
    auto search = std::make_shared<SearchBar>();
    search->setFrame({0, 320, 200, 44});
    search->setShowsCancelButton(true);
    root->view()->addSubview(search);
    Application::shared().reset();
    window = std::make_shared<Window>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    EXPECT_TRUE(apply({{"type", "swipe"}, {"x", 50}, {"y", 150}, {"direction", "left"}}));
    EXPECT_FALSE(apply({{"type", "swipe"}, {"x", 50}, {"y", 150}, {"direction", "up"}}));
    EXPECT_FALSE(apply({{"type", "swipe"}, {"x", 50}, {"y", 400}, {"direction", "left"}})) << "off the pad";
    EXPECT_TRUE(apply({{"type", "longPress"}, {"x", 50}, {"y", 150}}));
    EXPECT_EQ(heard, (std::vector<std::string>{"left", "long"}));

    EXPECT_TRUE(apply({{"type", "text"}, {"view", search->viewId()}, {"text", "moon"}}));
    EXPECT_EQ(search->text(), "moon");
    EXPECT_TRUE(apply({{"type", "searchCancel"}, {"view", search->viewId()}}));
    EXPECT_FALSE(apply({{"type", "searchCancel"}, {"view", pad->viewId()}}));
}

} // namespace
} // namespace displaytest
