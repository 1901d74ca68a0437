/*
 * Keeps one library store's list of comic records in memory and persists it to an archive file in
 * Documents. Mutators run on the main thread, change the list under m_lock and call saveBooks.
 * saveBooks records the list's encoded state at once and queues the slow archiving and the write
 * on a serial queue shared by every instance of the same file. A later save of the same path makes
 * older queued saves skip. setUp loads the file after draining that queue, and SaveOutcome turns
 * save failures into LibrarySaveAlert reports.
 */
#include "Classes/Model/ComicBooksManager.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <system_error>
#include <unordered_set>

#include "Classes/Model/LibrarySaveAlert.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

namespace {

constexpr const char* kNoWebsiteLog = "error when get website in comicbookItem:%@";

std::mutex g_sharedMutex;
std::shared_ptr<ComicBooksManager> g_shared;

// One serial queue per archive file, shared by every instance that writes it, so a replaced instance's
// pending save still runs before the new instance's.
std::shared_ptr<platform::DispatchQueue> saveQueueFor(const std::string& fileName) {
    static std::mutex mutex;
    // Never destroyed: saves may still be draining while the process exits.
    static auto* queues = new std::map<std::string, std::shared_ptr<platform::DispatchQueue>>;
    std::lock_guard lock(mutex);
    auto& queue = (*queues)[fileName];
    // Created on the first request for a file name and then handed to every later instance, so
    // saves of one file run one at a time, in the order they were queued.
    if (!queue) queue = platform::DispatchQueue::serial("com.inkshelf.save." + fileName);
    return queue;
}

// The newest save asked for per path. Encoding a large library is slow, so a queued save that a later
// save of the same path supersedes is skipped: the file ends up the same, sooner.
class LatestSaves {
public:
    uint64_t ask(const std::string& path) {
        std::lock_guard lock(m_mutex);
        // Each request gets the next number for its path. Three saves asked in turn get tickets 1,
        // 2 and 3, and only the task holding 3 still writes.
        return ++m_latest[path];
    }
    bool isLatest(const std::string& path, uint64_t ticket) {
        std::lock_guard lock(m_mutex);
        return m_latest[path] == ticket;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, uint64_t> m_latest;
};

LatestSaves& latestSaves() {
    static auto* saves = new LatestSaves; // outlives saves still draining at exit
    return *saves;
}

bool sameUrl(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // A record without a link matches nothing.
    return a && b && *a == *b;
}

bool inRange(int64_t index, size_t count) {
    // The sign is checked first, so the unsigned cast cannot turn -1 into a huge value.
    return index >= 0 && static_cast<uint64_t>(index) < count;
}

// Removes the elements at the given indexes, ignoring those past the end.
template <class T> void eraseIndexes(std::vector<T>& v, const std::set<int64_t>& indexes) {
    // Works from the largest index down so that each erase leaves the smaller indexes pointing at
    // the same elements. For {1, 3} on five elements, erasing 1 first would shift the old element
    // 3 to position 2. Out-of-range and negative indexes are skipped.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
        if (inRange(*it, v.size())) v.erase(v.begin() + *it);
}

} // namespace

std::shared_ptr<ComicBooksManager> ComicBooksManager::shareBooksManager() {
    // Built on the first call under the mutex, so concurrent first callers get the same instance.
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared) g_shared = std::make_shared<ComicBooksManager>();
    return g_shared;
}

std::shared_ptr<ComicBooksManager> ComicBooksManager::shareBooksManagerForceInit() {
    // Constructed before the mutex is taken, so the flush and file read in setUp do not hold up
    // other callers of shareBooksManager. Earlier holders keep their old instance.
    auto fresh = std::make_shared<ComicBooksManager>();
    std::lock_guard lock(g_sharedMutex);
    g_shared = fresh;
    return fresh;
}

void ComicBooksManager::requireMainThread(const char* operation) {
#ifndef NDEBUG
    if (!platform::isMainThread()) {
        platform::log("library records changed off the main thread by %s", operation);
        assert(false && "library records change on the main thread only");
    }
#else
    (void)operation;
#endif
}

void ComicBooksManager::resetSharedForTesting() {
    std::shared_ptr<ComicBooksManager> old;
    {
        std::lock_guard lock(g_sharedMutex);
        // Taken out under the mutex but flushed after the mutex is released, so waiting on queued
        // saves does not block shareBooksManager.
        old.swap(g_shared);
    }
    if (old) old->flush();
}

