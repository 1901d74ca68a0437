// Page images and covers: JPEG, WebP and PNG, sized and decoded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/media/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)platform::media::imageSizeOf(bytes);
    (void)platform::media::decodeImage(bytes);
    (void)platform::media::decodeImage(bytes, 2);
    (void)platform::media::decodeWebP(bytes);
    return 0;
}
