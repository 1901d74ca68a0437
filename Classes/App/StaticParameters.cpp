/*
 * Keeps the website-in-use record, the per-website records and the feed Referer in the standard
 * preferences store. The first and last of these have in-memory copies, each guarded by its own
 * mutex. Readers of the in-use record go through websiteInUseCopy, which reloads from the store
 * while the copy is absent or empty; getWebsiteInUseDic always rereads it and replaces the copy.
 * The per-website records live as one array under "websitesDic". Each writer of that array holds
 * g_websitesMutex from its read to its save, so two concurrent writers cannot drop each other's
 * change.
 */
#include "Classes/App/StaticParameters.h"

#include <cmath>
#include <memory>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Preferences.h"

namespace {

using platform::Value;
using Dictionary = StaticParameters::Dictionary;
using Array = StaticParameters::Array;

constexpr const char* kName = "name";
constexpr const char* kLan = "lan";
constexpr const char* kTagsJlink = "tagsJlink";
constexpr const char* kUpdateJlinkBase = "updateJlinkBase";
// A Referer shorter than this many UTF-16 units is not stored.
constexpr size_t kMinStoredRefererLength = 4;
constexpr double kSecondsPerDay = 86400;

std::mutex g_inUseMutex;
// Held as a pointer to const, so a reader keeps its snapshot even after a writer swaps in a new
// record.
std::shared_ptr<const Dictionary> g_inUse;

std::mutex g_refererMutex;
// Only the store's value is cached here, never the default. An absent or empty copy is reread on
// each call.
std::optional<std::string> g_referer;

// Held across every read-modify-write of "websitesDic".
std::mutex g_websitesMutex;

platform::Preferences& preferences() {
    return platform::Preferences::standard();
}

// The preferences store holds property-list values only: JSON nulls are left out.
Value withoutNulls(const Value& value) {
    // Recurses through dictionaries and arrays, dropping null members and null elements at every
    // depth. Scalars come back unchanged.
    if (const auto* dictionary = value.asDictionary()) {
        Dictionary result;
        for (const auto& [key, member] : *dictionary)
            if (!member.isNull()) result.emplace(key, withoutNulls(member));
        return Value(std::move(result));
    }
    if (const auto* array = value.asArray()) {
        Array result;
        for (const auto& element : *array)
            if (!element.isNull()) result.push_back(withoutNulls(element));
        return Value(std::move(result));
    }
    return value;
}

// Gives nothing for a null dictionary, a missing key, or a member that is not a string.
std::optional<std::string> stringMember(const Dictionary* dictionary, const char* key) {
    if (!dictionary) return std::nullopt;
    auto it = dictionary->find(key);
    if (it == dictionary->end()) return std::nullopt;
    if (const std::string* s = it->second.asString()) return *s;
    return std::nullopt;
}

// The first record of the list with that name; an unnamed record matches nothing.
template <typename List>
auto recordNamed(List& records, const std::string& website) -> decltype(records[0].asDictionary()) {
    // Returns a pointer into the list, mutable or const as the list is, so
    // saveIndexUpdateDateByWebsite can edit the record in place.
    for (auto& record : records)
        if (auto* dictionary = record.asDictionary();
            dictionary && stringMember(dictionary, kName) == website)
            return dictionary;
    return nullptr;
}

std::shared_ptr<const Dictionary> storedWebsiteInUse() {
    auto value = preferences().objectForKey(StaticParameters::kWebsiteInUseDicKey);
    // Gives null when the key is absent or holds something other than a dictionary.
    const Dictionary* dictionary = value ? value->asDictionary() : nullptr;
    return dictionary ? std::make_shared<const Dictionary>(*dictionary) : nullptr;
}

std::shared_ptr<const Dictionary> websiteInUseCopy() {
    std::lock_guard lock(g_inUseMutex);
    // An empty copy counts as unset, so it is reloaded from the store each time.
    if (!g_inUse || g_inUse->empty()) g_inUse = storedWebsiteInUse();
    return g_inUse;
}

// The caller must hold g_websitesMutex. An absent array stores nothing.
void saveWebsitesUnlocked(const std::optional<Array>& records) {
    if (!records) return;
    preferences().setObject(StaticParameters::kWebsitesDicKey, withoutNulls(Value(*records)));
    preferences().synchronize();
}

// Length as the platform counts it: UTF-16 code units.
size_t utf16Length(const std::string& text) {
    // Counts lead bytes only. Continuation bytes (10xxxxxx) are skipped, and a four-byte lead
    // (0xF0 and up) counts 2 for its surrogate pair. So "é" (2 bytes) gives 1 and a 4-byte emoji
    // gives 2.
    size_t length = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue;
        length += c >= 0xF0 ? 2 : 1;
    }
    return length;
}

} // namespace

