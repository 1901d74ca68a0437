// Page images and covers: JPEG, WebP, PNG and GIF, sized and decoded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/media/ImageCodec.h"

namespace {

// Under AddressSanitizer every buffer costs its whole size in shadow memory as it is made and freed, even
// where the decoder fails on the first row: at the application's limits a header declaring eight million
// pixels in a few hundred bytes held the fuzzer to a few dozen inputs a second. Parsing and decoding take
// the same paths at a smaller picture; the limit checks themselves are tested at their real values.
const bool kSmallerLimits = [] {
    platform::media::setDecodeLimits({.maxPixels = 1 << 22, .maxDimension = 8192});
    return true;
}();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)kSmallerLimits;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)platform::media::imageSizeOf(bytes);
    (void)platform::media::decodeImage(bytes);
    (void)platform::media::decodeImage(bytes, 2);
    (void)platform::media::decodeWebP(bytes);
    return 0;
}
