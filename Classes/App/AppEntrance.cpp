/*
 * Turns a JSON configuration document into a platform::Value tree and answers questions about its
 * languages, their websites and its top-level settings. The constructor checks the nesting depth,
 * parses the text, converts it and copies each language's "lan" into each of its website
 * dictionaries. If any of those steps fails, m_dic stays unset and every lookup returns nullopt,
 * null, zero, empty or false. Index lookups go through sources, languageAt and websiteAt, which
 * check bounds, and chosen websites are persisted through StaticParameters::saveWebsiteInUseDic.
 * The application version used in comparisons lives behind a mutex-guarded override.
 */
#include "Classes/App/AppEntrance.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <nlohmann/json.hpp>

#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"

namespace {

using nlohmann::json;
using platform::Value;

// Log format whose placeholder receives the error text of whichever check failed.
constexpr const char* kParseErrorLog = "appentrance json initWithData error is= %@";
// Switches are on only for this exact text, so "yes", "Yes" or a JSON true all read as off.
constexpr const char* kYes = "YES";
// Traditional Chinese outside Hong Kong and Taiwan reads the simplified Chinese websites.
constexpr const char* kSimplifiedChineseName = "中文（简体中文）";

// Member names looked up in the document; "lan" also serves as the key under which each website
// gets its language copied.
constexpr const char* kMangaSource = "mangaSource";
constexpr const char* kLan = "lan";
constexpr const char* kWebsites = "websites";
constexpr const char* kCat = "cat";
constexpr const char* kName = "name";
constexpr const char* kUa = "ua";
constexpr const char* kIndexJlink = "indexJlink";
constexpr const char* kCoverRef = "coverRef";
constexpr const char* kVersion = "version";
constexpr const char* kIntro = "intro";

// JSON null stays a null value here; it is dropped only where values go into the preferences store.
Value toValue(const json& j) {
    // Booleans, numbers, strings, arrays and objects map one to one; any other JSON type becomes
    // an empty Value.
    switch (j.type()) {
    case json::value_t::boolean:
        return Value(j.get<bool>());
    case json::value_t::number_integer:
        return Value(static_cast<long long>(j.get<int64_t>()));
    case json::value_t::number_unsigned: {
        uint64_t u = j.get<uint64_t>();
        // Unsigned values that fit in a signed 64-bit integer stay integers; larger ones, such as
        // 18446744073709551615, become a double and lose their low digits.
        if (u <= static_cast<uint64_t>(INT64_MAX)) return Value(static_cast<long long>(u));
        return Value(static_cast<double>(u));
    }
    case json::value_t::number_float:
        return Value(j.get<double>());
    case json::value_t::string:
        return Value(j.get<std::string>());
    case json::value_t::array: {
        Value::Array array;
        array.reserve(j.size());
        for (const auto& element : j)
            array.push_back(toValue(element));
        return Value(std::move(array));
    }
    case json::value_t::object: {
        Value::Dictionary dictionary;
        for (const auto& [key, member] : j.items())
            dictionary.emplace(key, toValue(member));
        return Value(std::move(dictionary));
    }
    default:
        return Value();
    }
}

// Only a string value yields text; a number, boolean or null gives nullopt rather than a
// conversion.
std::optional<std::string> stringOf(const Value* value) {
    if (!value) return std::nullopt;
    if (const std::string* s = value->asString()) return *s;
    return std::nullopt;
}

// A missing dictionary, a missing key and a non-string member all come back as nullopt.
std::optional<std::string> member(const Value::Dictionary* dictionary, const char* key) {
    if (!dictionary) return std::nullopt;
    auto it = dictionary->find(key);
    return it == dictionary->end() ? std::nullopt : stringOf(&it->second);
}

// Versions are compared by their float value, so a number serves as well as a text.
std::optional<std::string> versionText(const Value* value) {
    if (!value) return std::nullopt;
    if (const std::string* s = value->asString()) return *s;
    // An integer 3 becomes "3".
    if (value->type() == Value::Type::Integer) return std::to_string(*value->asInteger());
    if (value->type() == Value::Type::Real) {
        // A real is printed through nlohmann's serializer, so 2.5 gives "2.5".
        json number = *value->asReal();
        return number.dump();
    }
    return std::nullopt;
}

// Text that platform::isHeaderValue rejects is dropped, so callers never put it into an HTTP
// header; nullopt passes through unchanged.
std::optional<std::string> headerValue(std::optional<std::string> text) {
    if (text && !platform::isHeaderValue(*text)) return std::nullopt;
    return text;
}

// Returns nullptr when "websites" is absent or is not an array.
const Value::Array* websitesOf(const Value::Dictionary& language) {
    auto it = language.find(kWebsites);
    return it == language.end() ? nullptr : it->second.asArray();
}

// Guards g_versionOverride, which can be read and set from any thread.
std::mutex g_versionMutex;
std::optional<std::string> g_versionOverride;

} // namespace