ComicBooksManager::ComicBooksManager() : ComicBooksManager(kFileName, LoadRule::DropDuplicateUrls) {}

// Written on the save queue, read by whoever reports it. A store whose saves start failing tells the
// person once (LibrarySaveAlert), and again only after it has saved in between.
struct ComicBooksManager::SaveOutcome {
    explicit SaveOutcome(std::string fileName) : fileName(std::move(fileName)) {}
    SaveOutcome(const SaveOutcome&) = delete;
    SaveOutcome& operator=(const SaveOutcome&) = delete;
    // A store destroyed while still failing reports storeSavedAgain, balancing the
    // storeStartedFailing it reported.
    ~SaveOutcome() {
        if (failure) LibrarySaveAlert::storeSavedAgain();
    }

    const std::string fileName;
    std::mutex mutex;
    std::optional<std::string> failure;
    void set(std::optional<std::string> f) {
        std::lock_guard lock(mutex);
        // Alerts fire only when the state changes. Going from no failure to a failure starts an
        // alert, and going from a failure to success ends it. A second failure in a row stays
        // silent, and its message replaces the old one.
        if (f && !failure) LibrarySaveAlert::storeStartedFailing(fileName);
        if (!f && failure) LibrarySaveAlert::storeSavedAgain();
        failure = std::move(f);
    }
};

ComicBooksManager::ComicBooksManager(std::string fileName, LoadRule rule)
    : m_fileName(std::move(fileName)), m_loadRule(rule), m_saveQueue(saveQueueFor(m_fileName)),
      m_saveOutcome(std::make_shared<SaveOutcome>(m_fileName)) {
    // setUp runs in the constructor, so a store holds its file's records as soon as it exists.
    setUp();
}

ComicBooksManager::~ComicBooksManager() = default;

std::filesystem::path ComicBooksManager::filePath() const {
    return platform::Sandbox::documents() / m_fileName;
}

void ComicBooksManager::setUp() {
    // A save of this file still queued would leave the file behind the newest state.
    flush();
    std::filesystem::path path = filePath();
    Items loaded;
    std::error_code ec;
    // A missing file leaves the store empty and is not an error. A file that cannot be read or
    // decoded takes the else path below.
    if (std::filesystem::exists(path, ec)) {
        std::optional<Items> decoded;
        if (auto bytes = platform::readFile(path))
            decoded = recordsOf(platform::KeyedUnarchiver::unarchiveObjects(
                std::move(*bytes), kRootKey, ComicBookItem::archiveRegistry()));
        if (decoded) {
            loaded = std::move(*decoded);
        } else {
            // Keep the only copy of the library out of the way of the next save.
            std::string error;
            if (auto aside = platform::setAsideDamaged(path, &error))
                platform::log("%s cannot be read; moved to %s", m_fileName.c_str(), aside->string().c_str());
            else
                platform::log("%s cannot be read and cannot be moved aside: %s", m_fileName.c_str(),
                              error.c_str());
        }
    }
    if (m_loadRule == LoadRule::DropDuplicateUrls) {
        // The first record of each link stays where it is; the file keeps the rest until the next save.
        // Views of the records' own links, which stay where they are while the list is thinned.
        std::unordered_set<std::string_view> seen;
        seen.reserve(loaded.size());
        // Records without a link are always kept. For example, links a, b, a, none, none thin to
        // a, b, none, none.
        std::erase_if(loaded, [&seen](const Item& item) {
            if (!item->comicUrl()) return false;
            return !seen.insert(*item->comicUrl()).second;
        });
    }
    // The list is swapped in under the lock only after decoding, so readers never see it half
    // built.
    std::lock_guard lock(m_lock);
    m_comicBooksArray = std::move(loaded);
}

std::optional<ComicBooksManager::Items>
ComicBooksManager::loadBooksArrayFromFilePath(const std::string& path) const {
    // An empty path or an unreadable file gives nothing, the same as bytes that do not decode.
    if (path.empty()) return std::nullopt;
    auto bytes = platform::readFile(path);
    if (!bytes) return std::nullopt;
    return loadBooksArrayFromData(*bytes);
}

std::optional<ComicBooksManager::Items>
ComicBooksManager::loadBooksArrayFromData(std::string_view bytes) const {
    return recordsOf(
        platform::KeyedUnarchiver::unarchiveObjects(bytes, kRootKey, ComicBookItem::archiveRegistry()));
}

