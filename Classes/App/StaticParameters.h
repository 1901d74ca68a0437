#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

// The website in use and the per-website records, kept in the preferences store ("websiteInUseDic",
// "websitesDic", "mangaRefer"), with two in-memory copies in front of it: the website-in-use record and
// the feed Referer. Safe from any thread: the copies are replaced whole under a lock, and every
// read-modify-write of "websitesDic" (favourite tags, index date, the merge) holds one lock, so none
// erases another's change. Website names compare exactly.
class StaticParameters final {
public:
    StaticParameters() = delete;

    using Dictionary = platform::Value::Dictionary;
    using Array = platform::Value::Array;

    // "name", "lan" and "tagsJlink" of the website-in-use copy (loaded from the store while empty).
    static std::optional<std::string> websiteInUse();
    static std::optional<std::string> mangaLanguase();
    static std::optional<std::string> taglistJlink();

    // Reads "websiteInUseDic" and makes it the copy (also when there is none).
    static std::optional<Dictionary> getWebsiteInUseDic();
    // Replaces the copy and the stored record.
    static void setWebsiteInUseDic(const std::optional<Dictionary>& record);
    // Stores the record and synchronises; nothing for no record. The copy is left alone.
    static void saveWebsiteInUseDic(const std::optional<Dictionary>& record);

    static std::optional<Array> getWebsitesArray();
    static void savewebsitesArray(const std::optional<Array>& records);
    // The configuration's website records, in its order, each keeping the favourite tags and index date
    // stored for the same name; websites that left the configuration lose their state.
    static void addFavoriteTagsToWebsitesArrayAndSave(const std::optional<Array>& records);

    static std::optional<platform::Date> getIndexUpdateDateByWebsite(const std::string& website);
    // Sets the website's "latestIndexUpdateDate" to now; nothing when no record has the name.
    static void saveIndexUpdateDateByWebsite(const std::string& website);
    static std::optional<std::string> getUpdateIndexJlinkBaseByWebsite(const std::string& website);
    // "updateJlinkBase" followed by N and ".gz", N = whole days since the last update + 1, at most 60;
    // nothing without a base or when the date lies more than a day ahead.
    static std::optional<std::string> getUpdateIndexJlinkByWebsite(const std::string& website);

    // "favoriteTagsArray" of the record matching the website in use by name and language.
    static std::optional<Array> getFavoriteTagsInUse();
    static void saveFavoriteTagsInUse(const std::optional<Array>& tags);

    // The feed Referer: the copy, read from the store while empty, else the built-in default.
    static std::string getMangaRefer();
    // Stored only when longer than 3 characters (and fit for a request header).
    static void saveMangaRefer(const std::optional<std::string>& referer);
    // The maker's web site: the main configuration host.
    static std::string defaultMangaRefer();

    // Forgets both copies, as a new process would (tests).
    static void resetCopies();

    // The take-down test: YES when a name on the take-down list of the device's region equals the comic
    // name ignoring case. The list is made once per process from the cached take-down feed (tried again
    // while there is no configuration, link or cached copy); safe from any thread.
    static bool isLisensed(const std::string& comicName);
    // Forgets the take-down list, as a new process would (tests).
    static void resetLisensedList();

    static constexpr const char* kWebsiteInUseDicKey = "websiteInUseDic";
    static constexpr const char* kWebsitesDicKey = "websitesDic";
    static constexpr const char* kMangaReferKey = "mangaRefer";
    static constexpr const char* kFavoriteTagsArrayKey = "favoriteTagsArray";
    static constexpr const char* kLatestIndexUpdateDateKey = "latestIndexUpdateDate";
    static constexpr int64_t kMaxUpdateFeedNumber = 60;
};
