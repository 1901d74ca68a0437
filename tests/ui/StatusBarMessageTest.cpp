#include "UiTestSupport.h"

#include <functional>
#include <set>

#include "platform/ui/Button.h"
#include "platform/ui/Hud.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBarNotification.h"

namespace uitest {
namespace {

using Bar = StatusBarNotification;

class StatusBarMessageTest : public UiTest {};

double read(const std::string& text) {
    return Bar::readingTime(text);
}

// Messages take turns on the status bar's line: what shows when, on the manual clock. A long text shows a
// line at a time (the default phone's line holds 59 narrow glyphs of the 12-point font), each line for at
// least its reading time.
TEST_F(StatusBarMessageTest, MessagesTakeTurnsAndALongTextShowsALineAtATime) {
    struct Step {
        double at;
        std::function<void()> action;
    };
    struct Shown {
        std::string text;
        double from;
        double until;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<Shown> shown; // nothing shows outside these spans
    };
    auto post = [](std::string text, double duration, std::string style = "success") {
        return [=] { Bar::show(text, style, duration); };
    };
    const std::string longText =
        "The search index of Sample Manga Site could not be built; it is tried again at the next launch";
    const std::string line1 = "The search index of Sample Manga Site could not be built;";
    const std::string line2 = "it is tried again at the next launch";
    const Case cases[] = {
        {"one message", {{0, post("Saved.", 2)}}, {{"Saved.", 0, 2}}},
        {"three posted at once",
         {{0, post("One.", 2)}, {0, post("Two.", 3)}, {0, post("Three.", 2)}},
         {{"One.", 0, 2}, {"Two.", 2, 5}, {"Three.", 5, 7}}},
        {"one posted while another shows",
         {{0, post("First.", 3)}, {1, post("Second.", 2)}},
         {{"First.", 0, 3}, {"Second.", 3, 5}}},
        {"one posted after the last went",
         {{0, post("First.", 1)}, {4, post("Later.", 1)}},
         {{"First.", 0, 1}, {"Later.", 4, 5}}},
        {"a long sentence, then another message",
         {{0, post(longText, 3, "error")}, {0, post("Next.", 2)}},
         {{line1, 0, read(line1)},
          {line2, read(line1), read(line1) + read(line2)},
          {"Next.", read(line1) + read(line2), read(line1) + read(line2) + 2}}},
        // Work under way shows until dismissed and gives way to what it led to.
        {"work under way, then its outcome",
         {{0, post("Loading…", 0, "info")}, {1, post("Loaded.", 2)}},
         {{"Loading…", 0, 1}, {"Loaded.", 1, 3}}},
        {"work posted while a message shows waits, and its dismissal leaves the message",
         {{0, post("Backed up.", 3)}, {1, post("Calculating…", 0, "info")}, {2, [] { Bar::dismiss(); }}},
         {{"Backed up.", 0, 3}}},
        {"work waiting behind a message is overtaken by its outcome",
         {{0, post("Backed up.", 3)}, {1, post("Adding…", 0, "info")}, {1, post("Added.", 2)}},
         {{"Backed up.", 0, 3}, {"Added.", 3, 5}}},
    };
    double start = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Application::shared().reset();
        // Every moment something is due, and just before each message goes.
        std::set<double> moments;
        for (const auto& s : c.steps)
            moments.insert(s.at);
        for (const auto& s : c.shown) {
            moments.insert(s.from);
            moments.insert(s.until - 0.01);
            moments.insert(s.until);
        }
        size_t next = 0;
        for (double t : moments) {
            m_clock.advanceTo(start + t);
            for (; next < c.steps.size() && c.steps[next].at <= t; ++next)
                c.steps[next].action();
            std::string expected;
            for (const auto& s : c.shown)
                if (s.from <= t && t < s.until) expected = s.text;
            const auto shown = Bar::current();
            EXPECT_EQ(shown ? shown->text : std::string(), expected) << "at " << t << " s";
        }
        start += *moments.rbegin() + 1;
    }
}

// Every message posted is kept in the history, whole and in order, as it was posted.
TEST_F(StatusBarMessageTest, TheHistoryHoldsEveryMessageAsPosted) {
    const std::string longText(200, 'x');
    Bar::show("One.", "success", 2);
    Bar::show(longText, "error", 3);
    Bar::show("Two.", "success", 2);
    std::vector<std::string> texts;
    for (const auto& m : Hud::shared().statusBarHistory())
        texts.push_back(m.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"One.", longText, "Two."}));
    // A word wider than the line is cut where it overflows, and nothing of it is lost.
    std::string shown;
    for (int i = 0; i < 20 && Bar::current(); ++i) {
        shown += Bar::current()->text;
        m_clock.advanceBy(Bar::current()->duration);
    }
    EXPECT_EQ(shown, "One." + longText + "Two.");
    EXPECT_FALSE(Bar::current());
}