std::optional<ComicBooksManager::Items>
ComicBooksManager::recordsOf(std::optional<std::vector<std::shared_ptr<platform::Coding>>> objects) const {
    // Nothing when the archive itself did not decode. A decoded archive with no records gives an
    // empty list instead, so callers can tell the two apart.
    if (!objects) return std::nullopt;
    Items items;
    items.reserve(objects->size());
    size_t dropped = 0;
    for (auto& object : *objects) {
        // The aliasing constructor keeps the decoded object's ownership while pointing at it as a
        // record, so no second cast or allocation is needed.
        if (auto* item = dynamic_cast<ComicBookItem*>(object.get()))
            items.emplace_back(std::move(object), item);
        else
            ++dropped;
    }
    // Left in, such an element would have to be written back as something no reader expects.
    if (dropped > 0)
        platform::log("%s: dropped %zu element(s) that are no library records", m_fileName.c_str(), dropped);
    return items;
}

// Archives the given list under the same root key the loaders read. It runs synchronously and does
// not touch the store's file.
std::string ComicBooksManager::archiveData(const Items& items) {
    platform::KeyedArchiver archiver;
    archiver.encodeObjects(kRootKey, items);
    return archiver.finishEncoding();
}

void ComicBooksManager::enqueueFileTask(std::function<void()> task) {
    m_saveQueue->async(std::move(task));
}

void ComicBooksManager::saveBooksArray(const Items& array, const std::string& path) {
    // Recorded here, under the lock, so changes made after this call (or on other threads) cannot tear
    // it: the recording is a flat copy of what the records encode, archived on the save queue. Held until
    // queued, so recordings, tickets and queue order agree.
    std::lock_guard lock(m_lock);
    auto recording = std::make_shared<platform::KeyedArchiver::Recording>();
    {
        platform::KeyedArchiver recorder(*recording);
        recorder.encodeObjects(kRootKey, array);
    }
    uint64_t ticket = latestSaves().ask(path);
    enqueueFileTask([recording, path, ticket, fileName = m_fileName, outcome = m_saveOutcome] {
        // A task whose ticket was overtaken returns before archiving, leaving the write to the
        // task holding the newer ticket.
        if (!latestSaves().isLatest(path, ticket)) return;
        std::string bytes = platform::KeyedArchiver::archive(*recording);
        // An empty result is how a failed encode shows; it is reported instead of being written
        // over the existing file.
        if (bytes.empty()) {
            platform::log("%s: the archive could not be encoded; nothing written", fileName.c_str());
            outcome->set(path + ": the archive could not be encoded");
            return;
        }
        // The folder is made here when it is missing, so a failure names its real cause.
        auto result = platform::createDirectories(std::filesystem::path(path).parent_path());
        // The write is tried only when the folder could be made, so the first failure is the one
        // reported.
        if (result) result = platform::writeFileAtomically(path, bytes);
        if (!result) {
            platform::log("%s: save failed: %s", fileName.c_str(), result.error.c_str());
            outcome->set(path + ": " + result.error);
        } else {
            // A success clears the failure and, if there was one, reports that the store saves
            // again.
            outcome->set(std::nullopt);
        }
    });
}

void ComicBooksManager::saveBooks() {
    std::lock_guard lock(m_lock);
    // Saves the live list. saveBooksArray records it under the lock, so changes made later do not
    // reach this save.
    saveBooksArray(m_comicBooksArray, filePath().string());
}

void ComicBooksManager::flush() {
    // Blocks until every task on this file's queue has run, including saves of the same file made
    // by other instances.
    m_saveQueue->waitAll();
}

std::optional<std::string> ComicBooksManager::lastSaveFailure() const {
    // Read under the outcome's own mutex, because the save queue writes it.
    std::lock_guard lock(m_saveOutcome->mutex);
    return m_saveOutcome->failure;
}

bool ComicBooksManager::mergeIntoExisting(const Item& item) {
    // Called from addBook with m_lock already held; this method and saveBooks take it again on the
    // same thread.
    std::lock_guard lock(m_lock);
    for (const auto& stored : m_comicBooksArray) {
        if (stored && sameUrl(stored->comicUrl(), item->comicUrl())) {
            // Only the newest chapter and the name are refreshed. Bookmarks, the reading place and
            // the other fields of the stored record stay as they are.
            stored->setComicRecentUpdate(item->comicRecentUpdate());
            stored->setComicName(item->comicName());
            saveBooks();
            return true;
        }
    }
    return false;
}

