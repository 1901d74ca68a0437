#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

namespace platform::ui {

class Button;
class ImageView;
class View;

struct ImageLoadOptions {
    // A link that failed before is tried again; without this it fails at once.
    bool retryFailed = false;
    // Headers of this request alone (a cover's Referer), set over the process-wide defaults.
    std::vector<std::pair<std::string, std::string>> headers;
};

// Loads remote images (covers) into image views and buttons, with a memory cache and a disk cache
// under Library/Caches/ImageCache. Request headers are the process-wide defaults as they stand when the
// load starts (others set Referer and User-Agent before each load). Only the latest load for a view
// (and button state) may set its image, so a reused cell never shows an earlier row's picture.
// Fetches run through HttpClient::shared() on a global queue; images are set on the main thread.
class ImageLoader final {
public:
    using Completion = std::function<void(const std::optional<Image>& image, const std::string& error)>;

    static ImageLoader& shared();

    // Thread-safe. An absent value removes the header.
    void setDefaultHeader(const std::string& name, std::optional<std::string> value);
    std::vector<std::pair<std::string, std::string>> defaultHeaders() const;

    // Shows the placeholder (none: no image) at once, then the loaded image.
    void load(ImageView& view, const std::string& url, std::optional<Image> placeholder = std::nullopt,
              ImageLoadOptions options = {}, Completion completion = {});
    void load(Button& button, ControlState state, const std::string& url,
              std::optional<Image> placeholder = std::nullopt, ImageLoadOptions options = {},
              Completion completion = {});
    // Drops the view's pending loads: their results will not be set.
    void cancel(const View& view);

    std::optional<Image> cachedImage(const std::string& url);
    // The pictures kept in memory: the most recent, up to kMemoryBytes of bitmaps (a cover decoded at the
    // screen's size takes megabytes) and 200 of them.
    static constexpr size_t kMemoryBytes = 16u << 20;
    size_t memoryBytes() const;
    bool hasFailed(const std::string& url) const;
    size_t requestsInFlight() const { return m_inFlight.size(); }

    std::filesystem::path diskCacheFolder() const;
    uint64_t diskCacheSize() const;
    void clearMemory();
    bool clearDisk();
    // Forgets everything (tests).
    void reset();

private:
    ImageLoader() = default;
    struct Target {
        std::weak_ptr<View> view;
        int state = -1; // -1: an image view; else a button state
        uint64_t token = 0;
        Completion completion;
    };
    void start(Target target, const std::string& url, ImageLoadOptions options);
    void finish(const std::string& url, const std::optional<Image>& image, const std::string& error);
    void deliver(Target& target, const std::optional<Image>& image, const std::string& error);
    std::filesystem::path cachePath(const std::string& url) const;
    void remember(const std::string& url, const Image& image);

    mutable std::mutex m_headerMutex;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::map<std::pair<uint64_t, int>, uint64_t> m_tokens;
    uint64_t m_nextToken = 1;
    std::map<std::string, std::vector<Target>> m_inFlight;
    std::map<std::string, Image> m_memory;
    std::vector<std::string> m_memoryOrder;
    size_t m_memoryBytes = 0;
    std::set<std::string> m_failed;
};

} // namespace platform::ui
