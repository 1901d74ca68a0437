#pragma once

// Pictures of a few bytes that declare enormous bitmaps, made from their recipes.

#include <cstdint>
#include <string>

namespace hostile {

// A lossless WebP of 38 bytes whose pixels are all one colour, declaring width × height (each 1..16384):
// it decodes, and in full it takes width × height × 4 bytes. The bitstream after the size field codes
// every pixel with zero bits, so it holds for any size.
inline std::string losslessWebPBomb(int width, int height) {
    std::string bytes("RIFF\x1e\0\0\0WEBPVP8L\x11\0\0\0\x2f", 21);
    const uint32_t sizeField = static_cast<uint32_t>(width - 1) | (static_cast<uint32_t>(height - 1) << 14);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>((sizeField >> shift) & 0xFF));
    bytes.append("\x07\x50\xc0\x02\x16\xb0\xff\x81\x88\xe8\x7f\x00\x00", 13);
    return bytes;
}

} // namespace hostile
