#pragma once

#include <cstdint>

// The cache housekeeping five seconds after every launch: the URL response cache is emptied; every
// 30th use (from the 30th) the reading cache goes unless switched off in the settings, and every 300th
// use the cover cache too. Nothing at all without a network.
class LaunchCacheHousekeeping final {
public:
    static constexpr const char* kNoAutoClearKey = "no_auto_clear_reading_cache";
    static constexpr int64_t kMinimumUses = 21;
    static constexpr int64_t kReadingCacheEvery = 30;
    static constexpr int64_t kCoverCacheEvery = 100; // on top of every 30th: every 300th
    static constexpr double kUrlCacheWindow = 864000;

    struct Plan {
        bool urlCache = false;
        bool readingCache = false;
        bool coverCache = false;
        bool operator==(const Plan&) const = default;
    };
    // The rule alone.
    static Plan plan(bool reachable, int64_t uses, bool readingCacheCleanupOff);

    // Runs the rule on the calling thread (the launch runs it on a global queue); true when the
    // reading cache was removed.
    static bool autoClearCaches();
    // Makes autoClearCaches the launch's housekeeping task.
    static void install();
};
