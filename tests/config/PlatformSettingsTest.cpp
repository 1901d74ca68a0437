// The platform pieces behind the configuration: locale names and mirror base links.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/Locale.h"
#include "platform/foundation/MirrorSettings.h"

namespace {

using platform::ConfigMirror;
using platform::Locale;
using platform::MirrorSettings;

// Underscore or hyphen separators are both accepted, and encodings or "@" modifiers are ignored.
// Case is normalised, so "KO_kr" gives "ko". Bare zh and regions CN or SG read simplified, TW or
// HK read traditional, and an explicit script beats the region. An unknown "xx" gets an identifier
// but no name, while "C", "POSIX" and empty give neither.
TEST(LocaleTest, IdentifiersAndNamesInTheirOwnLanguage) {
    struct Case {
        std::string localeName;
        std::optional<std::string> identifier;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases = {
        {"en_US.UTF-8", "en", "English"},
        {"en-GB", "en", "English"},
        {"zh_CN.UTF-8", "zh-Hans", "中文（简体中文）"},
        {"zh_SG", "zh-Hans", "中文（简体中文）"},
        {"zh_TW.UTF-8", "zh-Hant", "中文（繁體中文）"},
        {"zh_HK", "zh-Hant", "中文（繁體中文）"},
        {"zh-Hant-SG", "zh-Hant", "中文（繁體中文）"},
        {"zh-Hans-TW", "zh-Hans", "中文（简体中文）"},
        {"zh", "zh-Hans", "中文（简体中文）"},
        {"ja_JP.eucJP", "ja", "日本語"},
        {"ru_RU@euro", "ru", "русский"},
        {"KO_kr", "ko", "한국어"},
        {"xx_YY", "xx", std::nullopt},
        {"C", std::nullopt, std::nullopt},
        {"POSIX", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.localeName);
        EXPECT_EQ(Locale::languageIdentifier(c.localeName), c.identifier);
        EXPECT_EQ(Locale::displayNameInOwnLanguage(c.localeName), c.name);
    }
}

TEST(LocaleTest, PreferredLanguagesAndRegionFromTheEnvironmentUnlessPinned) {
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    // The four variables are saved and unset so the test starts from an empty environment, then
    // restored at the end.
    std::vector<Saved> saved;
    for (const char* v : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(v);
        saved.push_back({v, value ? std::optional<std::string>(value) : std::nullopt});
        unsetenv(v);
    }
    // Clearing the override makes the reads below come from the environment.
    Locale::setOverride(std::nullopt, std::nullopt);

    // With nothing set, the languages default to "en" and the region is empty.
    EXPECT_EQ(Locale::preferredLanguages(), std::vector<std::string>{"en"});
    EXPECT_EQ(Locale::regionCode(), "");

    setenv("LANGUAGE", "zh_TW:ja:zh_HK", 1);
    setenv("LANG", "de_DE.UTF-8", 1);
    // LANGUAGE gives the order and LANG adds its language at the end. zh_TW and zh_HK both map to
    // "zh-Hant", which appears only once.
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"zh-Hant", "ja", "de"}));
    EXPECT_EQ(Locale::regionCode(), "DE");
    // LC_ALL wins over LANG for the region.
    setenv("LC_ALL", "pt_BR.UTF-8", 1);
    EXPECT_EQ(Locale::regionCode(), "BR");

    // A pinned override wins over every variable.
    Locale::setOverride(std::vector<std::string>{"ko"}, "KR");
    EXPECT_EQ(Locale::preferredLanguages(), std::vector<std::string>{"ko"});
    EXPECT_EQ(Locale::regionCode(), "KR");
    Locale::setOverride(std::nullopt, std::nullopt);

    for (const auto& s : saved) {
        if (s.value)
            setenv(s.name, s.value->c_str(), 1);
        else
            unsetenv(s.name);
    }
}

// For a mirror, an explicit setting wins, then that mirror's own variable, then the shared base
// variable, then the default.
TEST(MirrorSettingsTest, BaseLinkPerMirrorFromSettingThenVariablesThenDefault) {
    for (const char* v : {MirrorSettings::kBaseVariable, MirrorSettings::kMainVariable,
                          MirrorSettings::kFallbackVariable, MirrorSettings::kChinaVariable})
        unsetenv(v);
    MirrorSettings::setAllBaseUrls(std::nullopt);

    EXPECT_EQ(MirrorSettings::link(ConfigMirror::Main, "AppEntrance2.gz"),
              "http://127.0.0.1:8080/AppEntrance2.gz");

    setenv(MirrorSettings::kBaseVariable, "http://127.0.0.1:9000/", 1);
    setenv(MirrorSettings::kChinaVariable, "http://127.0.0.1:9001", 1);
    EXPECT_EQ(MirrorSettings::link(ConfigMirror::Fallback, "AppEntrance.gz"),
              "http://127.0.0.1:9000/AppEntrance.gz");
    EXPECT_EQ(MirrorSettings::link(ConfigMirror::China, "AppEntrance_cn2.gz"),
              "http://127.0.0.1:9001/AppEntrance_cn2.gz");

    // Trailing slashes of a setting are trimmed. Main, with no setting, falls back to the base
    // variable, also trimmed.
    MirrorSettings::setBaseUrl(ConfigMirror::China, "http://127.0.0.1:9002//");
    EXPECT_EQ(MirrorSettings::baseUrl(ConfigMirror::China), "http://127.0.0.1:9002");
    EXPECT_EQ(MirrorSettings::baseUrl(ConfigMirror::Main), "http://127.0.0.1:9000");

    MirrorSettings::setAllBaseUrls(std::nullopt);
    unsetenv(MirrorSettings::kBaseVariable);
    unsetenv(MirrorSettings::kChinaVariable);
    // With settings and variables cleared, China returns the default base.
    EXPECT_EQ(MirrorSettings::baseUrl(ConfigMirror::China), MirrorSettings::kDefaultBase);
}

} // namespace
