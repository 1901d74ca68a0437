#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The user's languages and region, read from the POSIX locale variables, and the names languages give
// themselves. Linux has no locale data of the phone platform's kind, so the names come from a built-in
// table written as that platform writes them ("English", "中文（简体中文）"): remote documents name
// their languages that way and are compared with these names.
class Locale final {
public:
    Locale() = delete;

    // Language identifiers, the one in use first: the language alone ("en", "ru"), Chinese with its
    // script ("zh-Hans", "zh-Hant"; taken from the region when the variable names none). Read from
    // LANGUAGE (a colon-separated list), then LC_ALL, LC_MESSAGES and LANG; "en" when none is set.
    static std::vector<std::string> preferredLanguages();
    // The region of the locale in use ("US", "CN"); empty when the locale names none.
    static std::string regionCode();
    // Tests pin the languages and the region; nullopt reads the environment again.
    static void setOverride(std::optional<std::vector<std::string>> languages,
                            std::optional<std::string> region);

    // The language's name written in that language, as the platform's locale data gives it for the
    // identifier; a region in the identifier is ignored ("en-GB" is "English"). Nothing when the
    // language is not in the table.
    static std::optional<std::string> displayNameInOwnLanguage(std::string_view identifier);

    // The identifier as preferredLanguages() writes it ("zh_TW.UTF-8" → "zh-Hant", "ru_RU" → "ru");
    // nothing for "C", "POSIX" or an empty text.
    static std::optional<std::string> languageIdentifier(std::string_view localeName);
};

} // namespace platform
