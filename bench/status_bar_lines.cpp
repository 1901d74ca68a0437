// Splitting a status bar message into the lines it shows a line at a time
// (StatusBarNotification::lines), for a text of many short words, as a launch's "Building the search index
// of %@…" is when the configured website's name is such a text: 600, 1,000, 2,000 and 10,000 words of
// one to three letters (2,000 words are 6 kB) on the default phone's line (59 letters of the 12-point
// font). Beside it ("Before") the split as it was, a choice over line counts, start words and end words
// that summed each line's widths again, run on the two smaller sizes only (1,000 words take seconds).
// Both give the same lines; a run where they differ stops with an error.
//
// The goal: the split's time grows with the words (a 10,000-word text well under the 16 ms of a frame).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/ProcessMemory.h"
#include "platform/foundation/Utf8.h"
#include "platform/ui/Font.h"
#include "platform/ui/StatusBarNotification.h"

namespace {

using platform::ui::Font;
using platform::ui::isWideCodepoint;
using platform::ui::StatusBarNotification;
using platform::ui::TextMeasurer;

const Font kFont = Font::system(12);
const double kWidth = 59 * TextMeasurer::glyphWidth('x', kFont);

// "Building the search index of " and a website name of `words` short words.
std::string textOf(int words) {
    std::mt19937 random(static_cast<unsigned>(words));
    std::string text = "Building the search index of";
    for (int i = 0; i < words; ++i) {
        // Appended piece by piece: GCC 12's Release build misreads `" " + std::string(n, c)` as an
        // overflowing copy (-Wstringop-overflow).
        const auto length = static_cast<std::size_t>(1 + random() % 3);
        text.push_back(' ');
        text.append(length, static_cast<char>('a' + random() % 26));
    }
    return text + "\u2026";
}

// The split before it was made to grow with the words.
std::vector<std::string> splitBefore(const std::string& text, const Font& font, double maxWidth) {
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
    // best[k][i]: words i... on k lines: fewest lone words, then fewest breaks inside a clause, then the
    // narrowest widest line; the first line as long as the others allow where they tie.
    struct Cost {
        size_t lone = std::numeric_limits<size_t>::max();
        size_t midClause = 0;
        double widest = 0;
        size_t breakAt = 0;
        bool worseThan(const Cost& o) const {
            if (lone != o.lone) return lone > o.lone;
            if (midClause != o.midClause) return midClause > o.midClause;
            return widest > o.widest;
        }
    };
    std::vector<std::vector<Cost>> best(lineCount + 1, std::vector<Cost>(n + 1));
    best[0][n] = {0, 0, 0, n};
    for (size_t k = 1; k <= lineCount; ++k)
        for (size_t i = 0; i < n; ++i)
            for (size_t j = n; j > i; --j) {
                const Cost& rest = best[k - 1][j];
                if (rest.lone == std::numeric_limits<size_t>::max()) continue;
                const double w = lineWidth(i, j);
                if (w > maxWidth) continue;
                const Cost here{rest.lone + (j - i == 1 ? 1 : 0),
                                rest.midClause + (j < n && !endsClause(words[j - 1]) ? 1 : 0),
                                std::max(w, rest.widest), j};
                if (best[k][i].worseThan(here)) best[k][i] = here;
            }
    if (best[lineCount][0].lone == std::numeric_limits<size_t>::max()) return greedy;
    std::vector<std::string> out;
    for (size_t k = lineCount, i = 0; k > 0; --k) {
        const size_t j = best[k][i].breakAt;
        const char* begin = words[i].data();
        const char* end = words[j - 1].data() + words[j - 1].size();
        out.emplace_back(begin, end);
        i = j;
    }
    return out;
}

void BM_Split(benchmark::State& state) {
    const std::string text = textOf(static_cast<int>(state.range(0)));
    size_t lines = 0;
    for (auto _ : state) {
        auto got = StatusBarNotification::lines(text, kFont, kWidth);
        lines = got.size();
        benchmark::DoNotOptimize(got);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Split)->Arg(600)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SplitBefore(benchmark::State& state) {
    const std::string text = textOf(static_cast<int>(state.range(0)));
    std::vector<std::string> got;
    for (auto _ : state) {
        got = splitBefore(text, kFont, kWidth);
        benchmark::DoNotOptimize(got);
    }
    if (got != StatusBarNotification::lines(text, kFont, kWidth))
        state.SkipWithError("the split before and now give different lines");
    state.counters["lines"] = static_cast<double>(got.size());
}
BENCHMARK(BM_SplitBefore)->Arg(600)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // The application's allocator settings: without them glibc maps the larger texts' tables afresh at
    // every split and the page faults, not the split, take most of the time.
    platform::boundAllocator();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
