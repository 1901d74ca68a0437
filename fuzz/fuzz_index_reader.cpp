// The streamed reader of full index feeds (gzip bytes in, rows out).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Classes/Model/IndexFeedReader.h"
#include "platform/foundation/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Refusals log a line each; at fuzzing speed that is all the harness would do.
    static const bool quiet = (platform::Log::setEchoToStderr(false), true);
    (void)quiet;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t rows = 0;
    (void)IndexFeedReader::read(bytes, size_t{16} << 20, [&rows](auto batch) { rows += batch.size(); });
    return 0;
}
