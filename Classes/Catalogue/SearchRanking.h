#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Model/SearchItem.h"

// The order of search results and of suggestions. Case is ignored through the shared per-code-point
// fold; positions and lengths count code points. Each row's key (position, length) is computed once,
// never inside a comparison.
class SearchRanking final {
public:
    // Up to this many results are fully sorted; above it only the prefix hits are sorted.
    static constexpr size_t kFullSortLimit = 1000;
    // Suggestions are sorted only up to this many.
    static constexpr size_t kSuggestionSortLimit = 99;
    // With this many prefix suggestions or fewer, the strings that merely contain the text are added.
    static constexpr size_t kContainsLimit = 2;

    // Results of a text search for `text`. Up to kFullSortLimit rows: by where the text first occurs
    // in the name (or else the author), then by that field's length; rows holding it in neither come
    // last, by author length. Above: rows whose name (or else author) begins with the text, by that
    // field's length (stored in `length`), then the others in their order — or the prefix rows alone
    // when there are more than kFullSortLimit of them. Equal keys keep their order.
    static void rank(std::vector<SearchItem>& results, std::string_view text);

    // The key of a row in a result above kFullSortLimit rows: the length in code points of its name when
    // the name begins with the folded text, else of its author when that does; nothing for the others.
    // A missing name or author is empty.
    static std::optional<size_t> prefixLength(std::string_view name, std::string_view author,
                                              std::u32string_view foldedText);
    // The ranking of a result with more than kFullSortLimit prefix rows, given the prefixLength of those
    // rows alone (in result order): the order of their indexes, by length, equal lengths keeping their
    // order. Each ranked row's `length` is set to its key.
    static std::vector<size_t> prefixOrder(const std::vector<size_t>& lengths);

    // The suggestion comparator for a text: the earlier first occurrence goes first, then the shorter
    // string; strings without the text last.
    static std::function<bool(const std::string&, const std::string&)> cmptr(std::string_view text);
    // Sorts by that comparator's keys, computed once per string; equal keys keep their order.
    static void sortForText(std::vector<std::string>& strings, std::string_view text);

    struct Suggestions {
        std::vector<std::string> history; // the history entries, which head `matches`
        std::vector<std::string> matches;
    };
    // The suggestion list for a text from the strings and the history (both snapshots). `isCurrent` is
    // asked between the steps; nothing when it answered no.
    static std::optional<Suggestions> match(const std::vector<std::string>& strings,
                                            const std::vector<std::string>& history, std::string_view text,
                                            const std::function<bool()>& isCurrent);
};