std::optional<std::string> StaticParameters::websiteInUse() {
    return stringMember(websiteInUseCopy().get(), kName);
}

std::optional<std::string> StaticParameters::mangaLanguase() {
    return stringMember(websiteInUseCopy().get(), kLan);
}

std::optional<std::string> StaticParameters::taglistJlink() {
    return stringMember(websiteInUseCopy().get(), kTagsJlink);
}

std::optional<Dictionary> StaticParameters::getWebsiteInUseDic() {
    // Read before taking the lock, so the store is not accessed under g_inUseMutex. A missing
    // record clears the copy too.
    auto stored = storedWebsiteInUse();
    {
        std::lock_guard lock(g_inUseMutex);
        g_inUse = stored;
    }
    if (!stored) return std::nullopt;
    return *stored;
}

void StaticParameters::setWebsiteInUseDic(const std::optional<Dictionary>& record) {
    {
        std::lock_guard lock(g_inUseMutex);
        // With no record, the copy is cleared but the store is left alone. The next read of an
        // empty copy then brings back the stored record.
        g_inUse = record ? std::make_shared<const Dictionary>(*record) : nullptr;
    }
    saveWebsiteInUseDic(record);
}

void StaticParameters::saveWebsiteInUseDic(const std::optional<Dictionary>& record) {
    if (!record) return;
    preferences().setObject(kWebsiteInUseDicKey, withoutNulls(Value(*record)));
    preferences().synchronize();
}

std::optional<Array> StaticParameters::getWebsitesArray() {
    auto value = preferences().objectForKey(kWebsitesDicKey);
    const Array* array = value ? value->asArray() : nullptr;
    if (!array) return std::nullopt;
    return *array;
}

void StaticParameters::savewebsitesArray(const std::optional<Array>& records) {
    std::lock_guard lock(g_websitesMutex);
    saveWebsitesUnlocked(records);
}

void StaticParameters::addFavoriteTagsToWebsitesArrayAndSave(const std::optional<Array>& records) {
    if (!records) return;
    std::lock_guard lock(g_websitesMutex);
    // Read under the lock, so no other writer can save between this read and the save below.
    const std::optional<Array> old = getWebsitesArray();
    Array result;
    // With no stored array, result stays empty and the incoming records are saved exactly as they
    // came.
    if (old) {
        for (const Value& record : *records) {
            Value copy = record;
            auto* dictionary = copy.asDictionary();
            const auto name = stringMember(dictionary, kName);
            // A record with no name, or whose name has no stored twin, passes through unchanged.
            // Only stored favourite tags and index dates that are not null carry over.
            if (const Dictionary* stored = name ? recordNamed(*old, *name) : nullptr) {
                for (const char* key : {kFavoriteTagsArrayKey, kLatestIndexUpdateDateKey}) {
                    auto it = stored->find(key);
                    if (it != stored->end() && !it->second.isNull()) (*dictionary)[key] = it->second;
                }
            }
            result.push_back(std::move(copy));
        }
    }
    saveWebsitesUnlocked(result.empty() ? *records : result);
}

std::optional<platform::Date> StaticParameters::getIndexUpdateDateByWebsite(const std::string& website) {
    auto records = getWebsitesArray();
    const Dictionary* record = records ? recordNamed(*records, website) : nullptr;
    if (!record) return std::nullopt;
    auto it = record->find(kLatestIndexUpdateDateKey);
    return it == record->end() ? std::nullopt : it->second.asDate();
}

void StaticParameters::saveIndexUpdateDateByWebsite(const std::string& website) {
    std::lock_guard lock(g_websitesMutex);
    auto records = getWebsitesArray();
    // Edits the record inside this local copy of the array, then writes the whole array back.
    Dictionary* record = records ? recordNamed(*records, website) : nullptr;
    if (!record) return;
    (*record)[kLatestIndexUpdateDateKey] = Value(platform::Clock::shared().date());
    saveWebsitesUnlocked(records);
}

std::optional<std::string> StaticParameters::getUpdateIndexJlinkBaseByWebsite(const std::string& website) {
    auto records = getWebsitesArray();
    return stringMember(records ? recordNamed(*records, website) : nullptr, kUpdateJlinkBase);
}

