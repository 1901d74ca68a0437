#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Where every file of the application lives below the application-support folder, and the feed cache:
// the raw bytes of each feed stored under the MD5 of its link and inflated on read. Stateless; every
// operation computes its path afresh and makes missing folders on the way. Names that come from outside
// (website, comic, chapter, page id) are reduced to one safe path component, so none can leave its folder.
class ComicFileManager final {
public:
    ComicFileManager() = delete;

    // The support folder, made when missing. When it cannot be made the process ends with a failure.
    static std::string getAppSurpportDirectory();
    // The same folder: the root of every other path.
    static std::string getBaseDirectory();
    // Marks the support folder as excluded from backups (called once at launch).
    static bool setBackupAttributeToSaveDirectory();
    // Marks an existing folder as excluded from backups: on Linux a cache-directory tag inside it, which
    // backup tools skip along with everything beside it.
    static bool addSkipBackupAttributeToItemAtURL(const std::string& path);

    // support/"jsons", made when missing.
    static std::string getJsonSavedDirectory();
    // support/"jsons"/MD5 of the link exactly as given; nothing for an absent link.
    static std::optional<std::string> getjsonSavedPath(const std::optional<std::string>& link);
    // The cached bytes of the link inflated; nothing unless the file inflates completely.
    static std::optional<std::string> getDataByJsonUrl(const std::optional<std::string>& link);

    // support/"dmdb", made when missing.
    static std::string getIndexStoreSavedDirectory();
    // support/"dmdb"/file name; nothing for an absent name.
    static std::optional<std::string> getIndexStoreSavedPath(const std::optional<std::string>& fileName);

    // support/website, made when missing; nothing for an absent or empty name.
    static std::optional<std::string> getWebsiteDir(const std::optional<std::string>& website);
    // support/website/comic name without "/", made (with the website folder) when missing; nothing when
    // either name is absent or empty.
    static std::optional<std::string> getMangaDirByWebsite(const std::optional<std::string>& website,
                                                           const std::optional<std::string>& mangaName);
    // comic folder/page file name without "/"; makes the folders, never the file. Nothing when any of the
    // three is absent or empty.
    static std::optional<std::string>
    getMangaImageSavePathByWebsite(const std::optional<std::string>& website,
                                   const std::optional<std::string>& mangaName,
                                   const std::optional<std::string>& imageName);
    // "%@_%@.jpg" of chapter name and page id; nothing when either is absent (empty texts are allowed).
    static std::optional<std::string> getImageNameByChapter(const std::optional<std::string>& chapterName,
                                                            const std::optional<std::string>& pageId);

    // 32 lowercase hexadecimal digits of the MD5 of the text (up to its first zero byte).
    static std::string MD5(std::string_view text);

    // What ends the process when the support folder cannot be made; tests install one that returns.
    // An empty handler restores std::exit.
    using ExitHandler = std::function<void(int status)>;
    static void setExitHandler(ExitHandler handler);

    static constexpr const char* kJsonFolderName = "jsons";
    static constexpr const char* kIndexStoreFolderName = "dmdb";
    static constexpr const char* kCacheDirTagName = "CACHEDIR.TAG";
    static constexpr const char* kCacheDirTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";
};
