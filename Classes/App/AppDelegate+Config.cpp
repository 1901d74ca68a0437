// Remote configuration: mirror choice, fetch with its retries, the alternate document, and the request
// identity (cover image headers, page User-Agents) derived from it.
#include "Classes/App/AppDelegate.h"

#include <array>
#include <atomic>
#include <mutex>

#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/App/LaunchServices.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Model/ComicFileManager.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Random.h"
#include "platform/ui/ImageLoader.h"

namespace {

using platform::ConfigMirror;
using platform::MirrorSettings;

// entryUrl chooses among the first four documents by region and flags; the alternate document is
// fetched only by fetchAlternateConfiguration.
constexpr const char* kChinaDocument = "AppEntrance_cn2.gz";
constexpr const char* kFallbackDocument = "AppEntrance.gz";
constexpr const char* kMirrorDocument = "AppEntrance6.gz";
constexpr const char* kDefaultDocument = "AppEntrance2.gz";
constexpr const char* kAlternateDocument = "AppEntrance_re.gz";
// Preference that, when true, stops readConfiguration from asking for the alternate document.
constexpr const char* kIsLatestVersionKey = "isLatestVersion";
constexpr const char* kParseErrorLog = "appentrance json initWithData error is= %@";
constexpr const char* kRefererHeader = "Referer";
constexpr const char* kUserAgentHeader = "User-Agent";
// Seconds before a configuration request fails, which counts as a failure in handleFailure.
constexpr double kRequestTimeout = 60;

// g_mirrorFlag selects the main mirror's other document, g_fallbackFlag moves entryUrl to the
// fallback mirror, and g_retriedFlag records that the first retry has been used. They are atomic
// so any thread may read or set them.
std::atomic<bool> g_mirrorFlag{false};
std::atomic<bool> g_fallbackFlag{false};
std::atomic<bool> g_retriedFlag{false};

// The shared configuration is replaced whole under this lock; readers keep the one they took.
std::mutex g_sharedMutex;
// Filled lazily from the cache by sharedAppEntranceJson and replaced by publish.
std::shared_ptr<const AppEntrance> g_shared;

// Entries 8 and 10 are the same browser on purpose: it is drawn twice as often.
constexpr std::array<const char*, AppDelegate::kBrowserUserAgentCount> kBrowserUserAgents = {
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.135 "
    "Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_3) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/42.0.2311.135 "
    "Safari/537.36",
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:37.0) Gecko/20100101 Firefox/37.0",
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.152 "
    "Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_3) AppleWebKit/600.6.3 (KHTML, like Gecko) Version/8.0.6 "
    "Safari/600.6.3",
    "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.135 "
    "Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_3) AppleWebKit/600.5.17 (KHTML, like Gecko) Version/8.0.5 "
    "Safari/600.5.17",
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:38.0) Gecko/20100101 Firefox/38.0",
    "Mozilla/5.0 (iPhone; CPU iPhone OS 8_3 like Mac OS X) AppleWebKit/600.1.4 (KHTML, like Gecko) "
    "Version/8.0 "
    "Mobile/12F70 Safari/600.1.4",
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:38.0) Gecko/20100101 Firefox/38.0",
    "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.152 "
    "Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10.10; rv:37.0) Gecko/20100101 Firefox/37.0",
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.90 "
    "Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_3) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/42.0.2311.152 "
    "Safari/537.36",
    "Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko",
    "Mozilla/5.0 (Windows NT 6.3; WOW64; rv:37.0) Gecko/20100101 Firefox/37.0",
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/43.0.2357.65 "
    "Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_3) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/43.0.2357.65 "
    "Safari/537.36",
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.135 Safari/537.36",
    "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:37.0) Gecko/20100101 Firefox/37.0",
    "Mozilla/5.0 (Windows NT 6.3; WOW64; rv:38.0) Gecko/20100101 Firefox/38.0",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_3) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/42.0.2311.90 "
    "Safari/537.36",
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.135 "
    "Safari/537.36",
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/43.0.2357.81 "
    "Safari/537.36",
    "Mozilla/5.0 (iPad; CPU OS 8_3 like Mac OS X) AppleWebKit/600.1.4 (KHTML, like Gecko) Version/8.0 "
    "Mobile/12F69 "
    "Safari/600.1.4",
    "Mozilla/5.0 (Windows NT 6.1; rv:37.0) Gecko/20100101 Firefox/37.0",
    "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/43.0.2357.81 "
    "Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_3) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/43.0.2357.81 "
    "Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10.10; rv:38.0) Gecko/20100101 Firefox/38.0",
    "Mozilla/5.0 (Windows NT 6.3; WOW64; Trident/7.0; rv:11.0) like Gecko",
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Ubuntu Chromium/41.0.2272.76 "
    "Chrome/41.0.2272.76 Safari/537.36",
    "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:38.0) Gecko/20100101 Firefox/38.0",
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.152 Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_2) AppleWebKit/600.3.18 (KHTML, like Gecko) Version/8.0.3 "
    "Safari/600.3.18",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_2) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/42.0.2311.135 "
    "Safari/537.36",
    "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/43.0.2357.65 "
    "Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_5) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/42.0.2311.135 "
    "Safari/537.36",
    "Mozilla/5.0 (Windows NT 6.3; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.90 "
    "Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_2) AppleWebKit/600.4.10 (KHTML, like Gecko) Version/8.0.4 "
    "Safari/600.4.10",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10.9; rv:37.0) Gecko/20100101 Firefox/37.0",
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.90 "
    "Safari/537.36",
    "Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko",
    "Mozilla/5.0 (Windows NT 5.1; rv:37.0) Gecko/20100101 Firefox/37.0",
    "Mozilla/5.0 (Windows NT 6.2; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.135 "
    "Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_1) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/42.0.2311.135 "
    "Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_5) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/42.0.2311.90 "
    "Safari/537.36",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_2) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/42.0.2311.90 "
    "Safari/537.36",
    "Mozilla/5.0 (Windows NT 6.1; rv:38.0) Gecko/20100101 Firefox/38.0",
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/41.0.2272.118 "
    "Safari/537.36",
    "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)",
    "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; WOW64; Trident/6.0)",
    "Mozilla/5.0 (Windows NT 6.3; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.135 "
    "Safari/537.36",
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.90 Safari/537.36",
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/43.0.2357.65 Safari/537.36",
    "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/43.0.2357.81 Safari/537.36",
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/42.0.2311.90 "
    "Safari/537.36 "
    "OPR/29.0.1795.47",
    "Mozilla/5.0 (Windows NT 5.1; rv:38.0) Gecko/20100101 Firefox/38.0",
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:35.0) Gecko/20100101 Firefox/35.0",
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:31.0) Gecko/20100101 Firefox/31.0",
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_10_4) AppleWebKit/600.5.17 (KHTML, like Gecko) Version/8.0.5 "
    "Safari/600.5.17",
};

