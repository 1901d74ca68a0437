#include "platform/foundation/ProcessMemory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/foundation/Dispatch.h"

namespace platform {

namespace {
// One arena: glibc gives back the top of its main arena (and every free page inside it) on a trim, but
// never the top of a thread's arena, where the freed bitmaps of short-lived decoders and writers would
// otherwise stay.
constexpr int kArenas = 1;
// Fixed thresholds, so that the arena gives memory back when it is asked to (returnFreedMemory, as a
// screen of pictures goes) and not on its own. Left to adjust themselves, they follow the largest block
// freed (the trim threshold twice the map threshold, a decoded page's bitmap or two): with every worker in
// the one arena, a few bitmaps freed together at its top go over that, the arena hands them back and the
// next page faults them in again (at six parallel downloads, five times the page faults of glibc's own
// setting, and a third more CPU). Blocks under the map threshold, a page's bitmap and its answer among
// them, come from the arena and are reused; only larger ones are mapped on their own (a page of tens of
// megapixels decoded whole) and unmapped when freed. A free top under the trim threshold stays for the
// next page.
constexpr int kMapThreshold = 32 * 1024 * 1024; // glibc's own ceiling for the map threshold
constexpr int kTrimThreshold = 128 * 1024 * 1024;

std::atomic<size_t> g_returns{0};
} // namespace

void returnFreedMemory() {
    ++g_returns;
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's allocator owns the heap and does not stand in for malloc_trim: glibc's own then
    // walks arenas it never set up (a crash seen as a test ended).
    return;
#else
    malloc_trim(0);
#endif
}

size_t freedMemoryReturns() {
    return g_returns.load();
}

void boundAllocator() {
    // The allocator tuned by hand through glibc's own settings is left as it was tuned.
    if (const char* tunables = std::getenv("GLIBC_TUNABLES");
        tunables && std::strstr(tunables, "glibc.malloc."))
        return;
    mallopt(M_ARENA_MAX, kArenas);
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

FreedMemoryAfterWork::FreedMemoryAfterWork(std::function<void()> giveBack)
    : m_state(std::make_shared<State>()) {
    m_state->giveBack = giveBack ? std::move(giveBack) : [] {
        DispatchQueue::global(QueuePriority::Low)->async(returnFreedMemory);
    };
}

std::shared_ptr<void> FreedMemoryAfterWork::begin() {
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->inFlight;
    }
    // The token keeps the state, so work may outlive whoever counts it.
    return std::shared_ptr<void>(nullptr, [state = m_state](void*) {
        bool giveBack = false;
        {
            std::lock_guard lock(state->mutex);
            giveBack = --state->inFlight == 0 && std::exchange(state->wanted, false);
        }
        if (giveBack) state->giveBack();
    });
}

void FreedMemoryAfterWork::giveBackNowAndAfterWork() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->wanted = m_state->inFlight > 0;
    }
    m_state->giveBack();
}

size_t FreedMemoryAfterWork::inFlight() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->inFlight;
}

} // namespace platform
