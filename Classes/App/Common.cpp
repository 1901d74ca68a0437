#include "Classes/App/Common.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/ImageTransform.h"
#include "platform/ui/Device.h"

namespace {

constexpr const char* kRefererHeader = "Referer";
constexpr const char* kRussianName = "русский";

struct LocaleOverride {
    std::mutex mutex;
    std::optional<std::vector<std::string>> languages;
    std::optional<std::string> region;
};

LocaleOverride& localeOverride() {
    static LocaleOverride o;
    return o;
}

struct LocaleName {
    std::string language;
    std::string script;
    std::string region;
};

// "zh_TW.UTF-8", "ru_RU@euro", "zh-Hant-HK": language, optional script, optional region.
std::optional<LocaleName> parseLocaleName(std::string_view text) {
    text = text.substr(0, text.find_first_of(".@"));
    if (text.empty() || text == "C" || text == "POSIX") return std::nullopt;
    LocaleName name;
    size_t start = 0;
    for (int part = 0; start <= text.size(); ++part) {
        size_t end = text.find_first_of("_-", start);
        std::string piece(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (part == 0) {
            for (char& c : piece)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            name.language = piece;
        } else if (piece.size() == 4) {
            piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
            for (size_t i = 1; i < piece.size(); ++i)
                piece[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(piece[i])));
            name.script = piece;
        } else if (!piece.empty()) {
            for (char& c : piece)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            name.region = piece;
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (name.language.empty()) return std::nullopt;
    return name;
}

// The language identifier the screens compare with: Chinese keeps its script so that both written forms
// are told apart; other languages stand alone, since their names are compared without a region.
std::string languageIdentifier(const LocaleName& name) {
    if (name.language != "zh") return name.language;
    std::string script = name.script;
    if (script.empty())
        script = (name.region == "TW" || name.region == "HK" || name.region == "MO") ? "Hant" : "Hans";
    return "zh-" + script;
}

const char* environment(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value ? value : nullptr;
}

std::vector<std::string> environmentLanguages() {
    std::vector<std::string> languages;
    auto add = [&](std::string_view entry) {
        if (auto name = parseLocaleName(entry)) {
            std::string id = languageIdentifier(*name);
            if (std::find(languages.begin(), languages.end(), id) == languages.end()) languages.push_back(id);
        }
    };
    if (const char* list = environment("LANGUAGE")) {
        std::string_view rest(list);
        while (!rest.empty()) {
            size_t colon = rest.find(':');
            add(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = environment(variable)) add(value);
    if (languages.empty()) languages.push_back("en");
    return languages;
}

std::string environmentRegion() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = environment(variable);
        if (!value) continue;
        if (auto name = parseLocaleName(value); name && !name->region.empty()) return name->region;
    }
    return {};
}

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

uint64_t Common::folderSize(const std::string& path) {
    return platform::folderSize(path) >> 20;
}

int64_t Common::filesize(const std::string& path) {
    uint64_t size = platform::fileSize(path);
    return size > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(size);
}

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
    if (!leftHalf) {
        rect.x = width / 2;
        rect.width = width - width / 2;
    }
    return platform::media::cropImage(image, rect);
}

std::vector<std::string> Common::preferredLanguages() {
    {
        auto& o = localeOverride();
        std::lock_guard lock(o.mutex);
        if (o.languages && !o.languages->empty()) return *o.languages;
    }
    return environmentLanguages();
}

std::string Common::currentRegionCode() {
    {
        auto& o = localeOverride();
        std::lock_guard lock(o.mutex);
        if (o.region) return *o.region;
    }
    return environmentRegion();
}

void Common::setLocaleOverride(std::optional<std::vector<std::string>> languages,
                               std::optional<std::string> region) {
    auto& o = localeOverride();
    std::lock_guard lock(o.mutex);
    o.languages = std::move(languages);
    o.region = std::move(region);
}

std::string Common::systemLanguageInUse() {
    // Each language's own name for itself.
    static const std::map<std::string, std::string> kNames = {
        {"en", "English"}, {"ru", kRussianName}, {"zh-Hans", "中文（简体）"}, {"zh-Hant", "中文（繁體）"},
        {"ja", "日本語"},  {"ko", "한국어"},     {"fr", "français"},          {"de", "Deutsch"},
        {"es", "español"}, {"pt", "português"},  {"it", "italiano"},          {"vi", "Tiếng Việt"},
        {"th", "ไทย"},     {"id", "Indonesia"},  {"uk", "українська"},        {"pl", "polski"},
        {"tr", "Türkçe"},  {"ar", "العربية"},
    };
    std::string id = preferredLanguages().front();
    auto it = kNames.find(id);
    if (it != kNames.end()) return it->second;
    // An identifier with a region ("ru-RU") is named after its language.
    auto name = parseLocaleName(id);
    if (name) {
        it = kNames.find(languageIdentifier(*name));
        if (it != kNames.end()) return it->second;
    }
    return id;
}

bool Common::isRussian() {
    return systemLanguageInUse() == kRussianName;
}

bool Common::isChinese() {
    const std::string first = preferredLanguages().front();
    return first == "zh-Hant" || first == "zh-Hans";
}

bool Common::isChinaMainLand() {
    return currentRegionCode() == "CN";
}

bool Common::isInHongkongOrTaiwan() {
    const std::string region = currentRegionCode();
    return region == "HK" || region == "TW";
}
