#include "Classes/Detail/PageWriteQueue.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

struct PageWriteQueue::Place::State {
    std::mutex mutex;
    std::condition_variable changed;
    size_t taken = 0;
    size_t peak = 0;
    size_t waiting = 0;
    size_t max = kDefaultMaxPending;
};

PageWriteQueue::Place::~Place() {
    std::lock_guard lock(m_state->mutex);
    --m_state->taken;
    m_state->changed.notify_all();
}

int PageWriteQueue::defaultWorkerCount() {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 2, kMaxWorkers);
}

PageWriteQueue::PageWriteQueue(int workers, size_t maxPending) : m_state(std::make_shared<Place::State>()) {
    m_state->max = std::max<size_t>(maxPending, 1);
    m_workers.setMaxConcurrentOperationCount(std::max(workers, 1));
}

std::shared_ptr<PageWriteQueue::Place> PageWriteQueue::reserve(const std::atomic<bool>& abandoned) {
    std::unique_lock lock(m_state->mutex);
    ++m_state->waiting;
    m_state->changed.wait(lock, [&] { return abandoned.load() || m_state->taken < m_state->max; });
    --m_state->waiting;
    if (abandoned) return nullptr;
    ++m_state->taken;
    m_state->peak = std::max(m_state->peak, m_state->taken);
    return std::shared_ptr<Place>(new Place(m_state));
}

void PageWriteQueue::wake() {
    std::lock_guard lock(m_state->mutex);
    m_state->changed.notify_all();
}

void PageWriteQueue::submit(std::shared_ptr<Place> place, std::function<void()> job) {
    m_workers.addOperation([place = std::move(place), job = std::move(job)]() mutable {
        job();
        // Whatever the job held is gone now; only then may another body come in.
        job = nullptr;
        place.reset();
    });
}

size_t PageWriteQueue::read(size_t Place::State::*field) const {
    std::lock_guard lock(m_state->mutex);
    return (*m_state).*field;
}

size_t PageWriteQueue::pendingCount() const {
    return read(&Place::State::taken);
}

size_t PageWriteQueue::waitingCount() const {
    return read(&Place::State::waiting);
}

size_t PageWriteQueue::peakPendingCount() const {
    return read(&Place::State::peak);
}

size_t PageWriteQueue::maxPending() const {
    return read(&Place::State::max);
}

void PageWriteQueue::setMaxPending(size_t maxPending) {
    std::lock_guard lock(m_state->mutex);
    m_state->max = std::max<size_t>(maxPending, 1);
    m_state->changed.notify_all();
}