void ComicBooksManager::addBook(const Item& item) {
    requireMainThread("addBook");
    if (!item) return;
    std::lock_guard lock(m_lock);
    if (mergeIntoExisting(item)) return;
    // A new link goes first, so the list runs from the most recently added.
    m_comicBooksArray.insert(m_comicBooksArray.begin(), item);
    saveBooks();
}

void ComicBooksManager::deleteBookByIndex(int64_t index) {
    requireMainThread("deleteBookByIndex");
    std::lock_guard lock(m_lock);
    // An out-of-range index changes nothing and writes nothing.
    if (!inRange(index, m_comicBooksArray.size())) return;
    m_comicBooksArray.erase(m_comicBooksArray.begin() + index);
    saveBooks();
}

void ComicBooksManager::deleteBooksByIndexSet(const IndexSet& indexes) {
    requireMainThread("deleteBooksByIndexSet");
    // An empty set returns without a save. Otherwise the file is written even when every index was
    // out of range.
    if (indexes.empty()) return;
    std::lock_guard lock(m_lock);
    eraseIndexes(m_comicBooksArray, indexes);
    saveBooks();
}

void ComicBooksManager::deleteAllBooks() {
    requireMainThread("deleteAllBooks");
    std::lock_guard lock(m_lock);
    m_comicBooksArray.clear();
    saveBooks();
}

ComicBooksManager::Item ComicBooksManager::comicBookAtIndex(int64_t index) const {
    std::lock_guard lock(m_lock);
    return inRange(index, m_comicBooksArray.size()) ? m_comicBooksArray[index] : nullptr;
}

int64_t ComicBooksManager::indexOfComicBook(const std::optional<std::string>& comicName,
                                            const std::optional<std::string>& website) const {
    // Matches on name and website, not on the link. Asking for "A/B" also matches a stored "AB" on
    // the same website, and the first match by position wins. Returns -1 when nothing matches or
    // when either argument is absent.
    if (!comicName || !website) return -1;
    std::string withoutSlash = *comicName;
    std::erase(withoutSlash, '/');
    std::lock_guard lock(m_lock);
    for (size_t i = 0; i < m_comicBooksArray.size(); ++i) {
        const auto& item = m_comicBooksArray[i];
        if (!item || !item->comicName() || !item->website()) continue;
        const std::string& name = *item->comicName();
        if ((name == *comicName || name == withoutSlash) && *item->website() == *website)
            return static_cast<int64_t>(i);
    }
    return -1;
}

bool ComicBooksManager::isFavoriteWithComicName(const std::optional<std::string>& comicName,
                                                const std::optional<std::string>& website) const {
    return indexOfComicBook(comicName, website) >= 0;
}

int64_t ComicBooksManager::countOfBooks() const {
    std::lock_guard lock(m_lock);
    return static_cast<int64_t>(m_comicBooksArray.size());
}

int64_t ComicBooksManager::countOfBookmarkByBookIndex(int64_t bookIndex) const {
    auto item = comicBookAtIndex(bookIndex);
    return item ? static_cast<int64_t>(item->bookmarkArray().size()) : 0;
}

std::shared_ptr<ComicBookmark> ComicBooksManager::comicBookmarkAtIndex(int64_t bookmarkIndex,
                                                                       int64_t bookIndex) const {
    auto item = comicBookAtIndex(bookIndex);
    if (!item || !inRange(bookmarkIndex, item->bookmarkArray().size())) return nullptr;
    return item->bookmarkArray()[bookmarkIndex];
}

void ComicBooksManager::deleteBookmarkAtIndexs(const IndexSet& indexes, int64_t bookIndex) {
    requireMainThread("deleteBookmarkAtIndexs");
    std::lock_guard lock(m_lock);
    auto item = comicBookAtIndex(bookIndex);
    // The file is written whether or not the record exists, as every caller expects a save.
    if (item) eraseIndexes(item->bookmarkArray(), indexes);
    saveBooks();
}

void ComicBooksManager::deleteAllBookmark(int64_t bookIndex) {
    requireMainThread("deleteAllBookmark");
    std::lock_guard lock(m_lock);
    auto item = comicBookAtIndex(bookIndex);
    if (item) item->bookmarkArray().clear();
    saveBooks();
}

