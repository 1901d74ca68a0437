#include "HeldBytes.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

thread_local bool t_counting = false;
thread_local int64_t t_live = 0;
thread_local int64_t t_peak = 0;

void note(void* p, int sign) {
    if (!t_counting || !p) return;
    t_live += sign * static_cast<int64_t>(malloc_usable_size(p));
    if (t_live > t_peak) t_peak = t_live;
}

} // namespace

// These replace the global operators, so memory from operator new is malloc's and free is its match; GCC
// sees free meet a pointer from new where it inlines a delete and warns without knowing that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    note(p, +1);
    return p;
}
void operator delete(void* p) noexcept {
    note(p, -1);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    note(p, -1);
    std::free(p);
}
#pragma GCC diagnostic pop

namespace foundationtest {

int64_t peakHeldBy(const std::function<void()>& fn) {
    t_live = 0;
    t_peak = 0;
    t_counting = true;
    fn();
    t_counting = false;
    return t_peak;
}

} // namespace foundationtest
