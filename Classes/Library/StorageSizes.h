#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Model/ComicBooksManager.h"

// One comic's page images on the device: its folder's name, the estimated size in MiB and how many
// entries its folder holds. `sizeIsInteger` is set once a deletion replaced the estimate by a whole
// number (the records' figures are single-precision floats until then).
struct ComicSizeRecord {
    std::string kSizeComicName;
    double kSizeComicToaken = 0;
    int64_t kSizeComicImagesCount = 0;
    bool sizeIsInteger = false;
};

// One website's page images: the estimated total in MiB and its comics in listing order. Shared by the
// storage screen and the per-comic screen, which edits the very records the first one lists. Changed
// on the main thread only.
struct WebsiteSizeRecord {
    std::string kSizeWebsiteName;
    double kSizeWebsiteToaken = 0;
    bool sizeIsInteger = false;
    std::vector<std::shared_ptr<ComicSizeRecord>> kSizeWebsiteComics;
};

// The storage screens' measuring and the reading-cache rule, without a screen.
namespace StorageSizes {

// The folder's entries as paths relative to it, depth first (a folder before what it holds), names in
// byte order so the walk does not depend on the file system's order. Links are listed, not followed.
std::vector<std::string> listing(const std::filesystem::path& folder);

// The website's size record from its folder's listing: each top-level entry is a comic folder, every
// deeper entry counts as one image, and a comic's size is one sample image from the second half of
// its entries times their count. Nothing when the total is not above 0 (no images, or none readable).
std::shared_ptr<WebsiteSizeRecord> estimate(const std::string& website, const std::filesystem::path& folder,
                                            const std::vector<std::string>& entries);

// The name ComicFileManager gives the folder of a comic of that name.
std::string comicFolderName(const std::string& comicName);

// Whether a comic folder of the website belongs to an offline download: a downloads item of that
// website whose folder it is. Such a folder is never reading cache.
bool belongsToDownloadsItem(const std::string& website, const std::string& folderName,
                            const ComicBooksManager::Items& downloads);

// The reading-cache cleanup: removes every top-level comic folder of the websites' folders that belongs
// to no downloads item. Returns how many folders went.
size_t removeReadingCache(const std::vector<std::string>& websites,
                          const ComicBooksManager::Items& downloads);

} // namespace StorageSizes