void ComicBooksManager::addComicBookmarkbyPageId(int64_t pageId, int64_t chapterId,
                                                 const std::optional<std::string>& bookmarkChapterName,
                                                 int64_t bookIndex) {
    requireMainThread("addComicBookmarkbyPageId");
    std::lock_guard lock(m_lock);
    auto item = comicBookAtIndex(bookIndex);
    if (!item) return;
    auto& bookmarks = item->bookmarkArray();
    // A bookmark already at the same page and chapter number makes this a no-op with no save. A
    // new bookmark goes at the end.
    for (const auto& b : bookmarks)
        if (b && b->bookmarkPage() == pageId && b->bookmarkChapter() == chapterId) return;
    auto bookmark = std::make_shared<ComicBookmark>();
    bookmark->setBookmarkChapter(chapterId);
    bookmark->setBookmarkPage(pageId);
    bookmark->setBookmarkChapterName(bookmarkChapterName);
    bookmarks.push_back(std::move(bookmark));
    saveBooks();
}

void ComicBooksManager::deleteComicBookmarkbyPageId(int64_t pageId, int64_t chapterId, int64_t bookIndex) {
    requireMainThread("deleteComicBookmarkbyPageId");
    std::lock_guard lock(m_lock);
    auto item = comicBookAtIndex(bookIndex);
    if (!item) return;
    auto& bookmarks = item->bookmarkArray();
    // Only the first match is removed; no match means no save.
    auto it = std::find_if(bookmarks.begin(), bookmarks.end(), [&](const auto& b) {
        return b && b->bookmarkPage() == pageId && b->bookmarkChapter() == chapterId;
    });
    if (it == bookmarks.end()) return;
    bookmarks.erase(it);
    saveBooks();
}

bool ComicBooksManager::isBookMarkbyPageId(int64_t pageId, const std::optional<std::string>& chapterName,
                                           int64_t bookIndex) const {
    std::lock_guard lock(m_lock);
    auto item = comicBookAtIndex(bookIndex);
    // Compares by chapter name, not by chapter number as add and delete do. An absent name, or a
    // bookmark without one, never matches a given name.
    if (!item || !chapterName) return false;
    for (const auto& b : item->bookmarkArray())
        if (b && b->bookmarkPage() == pageId && b->bookmarkChapterName() == chapterName) return true;
    return false;
}

std::set<std::string> ComicBooksManager::websitesContained() const {
    std::set<std::string> websites;
    std::lock_guard lock(m_lock);
    for (const auto& item : m_comicBooksArray) {
        if (!item) continue;
        // Records without a website are logged and left out; the set holds each website once, in
        // sorted order.
        if (!item->website()) {
            platform::log(kNoWebsiteLog, item->comicName() ? item->comicName()->c_str() : "(null)");
            continue;
        }
        websites.insert(*item->website());
    }
    return websites;
}

std::optional<std::string> ComicBooksManager::getFileDate(const std::string& fileName) const {
    // Reads the whole file from Documents; nothing when it cannot be read.
    return platform::readFile(platform::Sandbox::documents() / fileName);
}

void ComicBooksManager::reInitWithData(std::string_view bytes) {
    requireMainThread("reInitWithData");
    // Decoded before the lock is taken, and bytes that do not decode leave the store empty. The
    // file is not written here.
    Items items = loadBooksArrayFromData(bytes).value_or(Items{});
    std::lock_guard lock(m_lock);
    m_comicBooksArray = std::move(items);
}

void ComicBooksManager::setComicBooksArray(Items items) {
    requireMainThread("setComicBooksArray");
    std::lock_guard lock(m_lock);
    m_comicBooksArray = std::move(items);
}

ComicBooksManager::Items ComicBooksManager::booksArraySnapshot() const {
    std::lock_guard lock(m_lock);
    // A copy of the list of shared records: later adds and removes do not reach it, but the
    // records in it are the same objects.
    return m_comicBooksArray;
}

size_t ComicBooksManager::removeBooks(const Items& items) {
    if (items.empty()) return 0;
    // Matched by object identity, not by link, so only the very records given are removed; another
    // record with the same link stays.
    std::unordered_set<const ComicBookItem*> doomed;
    for (const auto& item : items)
        if (item) doomed.insert(item.get());
    std::lock_guard lock(m_lock);
    const size_t removed = std::erase_if(
        m_comicBooksArray, [&doomed](const Item& item) { return doomed.count(item.get()) > 0; });
    // Saves only when something was removed, and returns how many records went.
    if (removed > 0) saveBooks();
    return removed;
}
