#pragma once

#include <cstdint>
#include <functional>

namespace foundationtest {

// The most bytes the calling thread held at once through operator new while fn ran, above what it held when
// fn started (this test program replaces operator new to count them).
int64_t peakHeldBy(const std::function<void()>& fn);

} // namespace foundationtest
