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
#include "platform/foundation/Utf8.h"

namespace {

using Names = std::vector<std::string>;

std::mutex g_listLock;
std::shared_ptr<const Names> g_list; // absent until made; then kept for the process

// Code points folded to lower case where the fold keeps one code point; enough for the Latin, Greek and
// Cyrillic names the feeds carry.
char32_t foldCodePoint(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

std::u32string folded(const std::string& text) {
    std::u32string out = platform::decodeUtf8(text);
    for (auto& c : out)
        c = foldCodePoint(c);
    return out;
}

size_t utf16Length(const std::u32string& text) {
    size_t n = 0;
    for (char32_t c : text)
        n += c > 0xFFFF ? 2 : 1;
    return n;
}

std::shared_ptr<const Names> takeDownList() {
    std::lock_guard lock(g_listLock);
    if (g_list) return g_list;
    auto configuration = AppDelegate::sharedAppEntranceJson();
    if (!configuration) return nullptr;
    auto link = configuration->lisensedJsonLink();
    if (!link) return nullptr;
    auto document = LisensedJson::initWithData(ComicFileManager::getDataByJsonUrl(link));
    if (!document) return nullptr;
    g_list =
        std::make_shared<const Names>(document->lisensedMangaNamesByCountry(Common::currentRegionCode()));
    return g_list;
}

} // namespace

bool StaticParameters::isLisensed(const std::string& comicName) {
    auto list = takeDownList();
    if (!list) return false;
    const std::u32string name = folded(comicName);
    const size_t length = utf16Length(name);
    for (const auto& entry : *list) {
        const std::u32string taken = folded(entry);
        // Contained and of the same length: the same name, letter case aside.
        if (utf16Length(taken) == length && name.find(taken) != std::u32string::npos) return true;
    }
    return false;
}

void StaticParameters::resetLisensedList() {
    std::lock_guard lock(g_listLock);
    g_list.reset();
}
