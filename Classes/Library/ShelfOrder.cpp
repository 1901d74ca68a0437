/*
 * Pure helpers over shelf item lists. The read-time fill changes the item records, while the sorts
 * and moves only reorder the vector. All the sorts are stable, so a caller can sort by one key and
 * then run placeStickyUpdates to lift the updated items while keeping the earlier order inside
 * each group. Search, identity lookup and the share gate read but change nothing.
 */
#include "Classes/Library/ShelfOrder.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/CaseFold.h"

namespace ShelfOrder {

SortType sortTypeFromPreference(int64_t stored) {
    switch (stored) {
    case 1:
        return SortType::A2Z;
    case 2:
        return SortType::Custom;
    default:
        return SortType::ReadTime;
    }
}

void fillReadTimes(const Items& favourites, const Items& history) {
    for (const auto& favourite : favourites) {
        // Null items and items that already have a date are skipped. Each remaining favourite
        // scans the history from the start and takes the first match's date, which may itself be
        // empty.
        if (!favourite || favourite->readedDate()) continue;
        for (const auto& read : history) {
            if (read && read->comicName() == favourite->comicName() &&
                read->website() == favourite->website()) {
                favourite->setReadedDate(read->readedDate());
                break;
            }
        }
    }
}

void sortByReadTime(Items& items) {
    // Whether the item was read, and when, as plain values: GCC's flow analysis at -O1 took a date
    // kept in an optional through the inlined sort for uninitialised.
    const auto readTime = [](const auto& item) {
        // A null item counts as unread.
        const auto date = item ? item->readedDate() : std::nullopt;
        return std::pair<bool, double>{date.has_value(), date ? date->timeIntervalSinceReferenceDate() : 0.0};
    };
    std::stable_sort(items.begin(), items.end(), [&readTime](const auto& a, const auto& b) {
        const auto [readA, timeA] = readTime(a);
        const auto [readB, timeB] = readTime(b);
        // Unread items compare equal to each other, so the stable sort keeps them in place behind
        // all the read ones.
        if (readA && readB) return timeA > timeB;
        return readA && !readB;
    });
}

void sortA2Z(Items& items) {
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        // A null item or a missing name sorts as an empty string, ahead of every named item.
        const std::string& na = a && a->comicName() ? *a->comicName() : std::string();
        const std::string& nb = b && b->comicName() ? *b->comicName() : std::string();
        return std::lexicographical_compare(na.begin(), na.end(), nb.begin(), nb.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    });
}

void placeStickyUpdates(Items& items) {
    std::stable_partition(items.begin(), items.end(), [](const auto& i) { return i && i->hasNew(); });
}

Items doSearch(const Items& items, const std::string& text) {
    if (text.empty()) return {};
    // The search text is folded once, then searched for in each name.
    const std::u32string needle = platform::foldedCodePoints(text);
    struct Match {
        size_t position;
        size_t length;
        ComicBooksManager::Item item;
    };
    std::vector<Match> matches;
    for (const auto& item : items) {
        if (!item || !item->comicName()) continue;
        if (auto at = platform::findIgnoringCase(*item->comicName(), needle))
            matches.push_back({*at, platform::codePointCount(*item->comicName()), item});
    }
    // Searching "piece" in "One Piece" and "Piece" gives positions 4 and 0, so "Piece" comes
    // first. At equal positions, shorter names lead.
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        return a.position != b.position ? a.position < b.position : a.length < b.length;
    });
    Items out;
    out.reserve(matches.size());
    for (auto& m : matches)
        out.push_back(std::move(m.item));
    return out;
}

Identity Identity::of(const ComicBooksManager::Item& item) {
    // A null item gives an identity whose three fields are all empty.
    if (!item) return {};
    return {item->comicName(), item->website(), item->comicUrl()};
}

bool Identity::matches(const ComicBooksManager::Item& item) const {
    // An absent field matches only an absent field, and a null item never matches.
    return item && item->comicName() == comicName && item->website() == website &&
           item->comicUrl() == comicUrl;
}

std::optional<size_t> positionOf(const Items& items, const Identity& identity) {
    for (size_t i = 0; i < items.size(); ++i)
        if (identity.matches(items[i])) return i;
    return std::nullopt;
}

bool moveItem(Items& items, int64_t from, int64_t to) {
    // `to` is an index into the list after removal: [A, B, C] moving from 0 to 5 erases A, clamps
    // 5 to 2 and gives [B, C, A].
    if (from < 0 || from >= static_cast<int64_t>(items.size())) return false;
    auto item = items[from];
    items.erase(items.begin() + from);
    to = std::clamp<int64_t>(to, 0, static_cast<int64_t>(items.size()));
    items.insert(items.begin() + to, std::move(item));
    return true;
}

bool shouldShowSharePrompt(int64_t useCount, const std::optional<std::string>& sharedVersion,
                           const std::string& currentVersion, int systemMajorVersion) {
    if (systemMajorVersion > kSharePromptLastSystemVersion) return false;
    // Fires only at use counts that are multiples of 120 and at least 4, so 0 never qualifies and
    // 120, 240 and so on do.
    if (useCount < kSharePromptMinimumUses || useCount % kSharePromptEvery != 0) return false;
    // An empty stored version differs from any current one, so the first qualifying use prompts.
    return sharedVersion != currentVersion;
}

} // namespace ShelfOrder
