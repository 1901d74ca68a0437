#include "UiTestSupport.h"

#include <algorithm>
#include <functional>
#include <random>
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

// What shows when, on the manual clock, with the values the application's callers use: a new message
// takes the place of the one showing (the index's 3-second messages, the storage screen's message for work
// under way); showAfter() lets a caller's messages follow one another (the backup screen's, each shown for
// max(2 s, its reading time)). A long text shows a line at a time (the default phone's line holds 59
// narrow glyphs of the 12-point font), each line for at least its reading time.
TEST_F(StatusBarMessageTest, ANewMessageTakesThePlaceOfTheOneShowingUnlessItIsToFollowIt) {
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
    auto follow = [](std::string text, double duration, std::string style = "success") {
        return [=] { Bar::showAfter(text, style, duration); };
    };
    auto backup = [](const std::string& text) { return std::max(2.0, read(text)); };
    const std::string building = "Building the search index of Sample Manga Site…";
    const std::string ready = "The search index of Sample Manga Site is ready";
    const std::string calculating = "Calculating sizes…";
    const std::string favourites = "Favourites have been backed up to the cloud.";
    const std::string history = "Reading history has been backed up to the cloud.";
    const std::string downloads = "Downloads have been backed up to the cloud.";
    const std::string longText =
        "The search index of Sample Manga Site could not be built; it is tried again at the next launch";
    const std::string line1 = "The search index of Sample Manga Site could not be built;";
    const std::string line2 = "it is tried again at the next launch";
    const Case cases[] = {
        {"one message", {{0, post(ready, 3)}}, {{ready, 0, 3}}},
        {"the build ends while its first message shows",
         {{0, post(building, 3, "info")}, {1.2, post(ready, 3)}},
         {{building, 0, 1.2}, {ready, 1.2, 4.2}}},
        {"the build ends after its first message went",
         {{0, post(building, 3, "info")}, {5, post(ready, 3)}},
         {{building, 0, 3}, {ready, 5, 8}}},
        {"work under way shows at once over a timed message, and its dismissal leaves nothing",
         {{0, post(favourites, 3)}, {1, post(calculating, 0, "info")}, {2, [] { Bar::dismiss(); }}},
         {{favourites, 0, 1}, {calculating, 1, 2}}},
        {"a message in turn follows the one showing, then the next",
         {{0, post(favourites, backup(favourites))},
          {0.5, follow(history, backup(history))},
          {0.6, follow(downloads, backup(downloads))}},
         {{favourites, 0, backup(favourites)},
          {history, backup(favourites), backup(favourites) + backup(history)},
          {downloads, backup(favourites) + backup(history),
           backup(favourites) + backup(history) + backup(downloads)}}},
        {"a message in turn posted when nothing shows shows at once",
         {{0, post(favourites, 2)}, {4, follow(history, 2)}},
         {{favourites, 0, 2}, {history, 4, 6}}},
        {"a message in turn does not wait for work under way",
         {{0, post(calculating, 0, "info")}, {1, follow(history, 2)}},
         {{calculating, 0, 1}, {history, 1, 3}}},
        {"a new message takes the place of a sequence: what waited is not shown",
         {{0, post(favourites, 3)}, {0, follow(history, 3)}, {1, post(ready, 3)}},
         {{favourites, 0, 1}, {ready, 1, 4}}},
        {"dismissal leaves nothing up, also what waited",
         {{0, post(favourites, 3)}, {0, follow(history, 3)}, {1, [] { Bar::dismiss(); }}},
         {{favourites, 0, 1}}},
        {"a long sentence a line at a time, then the message that follows it",
         {{0, post(longText, 3, "error")}, {0, follow("Next.", 2)}},
         {{line1, 0, read(line1)},
          {line2, read(line1), read(line1) + read(line2)},
          {"Next.", read(line1) + read(line2), read(line1) + read(line2) + 2}}},
        {"a new message takes the place of a long sentence and of its later lines",
         {{0, post(longText, 3, "error")}, {1, post(ready, 3)}},
         {{line1, 0, 1}, {ready, 1, 4}}},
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
    Bar::showAfter(longText, "error", 3);
    Bar::showAfter("Two.", "success", 2);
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

// The progress bar and activity indicator of work go to the message showing, whatever it is: the detail
// page's download estimate shows "Loading chapter lists…" only when no message shows, and otherwise
// shows its progress on the one that does. A long text keeps them on its later lines; the message that
// follows it starts without them.
TEST_F(StatusBarMessageTest, ProgressGoesToTheMessageShowing) {
    const std::string ready = "The search index of Sample Manga Site is ready";
    Bar::show(ready, "success", 3);
    Bar::setShowsActivityIndicator(true);
    Bar::setProgress(0.5);
    ASSERT_TRUE(Bar::current());
    EXPECT_EQ(Bar::current()->text, ready);
    EXPECT_EQ(Bar::current()->progress, 0.5);
    EXPECT_TRUE(Bar::current()->showsActivityIndicator);
    Bar::setProgress(2);
    EXPECT_EQ(Bar::current()->progress, 1.0);
    m_clock.advanceBy(3);
    EXPECT_FALSE(Bar::current());
    Bar::setProgress(0.7);
    EXPECT_FALSE(Bar::current()) << "no message, nothing to show it on";

    Bar::show("Loading chapter lists…", "info");
    Bar::setProgress(0.25);
    EXPECT_EQ(Bar::current()->progress, 0.25);
    Bar::dismiss();
    EXPECT_FALSE(Bar::current());

    Bar::show(
        "The search index of Sample Manga Site could not be built; it is tried again at the next launch",
        "error", 3);
    Bar::showAfter("Next.", "success", 2);
    Bar::setShowsActivityIndicator(true);
    Bar::setProgress(0.5);
    m_clock.advanceBy(Bar::current()->duration);
    ASSERT_TRUE(Bar::current());
    EXPECT_EQ(Bar::current()->text, "it is tried again at the next launch");
    EXPECT_EQ(Bar::current()->progress, 0.5);
    EXPECT_TRUE(Bar::current()->showsActivityIndicator);
    m_clock.advanceBy(Bar::current()->duration);
    ASSERT_TRUE(Bar::current());
    EXPECT_EQ(Bar::current()->text, "Next.");
    EXPECT_FALSE(Bar::current()->progress);
    EXPECT_FALSE(Bar::current()->showsActivityIndicator);
}

// A text wider than the line is split into as many lines as the width needs, never leaving a word alone
// on a line where the words allow it, breaking after a clause where it can, and otherwise into lines as
// even as the words allow. Widths in narrow glyphs of the 12-point font (6 points each).
TEST_F(StatusBarMessageTest, ALongTextIsSplitWithNoWordAloneOnALine) {
    struct Case {
        const char* what;
        std::string text;
        double glyphs;
        std::vector<std::string> lines;
    };
    const std::string unusable = "The cloud folder cannot be used: it is missing or cannot be written.";
    const Case cases[] = {
        {"fits",
         "The cloud folder is missing or cannot be written.",
         50,
         {"The cloud folder is missing or cannot be written."}},
        {"the last word would stand alone (a 375-point phone)",
         unusable,
         59,
         {"The cloud folder cannot be used:", "it is missing or cannot be written."}},
        {"two lines either way (a 320-point phone)",
         unusable,
         50,
         {"The cloud folder cannot be used:", "it is missing or cannot be written."}},
        {"no clause to break after: even lines",
         "Reading history has been restored from the cloud.",
         40,
         {"Reading history has been", "restored from the cloud."}},
        {"four lines, one break after a clause",
         "No cloud folder is set: start Inkshelf with INKSHELF_CLOUD_DIR set to a folder.",
         30,
         {"No cloud folder is set:", "start Inkshelf with", "INKSHELF_CLOUD_DIR set", "to a folder."}},
        {"two words on two lines", "Downloading everything", 12, {"Downloading", "everything"}},
        {"a word wider than the line is cut",
         "xxxxxxxxxxxxxxxxxxxx yy",
         10,
         {"xxxxxxxxxx", "xxxxxxxxxx", "yy"}},
        {"a single word wider than the line",
         std::string(25, 'x'),
         10,
         {"xxxxxxxxxx", "xxxxxxxxxx", "xxxxx"}},
        {"empty text", "", 10, {}},
        {"many short words: even lines, not full ones then a short one",
         "ab ab ab ab ab ab ab ab ab ab ab ab",
         14,
         {"ab ab ab ab", "ab ab ab ab", "ab ab ab ab"}},
        {"many short words, one clause break on the way",
         "a b c d e f. g h i j k l m n o p q r s",
         14,
         {"a b c d e f.", "g h i j k l m", "n o p q r s"}},
    };
    const Font font = Font::system(12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double width = c.glyphs * TextMeasurer::glyphWidth('x', font);
        const auto got = Bar::lines(c.text, font, width);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(got.size(), TextMeasurer::lines(c.text, font, width).size()) << "no more lines than needed";
        for (const auto& line : got)
            EXPECT_LE(TextMeasurer::width(line, font), width) << line;
    }
}

// However many words a text has, it splits into the lines it needs, each fitting, none a word alone, and
// nothing of it lost: texts of thousands of short words (a website's name at launch) as well as short ones.
TEST_F(StatusBarMessageTest, AVeryLongTextOfShortWordsSplitsIntoAsFewLinesWithNoWordAlone) {
    const Font font = Font::system(12);
    std::mt19937 random(86);
    for (size_t count : {2000, 10000}) {
        SCOPED_TRACE(std::to_string(count) + " words");
        std::string text;
        std::vector<std::string> words;
        for (size_t i = 0; i < count; ++i) {
            words.emplace_back(1 + random() % 4, static_cast<char>('a' + random() % 26));
            if (random() % 7 == 0) words.back() += ',';
            text += (i ? " " : "") + words.back();
        }
        const double width = 59 * TextMeasurer::glyphWidth('x', font);
        const auto got = Bar::lines(text, font, width);
        EXPECT_EQ(got.size(), TextMeasurer::lines(text, font, width).size()) << "no more lines than needed";
        std::vector<std::string> shown;
        for (const auto& line : got) {
            EXPECT_LE(TextMeasurer::width(line, font), width) << line;
            EXPECT_NE(line.find(' '), std::string::npos) << "a word alone: " << line;
            for (size_t at = 0; at <= line.size();) {
                const size_t space = std::min(line.find(' ', at), line.size());
                shown.push_back(line.substr(at, space - at));
                at = space + 1;
            }
        }
        EXPECT_EQ(shown, words);
    }
}

// A timed message holds the status bar for at most Bar::kMaxLines lines, each for its reading time: a
// launch's "Building the search index of %@…" with a website name of 5,000 letters (one word, or many short
// ones) shows its first lines and gives the bar back, the last line shown ending with an ellipsis where the
// text was cut; the message posted to follow it then shows.
TEST_F(StatusBarMessageTest, AMessageOfAVeryLongTextShowsItsFirstLinesCutWithAnEllipsis) {
    std::string shortWords;
    for (size_t i = 0; shortWords.size() < 5000; ++i)
        shortWords += (i ? " " : "") + std::string(1 + i % 4, 'w');
    const struct {
        const char* what;
        std::string name;
        std::string lastLine; // where it is known: the line's 59 letters, the last giving way to the ellipsis
    } cases[] = {{"one word", std::string(5000, 'x'), std::string(58, 'x') + "\u2026"},
                 {"short words", shortWords, ""}};
    const std::string ellipsis = "\u2026";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Application::shared().reset();
        const std::string text = "Building the search index of " + c.name + ellipsis;
        Bar::show(text, "info", 3);
        Bar::showAfter("Next.", "success", 2);
        const StatusBarStyle style = Bar::current()->style;
        const double width = Bar::textFrame(style).width() - 2 * Bar::kTextInset;
        std::vector<std::string> lines;
        while (Bar::current() && Bar::current()->text != "Next.") {
            const auto now = Bar::current();
            lines.push_back(now->text);
            EXPECT_LE(TextMeasurer::width(now->text, style.font), width) << now->text;
            EXPECT_DOUBLE_EQ(now->duration, read(now->text)) << now->text;
            const double from = m_clock->now();
            m_clock.advanceTo(from + now->duration - 0.01);
            ASSERT_TRUE(Bar::current());
            EXPECT_EQ(Bar::current()->text, now->text);
            m_clock.advanceTo(from + now->duration);
            ASSERT_LE(lines.size(), Bar::kMaxLines);
        }
        ASSERT_EQ(lines.size(), Bar::kMaxLines);
        ASSERT_TRUE(lines.back().ends_with(ellipsis)) << lines.back();
        if (!c.lastLine.empty()) {
            EXPECT_EQ(lines.back(), c.lastLine);
        }
        // The lines shown are the text's beginning, in order.
        lines.back().resize(lines.back().size() - ellipsis.size());
        size_t at = 0;
        for (const auto& line : lines) {
            while (at < text.size() && text[at] == ' ')
                ++at;
            EXPECT_EQ(text.substr(at, line.size()), line);
            at += line.size();
        }
        ASSERT_TRUE(Bar::current());
        EXPECT_EQ(Bar::current()->text, "Next.");
    }
}

// A message covers the status bar's line: the navigation bar under it stays in sight and its back button
// takes taps, on every kind of device where the status bar shows. Where the sensor housing stands on the
// line the message's line is below it and reaches a few points into the navigation bar's top, over its
// background only: the bar's title and buttons are drawn in its middle.
TEST_F(StatusBarMessageTest, AMessageStaysOnTheStatusBarsLineAboveTheNavigationBar) {
    struct Case {
        DeviceClass device;
        Orientation orientation;
        double height;
    };
    const Case cases[] = {
        {DeviceClass::Phone35, Orientation::Portrait, 20},
        {DeviceClass::Phone47, Orientation::Portrait, 20},
        {DeviceClass::Phone58, Orientation::Portrait, 50},
        {DeviceClass::Pad97, Orientation::LandscapeRight, 20},
        {DeviceClass::Pad11, Orientation::Portrait, 24},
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
        if (Screen::main().sensorHousing().isEmpty()) {
            EXPECT_GE(barFrame.y(), frame.maxY()) << "the navigation bar starts below the message";
        }
        EXPECT_LE(frame.maxY(), barFrame.midY() - 10) << "the bar's middle, where it draws, in sight";
        auto back = bar.backButton();
        ASSERT_TRUE(back);
        const Rect backFrame = bar.convertRectTo(back->frame(), nullptr);
        EXPECT_LE(frame.maxY(), backFrame.midY() - 10);
        EXPECT_TRUE(Application::shared().handleTap(backFrame.center()));
        EXPECT_EQ(navigation->topViewController(), navigation->viewControllers().front().get());
        EXPECT_TRUE(Bar::current()) << "the message keeps its time";
    }
}

// A message's text is drawn where it can be read: below the sensor housing (its ground reaching up behind
// the housing to the screen's top edge) whether the status bar shows or a screen hides it, and clear of a
// turned phone's housing and rounded corners, so every line of a long text fits between them. The text,
// its style and its time stay as posted.
TEST_F(StatusBarMessageTest, AMessagesTextIsDrawnBelowTheSensorHousingAndInsideTheSafeArea) {
    struct Case {
        const char* what;
        DeviceClass device;
        Orientation orientation;
        bool statusBarHidden;
        Rect frame;
        Rect text;
    };
    const Case cases[] = {
        {"5.8-inch phone",
         DeviceClass::Phone58,
         Orientation::Portrait,
         false,
         {0, 0, 375, 50},
         {0, 30, 375, 20}},
        {"5.8-inch phone, the status bar hidden (the reader)",
         DeviceClass::Phone58,
         Orientation::Portrait,
         true,
         {0, 0, 375, 50},
         {0, 30, 375, 20}},
        {"6.5-inch phone",
         DeviceClass::Phone65,
         Orientation::Portrait,
         false,
         {0, 0, 414, 50},
         {0, 30, 414, 20}},
        {"6.5-inch phone turned left",
         DeviceClass::Phone65,
         Orientation::LandscapeLeft,
         true,
         {0, 0, 896, 20},
         {44, 0, 808, 20}},
        {"5.8-inch phone turned right",
         DeviceClass::Phone58,
         Orientation::LandscapeRight,
         true,
         {0, 0, 812, 20},
         {44, 0, 724, 20}},
        {"4.7-inch phone: the whole line",
         DeviceClass::Phone47,
         Orientation::Portrait,
         false,
         {0, 0, 375, 20},
         {0, 0, 375, 20}},
        {"11-inch tablet",
         DeviceClass::Pad11,
         Orientation::LandscapeLeft,
         false,
         {0, 0, 1194, 24},
         {0, 0, 1194, 24}},
    };
    const std::string text =
        "No cloud folder is set: start Inkshelf with INKSHELF_CLOUD_DIR set to a folder.";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto window = showPlainScreenOn(c.device, c.orientation, c.statusBarHidden);

        Bar::show(text, "error", 6);
        const auto shown = Bar::current();
        ASSERT_TRUE(shown);
        EXPECT_EQ(Bar::frame(shown->style), c.frame);
        EXPECT_EQ(Bar::textFrame(shown->style), c.text);
        EXPECT_FALSE(c.text.intersects(Screen::main().sensorHousing())) << "the text clear of the housing";
        nlohmann::json snapshot;
        Hud::shared().encode(snapshot);
        EXPECT_EQ(snapshot["statusBarMessage"]["textFrame"], nlohmann::json(c.text));
        EXPECT_EQ(snapshot["statusBarMessage"]["barColor"], nlohmann::json(shown->style.barColor));

        // Every line of the text, in turn, fits in the text's part, and the lines make up the text.
        std::string whole;
        for (int line = 0; line < 8 && Bar::current(); ++line) {
            const auto now = Bar::current();
            EXPECT_LE(TextMeasurer::width(now->text, now->style.font), c.text.width() - 2 * Bar::kTextInset)
                << now->text;
            whole += (whole.empty() ? "" : " ") + now->text;
            m_clock.advanceBy(now->duration);
        }
        EXPECT_EQ(whole, text);
        EXPECT_FALSE(Bar::current());
    }
}

} // namespace
} // namespace uitest
