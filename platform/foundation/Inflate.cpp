#include "platform/foundation/Inflate.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <zlib.h>

#include "platform/foundation/Bytes.h"

namespace platform {

namespace {

constexpr size_t kDefaultCap = size_t{256} << 20;
std::atomic<size_t> g_cap{kDefaultCap};

// Hands zlib at most this much per call; its counters are 32-bit.
constexpr size_t kMaxChunk = UINT_MAX / 2;

// Output up to this size is inflated once, straight into the result; a larger one is measured first.
constexpr size_t kInflatedAtOnce = size_t{1} << 20;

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

struct InflateStream::Zlib {
    z_stream zs{};
    bool open = false;
};

InflateStream::InflateStream(std::string_view input, size_t maxOutputBytes)
    : m_input(input), m_cap(maxOutputBytes), m_zlib(std::make_unique<Zlib>()) {
    if (!input.empty() && inflateInit2(&m_zlib->zs, 15 + 32) == Z_OK) {
        m_zlib->open = true;
        m_state = State::More;
    }
}

InflateStream::~InflateStream() {
    if (m_zlib->open) inflateEnd(&m_zlib->zs);
}

InflateStream::State InflateStream::fill(char* out, size_t room, size_t& written) {
    written = 0;
    z_stream& zs = m_zlib->zs;
    while (m_state == State::More && written < room) {
        feedInput();
        zs.next_out = reinterpret_cast<Bytef*>(out + written);
        // One byte past the cap is enough to know the stream passes it: zlib is never asked for more.
        const size_t headroom = m_cap - m_total < SIZE_MAX ? m_cap - m_total + 1 : SIZE_MAX;
        zs.avail_out = static_cast<uInt>(std::min({room - written, kMaxChunk, headroom}));
        const uInt offered = zs.avail_out;
        const int rc = ::inflate(&zs, Z_NO_FLUSH);
        written += offered - zs.avail_out;
        m_total += offered - zs.avail_out;
        m_state = stateAfter(rc);
    }
    return m_state;
}

size_t InflateStream::unread() const {
    return m_zlib->zs.avail_in + (m_input.size() - m_fed);
}

void InflateStream::feedInput() {
    z_stream& zs = m_zlib->zs;
    if (zs.avail_in != 0 || m_fed == m_input.size()) return;
    const size_t span = std::min(m_input.size() - m_fed, kMaxChunk);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_input.data() + m_fed));
    zs.avail_in = static_cast<uInt>(span);
    m_fed += span;
}

InflateStream::State InflateStream::stateAfter(int rc) {
    if (m_total > m_cap) return State::Failed;
    if (rc == Z_STREAM_END) {
        if (unread() == 0) return State::End;
        // Concatenated gzip members (as `cat a.gz b.gz` makes) are one document; anything else after the
        // end is damage.
        const std::string_view rest = m_input.substr(m_input.size() - unread());
        return startsWithGzipMagic(rest) && inflateReset(&m_zlib->zs) == Z_OK ? State::More : State::Failed;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) return State::Failed; // Z_DATA_ERROR, Z_NEED_DICT, Z_MEM_ERROR
    // zlib stopped with room to spare and nothing left to give it: the stream is cut short.
    const bool starved = unread() == 0 && (rc == Z_BUF_ERROR || m_zlib->zs.avail_out != 0);
    return starved ? State::Failed : State::More;
}

// Inflating to a size nobody knows beforehand, a buffer that doubles as it fills holds up to twice the output
// and, while it moves, its old copy too. So a small output goes straight into the result, and a larger one is
// measured to its end first (nothing held), then inflated again into a buffer of exactly its size: a stream
// past the cap is refused having held at most kInflatedAtOnce, and one within it is held once.
std::optional<std::string> inflate(std::string_view bytes, size_t maxOutputBytes) {
    const size_t atOnce = std::min(maxOutputBytes, kInflatedAtOnce);
    InflateStream stream(bytes, maxOutputBytes);
    std::string out;
    char buffer[64 * 1024];
    size_t written = 0;
    auto state = InflateStream::State::More;
    while (state == InflateStream::State::More) {
        state = stream.fill(buffer, sizeof buffer, written);
        if (state == InflateStream::State::Failed) return std::nullopt;
        if (!appendWithin(out, {buffer, written}, atOnce)) break;
        if (state == InflateStream::State::End) return out;
    }
    // Past atOnce: measured to the end or the cap.
    size_t total = out.size() + written;
    std::string().swap(out); // gives its room back (assigning an empty string keeps it)
    while (state == InflateStream::State::More) {
        state = stream.fill(buffer, sizeof buffer, written);
        total += written;
    }
    if (state != InflateStream::State::End) return std::nullopt;

    std::string whole(total, '\0');
    InflateStream again(bytes, total);
    size_t filled = 0;
    state = InflateStream::State::More;
    while (state == InflateStream::State::More) {
        // The last call only reads the stream's end; anything more fails on the cap of `total`.
        const bool full = filled == total;
        state =
            again.fill(full ? buffer : whole.data() + filled, full ? sizeof buffer : total - filled, written);
        filled += written;
    }
    if (state != InflateStream::State::End || filled != total) return std::nullopt;
    return whole;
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
