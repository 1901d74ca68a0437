#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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

// Appends `piece` to `out` unless that takes `out` past `ceiling` bytes, in which case nothing is appended
// and the answer is false. The buffer doubles as it grows but is never given room past the ceiling: it is
// remade from empty, where the string's growth policy gives exactly the room asked (a reserve on a full
// buffer may round up to twice its room, past any ceiling).
inline bool appendWithin(std::string& out, std::string_view piece, size_t ceiling) {
    if (piece.size() > ceiling || out.size() > ceiling - piece.size()) return false;
    const size_t needed = out.size() + piece.size();
    if (needed > out.capacity()) {
        const size_t doubled = out.capacity() > ceiling / 2 ? ceiling : out.capacity() * 2;
        std::string bigger;
        bigger.reserve(doubled > needed ? doubled : needed);
        bigger.append(out);
        out.swap(bigger);
    }
    out.append(piece);
    return true;
}

} // namespace platform
