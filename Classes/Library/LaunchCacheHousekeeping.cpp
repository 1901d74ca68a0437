/*
 * Decides and runs the cache cleanup done at launch. plan is a pure rule over network
 * reachability, the use count and the settings switch. autoClearCaches feeds it the live values
 * and clears the URL cache whenever the plan allows anything. It then removes the reading cache
 * and, on some uses, the cover cache. install hands autoClearCaches to the platform's housekeeping
 * service, which decides when it runs.
 */
#include "Classes/Library/LaunchCacheHousekeeping.h"

#include "Classes/App/CheckNetworkReachability.h"
#include "Classes/Library/ComicStorageViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/UrlCache.h"
#include "platform/services/CacheHousekeeping.h"
#include "platform/services/RatingPrompt.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageLoader.h"

LaunchCacheHousekeeping::Plan LaunchCacheHousekeeping::plan(bool reachable, int64_t uses,
                                                            bool readingCacheCleanupOff) {
    Plan plan;
    if (!reachable) return plan;
    plan.urlCache = true;
    // Worked: uses 60 goes on (60 ≥ 21 and 60 % 30 = 0) unless the switch is on. Uses 45, 20 and 0
    // all stop here, with only the URL cache planned.
    if (uses < kMinimumUses || uses % kReadingCacheEvery != 0 || readingCacheCleanupOff) return plan;
    plan.readingCache = true;
    // This is reached only on multiples of 30, so it is true on multiples of 300: 300 and 600
    // clear covers, while 60 and 90 do not.
    plan.coverCache = uses % kCoverCacheEvery == 0;
    return plan;
}

bool LaunchCacheHousekeeping::autoClearCaches() {
    const Plan todo =
        plan(CheckNetworkReachability::checkNetWorkReachablity(), platform::RatingPrompt::shared().useCount(),
             platform::Preferences::standard().boolForKey(kNoAutoClearKey));
    // Without a network nothing is cleared and the result is false.
    if (!todo.urlCache) return false;
    auto& urlCache = platform::UrlCache::shared();
    urlCache.removeAllCachedResponses();
    // Only above system major version 7 are responses stored within the last kUrlCacheWindow
    // seconds removed as well.
    if (platform::ui::Device::current().systemMajorVersion() > 7)
        urlCache.removeCachedResponsesSinceDate(
            platform::Clock::shared().date().addingTimeInterval(-kUrlCacheWindow));
    // A false result here means the URL cache was cleared but the reading cache was not.
    if (!todo.readingCache) return false;
    platform::DispatchQueue::global(platform::QueuePriority::Background)->sync([&todo] {
        ComicStorageViewController::autoClearCaches();
        if (todo.coverCache) platform::ui::ImageLoader::shared().clearDisk();
    });
    return true;
}

void LaunchCacheHousekeeping::install() {
    platform::CacheHousekeeping::shared().setTask([] { autoClearCaches(); });
}