// The progress of work under way reaches its message while it waits its turn, not the message showing.
TEST_F(StatusBarMessageTest, ProgressGoesToTheWorkMessageWhereverItIs) {
    Bar::show("Backed up.", "success", 3);
    Bar::show("Loading…", "info");
    Bar::setProgress(0.5);
    Bar::setShowsActivityIndicator(true);
    EXPECT_FALSE(Bar::current()->progress);
    EXPECT_FALSE(Bar::current()->showsActivityIndicator);
    m_clock.advanceBy(3);
    ASSERT_TRUE(Bar::current());
    EXPECT_EQ(Bar::current()->text, "Loading…");
    EXPECT_EQ(Bar::current()->progress, 0.5);
    EXPECT_TRUE(Bar::current()->showsActivityIndicator);
    Bar::setProgress(2);
    EXPECT_EQ(Bar::current()->progress, 1.0);
    Bar::dismiss();
    EXPECT_FALSE(Bar::current());
}

// A message covers the status bar's line and nothing below it: the navigation bar under it stays in
// sight and its back button takes taps, on every kind of device where the status bar shows.
TEST_F(StatusBarMessageTest, AMessageStaysOnTheStatusBarsLineAboveTheNavigationBar) {
    struct Case {
        DeviceClass device;
        Orientation orientation;
        double height;
    };
    const Case cases[] = {
        {DeviceClass::Phone35, Orientation::Portrait, 20},
        {DeviceClass::Phone47, Orientation::Portrait, 20},
        {DeviceClass::Phone58, Orientation::Portrait, 44},
        {DeviceClass::Pad97, Orientation::LandscapeRight, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.device)) + " " +
                     std::to_string(static_cast<int>(c.orientation)));
        Application::shared().reset();
        Device::current().setDeviceClass(c.device);
        Screen::main().setInterfaceOrientation(c.orientation);
        auto navigation = std::make_shared<NavigationController>(std::make_shared<ViewController>());
        auto window = showRoot(navigation);
        auto second = std::make_shared<ViewController>();
        second->setTitle("Second");
        navigation->pushViewController(second, false);
        Application::shared().layoutIfNeeded();
        Bar::show("Reading history has been backed up to the cloud.", "success", 3);
        const Rect frame = Bar::frame(Bar::current()->style);
        EXPECT_EQ(frame, (Rect{0, 0, Screen::main().bounds().width(), c.height}));
        nlohmann::json snapshot;
        Hud::shared().encode(snapshot);
        EXPECT_EQ(snapshot["statusBarMessage"]["frame"], nlohmann::json(frame));

        auto& bar = navigation->navigationBar();
        const Rect barFrame = bar.superview()->convertRectTo(bar.frame(), nullptr);
        EXPECT_GE(barFrame.y(), frame.maxY()) << "the navigation bar starts below the message";
        auto back = bar.backButton();
        ASSERT_TRUE(back);
        const Rect backFrame = bar.convertRectTo(back->frame(), nullptr);
        EXPECT_FALSE(backFrame.intersects(frame));
        EXPECT_TRUE(Application::shared().handleTap(backFrame.center()));
        EXPECT_EQ(navigation->topViewController(), navigation->viewControllers().front().get());
        EXPECT_TRUE(Bar::current()) << "the message keeps its time";
    }
}

} // namespace
} // namespace uitest