std::optional<std::string> StaticParameters::getUpdateIndexJlinkByWebsite(const std::string& website) {
    // Worked cases: no date gives 1. A date 2.5 days ago gives seconds 216000, days 2 and N 3, so
    // base + "3.gz". Any date 59 or more days ago gives 60. A date 1.5 days ahead truncates to -1
    // day and gives 0; 2.5 days ahead gives -2, so no link.
    const auto date = getIndexUpdateDateByWebsite(website);
    const auto base = getUpdateIndexJlinkBaseByWebsite(website);
    int64_t number = 1;
    if (date) {
        const double seconds = std::trunc(platform::Clock::shared().date().timeIntervalSince(*date));
        // An interval that is not a number yields no link.
        if (std::isnan(seconds)) return std::nullopt;
        const double days = std::trunc(seconds / kSecondsPerDay);
        // Compared as doubles first, so a date centuries away cannot overflow the conversion.
        if (days + 1 > kMaxUpdateFeedNumber - 1)
            number = kMaxUpdateFeedNumber;
        else if (days + 1 < 0)
            return std::nullopt;
        else
            number = static_cast<int64_t>(days) + 1;
    }
    if (!base) return std::nullopt;
    return *base + std::to_string(number) + ".gz";
}

std::optional<Array> StaticParameters::getFavoriteTagsInUse() {
    // getWebsiteInUseDic rereads the store and replaces the in-memory copy as a side effect.
    const auto inUse = getWebsiteInUseDic();
    const auto name = stringMember(inUse ? &*inUse : nullptr, kName);
    const auto lan = stringMember(inUse ? &*inUse : nullptr, kLan);
    // Both name and language must match, so one website name listed in two languages keeps
    // separate tags.
    if (!name || !lan) return std::nullopt;
    auto records = getWebsitesArray();
    if (!records) return std::nullopt;
    for (const Value& record : *records) {
        const auto* dictionary = record.asDictionary();
        if (!dictionary || stringMember(dictionary, kName) != name || stringMember(dictionary, kLan) != lan)
            continue;
        auto it = dictionary->find(kFavoriteTagsArrayKey);
        // The first matching record decides. If it has no tag array, nothing is returned and no
        // later record is searched.
        if (it == dictionary->end() || !it->second.asArray()) return std::nullopt;
        return *it->second.asArray();
    }
    return std::nullopt;
}

void StaticParameters::saveFavoriteTagsInUse(const std::optional<Array>& tags) {
    if (!tags) return;
    const auto inUse = getWebsiteInUseDic();
    const auto name = stringMember(inUse ? &*inUse : nullptr, kName);
    const auto lan = stringMember(inUse ? &*inUse : nullptr, kLan);
    // The in-use record is read before this lock is taken, so the two mutexes are never held
    // together.
    std::lock_guard lock(g_websitesMutex);
    auto records = getWebsitesArray();
    if (records && name && lan) {
        for (Value& record : *records) {
            auto* dictionary = record.asDictionary();
            if (dictionary && stringMember(dictionary, kName) == name &&
                stringMember(dictionary, kLan) == lan) {
                (*dictionary)[kFavoriteTagsArrayKey] = Value(*tags);
                break;
            }
        }
    }
    // Saves even when no record matched, rewriting the array unchanged. An absent array saves
    // nothing.
    saveWebsitesUnlocked(records);
}

std::string StaticParameters::getMangaRefer() {
    std::lock_guard lock(g_refererMutex);
    if (!g_referer || g_referer->empty()) {
        g_referer = preferences().stringForKey(kMangaReferKey);
        // A stored value that is not a valid header value is discarded, so it never reaches a
        // request.
        if (g_referer && !platform::isHeaderValue(*g_referer)) g_referer.reset();
    }
    if (!g_referer || g_referer->empty()) return defaultMangaRefer();
    return *g_referer;
}

void StaticParameters::saveMangaRefer(const std::optional<std::string>& referer) {
    // For example, "abc" (3 units) is rejected and "http" (4 units) is stored. The copy is not
    // updated here; it picks up the new value only once it is empty.
    if (!referer || utf16Length(*referer) < kMinStoredRefererLength || !platform::isHeaderValue(*referer))
        return;
    preferences().setString(kMangaReferKey, *referer);
    preferences().synchronize();
}

std::string StaticParameters::defaultMangaRefer() {
    // The main configuration host with a trailing slash.
    return platform::MirrorSettings::baseUrl(platform::ConfigMirror::Main) + "/";
}

void StaticParameters::resetCopies() {
    {
        // The two locks are taken one after the other, never nested.
        std::lock_guard lock(g_inUseMutex);
        g_inUse.reset();
    }
    std::lock_guard lock(g_refererMutex);
    g_referer.reset();
}
