#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

class ChapterJson;
class DownloadedVolume;
class TagedOperationQueue;

// How a page of a batch came to count as on disk: its file was there when the batch looked at the page, or
// the batch wrote it (a file that is there after the write; a write that failed counts for nothing).
enum class PageOnDisk { Found, Written };

// The state shared by the handlers of one page batch (one round of requests for the pages of a chapter
// that are not on disk yet). Never shared with another batch; read and written on the main thread only.
//
// The pages are looked at in order, a share per turn of the main thread, and the missing pages' requests
// built a few at a time as earlier requests finish, so a long chapter holds a request only for the pages on
// their way, never for every page at once.
struct ReaderPageBatch {
    int64_t requested = 0; // requests built so far; final once allBuilt
    int64_t completed = 0; // requests finished, successfully or not
    int64_t onDisk = 0;    // pages whose file exists: found at the start, or written by this batch
    bool retryWanted = false;
    // The reader's chapter generation when the batch started: a batch of an earlier chapter (or of a
    // reader that was left) still writes its files but touches nothing on screen.
    uint64_t generation = 0;
    int64_t countOfPages = 0;
    // The offline record of the chapter the batch was started for, kept up to date as pages arrive.
    std::weak_ptr<DownloadedVolume> downloadedVol;
    std::weak_ptr<TagedOperationQueue> queue;

    // What the pages are looked up and asked for with, taken when the batch starts: a chapter changed in
    // place goes on writing its pages under its own names.
    std::shared_ptr<const ChapterJson> volume;
    std::string chapterName, comicName, comicWebsite, userAgent;
    int64_t nextPage = 0;        // the next page to look at
    std::deque<int64_t> missing; // pages looked at and not on disk, not asked for yet
    int64_t inQueue = 0;         // requests built and not finished
    int64_t writing = 0;         // pages received and not written yet: they hold their bodies meanwhile
    bool allBuilt = false;       // every page looked at: on disk or asked for
    bool stopped = false;        // no further requests (disk full)
    bool turnAsked = false;      // a later turn of the main thread will look at more pages
    // Holds the queue while pages remain to be asked for; afterwards the requests themselves hold it.
    std::shared_ptr<TagedOperationQueue> feeding;
};

// The reader's rules around its page batches. Pure; any thread.
class ReaderPageRules final {
public:
    ReaderPageRules() = delete;

    // Parallel page requests: the preference when it is 2..6, otherwise by memory: 1 below 256 MiB,
    // 2 below 512 MiB, else 3. (A stored 1, which the download engine accepts, falls to the memory rule.)
    static int maxCurrentThreadCount(int64_t downloadThreadPreference, uint64_t physicalMemoryBytes);

    // A failed answer that asks for a new batch: a 5xx status or 408. Without an HTTP answer (no
    // connection, cancelled) there is no status and no retry.
    static bool wantsRetry(std::optional<int> httpStatus);

    // Tenths of a page received, 0..10: 0 when the length is unknown (negative) or 0.
    static int progressTenths(int64_t received, int64_t expected);

    // Free space below which a page that could not be written stops the batch.
    static constexpr double kDiskFullMiB = 10;
    // Requests waiting in a batch's queue at once, per parallel request; and the pages looked at (a file
    // check each) in one turn of the main thread before it goes back to its queue.
    static constexpr int64_t kRequestsAheadPerThread = 2;
    static constexpr int64_t kPagesLookedAtPerTurn = 256;
    static constexpr double kRetryDelay = 1.0;
    static constexpr double kCompletionDelay = 1.6;
};