AppEntrance::AppEntrance(std::string_view data) {
    // toValue recurses once per level on the caller's stack (the main thread's at launch).
    if (!platform::jsonNestingWithin(data)) {
        platform::log(kParseErrorLog, platform::kJsonTooDeep);
        return;
    }
    // A parse error is logged and leaves m_dic unset instead of propagating the exception.
    json parsed;
    try {
        parsed = json::parse(data);
    } catch (const json::exception& error) {
        platform::log(kParseErrorLog, error.what());
        return;
    }
    // A top-level array or scalar is rejected here so that the root is always a dictionary
    // whenever m_dic is set.
    if (!parsed.is_object()) {
        platform::log(kParseErrorLog, "the document is not a JSON object");
        return;
    }
    Value root = toValue(parsed);
    // Every website entry carries the name of its language before anyone can see the configuration.
    if (auto* rootDictionary = root.asDictionary()) {
        auto sourcesIt = rootDictionary->find(kMangaSource);
        if (sourcesIt != rootDictionary->end()) {
            if (auto* languages = sourcesIt->second.asArray()) {
                for (Value& language : *languages) {
                    auto* entry = language.asDictionary();
                    if (!entry) continue;
                    auto lanIt = entry->find(kLan);
                    auto websitesIt = entry->find(kWebsites);
                    // Languages with no "lan", a null "lan" or no "websites" member are skipped.
                    // The copied "lan" keeps its original type, and it replaces any "lan" a
                    // website already had.
                    if (lanIt == entry->end() || lanIt->second.isNull() || websitesIt == entry->end())
                        continue;
                    if (auto* websites = websitesIt->second.asArray())
                        for (Value& website : *websites)
                            if (auto* site = website.asDictionary()) (*site)[kLan] = lanIt->second;
                }
            }
        }
    }
    // m_dic is assigned only after annotation, so no reader ever sees websites without their
    // language.
    m_dic = std::move(root);
}

// Only a missing input gives nullptr; malformed text still yields an object, and its lookups all
// come back empty.
std::shared_ptr<const AppEntrance> AppEntrance::initWithData(const std::optional<std::string>& data) {
    if (!data) return nullptr;
    return std::make_shared<const AppEntrance>(*data);
}

const Value::Array* AppEntrance::sources() const {
    // The root must hold "mangaSource" as an array; anything else is treated as no languages.
    const Value* value = m_dic ? m_dic->find(kMangaSource) : nullptr;
    return value ? value->asArray() : nullptr;
}

int64_t AppEntrance::countOfLanguages() const {
    const auto* languages = sources();
    return languages ? static_cast<int64_t>(languages->size()) : 0;
}

// Out-of-range indexes and non-dictionary entries both give nullptr, although non-dictionary
// entries still count in countOfLanguages.
const Value::Dictionary* AppEntrance::languageAt(int64_t index) const {
    const auto* languages = sources();
    if (!languages || index < 0 || index >= static_cast<int64_t>(languages->size())) return nullptr;
    return (*languages)[static_cast<size_t>(index)].asDictionary();
}

