#include <algorithm>
#include <cctype>
#include <mutex>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/LisensedJson.h"

namespace {

std::mutex g_lisensedMutex;
std::optional<std::vector<std::string>> g_lisensedNames;

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace

bool StaticParameters::isLisensed(const std::string& comicName) {
    std::vector<std::string> names;
    {
        std::lock_guard lock(g_lisensedMutex);
        if (!g_lisensedNames) {
            auto configuration = AppDelegate::sharedAppEntranceJson();
            auto link = configuration ? configuration->lisensedJsonLink() : std::nullopt;
            auto list =
                link ? LisensedJson::initWithData(ComicFileManager::getDataByJsonUrl(*link)) : nullptr;
            if (!list) return false;
            g_lisensedNames = list->lisensedMangaNamesByCountry(Common::currentRegionCode());
        }
        names = *g_lisensedNames;
    }
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& name) { return equalIgnoringCase(name, comicName); });
}

void StaticParameters::resetLisensedList() {
    std::lock_guard lock(g_lisensedMutex);
    g_lisensedNames.reset();
}