// Returns the pointer taken under the lock; the caller keeps that configuration even if another is
// published afterwards.
std::shared_ptr<const AppEntrance> currentShared() {
    std::lock_guard lock(g_sharedMutex);
    return g_shared;
}

void publish(std::shared_ptr<const AppEntrance> configuration) {
    std::lock_guard lock(g_sharedMutex);
    g_shared = std::move(configuration);
}

// Usable means present and holding a parsed dictionary; unusable documents are neither published
// nor written to the cache.
bool isUsable(const std::shared_ptr<const AppEntrance>& configuration) {
    return configuration && configuration->dic();
}

// The cache path is derived from the link; with no path nothing is written, and a failed write is
// only logged.
void writeCache(const std::string& link, const std::string& bytes) {
    auto path = ComicFileManager::getjsonSavedPath(link);
    if (!path) return;
    if (auto result = platform::writeFileAtomically(*path, bytes); !result)
        platform::logLine("appentrance cache write error: " + result.error);
}

// The alternate document: plain JSON, kept under the mirror document's cache name compressed as the
// mirrors' documents are, so the cache reads back (inflated) as what was fetched and a later launch
// without the network starts with it. Fetched and read on the worker that read the mirror's answer.
struct AlternateConfiguration {
    std::shared_ptr<const AppEntrance> configuration;
    std::string compressed;
};

