#include "platform/foundation/ProcessMemory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
// One arena: glibc gives back the top of its main arena (and every free page inside it) on a trim, but
// never the top of a thread's arena, where the freed bitmaps of short-lived decoders and writers would
// otherwise stay. Its thresholds keep adjusting themselves, so a page's bitmap is reused, not faulted
// in again (a fixed map threshold made every decode fault its bitmap anew: 8 ms to over 60 ms a page).
constexpr int kArenas = 1;
} // namespace

void returnFreedMemory() {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's allocator owns the heap and does not stand in for malloc_trim: glibc's own then
    // walks arenas it never set up (a crash seen as a test ended).
    return;
#else
    malloc_trim(0);
#endif
}

void boundAllocator() {
    // The allocator tuned by hand through glibc's own settings is left as it was tuned.
    if (const char* tunables = std::getenv("GLIBC_TUNABLES");
        tunables && std::strstr(tunables, "glibc.malloc."))
        return;
    mallopt(M_ARENA_MAX, kArenas);
}

} // namespace platform
