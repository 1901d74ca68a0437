/*
 * Pure rules for a page batch: how many requests run in parallel, taken from a preference in 2..6
 * or else from the device memory; whether an HTTP status asks for a retry; and how far a page has
 * arrived, in tenths.
 */
#include "Classes/Reader/ReaderPageBatch.h"

#include <algorithm>

int ReaderPageRules::maxCurrentThreadCount(int64_t downloadThreadPreference, uint64_t physicalMemoryBytes) {
    if (downloadThreadPreference >= 2 && downloadThreadPreference <= 6)
        return static_cast<int>(downloadThreadPreference);
    constexpr uint64_t MiB = uint64_t{1} << 20;
    if (physicalMemoryBytes < 256 * MiB) return 1;
    if (physicalMemoryBytes < 512 * MiB) return 2;
    return 3;
}

bool ReaderPageRules::wantsRetry(std::optional<int> httpStatus) {
    return httpStatus && (*httpStatus >= 500 || *httpStatus == 408);
}

int ReaderPageRules::progressTenths(int64_t received, int64_t expected) {
    if (expected <= 0 || received <= 0) return 0;
    // Divide first where the product could overflow.
    const int64_t tenths = received > INT64_MAX / 10 ? received / (expected / 10 > 0 ? expected / 10 : 1)
                                                     : received * 10 / expected;
    // More received than expected, for example 1500 of 1000, gives 15 and is clamped to 10; 300 of
    // 1000 gives 3.
    return static_cast<int>(std::clamp<int64_t>(tenths, 0, 10));
}