const Value::Dictionary* AppEntrance::websiteAt(int64_t lanIndex, int64_t websiteIndex) const {
    const auto* language = languageAt(lanIndex);
    const auto* websites = language ? websitesOf(*language) : nullptr;
    if (!websites || websiteIndex < 0 || websiteIndex >= static_cast<int64_t>(websites->size()))
        return nullptr;
    return (*websites)[static_cast<size_t>(websiteIndex)].asDictionary();
}

std::optional<std::string> AppEntrance::languageByIndex(int64_t index) const {
    return member(languageAt(index), kLan);
}

int64_t AppEntrance::countOfWebsitesInLanguageIndex(int64_t index) const {
    const auto* language = languageAt(index);
    const auto* websites = language ? websitesOf(*language) : nullptr;
    return websites ? static_cast<int64_t>(websites->size()) : 0;
}

std::optional<std::string> AppEntrance::websiteByLanIndex(int64_t lanIndex, int64_t websiteIndex) const {
    return member(websiteAt(lanIndex, websiteIndex), kName);
}

std::optional<std::string> AppEntrance::websiteIntroByLanIndex(int64_t lanIndex, int64_t websiteIndex) const {
    return member(websiteAt(lanIndex, websiteIndex), kIntro);
}

// Returns a copy of the website dictionary, which stays valid after this object is gone.
std::optional<Value::Dictionary> AppEntrance::websiteDicByLanIndex(int64_t lanIndex,
                                                                   int64_t websiteIndex) const {
    const auto* website = websiteAt(lanIndex, websiteIndex);
    if (!website) return std::nullopt;
    return *website;
}

// Only the first language whose "lan" matches is used. It yields an empty vector if that language
// has no named websites, and nullopt if no language matches. Websites without a string "name" are
// skipped.
std::optional<std::vector<std::string>> AppEntrance::websiteNamesByLan(const std::string& lan) const {
    for (int64_t i = 0; i < countOfLanguages(); ++i) {
        const auto* language = languageAt(i);
        if (!language || member(language, kLan) != lan) continue;
        std::vector<std::string> names;
        if (const auto* websites = websitesOf(*language))
            for (const Value& website : *websites)
                if (auto name = member(website.asDictionary(), kName)) names.push_back(*name);
        return names;
    }
    return std::nullopt;
}

std::vector<std::string> AppEntrance::websiteNamesAll() const {
    std::vector<std::string> names;
    for (int64_t i = 0; i < countOfLanguages(); ++i) {
        const auto* language = languageAt(i);
        const auto* websites = language ? websitesOf(*language) : nullptr;
        if (!websites) continue;
        for (const Value& website : *websites)
            if (auto name = member(website.asDictionary(), kName)) names.push_back(*name);
    }
    return names;
}

std::optional<platform::ui::IndexPath> AppEntrance::findIndexPathByLan(const std::string& lan,
                                                                       const std::string& website) const {
    // The loops never stop early, so the last match wins. Two "A" entries at positions 1 and 3
    // under the same language give row 3. The indexes are narrowed to int for IndexPath.
    std::optional<platform::ui::IndexPath> found;
    for (int64_t i = 0; i < countOfLanguages(); ++i) {
        if (languageByIndex(i) != lan) continue;
        for (int64_t j = 0; j < countOfWebsitesInLanguageIndex(i); ++j)
            if (websiteByLanIndex(i, j) == website)
                found = platform::ui::IndexPath{static_cast<int>(i), static_cast<int>(j)};
    }
    return found;
}

std::pair<const Value::Dictionary*, const Value::Dictionary*>
AppEntrance::findWebsite(const std::string& website) const {
    // Scans languages in order and returns the first website with that name together with the
    // language dictionary that holds it.
    for (int64_t i = 0; i < countOfLanguages(); ++i) {
        const auto* language = languageAt(i);
        const auto* websites = language ? websitesOf(*language) : nullptr;
        if (!websites) continue;
        for (const Value& entry : *websites)
            if (member(entry.asDictionary(), kName) == website) return {entry.asDictionary(), language};
    }
    return {nullptr, nullptr};
}

