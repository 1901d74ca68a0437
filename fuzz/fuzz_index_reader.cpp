// The streamed reader of full index feeds (gzip bytes in, rows out).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Classes/Model/IndexFeedReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t rows = 0;
    (void)IndexFeedReader::read(bytes, size_t{16} << 20, [&rows](auto batch) { rows += batch.size(); });
    return 0;
}
