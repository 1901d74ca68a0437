/*
 * Measures a website's stored page images and removes reading cache. listing walks a folder into
 * sorted relative paths, and estimate turns such a listing into per-comic size records.
 * removeReadingCache deletes the top-level comic folders that no downloads item claims, using
 * comicFolderName to match item names to folder names.
 */
#include "Classes/Library/StorageSizes.h"

#include <algorithm>
#include <system_error>

#include "Classes/App/Common.h"
#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/FileSystem.h"

namespace fs = std::filesystem;

namespace StorageSizes {

namespace {

void walk(const fs::path& folder, const std::string& prefix, std::vector<std::string>& out, int depth) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    // A read error quietly ends this folder's listing; what was gathered so far is still sorted
    // and walked.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : entries) {
        // Children carry their parent's path, as in "Comic/ch1/p1.jpg"; estimate tells comics from
        // images by the '/' in that path.
        const std::string name = prefix + entry.path().filename().string();
        out.push_back(name);
        // This error is shared by both checks and never read; an entry whose type can't be read is
        // simply not entered.
        std::error_code typeError;
        // Deep enough for comic/chapter/page; a link is not followed.
        if (depth < 8 && entry.is_directory(typeError) && !entry.is_symlink(typeError))
            walk(entry.path(), name + "/", out, depth + 1);
    }
}

} // namespace

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> out;
    walk(folder, "", out, 0);
    return out;
}

std::shared_ptr<WebsiteSizeRecord> estimate(const std::string& website, const fs::path& folder,
                                            const std::vector<std::string>& entries) {
    auto record = std::make_shared<WebsiteSizeRecord>();
    record->kSizeWebsiteName = website;
    float total = 0;
    std::shared_ptr<ComicSizeRecord> comic;
    int64_t count = 0;
    auto finish = [&](size_t end) {
        // Samples the entry half the count back from the end: for 6 images ending before index 8,
        // back = 3 picks index 5, while a single image uses itself.
        const size_t back = count >= 2 ? static_cast<size_t>(count / 2) : 1;
        const std::string& sample = entries[end - back];
        const auto bytes = static_cast<float>(Common::filesize((folder / sample).string()));
        // Bytes are turned into MiB and multiplied by the count: a 524288-byte sample with 6
        // entries gives 3 MiB.
        const float size = bytes * (1.0f / 1048576.0f) * static_cast<float>(count);
        comic->kSizeComicToaken = size;
        comic->kSizeComicImagesCount = count;
        // A comic whose sample is empty or unreadable adds nothing and is left out of the list.
        if (size > 0) record->kSizeWebsiteComics.push_back(comic);
        total += size;
        count = 0;
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].find('/') == std::string::npos) {
            // A new top-level entry closes the previous comic; a comic with no deeper entries is
            // never finished and is dropped.
            if (comic && count > 0) finish(i);
            comic = std::make_shared<ComicSizeRecord>();
            comic->kSizeComicName = entries[i];
        } else {
            ++count;
        }
        // The last entry also closes the open comic, with end one past it.
        if (i + 1 == entries.size() && comic && count > 0) finish(i + 1);
    }
    record->kSizeWebsiteToaken = total;
    // The negated form also rejects a NaN total.
    if (!(total > 0)) return nullptr;
    return record;
}

std::string comicFolderName(const std::string& comicName) {
    std::string name = comicName;
    // Slashes are removed before sanitising, so the result never splits into nested folders.
    std::erase(name, '/');
    return platform::safePathComponent(name);
}

bool belongsToDownloadsItem(const std::string& website, const std::string& folderName,
                            const ComicBooksManager::Items& downloads) {
    for (const auto& item : downloads) {
        // Items of another website, or with no name, can't claim a folder.
        if (!item || item->website() != website || !item->comicName() || item->comicName()->empty()) continue;
        if (comicFolderName(*item->comicName()) == folderName) return true;
    }
    return false;
}

size_t removeReadingCache(const std::vector<std::string>& websites,
                          const ComicBooksManager::Items& downloads) {
    size_t removed = 0;
    for (const auto& website : websites) {
        auto folder = ComicFileManager::getWebsiteDir(website);
        if (!folder) continue;
        std::error_code ec;
        std::vector<fs::path> comics;
        for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
            comics.push_back(it->path());
        for (const auto& comic : comics) {
            if (belongsToDownloadsItem(website, comic.filename().string(), downloads)) continue;
            // Errors are ignored: a folder that is busy or gone stays or goes without report.
            if (platform::removeRecursivelyInside(comic, *folder)) ++removed;
        }
    }
    return removed;
}

} // namespace StorageSizes
