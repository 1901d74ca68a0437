// Feed documents as the records read them (already inflated): index, detail and chapter documents.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Classes/Model/APPNoteJson.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/DetailJson.h"
#include "Classes/Model/IndexItemJson.h"
#include "platform/foundation/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)IndexItemJson::initWithData(bytes);
    (void)DetailJson::initWithData(bytes);
    (void)ChapterJson::initWithData(bytes);
    (void)APPNoteJson::initWithData(bytes);
    return 0;
}
