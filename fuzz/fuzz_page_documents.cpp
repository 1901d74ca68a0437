// Page lists and detail documents as the reader and the downloads read them back from the feed cache:
// gzip bytes in a file, inflated, parsed, and read at every index a screen asks for. The sizes are the
// point: whatever the bytes declare, the work stays within what they hold.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/DetailJson.h"
#include "ScratchFolder.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Sandbox.h"

namespace {

const std::string kLink = "http://127.0.0.1/chapter/1.json.gz";

std::string cachePath() {
    static const fuzzsupport::ScratchFolder home("fuzz_page_documents");
    static const std::string path = [] {
        platform::Log::setEchoToStderr(false);
        platform::Sandbox::setHome(home.path());
        return *ComicFileManager::getjsonSavedPath(kLink);
    }();
    return path;
}

template <typename Fn> void eachIndex(int64_t count, Fn&& fn) {
    const int64_t last = count < 64 ? count : 64;
    for (int64_t i = -1; i <= last; ++i)
        fn(i);
    if (count > 64) fn(count - 1), fn(count), fn(INT64_MAX);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = cachePath();
    if (!platform::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data), size),
                                       platform::Durability::Unsynced))
        return 0;
    const auto document = ComicFileManager::getDataByJsonUrl(kLink);
    if (auto pages = ChapterJson::initWithData(document)) {
        const int64_t count = pages->countOfPages();
        if (count < 0) std::abort();
        eachIndex(count, [&](int64_t i) {
            (void)pages->pageId(i);
            (void)pages->pagePicRef(i);
            (void)pages->pagePicUrl(i);
        });
    }
    if (auto detail = DetailJson::initWithData(document)) {
        const int64_t count = detail->countOfChs();
        if (count < 0) std::abort();
        eachIndex(count, [&](int64_t i) {
            (void)detail->chNameByChIndex(i);
            (void)detail->cJLinkByChIndex(i);
            (void)detail->cTitleByChIndex(i);
        });
        (void)detail->chNames();
        (void)detail->intro();
        (void)detail->author();
        (void)detail->cover();
        (void)detail->isOn();
        (void)detail->peopleReadCount();
    }
    return 0;
}
