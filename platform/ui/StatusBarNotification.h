#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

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
// style); with a duration it goes away by itself on the shared clock. Main thread only.
class StatusBarNotification final {
public:
    static void registerStyle(const std::string& name, StatusBarStyle style);
    // An unknown style name shows in the "info" style.
    static void show(const std::string& text, const std::string& styleName = "info", double duration = 0);
    static void dismiss();
    static void dismissAfter(double delay);
    static std::optional<StatusBarMessage> current();
    // The showing message's progress bar (0...1) and activity indicator; nothing while none shows.
    static void setProgress(double progress);
    static void setShowsActivityIndicator(bool shows);
    static bool isVisible() { return current().has_value(); }
    // How long a person needs to read `text` on the bar: a second to notice it, then three words a
    // second. For callers that choose a message's duration themselves.
    static double readingTime(const std::string& text);
};

void to_json(nlohmann::json& j, const StatusBarMessage& m);

} // namespace platform::ui
