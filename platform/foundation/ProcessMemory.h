#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Hands the allocator's free pages back to the system. glibc keeps what is freed in its arenas for the
// next allocation: after a screen of decoded pages, thumbnails and page answers, spread over the arenas
// of the threads that made them, tens of megabytes stay resident that nobody holds. For the moments a
// screen full of pictures is left; any thread (on the low-priority queue, as it walks every arena).
void returnFreedMemory();
// How many times returnFreedMemory has run in this process.
size_t freedMemoryReturns();

// Sets the allocator up for a process of many short-lived workers that pass pictures between them; call
// first thing in main, before any thread starts. glibc would give each thread that allocates while another
// does an arena of its own, up to eight per core: the workers that fetch, decode, encode and draw pages
// come and go, and each leaves its arena holding freed pages of pictures that no trim gives back while a
// few live allocations pin them, and a trim gives back the top of the main arena only. One arena, which
// the trim empties when the reader goes, with fixed thresholds so that it gives memory back then and not
// in the middle of a download (a page's bitmap handed back and faulted in again page after page). With
// GLIBC_TUNABLES naming a glibc.malloc setting, glibc is left as tuned (and the defaults can be compared).
void boundAllocator();

// Work that goes on after the screen that started it has gone (a page answer still being decoded, encoded
// and written): what it frees once it ends would stay in the allocator, so a screen that goes asks for the
// freed memory back now and once more when the last work in flight at that moment has ended.
class FreedMemoryAfterWork final {
public:
    // `giveBack` hands the memory back (returnFreedMemory on the low-priority queue by default); it is
    // called on the thread that asks or on the one whose work ends last, never under a lock of this.
    explicit FreedMemoryAfterWork(std::function<void()> giveBack = {});

    // Held by a piece of work while it goes on (captured with it): the work ends when the last copy goes,
    // on any thread.
    std::shared_ptr<void> begin();
    // The freed memory back now, and again once no work is in flight when some is now.
    void giveBackNowAndAfterWork();
    size_t inFlight() const;

private:
    struct State {
        std::mutex mutex;
        size_t inFlight = 0;
        bool wanted = false; // the memory back once inFlight reaches 0
        std::function<void()> giveBack;
    };
    std::shared_ptr<State> m_state;
};

} // namespace platform
