#include "platform/ui/StatusBarNotification.h"

#include <algorithm>
#include <deque>
#include <map>
#include <string_view>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Screen.h"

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

// The messages posted and not shown yet; the one showing is the Hud's.
std::deque<StatusBarMessage>& waitingMessages() {
    static std::deque<StatusBarMessage> q;
    return q;
}
RunLoop::TimerId g_timer = 0;

bool untilDismissed(const StatusBarMessage& m) {
    return m.duration <= 0;
}

size_t wordCount(std::string_view text) {
    size_t words = 0;
    bool inWord = false;
    for (unsigned char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (!space && !inWord) ++words;
        inWord = !space;
    }
    return words;
}

void showNext();

// Puts `m` on the line. A timed text wider than the line shows its first line now; the rest goes
// first in the queue with what is left of the duration.
void present(StatusBarMessage m) {
    if (g_timer) RunLoop::main().cancel(g_timer);
    g_timer = 0;
    if (!untilDismissed(m)) {
        const double width =
            StatusBarNotification::frame(m.style).width() - 2 * StatusBarNotification::kTextInset;
        const auto lines = TextMeasurer::lines(m.text, m.style.font, width);
        const size_t restAt = lines.size() > 1 ? static_cast<size_t>(lines[1].data() - m.text.data()) : 0;
        if (restAt > 0) {
            const std::string_view first = lines[0];
            const double share = m.duration * static_cast<double>(wordCount(first)) /
                                 static_cast<double>(std::max<size_t>(1, wordCount(m.text)));
            StatusBarMessage rest = m;
            rest.text = m.text.substr(restAt);
            rest.duration = std::max(m.duration - share, StatusBarNotification::readingTime(rest.text));
            waitingMessages().push_front(std::move(rest));
            m.text = std::string(first);
            m.duration = std::max(share, StatusBarNotification::readingTime(m.text));
        }
        g_timer = RunLoop::main().schedule(m.duration, [] {
            g_timer = 0;
            showNext();
        });
    }
    Hud::shared().statusBarShown(m);
}

void showNext() {
    auto& queue = waitingMessages();
    if (queue.empty()) return Hud::shared().statusBarHidden();
    StatusBarMessage next = std::move(queue.front());
    queue.pop_front();
    present(std::move(next));
}

// The message for work under way: the newest one posted, wherever it is.
StatusBarMessage* workMessage(std::optional<StatusBarMessage>& showing) {
    auto& queue = waitingMessages();
    if (!queue.empty()) return untilDismissed(queue.back()) ? &queue.back() : nullptr;
    return showing && untilDismissed(*showing) ? &*showing : nullptr;
}

} // namespace

void StatusBarNotification::registerStyle(const std::string& name, StatusBarStyle style) {
    styles()[name] = std::move(style);
}

void StatusBarNotification::show(const std::string& text, const std::string& styleName, double duration) {
    auto it = styles().find(styleName);
    StatusBarMessage m{text,     styleName,    it != styles().end() ? it->second : styles()["info"],
                       duration, std::nullopt, false};
    Hud::shared().statusBarPosted(m);
    // Work under way that has not shown yet is overtaken by what it led to.
    std::erase_if(waitingMessages(), untilDismissed);
    const auto showing = current();
    if (!showing || untilDismissed(*showing)) return present(std::move(m));
    waitingMessages().push_back(std::move(m));
}

void StatusBarNotification::dismiss() {
    std::erase_if(waitingMessages(), untilDismissed);
    if (const auto showing = current(); showing && untilDismissed(*showing)) showNext();
}

void StatusBarNotification::reset() {
    waitingMessages().clear();
    if (g_timer) RunLoop::main().cancel(g_timer);
    g_timer = 0;
    Hud::shared().statusBarHidden();
}

std::optional<StatusBarMessage> StatusBarNotification::current() {
    return Hud::shared().statusBarMessage();
}

std::vector<StatusBarMessage> StatusBarNotification::waiting() {
    return {waitingMessages().begin(), waitingMessages().end()};
}

void StatusBarNotification::setProgress(double progress) {
    auto showing = current();
    if (auto* m = workMessage(showing)) {
        m->progress = std::max(0.0, std::min(1.0, progress));
        if (showing && m == &*showing) Hud::shared().statusBarShown(*showing);
    }
}

void StatusBarNotification::setShowsActivityIndicator(bool shows) {
    auto showing = current();
    if (auto* m = workMessage(showing)) {
        m->showsActivityIndicator = shows;
        if (showing && m == &*showing) Hud::shared().statusBarShown(*showing);
    }
}

Rect StatusBarNotification::frame(const StatusBarStyle& style) {
    return {0, 0, Screen::main().bounds().width(),
            std::max(style.barHeight, Application::shared().statusBarHeight())};
}

double StatusBarNotification::readingTime(const std::string& text) {
    constexpr double kNotice = 1.0;
    constexpr double kWordsPerSecond = 3.0;
    return kNotice + static_cast<double>(wordCount(text)) / kWordsPerSecond;
}

void to_json(nlohmann::json& j, const StatusBarMessage& m) {
    j = {{"text", m.text},
         {"style", m.styleName},
         {"textColor", m.style.textColor},
         {"barColor", m.style.barColor},
         {"font", m.style.font},
         {"height", m.style.barHeight},
         {"duration", m.duration},
         {"frame", StatusBarNotification::frame(m.style)},
         {"inset", StatusBarNotification::kTextInset}};
    if (m.progress) {
        j["progress"] = *m.progress;
        j["progressHeight"] = m.style.progressBarHeight > 0 ? m.style.progressBarHeight : 1.0;
    }
    if (m.showsActivityIndicator) j["activity"] = true;
}

} // namespace platform::ui
