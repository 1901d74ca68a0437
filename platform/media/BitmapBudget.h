#pragma once

#include "platform/media/Image.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform::media {

// The bytes that decoded bitmaps may hold at once, process-wide: every decode counts its buffers while it
// runs, and a bitmap kept for showing counts for as long as anyone holds it. A page of a few bytes may
// declare a picture of hundreds of megabytes, and a chapter holds many pages: what the budget cannot take
// is refused rather than allocated. Any thread.
class BitmapBudget final {
public:
    BitmapBudget() = delete;

    // Counted bytes, given back when destroyed. Move-only.
    class Reservation final {
    public:
        Reservation(Reservation&& other) noexcept : m_bytes(other.m_bytes) { other.m_bytes = 0; }
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation();
        int64_t bytes() const { return m_bytes; }

    private:
        friend class BitmapBudget;
        explicit Reservation(int64_t bytes) : m_bytes(bytes) {}
        int64_t m_bytes = 0;
    };

    static constexpr int64_t kDefaultCapacity = 256LL << 20;
    // How long a worker waits for room before it gives up on a picture.
    static constexpr double kWorkerWaitSeconds = 20;
    // The most one picture's decode may hold at once, the codec's own buffers included, whatever the
    // picture declares: half the default capacity, so that no single page takes the budget from the pages
    // around it.
    static constexpr int64_t kPictureLimit = kDefaultCapacity / 2;

    // nullopt when the bytes do not fit beside what is counted now (or are negative).
    static std::optional<Reservation> reserve(int64_t bytes);
    // As reserve, but bytes that would fit an empty budget are waited for, up to `seconds`, while others
    // give theirs back: for decodes on worker threads, so that many at once take turns instead of
    // failing. Never on the main thread. Waiting reservations leave the last quarter of the budget to the
    // main thread, so the page on the screen is never refused because pages are being written behind it.
    static std::optional<Reservation> reserveWaiting(int64_t bytes, double seconds);
    static int64_t inUse();
    static int64_t capacity();
    static void setCapacity(int64_t bytes);
};

// The bytes an RGBA bitmap of that size holds.
int64_t bitmapBytes(int64_t width, int64_t height);

// The bitmap shared for showing, counted against the budget until its last holder lets it go; nullptr when
// the budget cannot take it (or the image is empty). Off the main thread a positive `waitSeconds` waits
// for room as reserveWaiting does.
std::shared_ptr<const Image> keepWithinBudget(Image&& image, double waitSeconds = 0);

} // namespace platform::media
