#include "platform/foundation/ProcessMemory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
// Enough arenas that the main thread and a few busy workers seldom wait on each other's lock.
constexpr int kArenas = 2;
// Blocks from this size up (a decoded page row band, a page's answer, a thumbnail strip) are mapped on
// their own; a fixed value also stops glibc from raising it, and the trim threshold with it.
constexpr int kMapThreshold = 256 * 1024;
} // namespace

void returnFreedMemory() {
    malloc_trim(0);
}

void boundAllocator() {
    // The allocator tuned by hand through glibc's own settings is left as it was tuned.
    if (const char* tunables = std::getenv("GLIBC_TUNABLES");
        tunables && std::strstr(tunables, "glibc.malloc."))
        return;
    mallopt(M_ARENA_MAX, kArenas);
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
}

} // namespace platform
