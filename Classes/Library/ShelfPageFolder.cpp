/*
 * Deletes the page-image folder of a comic removed from the shelf, but only when no downloads
 * record names the comic and the folder resolves strictly below both the base folder and the
 * comic's website folder. isStrictlyInside compares the weakly canonical forms of both paths
 * component by component, so ".." and existing links are resolved before they are compared.
 */
#include "Classes/Library/ShelfPageFolder.h"

#include <filesystem>

#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"

namespace fs = std::filesystem;

namespace ShelfPageFolder {

bool isStrictlyInside(const std::string& folder, const std::string& base) {
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(base, ec);
    if (ec) return false;
    const fs::path target = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    auto r = root.begin();
    auto t = target.begin();
    // Every root component must equal the target's at the same place; base /a/b against /a/b/c
    // matches a and b, and c is left over.
    for (; r != root.end(); ++r, ++t) {
        if (r->empty()) continue; // a trailing separator
        if (t == target.end() || *r != *t) return false;
    }
    // Something must remain past the root: /a/b against itself, or plus only empty components,
    // gives false, while /a/b/c gives true.
    for (; t != target.end(); ++t)
        if (!t->empty()) return true;
    return false;
}

Outcome removeIfUnused(const std::optional<std::string>& comicName,
                       const std::optional<std::string>& website) {
    if (!comicName || comicName->empty() || !website || website->empty()) return Outcome::NoNames;
    if (ComicDownloadedManager::shareDownloadManager()->indexOfComicBook(comicName, website) >= 0)
        return Outcome::KeptForDownloads;
    auto folder = ComicFileManager::getMangaDirByWebsite(website, comicName);
    if (!folder || !isStrictlyInside(*folder, ComicFileManager::getBaseDirectory()))
        return Outcome::NotRemovable;
    // The website folder itself must stay: it holds every other comic of the website.
    if (auto websiteDir = ComicFileManager::getWebsiteDir(website);
        !websiteDir || !isStrictlyInside(*folder, *websiteDir))
        return Outcome::NotRemovable;
    std::error_code ec;
    fs::remove_all(*folder, ec); // errors ignored: the folder is only a cache of pages
    return Outcome::Removed;
}

} // namespace ShelfPageFolder