std::optional<std::string> AppEntrance::languageByWebsite(const std::string& website) const {
    return member(findWebsite(website).second, kLan);
}

// The user agent comes from the website entry and is filtered as a header value.
std::optional<std::string> AppEntrance::useragentByWebsite(const std::string& website) const {
    return headerValue(member(findWebsite(website).first, kUa));
}

std::optional<std::string> AppEntrance::coverRefByWebsite(const std::string& website) const {
    return headerValue(member(findWebsite(website).first, kCoverRef));
}

std::optional<std::string> AppEntrance::versionIdByWebsite(const std::string& website) const {
    const auto* entry = findWebsite(website).first;
    if (!entry) return std::nullopt;
    auto it = entry->find(kVersion);
    return it == entry->end() ? std::nullopt : versionText(&it->second);
}

std::optional<std::string> AppEntrance::catRecommendUrlByWebsite(const std::string& website) const {
    // "cat" is read from the website's language, not from the website itself.
    return member(findWebsite(website).second, kCat);
}

std::optional<std::string> AppEntrance::updateIndexJlinkByLan(const std::string& lan,
                                                              const std::string& website) const {
    // Unlike findIndexPathByLan, the first matching website ends the search. If that entry has no
    // string "indexJlink", the result is nullopt even if a later duplicate has one.
    for (int64_t i = 0; i < countOfLanguages(); ++i) {
        if (languageByIndex(i) != lan) continue;
        for (int64_t j = 0; j < countOfWebsitesInLanguageIndex(i); ++j)
            if (websiteByLanIndex(i, j) == website) return member(websiteAt(i, j), kIndexJlink);
    }
    return std::nullopt;
}

std::optional<std::string> AppEntrance::topString(const char* key) const {
    return stringOf(m_dic ? m_dic->find(key) : nullptr);
}

bool AppEntrance::topSwitch(const char* key) const {
    // A switch is on only when the member is the string "YES".
    return topString(key) == kYes;
}

std::optional<std::string> AppEntrance::mangaRefer() const {
    return headerValue(topString("mangaRefer"));
}
std::optional<std::string> AppEntrance::userAgent() const {
    return headerValue(topString("userAgent"));
}
std::optional<std::string> AppEntrance::lisensedJsonLink() const {
    return topString("lisensedJlink");
}
std::optional<std::string> AppEntrance::keywordsJsonLink() const {
    return topString("keywordsJlink");
}
std::optional<std::string> AppEntrance::splashAdImageUrl() const {
    return topString("splashAdUrl");
}
std::optional<std::string> AppEntrance::splashAdOpenUrl() const {
    return topString("splashAdOpenUrl");
}
std::optional<std::string> AppEntrance::fullAdType1() const {
    return topString("fullAd1");
}
std::optional<std::string> AppEntrance::fullAdType2() const {
    return topString("fullAd2");
}
bool AppEntrance::splashAdIsOn() const {
    return topSwitch("splashAd");
}
bool AppEntrance::adsBannerIsOn() const {
    return topSwitch("bannerIsOn");
}
// Returns the raw text, while isAgeOn reduces the same member to the "YES" test.
std::optional<std::string> AppEntrance::ageOn() const {
    return topString("isAgeOn");
}
bool AppEntrance::isAgeOn() const {
    return topSwitch("isAgeOn");
}
std::optional<std::string> AppEntrance::forceQuitView4LicensedManga() const {
    return topString("shouldForceQuitView4License");
}
bool AppEntrance::shouldForceQuitView4LicensedManga() const {
    return topSwitch("shouldForceQuitView4License");
}
bool AppEntrance::abs1() const {
    return topSwitch("abs1");
}
std::optional<std::string> AppEntrance::notManga() const {
    return topString("notManga");
}
std::optional<std::string> AppEntrance::mangaVersion() const {
    // A numeric "mangaVersion" is accepted as well as a string, through versionText.
    return versionText(m_dic ? m_dic->find("mangaVersion") : nullptr);
}

