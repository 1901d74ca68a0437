#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/IndexPath.h"

// The remote configuration: the websites grouped by language, their feed links and request identity,
// and the switches for advertising, the age gate, the take-down list and the alternate configuration.
// Built once and never changed afterwards, so any thread may read a configuration it holds while a
// newer one replaces it as the shared one. Every website entry already carries "lan", the name of the
// language that lists it. Values of the wrong type read as absent; nothing here throws.
class AppEntrance final {
public:
    // Bytes that are no JSON object give a configuration without `dic` and log one line.
    explicit AppEntrance(std::string_view data);
    // No configuration for absent bytes.
    static std::shared_ptr<const AppEntrance> initWithData(const std::optional<std::string>& data);

    // The parsed root object; nullptr when the bytes did not parse as a JSON object.
    const platform::Value* dic() const { return m_dic ? &*m_dic : nullptr; }

    // "mangaSource"; nullptr when missing or no array.
    const platform::Value::Array* sources() const;
    int64_t countOfLanguages() const;
    std::optional<std::string> languageByIndex(int64_t index) const;
    int64_t countOfWebsitesInLanguageIndex(int64_t index) const;
    std::optional<std::string> websiteByLanIndex(int64_t lanIndex, int64_t websiteIndex) const;
    std::optional<std::string> websiteIntroByLanIndex(int64_t lanIndex, int64_t websiteIndex) const;
    std::optional<platform::Value::Dictionary> websiteDicByLanIndex(int64_t lanIndex,
                                                                    int64_t websiteIndex) const;
    // The names of the websites of the first language so named; nothing when no language is.
    std::optional<std::vector<std::string>> websiteNamesByLan(const std::string& lan) const;
    std::vector<std::string> websiteNamesAll() const;
    // Section = language, row = website; when names repeat, the last match counts.
    std::optional<platform::ui::IndexPath> findIndexPathByLan(const std::string& lan,
                                                              const std::string& website) const;
    std::optional<std::string> languageByWebsite(const std::string& website) const;
    // Header values ("ua", "coverRef") holding a line break or NUL read as absent.
    std::optional<std::string> useragentByWebsite(const std::string& website) const;
    std::optional<std::string> coverRefByWebsite(const std::string& website) const;
    std::optional<std::string> versionIdByWebsite(const std::string& website) const;
    std::optional<std::string> catRecommendUrlByWebsite(const std::string& website) const;
    // The full index feed ("indexJlink") of the website within the language.
    std::optional<std::string> updateIndexJlinkByLan(const std::string& lan,
                                                     const std::string& website) const;

    std::optional<std::string> mangaRefer() const;
    std::optional<std::string> userAgent() const;
    std::optional<std::string> lisensedJsonLink() const;
    std::optional<std::string> keywordsJsonLink() const;
    std::optional<std::string> splashAdImageUrl() const;
    std::optional<std::string> splashAdOpenUrl() const;
    std::optional<std::string> fullAdType1() const;
    std::optional<std::string> fullAdType2() const;
    bool splashAdIsOn() const;
    bool adsBannerIsOn() const;
    std::optional<std::string> ageOn() const;
    bool isAgeOn() const;
    std::optional<std::string> forceQuitView4LicensedManga() const;
    bool shouldForceQuitView4LicensedManga() const;
    bool abs1() const;
    std::optional<std::string> notManga() const;
    std::optional<std::string> mangaVersion() const;
    // "notManga" is "YES" and "mangaVersion" is this application's version, both read as floats.
    bool isNotManga() const;

    // Stores the first website of the user's language (or of the first language) as the website in use.
    void setWebSiteInUseForFirstLanuch() const;
    // Stores this configuration's entry of the website as the website in use (the last entry so named).
    void updateWebSiteInUse(const std::optional<std::string>& website) const;
    // Every website entry (each with its "lan"), in configuration order.
    platform::Value::Array getWebsitesForFavoritTags() const;

    // The application's short version string; tests set another (nullopt: the built-in one).
    static std::string applicationShortVersion();
    static void setApplicationShortVersion(std::optional<std::string> version);
    static constexpr const char* kApplicationShortVersion = "1.0";

    // The float value of a version text as the platform reads it: leading blanks skipped, the longest
    // leading decimal number, 0 when there is none ("2.10" and "2.1" are equal).
    static float floatValue(std::string_view text);

private:
    const platform::Value::Dictionary* languageAt(int64_t index) const;
    const platform::Value::Dictionary* websiteAt(int64_t lanIndex, int64_t websiteIndex) const;
    // The first website entry so named, and the language entry listing it.
    std::pair<const platform::Value::Dictionary*, const platform::Value::Dictionary*>
    findWebsite(const std::string& website) const;
    std::optional<std::string> topString(const char* key) const;
    bool topSwitch(const char* key) const;

    std::optional<platform::Value> m_dic;
};
