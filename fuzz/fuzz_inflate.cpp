// gzip and zlib streams: feeds, configuration documents and page answers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/Inflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)platform::inflate(bytes, size_t{16} << 20);
    return 0;
}
