// gzip and zlib streams: feeds, configuration documents and page answers, inflated whole and a part at a
// time (as the index reader streams them); both must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/Inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    constexpr size_t kCap = size_t{16} << 20;
    const auto whole = platform::inflate(bytes, kCap);

    platform::InflateStream stream(bytes, kCap);
    std::string parts;
    char buffer[997]; // an odd size, so parts end mid-way through the stream's own blocks
    auto state = platform::InflateStream::State::More;
    while (state == platform::InflateStream::State::More) {
        size_t written = 0;
        state = stream.fill(buffer, sizeof buffer, written);
        if (written > sizeof buffer) std::abort();
        parts.append(buffer, written);
    }
    const bool streamedWell = state == platform::InflateStream::State::End;
    if (streamedWell != whole.has_value() || (whole && *whole != parts)) std::abort();
    return 0;
}
