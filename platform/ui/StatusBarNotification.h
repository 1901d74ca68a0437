#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace platform::ui {

struct StatusBarStyle {
    Color textColor = Color::white(1);
    Color barColor = Color::system(SystemColor::SystemBlue);
    Font font = Font::system(12);
    double barHeight = 20;
    // The progress bar along the message's bottom edge (0: the default of 1 point).
    double progressBarHeight = 0;
};

struct StatusBarMessage {
    std::string text;
    std::string styleName;
    StatusBarStyle style;
    double duration = 0; // 0: until dismissed
    // The progress bar's fraction (0...1), when one is shown.
    std::optional<double> progress;
    bool showsActivityIndicator = false;
};

// A message shown in place of the status bar ("info", "success", "error", "warning" or a registered
// style), on the status bar's line only, so the bars below it stay in sight and reachable. A new message
// takes the place of the one showing; a caller with several things to say in a row has them shown one
// after another with showAfter(). A message with a duration goes after that long on the shared clock; one
// without stands for work under way and shows until dismissed or replaced. A text wider than the line
// shows a line at a time, each for its share of the duration and never for less than its reading time,
// and at most kMaxLines of them: a longer text ends with an ellipsis on the last of those.
// Main thread only.
class StatusBarNotification final {
public:
    static void registerStyle(const std::string& name, StatusBarStyle style);
    // Shows at once in place of whatever shows (and of what waited behind it). An unknown style name
    // shows in the "info" style.
    static void show(const std::string& text, const std::string& styleName = "info", double duration = 0);
    // Shows once the timed message showing, and those already waiting behind it, have had their time;
    // at once when nothing shows or work under way shows (it has no time to wait for).
    static void showAfter(const std::string& text, const std::string& styleName, double duration);
    // The message showing goes, and nothing waiting behind it shows.
    static void dismiss();
    static std::optional<StatusBarMessage> current();
    // The progress bar (0...1) and activity indicator of the message showing, whatever its kind; a long
    // text keeps them on its later lines.
    static void setProgress(double progress);
    static void setShowsActivityIndicator(bool shows);
    static bool isVisible() { return current().has_value(); }
    // Where a message in this style shows: the status bar's line across the screen (the style's height
    // at the top of the screen while the status bar is hidden). Where a sensor housing stands on the
    // screen's top edge the line is the style's height below the housing, and the message's ground
    // reaches up from it to the top edge, behind the housing.
    static Rect frame(const StatusBarStyle& style);
    // The part of the frame its text is drawn in: below the sensor housing, and clear of a turned phone's
    // housing and rounded corners at the sides.
    static Rect textFrame(const StatusBarStyle& style);
    // The space kept clear at either end of the text's part.
    static constexpr double kTextInset = 8;
    // The most lines of a timed text that show. A line holds 43-50 letters on the narrowest phone, so six
    // hold a couple of long sentences there, twice the longest message the application posts. Each line
    // shows for its reading time, about 4 s for a full line of ordinary words on a phone, so whatever the
    // length of the text it was given (a website's name, say) a message gives the bar back within about
    // half a minute there (a minute at most for one-letter words; a full line of a wide tablet reads in
    // about 13 s).
    static constexpr size_t kMaxLines = 6;
    // The lines a text shows as in the text's part of the line of that style, in turn.
    static std::vector<std::string> lines(const std::string& text, const StatusBarStyle& style);
    // The lines of a text read a line at a time on a line `width` wide: as many as TextMeasurer::lines
    // gives, broken at spaces so that no line is a word alone where the words allow it, then after
    // punctuation where they allow it, then into lines as even in width as they allow. A text that must
    // break inside a word or at a line feed breaks as TextMeasurer::lines breaks it. The time taken grows
    // with the words times the square of the words a line holds.
    static std::vector<std::string> lines(const std::string& text, const Font& font, double width);
    // How long a person needs to read `text` on the bar: a second to notice it, then three words a
    // second. For callers that choose a message's duration themselves.
    static double readingTime(const std::string& text);
};

void to_json(nlohmann::json& j, const StatusBarMessage& m);

} // namespace platform::ui
