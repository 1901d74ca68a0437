#pragma once

#include <cstdint>
#include <memory>

#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/DownloadedVolume.h"

// The offline downloads, kept in "comicDownloaded.dat" in the order of first download; each record
// holds its chapters queued or stored.
class ComicDownloadedManager final : public ComicBooksManager {
public:
    static constexpr const char* kFileName = "comicDownloaded.dat";

    static std::shared_ptr<ComicDownloadedManager> shareDownloadManager();
    static std::shared_ptr<ComicDownloadedManager> shareDownloadManagerForceInit();
    static void resetSharedForTesting();

    ComicDownloadedManager();

    // Merges by comicUrl as every store does, else appends at the end.
    void addBook(const Item& item) override;
    int64_t countOfDownloadedVolsByComicItemIndex(int64_t comicItemIndex) const;
    std::shared_ptr<DownloadedVolume> downloadedVolumeByVolumeIndex(int64_t volumeIndex,
                                                                    int64_t comicItemIndex) const;
    Item comicItemAtIndex(int64_t comicItemIndex) const;
    // Removes those chapters of the record, ignoring indexes past its list; the caller saves.
    void deleteVolsByIndexset(const IndexSet& indexes, int64_t comicItemIndex);
    bool isDownloadedDoneByVolume(const std::shared_ptr<DownloadedVolume>& volume) const;
    // Every chapter of every record complete; YES for an empty store.
    bool isAllDownloaded() const;
    // Restored chapters have no page files here yet: every chapter starts again from 0. The caller saves.
    void resetAfterRestore();
};
