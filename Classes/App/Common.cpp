/*
 * Implements the non-view half of Common as thin wrappers over the platform layer: requests
 * carrying a Referer, disk and file sizes, the local date, image downsizing and halving on low
 * memory, and locale tests. No state is kept here, and each call reads the shared client, clock,
 * device, sandbox or locale afresh. Every locale test builds on preferredLanguages or
 * currentRegionCode, so setLocaleOverride steers all of them.
 */
#include "Classes/App/Common.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/ImageTransform.h"
#include "platform/ui/Device.h"

namespace {

constexpr const char* kRefererHeader = "Referer";
constexpr const char* kRussianName = "русский";

} // namespace

platform::HttpRequest Common::urlRequestWithRefer(const std::string& referer, const std::string& url) {
    platform::HttpRequest request;
    request.url = url;
    if (!referer.empty()) request.headers.emplace_back(kRefererHeader, referer);
    return request;
}

std::optional<std::string> Common::urlCollectionSynchronousWithRefer(const std::string& referer,
                                                                     const std::string& url) {
    platform::HttpResponse response = platform::HttpClient::shared()->get(urlRequestWithRefer(referer, url));
    // The status is not looked at; only a transfer that did not complete gives nothing, never a cut body.
    if (response.status == 0 || !response.error.empty()) return std::nullopt;
    return std::move(response.body);
}

float Common::getFreeSpace() {
    return static_cast<float>(platform::freeSpaceMiB(platform::Sandbox::documents()).value_or(0));
}

// Shifting by 20 divides by 1 MiB and rounds down, so 3,145,727 bytes gives 2.
uint64_t Common::folderSize(const std::string& path) {
    return platform::folderSize(path) >> 20;
}

int64_t Common::filesize(const std::string& path) {
    uint64_t size = platform::fileSize(path);
    // Sizes above INT64_MAX are capped at that value rather than wrapping to a negative number.
    return size > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(size);
}

// The clock is floored to whole seconds and broken down in local time. tm_year counts from 1900
// and tm_mon from 0, hence the additions. Months and days get no zero padding.
std::string Common::getCurrentDate() {
    time_t seconds =
        static_cast<time_t>(std::floor(platform::Clock::shared().date().timeIntervalSince1970()));
    struct tm local {};
    localtime_r(&seconds, &local);
    return std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
           std::to_string(local.tm_mday);
}

bool Common::isLowMemory() {
    return platform::ui::Device::current().physicalMemoryBytes() < kLowMemoryBytes;
}

platform::media::Image Common::downsizeImageIfNeeded(platform::media::Image image) {
    if (!isLowMemory() || !image.isValid() || image.pointHeight() <= kDownsizeHeight) return image;
    // The width keeps the aspect ratio: a 1000×3000-point image becomes 500×1500 pixels. A failed
    // scaling returns the original.
    double width = image.pointWidth() / image.pointHeight() * kDownsizeHeight;
    int pixelWidth = std::max(1, static_cast<int>(std::lround(width)));
    auto scaled = platform::media::scaleImage(image, pixelWidth, static_cast<int>(kDownsizeHeight));
    if (!scaled) return image;
    scaled->scale = 1;
    return std::move(*scaled);
}

std::optional<platform::media::Image> Common::halfCutImage(const platform::media::Image& image,
                                                           bool leftHalf) {
    if (!image.isValid()) return std::nullopt;
    const int64_t width = image.width;
    // The half-width rectangle widened to whole pixels, as an integral cut of w / 2 does.
    platform::media::PixelRect rect{0, 0, (width + 1) / 2, image.height};
    // For width 5 the left half is columns 0–2 and the right half starts at column 2, also 3 wide,
    // so column 2 is in both. Width 4 gives two halves of 2.
    if (!leftHalf) {
        rect.x = width / 2;
        rect.width = width - width / 2;
    }
    return platform::media::cropImage(image, rect);
}

std::vector<std::string> Common::preferredLanguages() {
    return platform::Locale::preferredLanguages();
}

std::string Common::currentRegionCode() {
    return platform::Locale::regionCode();
}

void Common::setLocaleOverride(std::optional<std::vector<std::string>> languages,
                               std::optional<std::string> region) {
    platform::Locale::setOverride(std::move(languages), std::move(region));
}

std::string Common::systemLanguageInUse() {
    // The same names the configuration uses for its languages ("中文（简体中文）"), so the two compare.
    std::string id = preferredLanguages().front();
    // An identifier the platform cannot name in its own language is returned as it is.
    return platform::Locale::displayNameInOwnLanguage(id).value_or(id);
}

bool Common::isRussian() {
    // The comparison is with the display name, so it relies on systemLanguageInUse giving the
    // language written in itself.
    return systemLanguageInUse() == kRussianName;
}

bool Common::isChinese() {
    const std::string first = preferredLanguages().front();
    // Only these exact script-tagged identifiers match; "zh-CN" or plain "zh" does not.
    return first == "zh-Hant" || first == "zh-Hans";
}

bool Common::isChinaMainLand() {
    return currentRegionCode() == "CN";
}

bool Common::isInHongkongOrTaiwan() {
    const std::string region = currentRegionCode();
    return region == "HK" || region == "TW";
}

std::string Common::currentAPPVersion() {
    // INKSHELF_VERSION is a macro the build supplies.
    return INKSHELF_VERSION;
}
