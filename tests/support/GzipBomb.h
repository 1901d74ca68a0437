#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace testsupport {

// A gzip stream of `size` blanks, made a piece at a time so the blanks are never held whole: about a
// thousandth of their size.
inline std::string gzipOfBlanks(size_t size) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const std::string piece(size_t{1} << 20, ' ');
    std::string out;
    char buffer[64 * 1024];
    size_t left = size;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (zs.avail_in == 0 && left > 0) {
            const size_t take = std::min(left, piece.size());
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
            zs.avail_in = static_cast<uInt>(take);
            left -= take;
        }
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = deflate(&zs, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR) break;
        out.append(buffer, sizeof buffer - zs.avail_out);
    }
    deflateEnd(&zs);
    return out;
}

} // namespace testsupport
