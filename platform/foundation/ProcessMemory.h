#pragma once

namespace platform {

// Hands the allocator's free pages back to the system. glibc keeps what is freed in its arenas for the
// next allocation: after a screen of decoded pages, thumbnails and page answers, spread over the arenas
// of the threads that made them, tens of megabytes stay resident that nobody holds. For the moments a
// screen full of pictures is left; any thread (on the low-priority queue, as it walks every arena).
void returnFreedMemory();

// Sets the allocator up for a process of many short-lived workers that pass pictures between them; call
// first thing in main, before any thread starts. glibc would give each thread that allocates while another
// does an arena of its own, up to eight per core: the workers that fetch, decode, encode and draw pages
// come and go, and each leaves its arena holding freed pages of pictures that no trim gives back while a
// few live allocations pin them, and a trim gives back the top of the main arena only. One arena, which
// the trim empties when the reader goes. With GLIBC_TUNABLES naming a glibc.malloc setting, glibc is
// left as tuned (and the defaults can be compared).
void boundAllocator();

} // namespace platform
