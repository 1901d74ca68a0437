/*
 * Orders text-search results and suggestion lists by where the folded text first occurs and by the
 * length of the field it occurs in. Each ranking first builds one Key per row, holding position,
 * length and the row's original index. It then stable-sorts the keys, and applyOrder moves the
 * rows into that index order, so rows are never compared directly. match chains prefix matching,
 * contains matching, sorting and history merging, asking isCurrent between the steps so a stale
 * query stops early.
 */
#include "Classes/Catalogue/SearchRanking.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "platform/foundation/CaseFold.h"

namespace {

// Position given to a row that lacks the text: the largest size_t, so keyLess puts such rows after
// every row that holds it.
constexpr size_t kAbsent = std::numeric_limits<size_t>::max();

struct Key {
    size_t position = kAbsent;
    size_t length = 0;
    // The row's place before sorting; applyOrder reads it to move each row to its sorted slot.
    size_t index = 0;
};

// Earlier occurrence first, then the shorter field. For the text "one", "One Piece" (position 0,
// length 9) goes before "Someone" (position 4, length 7).
bool keyLess(const Key& a, const Key& b) {
    if (a.position != b.position) return a.position < b.position;
    return a.length < b.length;
}

// Position of the folded needle in the text and the text's length, in code points.
Key keyOf(std::string_view text, std::u32string_view needle, std::u32string& buffer) {
    // Reusing the caller's buffer spares an allocation per row; the length is taken from the
    // buffer, so it counts folded code points.
    platform::foldCodePointsInto(text, buffer);
    const auto found = std::u32string_view(buffer).find(needle);
    return {found == std::u32string_view::npos ? kAbsent : found, buffer.size(), 0};
}

// There may be fewer keys than values (the prefix-only case); values no key names are dropped when
// the vector is replaced.
template <class T> void applyOrder(std::vector<T>& values, const std::vector<Key>& keys) {
    std::vector<T> ordered;
    ordered.reserve(keys.size());
    for (const auto& key : keys)
        ordered.push_back(std::move(values[key.index]));
    values = std::move(ordered);
}

} // namespace

void SearchRanking::rank(std::vector<SearchItem>& results, std::string_view text) {
    const std::u32string needle = platform::foldedCodePoints(text);
    std::u32string buffer;

    if (results.size() <= kFullSortLimit) {
        std::vector<Key> keys(results.size());
        for (size_t i = 0; i < results.size(); ++i) {
            const std::string_view name = results[i].name().value_or("");
            const std::string_view author = results[i].author().value_or("");
            Key key = keyOf(name, needle, buffer);
            // The author is tried only when the name lacks the text, so a row with the text in
            // neither field keeps its author's length and sorts among such rows by author length.
            if (key.position == kAbsent) key = keyOf(author, needle, buffer);
            key.index = i;
            keys[i] = key;
        }
        // Stable, so rows with equal keys keep their incoming order.
        std::stable_sort(keys.begin(), keys.end(), keyLess);
        applyOrder(results, keys);
        return;
    }

    std::vector<Key> prefix;
    std::vector<size_t> rest;
    for (size_t i = 0; i < results.size(); ++i) {
        const auto length =
            prefixLength(results[i].name().value_or(""), results[i].author().value_or(""), needle);
        // Rows that hold the text only past the start of both fields get no key; they stay in
        // incoming order behind the prefix rows.
        if (!length) {
            rest.push_back(i);
            continue;
        }
        // The prefix key is written into the row's length, so it stays with the item after
        // reordering.
        results[i].setLength(static_cast<int64_t>(*length));
        prefix.push_back({0, *length, i});
    }
    std::stable_sort(prefix.begin(), prefix.end(), keyLess);
    // Above kFullSortLimit prefix rows the others are left out, and results shrinks to the prefix
    // rows alone.
    if (prefix.size() <= kFullSortLimit)
        for (size_t i : rest)
            prefix.push_back({0, 0, i});
    applyOrder(results, prefix);
}

