#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// An unsigned big-endian number of `width` bytes (1 to 8), as binary property lists store their
// numbers, offsets and references.
inline uint64_t readBigEndian(const unsigned char* p, size_t width) {
    // References and offsets are 1 to 4 bytes wide in any list of a realistic size.
    switch (width) {
    case 1:
        return p[0];
    case 2:
        return uint64_t{p[0]} << 8 | p[1];
    case 3:
        return uint64_t{p[0]} << 16 | uint64_t{p[1]} << 8 | p[2];
    case 4:
        return uint64_t{p[0]} << 24 | uint64_t{p[1]} << 16 | uint64_t{p[2]} << 8 | p[3];
    default: {
        uint64_t v = 0;
        for (size_t i = 0; i < width; ++i)
            v = (v << 8) | p[i];
        return v;
    }
    }
}

} // namespace platform
