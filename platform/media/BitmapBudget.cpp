#include "platform/media/BitmapBudget.h"

#include <atomic>
#include <utility>

namespace platform::media {

namespace {

std::atomic<int64_t> g_inUse{0};
std::atomic<int64_t> g_capacity{BitmapBudget::kDefaultCapacity};

// A bitmap and the bytes it counts, freed together.
struct Kept {
    Image image;
    BitmapBudget::Reservation reservation;
};

} // namespace

BitmapBudget::Reservation& BitmapBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        g_inUse.fetch_sub(m_bytes);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

BitmapBudget::Reservation::~Reservation() {
    if (m_bytes) g_inUse.fetch_sub(m_bytes);
}

std::optional<BitmapBudget::Reservation> BitmapBudget::reserve(int64_t bytes) {
    if (bytes < 0) return std::nullopt;
    int64_t used = g_inUse.load();
    do {
        if (bytes > capacity() - used) return std::nullopt;
    } while (!g_inUse.compare_exchange_weak(used, used + bytes));
    return Reservation(bytes);
}

int64_t BitmapBudget::inUse() {
    return g_inUse.load();
}

int64_t BitmapBudget::capacity() {
    return g_capacity.load(std::memory_order_relaxed);
}

void BitmapBudget::setCapacity(int64_t bytes) {
    g_capacity.store(bytes, std::memory_order_relaxed);
}

int64_t bitmapBytes(int64_t width, int64_t height) {
    return width > 0 && height > 0 ? width * height * 4 : 0;
}

std::shared_ptr<const Image> keepWithinBudget(Image&& image) {
    if (!image.isValid()) return nullptr;
    auto reservation = BitmapBudget::reserve(static_cast<int64_t>(image.pixels.size()));
    if (!reservation) return nullptr;
    auto kept = std::make_shared<Kept>(Kept{std::move(image), std::move(*reservation)});
    return std::shared_ptr<const Image>(kept, &kept->image);
}

} // namespace platform::media