std::optional<size_t> SearchRanking::prefixLength(std::string_view name, std::string_view author,
                                                  std::u32string_view foldedText) {
    if (platform::beginsWithIgnoringCase(name, foldedText)) return platform::codePointCount(name);
    if (platform::beginsWithIgnoringCase(author, foldedText)) return platform::codePointCount(author);
    return std::nullopt;
}

std::vector<size_t> SearchRanking::prefixOrder(const std::vector<size_t>& lengths) {
    std::vector<Key> keys(lengths.size());
    // Position 0 for every key makes keyLess compare lengths only.
    for (size_t i = 0; i < lengths.size(); ++i)
        keys[i] = {0, lengths[i], i};
    std::stable_sort(keys.begin(), keys.end(), keyLess);
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].index;
    return order;
}

std::function<bool(const std::string&, const std::string&)> SearchRanking::cmptr(std::string_view text) {
    // The folded text is computed once and captured, but each comparison folds both strings again
    // into a fresh buffer, unlike sortForText.
    return [needle = platform::foldedCodePoints(text)](const std::string& a, const std::string& b) {
        std::u32string buffer;
        const Key ka = keyOf(a, needle, buffer);
        const Key kb = keyOf(b, needle, buffer);
        return keyLess(ka, kb);
    };
}

void SearchRanking::sortForText(std::vector<std::string>& strings, std::string_view text) {
    const std::u32string needle = platform::foldedCodePoints(text);
    std::u32string buffer;
    std::vector<Key> keys(strings.size());
    for (size_t i = 0; i < strings.size(); ++i) {
        keys[i] = keyOf(strings[i], needle, buffer);
        keys[i].index = i;
    }
    std::stable_sort(keys.begin(), keys.end(), keyLess);
    applyOrder(strings, keys);
}

std::optional<SearchRanking::Suggestions> SearchRanking::match(const std::vector<std::string>& strings,
                                                               const std::vector<std::string>& history,
                                                               std::string_view text,
                                                               const std::function<bool()>& isCurrent) {
    const std::u32string needle = platform::foldedCodePoints(text);
    Suggestions result;
    // For an empty text both lists stay empty, and an empty Suggestions is returned unless
    // isCurrent answers no.
    if (!text.empty()) {
        for (const auto& s : strings)
            if (platform::beginsWithIgnoringCase(s, needle)) result.matches.push_back(s);
        if (!isCurrent()) return std::nullopt;
        // With two prefix hits or fewer, strings that merely contain the text are appended; the
        // set skips any string equal to a prefix hit, so none is added twice this way.
        if (result.matches.size() <= kContainsLimit) {
            const std::unordered_set<std::string> prefixHits(result.matches.begin(), result.matches.end());
            std::u32string buffer;
            for (const auto& s : strings) {
                if (prefixHits.count(s)) continue;
                if (keyOf(s, needle, buffer).position != kAbsent) result.matches.push_back(s);
            }
        }
        if (!isCurrent()) return std::nullopt;
        // A longer list keeps prefix hits first, then contains hits, each in input order.
        if (result.matches.size() <= kSuggestionSortLimit) sortForText(result.matches, text);
    }
    if (!isCurrent()) return std::nullopt;
    // An empty text begins nothing: with no text there is nothing to suggest.
    if (!text.empty())
        for (const auto& entry : history)
            if (platform::beginsWithIgnoringCase(entry, needle)) result.history.push_back(entry);
    // History entries head the list, and any match equal to a history entry is dropped from behind
    // them, so it appears once, at the top.
    if (!result.history.empty()) {
        sortForText(result.history, text);
        const std::unordered_set<std::string> fromHistory(result.history.begin(), result.history.end());
        std::vector<std::string> merged = result.history;
        for (auto& s : result.matches)
            if (!fromHistory.count(s)) merged.push_back(std::move(s));
        result.matches = std::move(merged);
    }
    return result;
}
