/*
 * Checks SearchRanking's three entry points with hand-built rows and strings. rank reorders
 * SearchItem rows in place for a search text: up to 1000 rows get a full sort, while larger inputs
 * put prefix hits first by length and keep the rest behind them or drop them. match builds the
 * suggestion list from candidate strings and history, asking a callback between steps whether the
 * request is still current, and cmptr returns the comparator those suggestions are ordered by.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "Classes/Catalogue/SearchRanking.h"
#include "SearchFixture.h"

namespace {

using searchtest::item;
using searchtest::names;

// Takes the rows by value so each case keeps its own input; above the full-sort limit rank may
// also shorten the copy, so callers read both size and order from the returned vector.
std::vector<SearchItem> ranked(std::vector<SearchItem> items, const std::string& text) {
    SearchRanking::rank(items, text);
    return items;
}

TEST(SearchRanking, SmallResultsSortByPositionThenLengthOfTheHitField) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<SearchItem> rows;
        std::vector<std::string> expected;
    };
    // Each case stays under the full-sort limit. For dragon the order is Dragon (hit at 0, length
    // 6), Dragon King Long (0, 16), A Dragon (2), The Dragon (4). For kim a hit only in the author
    // ranks by the author, so Sun (author length 3) leads Kimchi (name length 6) and Sky (author
    // length 12).
    const std::vector<Case> cases = {
        {"position, then length",
         "dragon",
         {item("The Dragon", "a"), item("Dragon King Long", "a"), item("Dragon", "a"), item("A Dragon", "a")},
         {"Dragon", "Dragon King Long", "A Dragon", "The Dragon"}},
        {"an author hit counts by the author",
         "kim",
         {item("Sky", "Kim Lee Park"), item("Kimchi", "x"), item("Sun", "Kim")},
         {"Sun", "Kimchi", "Sky"}},
        {"rows lacking the text last, by author length",
         "ab",
         {item("zz", "long author"), item("xab", "q"), item("yy", "au")},
         {"xab", "yy", "zz"}},
        {"accented capital matches",
         "é",
         {item("Cafe", "x"), item("ÉTÉ", "x"), item("été", "x")},
         {"ÉTÉ", "été", "Cafe"}},
        {"apostrophe", "o'b", {item("Mr O'Brien", "x"), item("O'Brien", "x")}, {"O'Brien", "Mr O'Brien"}},
        {"absent name and author read as empty",
         "a",
         {item(std::nullopt, std::nullopt), item("a", std::nullopt), item(std::nullopt, "ba")},
         {"a", "(null)", "(null)"}},
        {"code points, not bytes", "X", {item("abX", "q"), item("日X", "q")}, {"日X", "abX"}},
    };
    // Positions count code points: in 日X the X is at 1 though three bytes precede it, ahead of abX
    // at 2. Rows without the text, like zz and yy for ab, fall behind every hit, ordered by author
    // length (2 before 11).
    for (const auto& c : cases)
        EXPECT_EQ(names(ranked(c.rows, c.text)), c.expected) << c.what;
    // Absent name with author "ba" ranks by author position 1; the row with both absent lacks the text.
    auto rows = ranked({item(std::nullopt, std::nullopt), item(std::nullopt, "ba")}, "a");
    EXPECT_EQ(rows[0].author(), "ba");
}

// Every name starts with prefix and every author is "author"; the i % 7 run of z's gives seven
// name lengths (i=8 gives prefix+"z#8"), so the prefix path has lengths to order, and "#"+i keeps
// names distinct.
std::vector<SearchItem> rowsNamed(size_t count, const std::string& prefix) {
    std::vector<SearchItem> rows;
    for (size_t i = 0; i < count; ++i)
        rows.push_back(item(prefix + std::string(i % 7, 'z') + "#" + std::to_string(i), "author"));
    return rows;
}

TEST(SearchRanking, ThresholdBetweenFullSortAndPrefixSelection) {
    // 1000 rows: the full sort puts the contained hit (position 1) after every prefix hit.
    auto rows = rowsNamed(999, "abc");
    rows.insert(rows.begin(), item("xabc", "a"));
    auto sorted = ranked(rows, "abc");
    EXPECT_EQ(sorted.back().name(), "xabc");
    EXPECT_EQ(sorted.front().length(), 0); // the full sort sets no length

    // 1001 rows: prefix rows first (by length), the others after them in their order.
    rows = rowsNamed(999, "abc");
    rows.insert(rows.begin(), item("xabc 1", "a"));
    rows.insert(rows.begin(), item("yabc 2", "a"));
    // Both inserted rows contain abc without starting with it, so they follow the 999 prefix rows
    // in input order; yabc 2 went in last at the front and stays ahead of xabc 1.
    sorted = ranked(rows, "abc");
    ASSERT_EQ(sorted.size(), 1001u);
    EXPECT_EQ(sorted[999].name(), "yabc 2");
    EXPECT_EQ(sorted[1000].name(), "xabc 1");
    // The shortest prefix row is abc#0 (i=0, no z), and the selection path records its name
    // length, 5.
    EXPECT_EQ(sorted[0].length(), static_cast<int64_t>(std::string("abc#0").size()));
    for (size_t i = 1; i < 999; ++i)
        EXPECT_LE(sorted[i - 1].length(), sorted[i].length());
}

TEST(SearchRanking, MoreThanAThousandPrefixRowsDropTheOthers) {
    auto rows = rowsNamed(1000, "abc");
    rows.push_back(item("not a hit abc", "a"));
    EXPECT_EQ(ranked(rows, "abc").size(), 1001u); // 1000 prefix rows: the other row stays, last
    EXPECT_EQ(ranked(rows, "abc").back().name(), "not a hit abc");

    // 1001 prefix rows and one other row go in, and 1001 rows come out: once prefix rows pass 1000
    // the other row is left out.
    rows = rowsNamed(1001, "abc");
    rows.push_back(item("not a hit abc", "a"));
    EXPECT_EQ(ranked(rows, "abc").size(), 1001u);
}

// None of the zz rows starts with abc; the three that do, in name or author, lead by the length of
// that field: author Abc (3), author Abcd (4), name Abc longer name (15).
TEST(SearchRanking, AuthorPrefixRanksByAuthorLengthAboveTheLimit) {
    auto rows = rowsNamed(1001, "zz");
    rows.push_back(item("A very long name", "Abc"));
    rows.push_back(item("Abc longer name", "q"));
    rows.push_back(item("no hit", "Abcd"));
    auto sorted = ranked(rows, "abc");
    ASSERT_EQ(sorted.size(), 1004u);
    EXPECT_EQ(names({sorted[0], sorted[1], sorted[2]}),
              (std::vector<std::string>{"A very long name", "no hit", "Abc longer name"}));
    EXPECT_EQ(sorted[0].length(), 3);
    EXPECT_EQ(sorted[3].name(), "zz#0"); // the rest keep their order
}

// Staleness callback for match that always answers current, so every step runs.
const auto always = [] { return true; };

// With drag, Dragonfly (9) and Dragon Ball (11) are prefix hits, shortest first, and the contains
// hit the dragon follows; adding Drag makes three prefix hits and the dragon is left out.
TEST(SearchSuggestions, ContainsHitsJoinOnlyWithTwoPrefixHitsOrFewer) {
    const std::vector<std::string> two = {"Dragon Ball", "the dragon", "Dragonfly", "xx"};
    auto found = SearchRanking::match(two, {}, "drag", always);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->matches, (std::vector<std::string>{"Dragonfly", "Dragon Ball", "the dragon"}));

    const std::vector<std::string> three = {"Dragon Ball", "the dragon", "Dragonfly", "Drag"};
    found = SearchRanking::match(three, {}, "drag", always);
    EXPECT_EQ(found->matches, (std::vector<std::string>{"Drag", "Dragonfly", "Dragon Ball"}));
}

// Names run from a plus 100 x's down to a plus 1 x, longest first: at 100 matches that input order
// comes back unchanged, while at 99 the length sort applies again.
TEST(SearchSuggestions, HundredMatchesKeepTheirOrder) {
    std::vector<std::string> strings;
    for (int i = 0; i < 100; ++i)
        // Appended: GCC 12 at -O3 takes "a" + text for an overlapping copy (-Wrestrict).
        strings.push_back(std::string("a").append(100 - i, 'x'));
    auto found = SearchRanking::match(strings, {}, "a", always);
    EXPECT_EQ(found->matches, strings);
    strings.pop_back();
    found = SearchRanking::match(strings, {}, "a", always);
    EXPECT_EQ(found->matches.front(), strings.back()); // 99: sorted, shortest first
}

// History entries holding the text lead, shortest first (One Piece, 9, before one piece gaiden x,
// 18), and One Piece from the strings is not listed again; One Punch then precedes Onepiece
// Gaiden.
TEST(SearchSuggestions, HistoryHeadsTheListOnceAndSorted) {
    const std::vector<std::string> strings = {"One Punch", "One Piece", "Onepiece Gaiden"};
    const std::vector<std::string> history = {"one piece gaiden x", "One Piece", "Bleach"};
    auto found = SearchRanking::match(strings, history, "one", always);
    EXPECT_EQ(found->history, (std::vector<std::string>{"One Piece", "one piece gaiden x"}));
    EXPECT_EQ(found->matches,
              (std::vector<std::string>{"One Piece", "one piece gaiden x", "One Punch", "Onepiece Gaiden"}));
    EXPECT_TRUE(SearchRanking::match(strings, history, "", always)->matches.empty());
}

// The callback answers true on its first call and false on its second, so match stops after its
// first step and yields no result.
TEST(SearchSuggestions, StaleRequestStopsBetweenSteps) {
    std::atomic<int> asked{0};
    auto found = SearchRanking::match({"abc"}, {}, "a", [&] { return ++asked < 2; });
    EXPECT_FALSE(found);
}

// For b: ab has it at 1 and aab at 2, so position decides; ab and abc tie at 1 and the shorter
// wins; B matches case-insensitively at 0 and beats ab.
TEST(SearchSuggestions, ComparatorOrdersByPositionThenLength) {
    auto less = SearchRanking::cmptr("b");
    EXPECT_TRUE(less("ab", "aab"));
    EXPECT_TRUE(less("ab", "abc"));
    EXPECT_FALSE(less("abc", "ab"));
    EXPECT_TRUE(less("B", "ab"));
}

} // namespace
