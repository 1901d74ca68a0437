#pragma once

#include <cstddef>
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

// Deflates with a gzip header (what the feed servers send).
std::string gzipCompress(std::string_view bytes);

} // namespace platform
