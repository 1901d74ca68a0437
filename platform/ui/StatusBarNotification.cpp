#include "platform/ui/StatusBarNotification.h"

#include <algorithm>
#include <map>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Hud.h"

namespace platform::ui {

namespace {
std::map<std::string, StatusBarStyle>& styles() {
    static std::map<std::string, StatusBarStyle> s = {
        {"info", {Color::white(1), Color::system(SystemColor::SystemBlue), Font::system(12), 20}},
        {"success", {Color::white(1), Color::system(SystemColor::SystemGreen), Font::system(12), 20}},
        {"error", {Color::white(1), Color::system(SystemColor::SystemRed), Font::system(12), 20}},
        {"warning", {Color::white(0.2), Color::system(SystemColor::Yellow), Font::system(12), 20}},
    };
    return s;
}
RunLoop::TimerId g_timer = 0;
} // namespace

void StatusBarNotification::registerStyle(const std::string& name, StatusBarStyle style) {
    styles()[name] = std::move(style);
}

void StatusBarNotification::show(const std::string& text, const std::string& styleName, double duration) {
    auto it = styles().find(styleName);
    StatusBarMessage m{text,     styleName,    it != styles().end() ? it->second : styles()["info"],
                       duration, std::nullopt, false};
    if (g_timer) RunLoop::main().cancel(g_timer);
    g_timer = 0;
    Hud::shared().statusBarShown(m);
    if (duration > 0) dismissAfter(duration);
}

void StatusBarNotification::dismiss() {
    if (g_timer) RunLoop::main().cancel(g_timer);
    g_timer = 0;
    Hud::shared().statusBarHidden();
}

void StatusBarNotification::dismissAfter(double delay) {
    if (g_timer) RunLoop::main().cancel(g_timer);
    g_timer = RunLoop::main().schedule(delay, [] {
        g_timer = 0;
        Hud::shared().statusBarHidden();
    });
}

std::optional<StatusBarMessage> StatusBarNotification::current() {
    return Hud::shared().statusBarMessage();
}

void StatusBarNotification::setProgress(double progress) {
    auto m = current();
    if (!m) return;
    m->progress = std::max(0.0, std::min(1.0, progress));
    Hud::shared().statusBarShown(*m);
}

void StatusBarNotification::setShowsActivityIndicator(bool shows) {
    auto m = current();
    if (!m) return;
    m->showsActivityIndicator = shows;
    Hud::shared().statusBarShown(*m);
}

double StatusBarNotification::readingTime(const std::string& text) {
    constexpr double kNotice = 1.0;
    constexpr double kWordsPerSecond = 3.0;
    size_t words = 0;
    bool inWord = false;
    for (unsigned char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return kNotice + static_cast<double>(words) / kWordsPerSecond;
}

void to_json(nlohmann::json& j, const StatusBarMessage& m) {
    j = {{"text", m.text},
         {"style", m.styleName},
         {"textColor", m.style.textColor},
         {"barColor", m.style.barColor},
         {"font", m.style.font},
         {"height", m.style.barHeight},
         {"duration", m.duration}};
    if (m.progress) {
        j["progress"] = *m.progress;
        j["progressHeight"] = m.style.progressBarHeight > 0 ? m.style.progressBarHeight : 1.0;
    }
    if (m.showsActivityIndicator) j["activity"] = true;
}

} // namespace platform::ui