// Yields nothing on a bad status, an empty body or an unusable document; handleSuccess then
// publishes nothing.
std::optional<AlternateConfiguration> fetchAlternateConfiguration() {
    platform::HttpRequest request;
    // Always fetched from the main mirror, whichever mirror answered the first request.
    request.url = MirrorSettings::link(ConfigMirror::Main, kAlternateDocument);
    platform::HttpResponse response = platform::HttpClient::shared()->get(request);
    if (!response.ok() || response.body.empty()) return std::nullopt;
    auto alternate = AppEntrance::initWithData(response.body);
    if (!isUsable(alternate)) return std::nullopt;
    return AlternateConfiguration{std::move(alternate), platform::gzipCompress(response.body)};
}

// What the worker made of a mirror's answer: the configuration it holds, and, when that one asks for the
// alternate document (it names this version as no comic reader and the latest-version switch is off),
// whether that was fetched.
struct ReadConfiguration {
    std::shared_ptr<const AppEntrance> fresh;
    bool wantsAlternate = false;
    std::optional<AlternateConfiguration> alternate;
};

// Empty bytes leave every field at its default, so fresh is unusable and no alternate is asked
// for.
ReadConfiguration readConfiguration(const std::string& bytes) {
    ReadConfiguration read;
    if (bytes.empty()) return read;
    auto inflated = platform::inflate(bytes);
    // The failure is logged, but the result still goes to initWithData, and isUsable decides what
    // follows.
    if (!inflated)
        platform::log(kParseErrorLog, "the bytes do not inflate (damaged, or past the inflate cap)");
    read.fresh = AppEntrance::initWithData(inflated);
    if (!isUsable(read.fresh)) return read;
    // The alternate document is wanted only when the isLatestVersion preference is false and the
    // fresh document reports isNotManga.
    read.wantsAlternate =
        !platform::Preferences::standard().boolForKey(kIsLatestVersionKey) && read.fresh->isNotManga();
    // The fetch is synchronous on this worker, so it has finished before the main-thread step
    // runs.
    if (read.wantsAlternate) read.alternate = fetchAlternateConfiguration();
    return read;
}

// Any exception from the index update is swallowed, so the caching and follow-up requests in
// handleSuccess still run.
void callUpdateIndexStore(const std::optional<std::string>& website) {
    try {
        AppDelegate::launchServices()->updateIndexStore(website);
    } catch (...) {
        // An index update that fails leaves the old database; the rest of the fetch goes on.
    }
}

void requestComicTagsJson() {
    AppDelegate::launchServices()->requestComicTagsJson();
}

void requestJsonByJlink(const std::optional<std::string>& link) {
    AppDelegate::launchServices()->requestJsonByJlink(link);
}

