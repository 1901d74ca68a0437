/*
 * Keeps the offline downloads store as one shared instance built on ComicBooksManager's
 * file-backed list, loading "comicDownloaded.dat" and keeping every decoded record. Chapter
 * queries go through comicBookAtIndex and give 0 or null for an index outside the list. Changing
 * operations check the main thread, then take the store's recursive lock. Of them only addBook
 * saves; deleting chapters and resetting after a restore leave the save to the caller.
 */
#include "Classes/Model/ComicDownloadedManager.h"

#include <mutex>

namespace {

// Guards g_shared; the three factory functions read or replace it only while holding this lock.
std::mutex g_sharedMutex;
std::shared_ptr<ComicDownloadedManager> g_shared;

// True only for 0 <= index < count. A negative index fails the first test before the cast, so -1
// cannot wrap to a huge unsigned value; with count 3, index 3 also fails.
bool inRange(int64_t index, size_t count) {
    return index >= 0 && static_cast<uint64_t>(index) < count;
}

} // namespace

std::shared_ptr<ComicDownloadedManager> ComicDownloadedManager::shareDownloadManager() {
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared) g_shared = std::make_shared<ComicDownloadedManager>();
    return g_shared;
}

// The new store loads its file before the lock is taken, so callers of shareDownloadManager are
// not held up by the load; holders of the old instance keep using it.
std::shared_ptr<ComicDownloadedManager> ComicDownloadedManager::shareDownloadManagerForceInit() {
    auto fresh = std::make_shared<ComicDownloadedManager>();
    std::lock_guard lock(g_sharedMutex);
    g_shared = fresh;
    return fresh;
}

// The old instance is moved out under the lock and flushed after it is released, so waiting for
// its saves never blocks other callers.
void ComicDownloadedManager::resetSharedForTesting() {
    std::shared_ptr<ComicDownloadedManager> old;
    {
        std::lock_guard lock(g_sharedMutex);
        old.swap(g_shared);
    }
    if (old) old->flush();
}

ComicDownloadedManager::ComicDownloadedManager() : ComicBooksManager(kFileName, LoadRule::KeepAll) {}

void ComicDownloadedManager::addBook(const Item& item) {
    requireMainThread("addBook");
    if (!item) return;
    std::lock_guard lock(m_lock);
    // A record with the same comicUrl absorbs the item and no entry is added.
    if (mergeIntoExisting(item)) return;
    // Appended at the end, which keeps the list in order of first download.
    m_comicBooksArray.push_back(item);
    saveBooks();
}

int64_t ComicDownloadedManager::countOfDownloadedVolsByComicItemIndex(int64_t comicItemIndex) const {
    auto item = comicItemAtIndex(comicItemIndex);
    if (!item || !item->downloadedVolumesArray()) return 0;
    return static_cast<int64_t>(item->downloadedVolumesArray()->size());
}

std::shared_ptr<DownloadedVolume>
ComicDownloadedManager::downloadedVolumeByVolumeIndex(int64_t volumeIndex, int64_t comicItemIndex) const {
    auto item = comicItemAtIndex(comicItemIndex);
    if (!item || !item->downloadedVolumesArray()) return nullptr;
    const auto& volumes = *item->downloadedVolumesArray();
    return inRange(volumeIndex, volumes.size()) ? volumes[volumeIndex] : nullptr;
}

ComicBooksManager::Item ComicDownloadedManager::comicItemAtIndex(int64_t comicItemIndex) const {
    return comicBookAtIndex(comicItemIndex);
}

void ComicDownloadedManager::deleteVolsByIndexset(const IndexSet& indexes, int64_t comicItemIndex) {
    requireMainThread("deleteVolsByIndexset");
    std::lock_guard lock(m_lock);
    auto item = comicItemAtIndex(comicItemIndex);
    if (!item || !item->downloadedVolumesArray()) return;
    auto& volumes = *item->downloadedVolumesArray();
    // Walks the indexes from highest to lowest so each erase leaves the lower positions unchanged:
    // {1, 3} on five chapters erases 3 and then 1, whereas ascending order would shift the old 3
    // to position 2.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        if (inRange(*it, volumes.size())) volumes.erase(volumes.begin() + *it);
}

bool ComicDownloadedManager::isDownloadedDoneByVolume(const std::shared_ptr<DownloadedVolume>& volume) const {
    // Complete when the downloaded page count equals the page number; a null volume is never
    // complete.
    return volume && volume->downloadedPageCount() == volume->pageNum();
}

bool ComicDownloadedManager::isAllDownloaded() const {
    std::lock_guard lock(m_lock);
    // Null records and null chapters are skipped, and the scan stops at the first incomplete
    // chapter.
    for (auto item = m_comicBooksArray.rbegin(); item != m_comicBooksArray.rend(); ++item) {
        if (!*item || !(*item)->downloadedVolumesArray()) continue;
        const auto& volumes = *(*item)->downloadedVolumesArray();
        for (auto volume = volumes.rbegin(); volume != volumes.rend(); ++volume)
            if (*volume && !isDownloadedDoneByVolume(*volume)) return false;
    }
    return true;
}

void ComicDownloadedManager::resetAfterRestore() {
    requireMainThread("resetAfterRestore");
    std::lock_guard lock(m_lock);
    for (const auto& item : m_comicBooksArray) {
        if (!item || !item->downloadedVolumesArray()) continue;
        // Only the page counts change; the chapter lists stay as they are.
        for (const auto& volume : *item->downloadedVolumesArray())
            if (volume) volume->setDownloadedPageCount(0);
    }
}
