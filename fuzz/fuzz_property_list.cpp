// Property lists and keyed archives: the library files, the preferences and cloud backups. Whatever is
// read must also be written and read back, as a restored library is saved and loaded again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Refusals log a line each; at fuzzing speed that is all the harness would do.
    static const bool quiet = (platform::Log::setEchoToStderr(false), true);
    (void)quiet;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)platform::isWellFormedBinaryPropertyList(bytes);
    if (auto value = platform::parsePropertyList(bytes)) {
        if (!platform::parsePropertyList(platform::binaryPropertyList(*value))) std::abort();
    }
    auto objects = platform::KeyedUnarchiver::unarchiveObjects(bytes, ComicBooksManager::kRootKey,
                                                               ComicBookItem::archiveRegistry());
    if (objects) {
        ComicBooksManager::Items items;
        for (const auto& object : *objects)
            if (auto item = std::dynamic_pointer_cast<ComicBookItem>(object)) items.push_back(item);
        auto again = platform::KeyedUnarchiver::unarchiveObjects(ComicBooksManager::archiveData(items),
                                                                 ComicBooksManager::kRootKey,
                                                                 ComicBookItem::archiveRegistry());
        if (!again || again->size() != items.size()) std::abort();
    }
    return 0;
}
