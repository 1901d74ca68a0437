// Property lists and keyed archives: the library files, the preferences and cloud backups.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)platform::isWellFormedBinaryPropertyList(bytes);
    (void)platform::parsePropertyList(bytes);
    (void)platform::KeyedUnarchiver::unarchiveObjects(bytes, ComicBooksManager::kRootKey,
                                                      ComicBookItem::archiveRegistry());
    return 0;
}
