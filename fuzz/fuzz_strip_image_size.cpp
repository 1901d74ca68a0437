// The strip's reading of a page file's size from its header alone, as rows are laid out before any page
// is decoded: whatever the file holds, the size is within the decode limits, or there is none.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/Reader/ReaderStrip.h"
#include "ScratchFolder.h"
#include "platform/foundation/FileSystem.h"
#include "platform/media/ImageCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzzsupport::ScratchFolder folder("fuzz_strip_image_size");
    static const std::string path = (folder.path() / "page.img").string();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!platform::writeFileAtomically(path, bytes, platform::Durability::Unsynced)) return 0;
    const auto read = ReaderStrip::getImageSizeWithoutLoading(path);
    if (!read) return 0;
    // Only a size the decoder would take is laid out.
    const auto limits = platform::media::decodeLimits();
    if (!(read->width >= 1 && read->height >= 1 && read->width <= limits.maxDimension &&
          read->height <= limits.maxDimension && read->width * read->height <= double(limits.maxPixels)))
        std::abort();
    return 0;
}
