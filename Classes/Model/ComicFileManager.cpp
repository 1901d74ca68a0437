/*
 * Builds every path the application uses below the application-support folder and makes the
 * missing folders on the way. Folder creation goes through makeFolder, which tells callers whether
 * it made, found or failed to make a folder, so only real creations and failures reach the log.
 * Feed cache files are named by the MD5 hex digest of the link, and their bytes are inflated on
 * read. Website, comic and page names pass through safePathComponent, and comic and page names
 * lose every "/" first. If the support folder cannot be made, endProcess runs the installed exit
 * handler, or std::exit when none is set.
 */
#include "Classes/Model/ComicFileManager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Md5.h"
#include "platform/foundation/Sandbox.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppSupportErrorLog = "ERROR app support: %@";
constexpr const char* kWebsiteCreateErrorLog = "website create error: %@";
constexpr const char* kMangaDirCreateErrorLog = "mangadir create error: %@";
constexpr const char* kJsonFolderCreatedLog = "jsonSaved path created";
constexpr const char* kIndexStoreFolderCreatedLog = "indexStore path created";
constexpr const char* kBackupExclusionErrorLog = "Error excluding %@ from backup %@";

// Function-local statics are initialised on first use, so the exit handler works whatever the
// order of static initialisation.
std::mutex& exitMutex() {
    static std::mutex m;
    return m;
}

ComicFileManager::ExitHandler& exitHandler() {
    static ComicFileManager::ExitHandler handler;
    return handler;
}

// The handler is copied under the lock and called after it is released, so a handler that itself
// calls setExitHandler does not deadlock on the non-recursive mutex.
void endProcess(int status) {
    ComicFileManager::ExitHandler handler;
    {
        std::lock_guard lock(exitMutex());
        handler = exitHandler();
    }
    if (handler)
        handler(status);
    else
        std::exit(status);
}

enum class Made { AlreadyThere, Created, Failed };

// Check-then-create; the outcome only decides what the caller logs. A folder another thread made in
// between counts as made, so racing callers do not log false errors.
Made makeFolder(const fs::path& path, std::string* error = nullptr) {
    std::error_code ec;
    // symlink_status does not follow links, so any link at the path, even a dangling one, counts
    // as already there.
    if (fs::exists(fs::symlink_status(path, ec))) return Made::AlreadyThere;
    platform::IoResult result = platform::createDirectory(path);
    if (result) return Made::Created;
    if (error) *error = result.error;
    return Made::Failed;
}

// Drops every '/', so "a/b/c" becomes "abc".
std::string withoutSlashes(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name)
        if (c != '/') out += c;
    return out;
}

// Absent and empty names are both treated as missing.
bool isPresent(const std::optional<std::string>& name) {
    return name && !name->empty();
}

} // namespace

void ComicFileManager::setExitHandler(ExitHandler handler) {
    std::lock_guard lock(exitMutex());
    exitHandler() = std::move(handler);
}

std::string ComicFileManager::getAppSurpportDirectory() {
    fs::path support = platform::Sandbox::applicationSupport();
    std::error_code ec;
    // With an error code, a missing folder or one that cannot be inspected gives false, and
    // creation is attempted.
    if (!fs::is_directory(support, ec)) {
        // With its parents, so the error names the real cause (a read-only home), not a missing parent.
        platform::IoResult result = platform::createDirectories(support);
        if (!result) {
            platform::log(kAppSupportErrorLog, result.error.c_str());
            // Nothing can be stored without this folder; end with a failure status.
            endProcess(EXIT_FAILURE);
        }
    }
    // When an installed handler returns, the path is still returned even though the folder may not
    // exist.
    return support.string();
}

std::string ComicFileManager::getBaseDirectory() {
    return getAppSurpportDirectory();
}

bool ComicFileManager::setBackupAttributeToSaveDirectory() {
    return addSkipBackupAttributeToItemAtURL(getAppSurpportDirectory());
}

bool ComicFileManager::addSkipBackupAttributeToItemAtURL(const std::string& path) {
    fs::path item(path);
    // The last path component is used only to name the folder in log lines.
    std::string lastComponent = item.filename().string();
    std::error_code ec;
    if (!fs::is_directory(item, ec)) {
        platform::log(kBackupExclusionErrorLog, lastComponent.c_str(), "not an existing folder");
        return false;
    }
    // The signature must open the first line; the lines after it are free text for readers of the
    // tag file.
    std::string tag = std::string(kCacheDirTagSignature) +
                      "\n# This file is a cache directory tag: backup tools leave this folder out.\n"
                      "# For information about cache directory tags see https://bford.info/cachedir/\n";
    // Written atomically, so a half-written tag is never left in the folder.
    platform::IoResult result = platform::writeFileAtomically(item / kCacheDirTagName, tag);
    if (!result) {
        platform::log(kBackupExclusionErrorLog, lastComponent.c_str(), result.error.c_str());
        return false;
    }
    return true;
}

