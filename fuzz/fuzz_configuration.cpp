// The remote configuration document as the launch reads it (gzip bytes from the network or the cache),
// through every accessor the launch, the source list and the ads read. The first byte picks whether the
// rest is the gzip stream as it arrives or the document itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Classes/App/AppEntrance.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::Log::setEchoToStderr(false), true);
    (void)quiet;
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto document = (data[0] & 1) ? std::optional<std::string>(rest) : platform::inflate(rest, 1 << 20);
    auto config = AppEntrance::initWithData(document);
    if (!config) return 0;
    const int64_t languages = config->countOfLanguages();
    for (int64_t lan = -1; lan <= std::min<int64_t>(languages, 16); ++lan) {
        const auto language = config->languageByIndex(lan);
        const int64_t websites = config->countOfWebsitesInLanguageIndex(lan);
        for (int64_t w = -1; w <= std::min<int64_t>(websites, 16); ++w) {
            const auto website = config->websiteByLanIndex(lan, w);
            (void)config->websiteIntroByLanIndex(lan, w);
            (void)config->websiteDicByLanIndex(lan, w);
            if (!website) continue;
            (void)config->languageByWebsite(*website);
            (void)config->useragentByWebsite(*website);
            (void)config->coverRefByWebsite(*website);
            (void)config->versionIdByWebsite(*website);
            (void)config->catRecommendUrlByWebsite(*website);
            if (language) (void)config->updateIndexJlinkByLan(*language, *website);
        }
        if (language) {
            (void)config->websiteNamesByLan(*language);
            (void)config->findIndexPathByLan(*language, "site");
        }
    }
    (void)config->websiteNamesAll();
    (void)config->mangaRefer();
    (void)config->userAgent();
    (void)config->lisensedJsonLink();
    (void)config->keywordsJsonLink();
    (void)config->splashAdImageUrl();
    (void)config->splashAdOpenUrl();
    (void)config->fullAdType1();
    (void)config->fullAdType2();
    (void)config->splashAdIsOn();
    (void)config->adsBannerIsOn();
    (void)config->isAgeOn();
    (void)config->shouldForceQuitView4LicensedManga();
    (void)config->abs1();
    (void)config->isNotManga();
    (void)config->mangaVersion();
    return 0;
}
