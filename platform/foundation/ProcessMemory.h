#pragma once

namespace platform {

// Hands the allocator's free pages back to the system. glibc keeps what is freed in its arenas for the
// next allocation: after a screen of decoded pages, thumbnails and page answers, spread over the arenas
// of the threads that made them, tens of megabytes stay resident that nobody holds. For the moments a
// screen full of pictures is left; any thread (on the low-priority queue, as it walks every arena).
void returnFreedMemory();

} // namespace platform
