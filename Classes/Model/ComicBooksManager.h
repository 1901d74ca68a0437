#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBookmark.h"

namespace platform {
class Coding;
class DispatchQueue;
} // namespace platform

// The favourites: an ordered list of comic records (newest added first) kept in "comicBooks.dat" in the
// documents folder. The history and downloads stores derive from it and keep their own files.
//
// Saves are asynchronous but never reordered: each save records what the records encode under the store's
// lock on the calling thread and writes it, atomically, through the file's own serial queue. flush()
// waits for the saves asked for so far.
//
// The records and the list change on the main thread only: other threads (the reader's page pipeline,
// the download engine's workers) read snapshots and hop to the main queue to change anything. Debug
// builds stop at a change made elsewhere.
class ComicBooksManager {
public:
    using Item = std::shared_ptr<ComicBookItem>;
    using Items = std::vector<Item>;
    using IndexSet = std::set<int64_t>;

    static constexpr const char* kFileName = "comicBooks.dat";
    // The root key of every library archive.
    static constexpr const char* kRootKey = "comicBooks_Key";
    // Appended to the file name of an archive that could not be read, so a later save cannot replace it.
    static constexpr const char* kDamagedSuffix = ".damaged";

    static std::shared_ptr<ComicBooksManager> shareBooksManager();
    // A freshly loaded instance that replaces the shared one.
    static std::shared_ptr<ComicBooksManager> shareBooksManagerForceInit();
    // Waits for the shared instance's saves and forgets it; the next share... call loads again.
    static void resetSharedForTesting();

    // Loads the store's file.
    ComicBooksManager();
    virtual ~ComicBooksManager();
    ComicBooksManager(const ComicBooksManager&) = delete;
    ComicBooksManager& operator=(const ComicBooksManager&) = delete;

    // Merges into the record with the same comicUrl (only its name and newest chapter change), else adds
    // the record at the store's place for new ones; saves. A null record does nothing.
    virtual void addBook(const Item& item);
    void deleteBookByIndex(int64_t index);
    // Indexes that name no record are ignored.
    void deleteBooksByIndexSet(const IndexSet& indexes);
    void deleteAllBooks();
    Item comicBookAtIndex(int64_t index) const;
    // The first record with that website whose name equals the name as given or with every "/"
    // removed; -1 when none.
    int64_t indexOfComicBook(const std::optional<std::string>& comicName,
                             const std::optional<std::string>& website) const;
    bool isFavoriteWithComicName(const std::optional<std::string>& comicName,
                                 const std::optional<std::string>& website) const;
    int64_t countOfBooks() const;
    void saveBooks();

    int64_t countOfBookmarkByBookIndex(int64_t bookIndex) const;
    std::shared_ptr<ComicBookmark> comicBookmarkAtIndex(int64_t bookmarkIndex, int64_t bookIndex) const;
    // Indexes past the record's bookmarks are ignored.
    void deleteBookmarkAtIndexs(const IndexSet& indexes, int64_t bookIndex);
    void deleteAllBookmark(int64_t bookIndex);
    // Appends a bookmark unless one with that page and chapter number exists.
    void addComicBookmarkbyPageId(int64_t pageId, int64_t chapterId,
                                  const std::optional<std::string>& bookmarkChapterName, int64_t bookIndex);
    void deleteComicBookmarkbyPageId(int64_t pageId, int64_t chapterId, int64_t bookIndex);
    // Compares the page and the chapter's name (not its number).
    bool isBookMarkbyPageId(int64_t pageId, const std::optional<std::string>& chapterName,
                            int64_t bookIndex) const;

    // Loads the list from the store's file. A file that cannot be decoded is moved aside (file name +
    // ".damaged") and the store starts empty.
    void setUp();
    // The records under the root key of the archive at the path; nothing for an empty path, a missing
    // file or bytes that are no library archive.
    std::optional<Items> loadBooksArrayFromFilePath(const std::string& path) const;
    std::optional<Items> loadBooksArrayFromData(std::string_view bytes) const;
    // Queues the save of the array as it is now (its encoding recorded now) to the path.
    void saveBooksArray(const Items& array, const std::string& path);
    std::set<std::string> websitesContained() const;
    // The raw bytes of a file in the documents folder.
    std::optional<std::string> getFileDate(const std::string& fileName) const;
    // Replaces the list with the records decoded from the bytes, or with an empty list.
    void reInitWithData(std::string_view bytes);

    // The list itself. Callers that change it (or its records) call saveBooks() afterwards, on the
    // thread that owns the store.
    Items& comicBooksArray() { return m_comicBooksArray; }
    const Items& comicBooksArray() const { return m_comicBooksArray; }
    void setComicBooksArray(Items items);
    // A copy of the list taken under the store's lock (the records are shared, not copied): what a
    // screen shows while other threads may change the list.
    Items booksArraySnapshot() const;
    // Removes these records (by identity) under the store's lock and saves when any went; how many went.
    size_t removeBooks(const Items& items);

    // Waits until every save asked for so far has been written.
    void flush();
    // Why the last save of the file failed (the file and the system's reason), or nothing when it was
    // written (or none ran). Read after flush(): the process reports it when it ends.
    std::optional<std::string> lastSaveFailure() const;
    // The serial queue the store's file is written on (tests pause it to hold saves back).
    const std::shared_ptr<platform::DispatchQueue>& saveQueue() const { return m_saveQueue; }

    // Bytes of a library archive holding the records (for saves, backups and tests).
    static std::string archiveData(const Items& items);

protected:
    // Debug builds: stops at a change of the list or its records made off the main thread.
    static void requireMainThread(const char* operation);

    enum class LoadRule { KeepAll, DropDuplicateUrls };
    ComicBooksManager(std::string fileName, LoadRule rule);

    std::filesystem::path filePath() const;
    const std::string& fileName() const { return m_fileName; }
    // Merges into the record with the same comicUrl; false when there is none.
    bool mergeIntoExisting(const Item& item);
    // Runs after the saves queued so far, in order with them.
    void enqueueFileTask(std::function<void()> task);

    // The lock held on the store object; re-entrant, as operations save from inside others.
    mutable std::recursive_mutex m_lock;
    Items m_comicBooksArray;

private:
    // The library records among decoded archive objects (others are dropped and logged).
    std::optional<Items>
    recordsOf(std::optional<std::vector<std::shared_ptr<platform::Coding>>> objects) const;

    std::string m_fileName;
    LoadRule m_loadRule;
    std::shared_ptr<platform::DispatchQueue> m_saveQueue;
    struct SaveOutcome;
    std::shared_ptr<SaveOutcome> m_saveOutcome;
};