bool AppEntrance::isNotManga() const {
    // Both versions are compared as floats. With notManga "YES", "2.1" matches an application
    // version of "2.10" and gives true.
    if (notManga() != kYes) return false;
    // An absent version reads as 0, as a missing text's float value does.
    return floatValue(mangaVersion().value_or("")) == floatValue(applicationShortVersion());
}

void AppEntrance::setWebSiteInUseForFirstLanuch() const {
    // Assumes the preferred-language list has at least one entry.
    const std::string preferred = Common::preferredLanguages().front();
    std::optional<std::string> name = platform::Locale::displayNameInOwnLanguage(preferred);
    // Traditional Chinese outside Hong Kong and Taiwan is matched against the simplified Chinese
    // language name instead of its own display name.
    if (preferred == "zh-Hant" && !Common::isInHongkongOrTaiwan()) name = kSimplifiedChineseName;

    const Value::Dictionary* chosen = nullptr;
    // Picks the first website of the first language whose "lan" equals the display name and that
    // has websites. A non-dictionary first website leaves chosen null and the search goes on.
    for (int64_t i = 0; name && i < countOfLanguages() && !chosen; ++i)
        if (languageByIndex(i) == name && countOfWebsitesInLanguageIndex(i) > 0) chosen = websiteAt(i, 0);
    // Falls back to the first website of the first language. With no usable entry at all, nothing
    // is saved.
    if (!chosen && countOfLanguages() > 0 && countOfWebsitesInLanguageIndex(0) > 0) chosen = websiteAt(0, 0);
    // The entry already carries its "lan"; the website-in-use copy is left alone (it is empty now).
    if (chosen) StaticParameters::saveWebsiteInUseDic(*chosen);
}

// Every language is searched and the last website with that name is saved; no match saves nothing.
void AppEntrance::updateWebSiteInUse(const std::optional<std::string>& website) const {
    if (!website) return;
    const Value::Dictionary* last = nullptr;
    for (int64_t i = 0; i < countOfLanguages(); ++i)
        for (int64_t j = 0; j < countOfWebsitesInLanguageIndex(i); ++j)
            if (websiteByLanIndex(i, j) == website) last = websiteAt(i, j);
    if (last) StaticParameters::saveWebsiteInUseDic(*last);
}

// Copies every dictionary website in language order, each already carrying its "lan", and skips
// non-dictionary entries.
Value::Array AppEntrance::getWebsitesForFavoritTags() const {
    Value::Array records;
    for (int64_t i = 0; i < countOfLanguages(); ++i)
        for (int64_t j = 0; j < countOfWebsitesInLanguageIndex(i); ++j)
            if (const auto* website = websiteAt(i, j)) records.emplace_back(*website);
    return records;
}

// Returns the override when one is set and the built-in kApplicationShortVersion otherwise.
std::string AppEntrance::applicationShortVersion() {
    std::lock_guard lock(g_versionMutex);
    return g_versionOverride.value_or(kApplicationShortVersion);
}

// Passing nullopt clears the override and restores the built-in version.
void AppEntrance::setApplicationShortVersion(std::optional<std::string> version) {
    std::lock_guard lock(g_versionMutex);
    g_versionOverride = std::move(version);
}

// Parses the longest leading decimal prefix and ignores the rest: "  1.2.3" gives 1.2, "abc" and
// "-" give 0, and ".5" gives 0.5. Only the cut prefix reaches strtof, so "0x10" reads as 0, not
// 16, and "inf" reads as 0.
float AppEntrance::floatValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++digits;
    }
    if (digits == 0) return 0;
    // An exponent counts only when digits follow it.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t k = i + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
            while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])))
                ++k;
            i = k;
        }
    }
    // The slice starts after leading whitespace but keeps the sign, so " -1.5" gives -1.5.
    std::string number(text.substr(start, i - start));
    return std::strtof(number.c_str(), nullptr);
}
