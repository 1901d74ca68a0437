#include "platform/ui/StatusBarNotification.h"

#include <algorithm>
#include <deque>
#include <map>
#include <string_view>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Utf8.h"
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

// What shows after the message showing: the later lines of its text, then what was posted to follow it.
struct Waiting {
    StatusBarMessage message;
    bool nextLine = false; // a later line of the message showing, not a message of its own
};
std::deque<Waiting>& waitingMessages() {
    static std::deque<Waiting> q;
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

void cancelTimer() {
    if (g_timer) RunLoop::main().cancel(g_timer);
    g_timer = 0;
}

void showNext();

double textWidth(const StatusBarStyle& style) {
    return StatusBarNotification::textFrame(style).width() - 2 * StatusBarNotification::kTextInset;
}

// `line` ended with an ellipsis inside `width`: its last words give way to it, or the last letters of a
// line that is one word.
std::string endedWithEllipsis(std::string line, const Font& font, double width) {
    const std::string ellipsis = "\u2026";
    while (!line.empty() && TextMeasurer::width(line + ellipsis, font) > width) {
        if (const size_t space = line.rfind(' '); space != std::string::npos)
            line.erase(space);
        else
            do
                line.pop_back();
            while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
    }
    return line + ellipsis;
}

// Puts `m` on the line. A timed text wider than the line shows its first line now and its later lines
// next, each for its share of the duration, up to the most lines a message holds.
void present(StatusBarMessage m) {
    cancelTimer();
    if (!untilDismissed(m)) {
        auto lines = StatusBarNotification::lines(m.text, m.style);
        if (lines.size() > StatusBarNotification::kMaxLines) {
            lines.resize(StatusBarNotification::kMaxLines);
            lines.back() = endedWithEllipsis(std::move(lines.back()), m.style.font, textWidth(m.style));
        }
        if (lines.size() > 1) {
            const double words = static_cast<double>(std::max<size_t>(1, wordCount(m.text)));
            auto timeFor = [&](const std::string& line) {
                return std::max(m.duration * static_cast<double>(wordCount(line)) / words,
                                StatusBarNotification::readingTime(line));
            };
            for (size_t i = lines.size() - 1; i > 0; --i) {
                StatusBarMessage line = m;
                line.text = lines[i];
                line.duration = timeFor(line.text);
                waitingMessages().push_front({std::move(line), true});
            }
            m.text = lines[0];
            m.duration = timeFor(m.text);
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
    Waiting next = std::move(queue.front());
    queue.pop_front();
    // One message's progress and activity indicator stay with it from line to line.
    if (const auto showing = StatusBarNotification::current(); showing && next.nextLine) {
        next.message.progress = showing->progress;
        next.message.showsActivityIndicator = showing->showsActivityIndicator;
    }
    present(std::move(next.message));
}

StatusBarMessage makeMessage(const std::string& text, const std::string& styleName, double duration) {
    auto it = styles().find(styleName);
    return {text,     styleName,    it != styles().end() ? it->second : styles()["info"],
            duration, std::nullopt, false};
}

} // namespace

void StatusBarNotification::registerStyle(const std::string& name, StatusBarStyle style) {
    styles()[name] = std::move(style);
}

void StatusBarNotification::show(const std::string& text, const std::string& styleName, double duration) {
    StatusBarMessage m = makeMessage(text, styleName, duration);
    Hud::shared().statusBarPosted(m);
    waitingMessages().clear();
    present(std::move(m));
}

void StatusBarNotification::showAfter(const std::string& text, const std::string& styleName,
                                      double duration) {
    StatusBarMessage m = makeMessage(text, styleName, duration);
    Hud::shared().statusBarPosted(m);
    const auto showing = current();
    if (showing && !untilDismissed(*showing)) return waitingMessages().push_back({std::move(m), false});
    present(std::move(m));
}

void StatusBarNotification::dismiss() {
    waitingMessages().clear();
    cancelTimer();
    Hud::shared().statusBarHidden();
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

namespace {
// How far down from the screen's top edge a sensor housing standing on it reaches; 0 without one there.
double housingOnTopEdge() {
    const Rect housing = Screen::main().sensorHousing();
    return !housing.isEmpty() && housing.minY() <= 0 ? housing.maxY() : 0;
}
} // namespace

Rect StatusBarNotification::frame(const StatusBarStyle& style) {
    return {0, 0, Screen::main().bounds().width(),
            std::max(housingOnTopEdge() + style.barHeight, Application::shared().statusBarHeight())};
}

Rect StatusBarNotification::textFrame(const StatusBarStyle& style) {
    const Rect line = frame(style);
    const double top = housingOnTopEdge();
    const EdgeInsets safe = Screen::main().safeAreaInsets();
    return {safe.left, top, std::max(0.0, line.width() - safe.left - safe.right), line.height() - top};
}

std::vector<std::string> StatusBarNotification::lines(const std::string& text, const StatusBarStyle& style) {
    return lines(text, style.font, textWidth(style));
}

std::vector<std::string> StatusBarNotification::lines(const std::string& text, const Font& font,
                                                      double maxWidth) {
    const std::string_view utf8 = text;
    const auto greedyLines = TextMeasurer::lines(utf8, font, maxWidth);
    const std::vector<std::string> greedy(greedyLines.begin(), greedyLines.end());
    const size_t lineCount = greedy.size();
    if (lineCount < 2) return greedy;
    // The words, split at spaces; anything else breaks as it does anyway.
    std::vector<std::string_view> words;
    std::vector<double> widths;
    for (size_t at = 0; at < utf8.size();) {
        const size_t space = std::min(utf8.find(' ', at), utf8.size());
        if (space > at) {
            const std::string_view word = utf8.substr(at, space - at);
            const double w = TextMeasurer::width(word, font);
            if (word.find('\n') != std::string_view::npos || w > maxWidth) return greedy;
            for (char32_t c : platform::decodeUtf8(word))
                if (isWideCodepoint(c)) return greedy;
            words.push_back(word);
            widths.push_back(w);
        }
        at = space + 1;
    }
    const size_t n = words.size();
    const double space = TextMeasurer::glyphWidth(' ', font);
    // Summed in this order wherever a line's width is taken, so that equal lines compare equal.
    auto lineWidth = [&](size_t from, size_t to) {
        double w = space * static_cast<double>(to - from - 1);
        for (size_t i = from; i < to; ++i)
            w += widths[i];
        return w;
    };
    auto endsClause = [](std::string_view word) {
        return word.ends_with("\u2026") ||
               std::string_view(",;:.!?").find(word.back()) != std::string_view::npos;
    };
    // reach[i]: the end of the longest line starting at word i. A line's width grows with its words, so
    // the reach never falls from one word to the next.
    std::vector<size_t> reach(n);
    for (size_t i = 0, j = 1; i < n; ++i) {
        j = std::max(j, i + 1);
        while (j < n && lineWidth(i, j + 1) <= maxWidth)
            ++j;
        reach[i] = j;
    }
    // The fewest lines words i... need (fullest lines first), and words ...i (fullest lines last).
    std::vector<size_t> fewestAfter(n + 1, 0), fewestBefore(n + 1, 0);
    for (size_t i = n; i-- > 0;)
        fewestAfter[i] = 1 + fewestAfter[reach[i]];
    for (size_t j = 1, from = 0; j <= n; ++j) {
        while (reach[from] < j)
            ++from;
        fewestBefore[j] = 1 + fewestBefore[from];
    }
    // Words i... go on k of the lineCount lines only when they fit on k lines and words ...i on the rest:
    // k between both counts and at most one line a word. For the fewest lines that is one k a word, so
    // the choice below weighs each word's start of a line once, against the lines that fit from there.
    auto lowest = [&](size_t i) { return std::max(fewestAfter[i], lineCount > i ? lineCount - i : 0); };
    auto highest = [&](size_t i) {
        return std::min(n - i, lineCount >= fewestBefore[i] ? lineCount - fewestBefore[i] : 0);
    };
    if (fewestBefore[n] > lineCount || lineCount > n) return greedy;
    // best(k, i): words i... on k lines: fewest lone words, then fewest breaks inside a clause, then the
    // narrowest widest line; the first line as long as the others allow where they tie.
    struct Cost {
        size_t lone = 0;
        size_t midClause = 0;
        double widest = 0;
        size_t breakAt = 0;
        bool feasible = false;
        bool worseThan(const Cost& o) const {
            if (!feasible) return true;
            if (lone != o.lone) return lone > o.lone;
            if (midClause != o.midClause) return midClause > o.midClause;
            return widest > o.widest;
        }
    };
    std::vector<size_t> first(n + 2, 0); // best(k, i) is costs[first[i] + k - lowest(i)]
    for (size_t i = 0; i <= n; ++i)
        first[i + 1] = first[i] + (highest(i) >= lowest(i) ? highest(i) - lowest(i) + 1 : 0);
    std::vector<Cost> costs(first[n + 1]);
    auto best = [&](size_t k, size_t i) -> Cost* {
        if (k < lowest(i) || k > highest(i)) return nullptr;
        return &costs[first[i] + k - lowest(i)];
    };
    if (Cost* none = best(0, n)) *none = {0, 0, 0, n, true};
    std::vector<double> lineWidths;
    for (size_t i = n; i-- > 0;) {
        if (highest(i) < lowest(i)) continue;
        lineWidths.clear();
        for (size_t j = i + 1; j <= reach[i]; ++j)
            lineWidths.push_back(lineWidth(i, j));
        for (size_t k = lowest(i); k <= highest(i); ++k) {
            Cost& here = *best(k, i);
            for (size_t j = reach[i]; j > i; --j) {
                const Cost* rest = best(k - 1, j);
                if (!rest || !rest->feasible) continue;
                const double w = lineWidths[j - i - 1];
                const Cost candidate{rest->lone + (j - i == 1 ? 1 : 0),
                                     rest->midClause + (j < n && !endsClause(words[j - 1]) ? 1 : 0),
                                     std::max(w, rest->widest), j, true};
                if (here.worseThan(candidate)) here = candidate;
            }
        }
    }
    const Cost* whole = best(lineCount, 0);
    if (!whole || !whole->feasible) return greedy;
    std::vector<std::string> out;
    for (size_t k = lineCount, i = 0; k > 0; --k) {
        const size_t j = best(k, i)->breakAt;
        const char* begin = words[i].data();
        const char* end = words[j - 1].data() + words[j - 1].size();
        out.emplace_back(begin, end);
        i = j;
    }
    return out;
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
         {"textFrame", StatusBarNotification::textFrame(m.style)},
         {"inset", StatusBarNotification::kTextInset}};
    if (m.progress) {
        j["progress"] = *m.progress;
        j["progressHeight"] = m.style.progressBarHeight > 0 ? m.style.progressBarHeight : 1.0;
    }
    if (m.showsActivityIndicator) j["activity"] = true;
}

} // namespace platform::ui
