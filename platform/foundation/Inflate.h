#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Inflates a gzip or zlib stream, the header kind detected automatically. The result exists only when
// the whole input is one or more complete streams: empty, uncompressed, truncated or damaged input,
// bytes after the end of the stream, and output beyond the cap give nothing.
std::optional<std::string> inflate(std::string_view bytes);
std::optional<std::string> inflate(std::string_view bytes, size_t maxOutputBytes);

// The cap on inflated output used by inflate(bytes); 256 MiB unless set.
size_t inflateOutputCap();
void setInflateOutputCap(size_t bytes);

// The inflated bytes of a gzip or zlib stream, the header kind detected, a part at a time, for input too
// large to hold inflated whole. It ends well only on what inflate() takes: the whole input complete
// streams (concatenated gzip members read as one) and the output within the cap.
class InflateStream final {
public:
    enum class State { More, End, Failed };

    InflateStream(std::string_view input, size_t maxOutputBytes);
    ~InflateStream();
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    // Writes up to `room` bytes at `out` (`written` says how many) and says whether more follow, the
    // stream ended well, or it failed.
    State fill(char* out, size_t room, size_t& written);

private:
    struct Zlib;
    size_t unread() const;
    void feedInput();
    State stateAfter(int rc);

    std::string_view m_input;
    size_t m_cap;
    std::unique_ptr<Zlib> m_zlib;
    size_t m_fed = 0;
    size_t m_total = 0;
    State m_state = State::Failed;
};

// Deflates with a gzip header (what the feed servers send).
std::string gzipCompress(std::string_view bytes);

} // namespace platform
