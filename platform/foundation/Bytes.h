#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Whether n bytes at a and b are the same. Keys and most texts of an archive are short: up to 16 bytes
// are compared in place, without a call.
inline bool sameBytes(const char* a, const char* b, size_t n) {
    auto load = [](const char* p, auto word) {
        std::memcpy(&word, p, sizeof word);
        return word;
    };
    if (n >= 8 && n <= 16)
        return load(a, uint64_t{}) == load(b, uint64_t{}) &&
               load(a + n - 8, uint64_t{}) == load(b + n - 8, uint64_t{});
    if (n >= 4 && n < 8)
        return load(a, uint32_t{}) == load(b, uint32_t{}) &&
               load(a + n - 4, uint32_t{}) == load(b + n - 4, uint32_t{});
    return std::memcmp(a, b, n) == 0;
}

} // namespace platform
