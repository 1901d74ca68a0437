// The take-down test of StaticParameters.
#include "Classes/App/StaticParameters.h"

#include <memory>
#include <mutex>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/LisensedJson.h"
#include "platform/foundation/CaseFold.h"

namespace {

using Names = std::vector<std::string>;

std::mutex g_listLock;
// Read and written only under g_listLock. Callers get their own shared pointer, so
// resetLisensedList never pulls the list away from a test already running.
std::shared_ptr<const Names> g_list; // absent until made; then kept for the process

// Counts UTF-16 code units. A code point above U+FFFF takes a surrogate pair, so "a" followed by
// an emoji gives 3.
size_t utf16Length(const std::u32string& text) {
    size_t n = 0;
    for (char32_t c : text)
        n += c > 0xFFFF ? 2 : 1;
    return n;
}

// Builds the list at most once, under the lock. Each early return leaves g_list unset, so the next
// call tries the configuration, link and cached feed again.
std::shared_ptr<const Names> takeDownList() {
    std::lock_guard lock(g_listLock);
    if (g_list) return g_list;
    auto configuration = AppDelegate::sharedAppEntranceJson();
    if (!configuration) return nullptr;
    auto link = configuration->lisensedJsonLink();
    if (!link) return nullptr;
    auto document = LisensedJson::initWithData(ComicFileManager::getDataByJsonUrl(link));
    if (!document) return nullptr;
    // Only the names listed for the device's current region code are kept.
    g_list =
        std::make_shared<const Names>(document->lisensedMangaNamesByCountry(Common::currentRegionCode()));
    return g_list;
}

} // namespace

bool StaticParameters::isLisensed(const std::string& comicName) {
    auto list = takeDownList();
    if (!list) return false;
    // The comic name and each entry are case-folded to code points, so only the letter case is
    // ignored.
    const std::u32string name = platform::foldedCodePoints(comicName);
    const size_t length = utf16Length(name);
    for (const auto& entry : *list) {
        const std::u32string taken = platform::foldedCodePoints(entry);
        // Contained and of the same length: the same name, letter case aside.
        if (utf16Length(taken) == length && name.find(taken) != std::u32string::npos) return true;
    }
    return false;
}

void StaticParameters::resetLisensedList() {
    std::lock_guard lock(g_listLock);
    g_list.reset();
}
