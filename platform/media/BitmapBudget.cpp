#include "platform/media/BitmapBudget.h"

#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace platform::media {

namespace {

// Counted bytes and capacity under one lock, so a waiting reservation hears every release.
struct State {
    std::mutex mutex;
    std::condition_variable released;
    int64_t inUse = 0;
    int64_t capacity = BitmapBudget::kDefaultCapacity;
};

// Never destroyed: bitmaps held by workers may outlive the exit.
State& state() {
    static auto* s = new State;
    return *s;
}

// A bitmap and the bytes it counts, freed together.
struct Kept {
    Image image;
    BitmapBudget::Reservation reservation;
};

void giveBack(int64_t bytes) {
    if (bytes == 0) return;
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.inUse -= bytes;
    }
    s.released.notify_all();
}

} // namespace

BitmapBudget::Reservation& BitmapBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        giveBack(m_bytes);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

BitmapBudget::Reservation::~Reservation() {
    giveBack(m_bytes);
}

std::optional<BitmapBudget::Reservation> BitmapBudget::reserve(int64_t bytes) {
    return reserveWaiting(bytes, 0);
}

std::optional<BitmapBudget::Reservation> BitmapBudget::reserveWaiting(int64_t bytes, double seconds) {
    if (bytes < 0) return std::nullopt;
    auto& s = state();
    std::unique_lock lock(s.mutex);
    const int64_t limit = seconds > 0 ? s.capacity - s.capacity / 4 : s.capacity;
    const auto fits = [&] { return bytes <= limit - s.inUse; };
    if (!fits()) {
        if (seconds <= 0 || bytes > limit) return std::nullopt;
        if (!s.released.wait_for(lock, std::chrono::duration<double>(seconds), fits)) return std::nullopt;
    }
    s.inUse += bytes;
    return Reservation(bytes);
}

int64_t BitmapBudget::inUse() {
    std::lock_guard lock(state().mutex);
    return state().inUse;
}

int64_t BitmapBudget::capacity() {
    std::lock_guard lock(state().mutex);
    return state().capacity;
}

void BitmapBudget::setCapacity(int64_t bytes) {
    {
        std::lock_guard lock(state().mutex);
        state().capacity = bytes;
    }
    state().released.notify_all();
}

int64_t bitmapBytes(int64_t width, int64_t height) {
    return width > 0 && height > 0 ? width * height * 4 : 0;
}

std::shared_ptr<const Image> keepWithinBudget(Image&& image, double waitSeconds) {
    if (!image.isValid()) return nullptr;
    auto reservation = BitmapBudget::reserveWaiting(static_cast<int64_t>(image.pixels.size()),
                                                    platform::isMainThread() ? 0 : waitSeconds);
    if (!reservation) return nullptr;
    auto kept = std::make_shared<Kept>(Kept{std::move(image), std::move(*reservation)});
    return std::shared_ptr<const Image>(kept, &kept->image);
}

} // namespace platform::media