// Runs on the main thread after a successful status. It first publishes and caches the fresh or
// alternate configuration. It then starts the index, tag list and JSON-link requests using
// whatever configuration is shared by then.
void handleSuccess(const std::string& link, std::optional<std::string> inUse, const std::string& bytes,
                   const ReadConfiguration& read) {
    // An empty body does nothing at all: no publish and no follow-up requests.
    if (bytes.empty()) return;

    const auto& fresh = read.fresh;
    if (isUsable(fresh)) {
        // When the alternate was wanted but could not be fetched, nothing is published or cached
        // and the current shared configuration stays.
        if (read.wantsAlternate) {
            if (read.alternate) {
                writeCache(link, read.alternate->compressed);
                publish(read.alternate->configuration);
            }
        } else {
            auto shared = currentShared();
            // A fresh document whose notManga is "YES" does not replace a shared configuration
            // that already lists languages. Example: with 3 languages shared, it is kept and the
            // cache is not rewritten.
            const bool keepShared = fresh->notManga() == "YES" && shared && shared->countOfLanguages() > 0;
            if (!keepShared) {
                writeCache(link, bytes);
                publish(fresh);
            }
        }
    }

    // The tag list link is captured before the follow-ups so that a change made during this call
    // can be detected further down.
    const auto before = StaticParameters::taglistJlink();
    // A stored tag list link means an earlier launch has already chosen a website.
    if (before) {
        auto services = AppDelegate::launchServices();
        // In crash-safe mode no update runs to clear the flag again.
        if (!services->isCrashSafeMode()) {
            // The busy flag is set before the index update starts.
            services->setUpdateCheckBusy(true);
            callUpdateIndexStore(inUse);
        }
    } else if (auto shared = currentShared()) {
        // Nothing chosen yet: the first launch.
        shared->setWebSiteInUseForFirstLanuch();
        // inUse is read again after the first-launch choice, so the requests below use the website
        // just chosen.
        inUse = StaticParameters::websiteInUse();
        requestComicTagsJson();
        AppDelegate::launchServices()->requestIndexsJsonByLan(StaticParameters::mangaLanguase(), inUse);
        // The cover Referer follows the chosen website, or is left unset when none was chosen.
        AppDelegate::setImageLoaderHeader(inUse ? shared->coverRefByWebsite(*inUse) : std::nullopt);
    }

    auto shared = currentShared();
    // With no shared configuration, neither cached nor published, the remaining follow-ups are
    // skipped.
    if (!shared) return;
    StaticParameters::addFavoriteTagsToWebsitesArrayAndSave(shared->getWebsitesForFavoritTags());
    StaticParameters::saveMangaRefer(shared->mangaRefer());
    shared->updateWebSiteInUse(inUse);
    // The tag list is requested again only when the calls above changed its link.
    if (StaticParameters::taglistJlink() != before) requestComicTagsJson();
    requestJsonByJlink(shared->lisensedJsonLink());
    requestJsonByJlink(shared->keywordsJsonLink());
}

// A failure is handled in three states. The first failure retries the same link. After that, the
// failures alternate: with the fallback flag off it is turned on and the fallback mirror is tried;
// with it on, it is cleared and fetching stops. Example: default fails, then the retry fails, then
// the fallback fails, and the process stops with the flag cleared.
void handleFailure() {
    // exchange sets the flag and tests it in one step, so only one failure takes the first retry.
    if (!g_retriedFlag.exchange(true)) {
        AppDelegate::requestAppEntranceJson();
    } else if (g_fallbackFlag.load()) {
        g_fallbackFlag = false;
        platform::log(currentShared()
                          ? "configuration: no mirror answered; the cached configuration stays in use"
                          : "configuration: no mirror answered and none is cached");
    } else {
        g_fallbackFlag = true;
        AppDelegate::requestAppEntranceJson();
    }
}

void completeFetch(const std::string& link, const std::optional<std::string>& inUse,
                   const platform::HttpResponse& response, const ReadConfiguration& read) {
    if (response.ok()) {
        handleSuccess(link, inUse, response.body, read);
        return;
    }
    // Each attempt says what failed, so a wrong mirror shows.
    const std::string reason =
        !response.error.empty() ? response.error : "status " + std::to_string(response.status);
    platform::log("configuration: cannot fetch %s: %s", link.c_str(), reason.c_str());
    handleFailure();
}

} // namespace

// Order of precedence: region, then fallback, then mirror, then default. With both flags set, the
// fallback mirror wins.
std::string AppDelegate::entryUrl() {
    if (Common::isChinaMainLand()) return MirrorSettings::link(ConfigMirror::China, kChinaDocument);
    if (g_fallbackFlag) return MirrorSettings::link(ConfigMirror::Fallback, kFallbackDocument);
    if (g_mirrorFlag) return MirrorSettings::link(ConfigMirror::Main, kMirrorDocument);
    return MirrorSettings::link(ConfigMirror::Main, kDefaultDocument);
}

