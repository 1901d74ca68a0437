#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Classes/Model/ComicBooksManager.h"

// The favourites shelf's orders, search and share gate as plain functions over item lists, so the
// screen only reads preferences, calls these and writes the result back to the store.
namespace ShelfOrder {

using Items = ComicBooksManager::Items;

// "shelfSortType": the store's order by reading time, by name, or left as the user dragged it.
enum class SortType : int64_t { ReadTime = 0, A2Z = 1, Custom = 2 };
// Unknown stored values read as the default, reading time.
SortType sortTypeFromPreference(int64_t stored);

// Gives every undated favourite the read date of the first history item with the same name and
// website (both compared exactly). The records themselves change.
void fillReadTimes(const Items& favourites, const Items& history);
// Dated before undated, later dates first; ties keep their order.
void sortByReadTime(Items& items);
// By name, comparing bytes (so "Zeta" before "alpha"); ties keep their order.
void sortA2Z(Items& items);
// Favourites with a new chapter to the front, both groups keeping their order.
void placeStickyUpdates(Items& items);

// The favourites whose name contains `text` ignoring case, ordered by where the text first occurs,
// then by name length (both in characters); ties keep store order. Empty text: nothing.
Items doSearch(const Items& items, const std::string& text);

// What a delete confirmation holds on to: the comic itself, not its grid position, which a finished
// check or a restore may change under the open alert.
struct Identity {
    std::optional<std::string> comicName, website, comicUrl;
    static Identity of(const ComicBooksManager::Item& item);
    bool matches(const ComicBooksManager::Item& item) const;
};
std::optional<size_t> positionOf(const Items& items, const Identity& identity);

// Moves the item at `from` to `to` (clamped to the end); a `from` past the end changes nothing.
bool moveItem(Items& items, int64_t from, int64_t to);

inline constexpr int64_t kSharePromptEvery = 120;
inline constexpr int64_t kSharePromptMinimumUses = 4;
inline constexpr int kSharePromptLastSystemVersion = 10;
// Whether the shelf asks to share the application now.
bool shouldShowSharePrompt(int64_t useCount, const std::optional<std::string>& sharedVersion,
                           const std::string& currentVersion, int systemMajorVersion);

} // namespace ShelfOrder
