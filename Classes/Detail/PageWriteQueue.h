#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/foundation/OperationQueue.h"

// Where the download engine turns fetched page bodies into page files (decoding, downsizing, JPEG
// encoding, the atomic write): a few workers of their own, so that a request thread hands its body over
// and the next request goes out while the previous page is still being encoded.
//
// Memory stays bounded by places: a page takes one when its body has arrived and gives it back once
// nothing holds its bytes any more (its file written and its answer stored, or the page dropped). When
// every place is taken, the request that brought the next body waits for one before its queue may start
// another request, so a network faster than the encoder holds at most maxPending bodies here plus one per
// running request. Any thread; reserve() blocks, so never the main thread.
class PageWriteQueue final {
public:
    // One page's place; given back when the last copy is released.
    class Place final {
    public:
        ~Place();
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

    private:
        friend class PageWriteQueue;
        struct State;
        explicit Place(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    static constexpr size_t kDefaultMaxPending = 8;
    static constexpr int kMaxWorkers = 4;

    // Two workers at least, since part of each job waits on the disk; no more than kMaxWorkers, since each
    // holds a decoded picture of several MiB.
    static int defaultWorkerCount();

    explicit PageWriteQueue(int workers = defaultWorkerCount(), size_t maxPending = kDefaultMaxPending);
    PageWriteQueue(const PageWriteQueue&) = delete;
    PageWriteQueue& operator=(const PageWriteQueue&) = delete;

    // Waits until a place is free and takes it. Null once `abandoned` is set: a waiter looks at it again
    // whenever wake() is called, so whoever sets it must call wake() afterwards.
    std::shared_ptr<Place> reserve(const std::atomic<bool>& abandoned);
    void wake();

    // Runs the job on a worker; the place stays taken until the job has returned. Jobs are never dropped.
    void submit(std::shared_ptr<Place> place, std::function<void()> job);

    size_t pendingCount() const;
    // Callers blocked in reserve() right now.
    size_t waitingCount() const;
    // The most places taken at once since this queue was made.
    size_t peakPendingCount() const;
    size_t maxPending() const;
    // Raising the limit lets waiting requests go on at once; lowering it lets taken places drain first.
    void setMaxPending(size_t maxPending);
    int workerCount() const { return m_workers.maxConcurrentOperationCount(); }

    // A suspended queue starts no job; requests keep taking free places and then wait. For tests.
    void setSuspended(bool suspended) { m_workers.setSuspended(suspended); }
    bool isSuspended() const { return m_workers.isSuspended(); }
    // Until every job submitted so far has run. Never while suspended with jobs waiting.
    void waitAll() { m_workers.waitAll(); }

private:
    size_t read(size_t Place::State::*field) const;

    std::shared_ptr<Place::State> m_state;
    platform::OperationQueue m_workers{"com.inkshelf.download.pagewrite"};
};
