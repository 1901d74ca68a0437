/*
 * Turns POSIX locale strings into language identifiers and a region, and maps identifiers to the
 * names languages give themselves. parseLocaleName splits a locale text into language, script and
 * region, and identifierOf reduces that to the language alone, except Chinese, which keeps a
 * script. preferredLanguages and regionCode first check a process-wide override, guarded by its
 * own mutex. If none is set, they read the environment in a fixed variable order.
 */
#include "platform/foundation/Locale.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

namespace platform {
namespace {

// Set through setOverride; each field stays nullopt until pinned, and the mutex guards both
// because tests may pin values while other threads read them.
struct Override {
    std::mutex mutex;
    std::optional<std::vector<std::string>> languages;
    std::optional<std::string> region;
};

Override& localeOverride() {
    static Override o;
    return o;
}

struct LocaleName {
    std::string language;
    std::string script;
    std::string region;
};

// "zh_TW.UTF-8", "ru_RU@euro", "zh-Hant-HK": language, optional script, optional region.
std::optional<LocaleName> parseLocaleName(std::string_view text) {
    // Everything from the first '.' or '@' is dropped, so "ru_RU@euro" is split as "ru_RU".
    text = text.substr(0, text.find_first_of(".@"));
    if (text.empty() || text == "C" || text == "POSIX") return std::nullopt;
    LocaleName name;
    size_t start = 0;
    // The first piece is the language. After it, any four-letter piece is a script and any other
    // non-empty piece is a region, so "zh-Hant-HK" gives zh, Hant and HK. The empty piece in
    // "en__US" is skipped.
    for (int part = 0;; ++part) {
        size_t end = text.find_first_of("_-", start);
        std::string piece(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (part == 0) {
            for (char& c : piece)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            name.language = piece;
        } else if (piece.size() == 4) {
            for (size_t i = 0; i < piece.size(); ++i) {
                auto c = static_cast<unsigned char>(piece[i]);
                piece[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
            }
            name.script = piece;
        } else if (!piece.empty()) {
            for (char& c : piece)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            name.region = piece;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // A text that starts with a separator, such as "_US", leaves the language empty and parses as
    // nothing.
    if (name.language.empty()) return std::nullopt;
    return name;
}

// Chinese keeps its script so the two written forms stay apart; other languages stand alone.
std::string identifierOf(const LocaleName& name) {
    // With no script, the region decides: zh_TW, zh_HK and zh_MO give "zh-Hant", while zh_CN or a
    // bare "zh" give "zh-Hans".
    if (name.language != "zh") return name.language;
    std::string script = name.script;
    if (script.empty())
        script = (name.region == "TW" || name.region == "HK" || name.region == "MO") ? "Hant" : "Hans";
    return "zh-" + script;
}

// Unset and empty variables both come back as null, so an empty LANG counts as absent.
const char* environment(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value ? value : nullptr;
}

constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

} // namespace

std::optional<std::string> Locale::languageIdentifier(std::string_view localeName) {
    auto name = parseLocaleName(localeName);
    if (!name) return std::nullopt;
    return identifierOf(*name);
}

std::vector<std::string> Locale::preferredLanguages() {
    {
        auto& o = localeOverride();
        std::lock_guard lock(o.mutex);
        // An override holding an empty list falls through to the environment rather than returning
        // no languages.
        if (o.languages && !o.languages->empty()) return *o.languages;
    }
    std::vector<std::string> languages;
    auto add = [&](std::string_view entry) {
        if (auto id = languageIdentifier(entry);
            id && std::find(languages.begin(), languages.end(), *id) == languages.end())
            languages.push_back(*id);
    };
    // Entries keep list order and repeated identifiers are dropped, so LANGUAGE="ru:ru_RU:en_GB"
    // yields "ru", "en". Empty or "C" entries parse to nothing and are skipped. The locale
    // variables are then appended after these.
    if (const char* list = environment("LANGUAGE")) {
        std::string_view rest(list);
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            add(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    for (const char* variable : kLocaleVariables)
        if (const char* value = environment(variable)) add(value);
    if (languages.empty()) languages.push_back("en");
    return languages;
}

std::string Locale::regionCode() {
    {
        auto& o = localeOverride();
        std::lock_guard lock(o.mutex);
        // A pinned region is returned as it is, even when empty, without reading the environment.
        if (o.region) return *o.region;
    }
    // A variable whose locale names no region is passed over, so LC_ALL=C with LANG=de_AT gives
    // "AT".
    for (const char* variable : kLocaleVariables) {
        const char* value = environment(variable);
        if (!value) continue;
        if (auto name = parseLocaleName(value); name && !name->region.empty()) return name->region;
    }
    return {};
}

void Locale::setOverride(std::optional<std::vector<std::string>> languages,
                         std::optional<std::string> region) {
    auto& o = localeOverride();
    std::lock_guard lock(o.mutex);
    o.languages = std::move(languages);
    o.region = std::move(region);
}

std::optional<std::string> Locale::displayNameInOwnLanguage(std::string_view identifier) {
    // Each language's name for itself, in the platform's spelling (letter case and the full-width
    // brackets of the Chinese names included), since remote documents are written to match it.
    static const std::map<std::string, std::string, std::less<>> kNames = {
        {"ar", "العربية"},
        {"de", "Deutsch"},
        {"en", "English"},
        {"es", "español"},
        {"fr", "français"},
        {"id", "Bahasa Indonesia"},
        {"it", "italiano"},
        {"ja", "日本語"},
        {"ko", "한국어"},
        {"pl", "polski"},
        {"pt", "português"},
        {"ru", "русский"},
        {"th", "ไทย"},
        {"tr", "Türkçe"},
        {"uk", "українська"},
        {"vi", "Tiếng Việt"},
        {"zh-Hans", "中文（简体中文）"},
        {"zh-Hant", "中文（繁體中文）"},
    };
    // The same parsing as preferredLanguages, so "en-GB" looks up "en", and "zh_TW" and "zh-Hant"
    // both look up "zh-Hant".
    auto name = parseLocaleName(identifier);
    if (!name) return std::nullopt;
    auto it = kNames.find(identifierOf(*name));
    if (it == kNames.end()) return std::nullopt;
    return it->second;
}

} // namespace platform
