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
// style), on the status bar's line only, so the bars below it stay in sight and reachable.
// Messages take turns: one with a duration shows for that long on the shared clock once those posted
// before it have had theirs; one without stands for work under way, shows until dismissed, and gives
// way to the next message posted. A text wider than the line shows a line at a time, each for its
// share of the duration and never for less than its reading time. Main thread only.
class StatusBarNotification final {
public:
    static void registerStyle(const std::string& name, StatusBarStyle style);
    // An unknown style name shows in the "info" style.
    static void show(const std::string& text, const std::string& styleName = "info", double duration = 0);
    // Ends the message that stands for work under way, showing or waiting; timed messages keep their time.
    static void dismiss();
    // Every message away, showing and waiting.
    static void reset();
    static std::optional<StatusBarMessage> current();
    // Messages posted and not shown yet, in the order they will show.
    static std::vector<StatusBarMessage> waiting();
    // The progress bar (0...1) and activity indicator of the message for work under way, showing or
    // waiting; nothing while there is none.
    static void setProgress(double progress);
    static void setShowsActivityIndicator(bool shows);
    static bool isVisible() { return current().has_value(); }
    // Where a message in this style shows: the status bar's line across the screen (the style's height
    // at the top of the screen while the status bar is hidden).
    static Rect frame(const StatusBarStyle& style);
    // The space kept clear at either end of the line.
    static constexpr double kTextInset = 8;
    // How long a person needs to read `text` on the bar: a second to notice it, then three words a
    // second. For callers that choose a message's duration themselves.
    static double readingTime(const std::string& text);
};

void to_json(nlohmann::json& j, const StatusBarMessage& m);

} // namespace platform::ui