std::shared_ptr<const AppEntrance> AppDelegate::sharedAppEntranceJson() {
    // Built under the lock so two first callers on different threads share one configuration.
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared) {
        // The cache is keyed by the current entry link, so the flags in force decide which cached
        // document is read.
        auto cached = AppEntrance::initWithData(ComicFileManager::getDataByJsonUrl(entryUrl()));
        // An unusable cache leaves g_shared empty, and the next call tries the cache again.
        if (isUsable(cached)) g_shared = std::move(cached);
    }
    return g_shared;
}

void AppDelegate::requestAppEntranceJson() {
    // link and inUse are captured now, so the completion acts on the link actually fetched even if
    // the flags change meanwhile.
    const std::string link = entryUrl();
    std::optional<std::string> inUse = StaticParameters::websiteInUse();
    auto shared = sharedAppEntranceJson();
    // Cover headers come from the configuration known before the fetch, and are set again later in
    // handleSuccess on a first launch.
    setImageLoaderHeader(shared && inUse ? shared->coverRefByWebsite(*inUse) : std::nullopt);

    platform::HttpRequest request;
    request.url = link;
    request.timeout = kRequestTimeout;
    // Bypasses the HTTP cache so every request reaches the mirror.
    request.cachePolicy = platform::CachePolicy::ReloadIgnoringLocalCacheData;
    // The answer is inflated and read on the worker that fetched it: only the configuration it made reaches
    // the main thread, where the rest of the completion runs.
    platform::HttpClient::shared()->getThenOnMain(
        std::move(request), [link, inUse](platform::HttpResponse fetched) -> platform::HttpClient::MainStep {
            // Only a successful response is inflated and read; any other gets an empty read, and
            // completeFetch treats it as a failure.
            auto read = std::make_shared<const ReadConfiguration>(
                fetched.ok() ? readConfiguration(fetched.body) : ReadConfiguration{});
            // The response is moved into the main-thread step, and the read is shared rather than
            // copied.
            return [link, inUse, read, response = std::move(fetched)] {
                completeFetch(link, inUse, response, *read);
            };
        });
}

void AppDelegate::setImageLoaderHeader(const std::optional<std::string>& referer) {
    auto& loader = platform::ui::ImageLoader::shared();
    // An empty or invalid Referer makes no call, so any Referer set earlier stays in place.
    if (referer && !referer->empty() && platform::isHeaderValue(*referer))
        loader.setDefaultHeader(kRefererHeader, *referer);
    auto shared = sharedAppEntranceJson();
    auto agent = shared ? shared->userAgent() : std::nullopt;
    // The User-Agent is always set: the configuration's value when non-empty, otherwise
    // kDefaultCoverUserAgent.
    loader.setDefaultHeader(kUserAgentHeader, agent && !agent->empty() ? *agent : kDefaultCoverUserAgent);
}

std::optional<std::string> AppDelegate::userAgent(const std::string& website) {
    // This one website name gets a randomly drawn browser agent instead of a configured one.
    if (website == kRandomUserAgentWebsite) return randomUserAgent();
    auto shared = sharedAppEntranceJson();
    return shared ? shared->useragentByWebsite(website) : std::nullopt;
}

std::string AppDelegate::randomUserAgent() {
    // Draws an index from 0 to count - 1; an entry listed twice is drawn twice as often.
    return kBrowserUserAgents[platform::Random::uniform32() % kBrowserUserAgentCount];
}

std::string AppDelegate::browserUserAgent(size_t index) {
    // An index past the end yields an empty string rather than reading outside the table.
    return index < kBrowserUserAgents.size() ? kBrowserUserAgents[index] : std::string();
}

bool AppDelegate::mirrorFlag() {
    return g_mirrorFlag;
}

void AppDelegate::setMirrorFlag(bool on) {
    g_mirrorFlag = on;
}

bool AppDelegate::fallbackFlag() {
    return g_fallbackFlag;
}

bool AppDelegate::retriedFlag() {
    return g_retriedFlag;
}

// Clears the shared configuration and all three flags, so the next fetch starts from the default
// document with its retry unused.
void AppDelegate::resetConfigurationState() {
    publish(nullptr);
    g_mirrorFlag = false;
    g_fallbackFlag = false;
    g_retriedFlag = false;
}