std::string ComicFileManager::getJsonSavedDirectory() {
    // The outcome only decides the log line; the path is returned even when creation failed.
    fs::path folder = fs::path(getBaseDirectory()) / kJsonFolderName;
    if (makeFolder(folder) == Made::Created) platform::logLine(kJsonFolderCreatedLog);
    return folder.string();
}

std::optional<std::string> ComicFileManager::getjsonSavedPath(const std::optional<std::string>& link) {
    if (!link) return std::nullopt;
    // The digest has only hex digits, so it needs no safePathComponent: any link becomes
    // support/jsons/ followed by 32 characters.
    return (fs::path(getJsonSavedDirectory()) / MD5(*link)).string();
}

std::optional<std::string> ComicFileManager::getDataByJsonUrl(const std::optional<std::string>& link) {
    auto path = getjsonSavedPath(link);
    if (!path) return std::nullopt;
    auto bytes = platform::readFile(*path);
    if (!bytes) return std::nullopt;
    // A missing or unreadable file gives nothing before inflate is tried.
    return platform::inflate(*bytes);
}

std::string ComicFileManager::getIndexStoreSavedDirectory() {
    fs::path folder = fs::path(getBaseDirectory()) / kIndexStoreFolderName;
    if (makeFolder(folder) == Made::Created) platform::logLine(kIndexStoreFolderCreatedLog);
    return folder.string();
}

std::optional<std::string>
ComicFileManager::getIndexStoreSavedPath(const std::optional<std::string>& fileName) {
    if (!fileName) return std::nullopt;
    return (fs::path(getIndexStoreSavedDirectory()) / platform::safePathComponent(*fileName)).string();
}

std::optional<std::string> ComicFileManager::getWebsiteDir(const std::optional<std::string>& website) {
    if (!isPresent(website)) return std::nullopt;
    fs::path folder = fs::path(getBaseDirectory()) / platform::safePathComponent(*website);
    std::string error;
    // The path is returned even after a failed creation, so the error shows up when the caller
    // writes there.
    if (makeFolder(folder, &error) == Made::Failed) platform::log(kWebsiteCreateErrorLog, error.c_str());
    return folder.string();
}

std::optional<std::string>
ComicFileManager::getMangaDirByWebsite(const std::optional<std::string>& website,
                                       const std::optional<std::string>& mangaName) {
    if (!isPresent(website) || !isPresent(mangaName)) return std::nullopt;
    auto websiteDir = getWebsiteDir(website);
    if (!websiteDir) return std::nullopt;
    // Slashes are removed before safePathComponent, so "One/Two" becomes the single folder
    // "OneTwo".
    fs::path folder = fs::path(*websiteDir) / platform::safePathComponent(withoutSlashes(*mangaName));
    std::string error;
    if (makeFolder(folder, &error) == Made::Failed) platform::log(kMangaDirCreateErrorLog, error.c_str());
    return folder.string();
}

std::optional<std::string>
ComicFileManager::getMangaImageSavePathByWebsite(const std::optional<std::string>& website,
                                                 const std::optional<std::string>& mangaName,
                                                 const std::optional<std::string>& imageName) {
    if (!isPresent(website) || !isPresent(mangaName) || !isPresent(imageName)) return std::nullopt;
    auto mangaDir = getMangaDirByWebsite(website, mangaName);
    if (!mangaDir) return std::nullopt;
    return (fs::path(*mangaDir) / platform::safePathComponent(withoutSlashes(*imageName))).string();
}

std::optional<std::string>
ComicFileManager::getImageNameByChapter(const std::optional<std::string>& chapterName,
                                        const std::optional<std::string>& pageId) {
    if (!chapterName || !pageId) return std::nullopt;
    // For example "Ch1" and "3" give "Ch1_3.jpg", and two empty texts give "_.jpg".
    return *chapterName + "_" + *pageId + ".jpg";
}

std::string ComicFileManager::MD5(std::string_view text) {
    // The digest covers the text's C-string bytes, so anything after a zero byte does not count.
    return platform::md5Hex(text.substr(0, text.find('\0')));
}
