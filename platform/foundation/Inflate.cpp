#include "platform/foundation/Inflate.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <zlib.h>

namespace platform {

namespace {

constexpr size_t kDefaultCap = size_t{256} << 20;
std::atomic<size_t> g_cap{kDefaultCap};

// Hands zlib at most this much per call; its counters are 32-bit.
constexpr size_t kMaxChunk = UINT_MAX / 2;

bool startsWithGzipMagic(std::string_view rest) {
    return rest.size() >= 2 && static_cast<unsigned char>(rest[0]) == 0x1f &&
           static_cast<unsigned char>(rest[1]) == 0x8b;
}

} // namespace

size_t inflateOutputCap() {
    return g_cap.load();
}
void setInflateOutputCap(size_t bytes) {
    g_cap.store(bytes);
}

std::optional<std::string> inflate(std::string_view bytes) {
    return inflate(bytes, inflateOutputCap());
}

std::optional<std::string> inflate(std::string_view bytes, size_t maxOutputBytes) {
    if (bytes.empty()) return std::nullopt;

    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return std::nullopt;
    struct Guard {
        z_stream* zs;
        ~Guard() { inflateEnd(zs); }
    } guard{&zs};

    std::string out;
    char buffer[64 * 1024];
    size_t consumed = 0;
    for (;;) {
        if (zs.avail_in == 0 && consumed < bytes.size()) {
            size_t chunk = std::min(bytes.size() - consumed, kMaxChunk);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + consumed));
            zs.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        int rc = ::inflate(&zs, Z_NO_FLUSH);
        size_t produced = sizeof buffer - zs.avail_out;
        if (produced > maxOutputBytes - out.size()) return std::nullopt;
        out.append(buffer, produced);

        if (rc == Z_STREAM_END) {
            size_t remaining = zs.avail_in + (bytes.size() - consumed);
            if (remaining == 0) return out;
            // Concatenated gzip members (as `cat a.gz b.gz` makes) are one document; anything else
            // after the end is damage.
            std::string_view rest = bytes.substr(bytes.size() - remaining);
            if (!startsWithGzipMagic(rest) || inflateReset(&zs) != Z_OK) return std::nullopt;
            continue;
        }
        if (rc == Z_BUF_ERROR) {
            // No progress possible: the input ran out before the stream ended.
            if (zs.avail_in == 0 && consumed == bytes.size()) return std::nullopt;
            continue;
        }
        if (rc != Z_OK) return std::nullopt; // Z_DATA_ERROR, Z_NEED_DICT, Z_MEM_ERROR
        // Room left in the output means zlib stopped for want of input: the stream is cut short.
        if (zs.avail_out != 0 && zs.avail_in == 0 && consumed == bytes.size()) return std::nullopt;
    }
}

std::string gzipCompress(std::string_view bytes) {
    z_stream zs{};
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out;
    char buffer[64 * 1024];
    size_t consumed = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (zs.avail_in == 0 && consumed < bytes.size()) {
            size_t chunk = std::min(bytes.size() - consumed, kMaxChunk);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + consumed));
            zs.avail_in = static_cast<uInt>(chunk);
            consumed += chunk;
        }
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = deflate(&zs, consumed == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR) break;
        out.append(buffer, sizeof buffer - zs.avail_out);
    }
    deflateEnd(&zs);
    return out;
}

} // namespace platform
