/*
 * Fetches images over http or https for image views and button states, checking in order the
 * memory map, the set of failed links, a disk file named by the link's MD5 hex, and only then the
 * network. load records a fresh token for the view (and state) and shows the placeholder before
 * start runs, so even a result that arrives at once from a cache lands after it. Loads of one link
 * that overlap queue as Targets in m_inFlight. finish hands the single result to all of them, and
 * deliver drops those whose view is gone or whose token was replaced.
 */
#include "platform/ui/ImageLoader.h"

#include <algorithm>

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Md5.h"
#include "platform/foundation/Sandbox.h"
#include "platform/media/BitmapBudget.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace platform::ui {

namespace {
// At most this many pictures stay in memory, whatever their bytes; remember evicts in the order
// they were stored.
constexpr size_t kMemoryLimit = 200;

// What a remembered picture holds.
size_t bitmapBytesOf(const Image& image) {
    // Only bitmaps count toward the byte budget; named and glyph images add 0.
    return image.bitmap ? static_cast<size_t>(media::bitmapBytes(image.bitmap->width, image.bitmap->height))
                        : 0;
}

bool isHttp(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

std::optional<Image> decode(const std::string& bytes, const std::string& url) {
    // Scale 1 as before; a picture larger than the screen comes out no larger than it.
    auto bitmap = media::decodeImage(bytes, 1, Screen::main().decodeFit());
    if (!bitmap) return std::nullopt;
    return Image::fromBitmap(std::make_shared<const media::Image>(std::move(*bitmap)), url);
}
} // namespace

ImageLoader& ImageLoader::shared() {
    static ImageLoader loader;
    return loader;
}

// Names match exactly, so only the first pair with that name is replaced or removed. A new name
// goes at the end, and requests send the defaults in this order.
void ImageLoader::setDefaultHeader(const std::string& name, std::optional<std::string> value) {
    std::lock_guard lock(m_headerMutex);
    auto it = std::find_if(m_headers.begin(), m_headers.end(), [&](auto& h) { return h.first == name; });
    if (!value) {
        if (it != m_headers.end()) m_headers.erase(it);
    } else if (it != m_headers.end()) {
        it->second = std::move(*value);
    } else {
        m_headers.push_back({name, std::move(*value)});
    }
}

std::vector<std::pair<std::string, std::string>> ImageLoader::defaultHeaders() const {
    std::lock_guard lock(m_headerMutex);
    // Returns a copy taken under the lock, so start can merge into it without holding the mutex.
    return m_headers;
}

void ImageLoader::load(ImageView& view, const std::string& url, std::optional<Image> placeholder,
                       ImageLoadOptions options, Completion completion) {
    // Tokens start at 1 and only grow. A second load for the same view overwrites the map entry,
    // so the first load's result fails deliver's token check and its completion never runs.
    uint64_t token = m_nextToken++;
    m_tokens[{view.viewId(), -1}] = token;
    view.setImage(std::move(placeholder));
    // start may deliver before it returns (a bad link, a memory or disk hit, an earlier failure),
    // so the token and placeholder must already be in place.
    start({view.weak_from_this(), -1, token, std::move(completion)}, url, options);
}

void ImageLoader::load(Button& button, ControlState state, const std::string& url,
                       std::optional<Image> placeholder, ImageLoadOptions options, Completion completion) {
    // Button loads are keyed by the state's integer value, so each state of one button has its own
    // latest load; image views use -1.
    int s = static_cast<int>(state);
    uint64_t token = m_nextToken++;
    m_tokens[{button.viewId(), s}] = token;
    button.setImage(std::move(placeholder), state);
    start({button.weak_from_this(), s, token, std::move(completion)}, url, options);
}

void ImageLoader::cancel(const View& view) {
    // Removes the entries for every state of the view, so deliver drops all of its pending
    // results. The requests themselves keep running and still fill the caches.
    for (auto it = m_tokens.begin(); it != m_tokens.end();) {
        if (it->first.first == view.viewId())
            it = m_tokens.erase(it);
        else
            ++it;
    }
}

void ImageLoader::start(Target target, const std::string& url, ImageLoadOptions options) {
    if (!isHttp(url)) {
        deliver(target, std::nullopt, "not an http or https link");
        return;
    }
    // A memory hit does not move the link in m_memoryOrder, so eviction goes by when a picture was
    // stored, not when it was last used.
    if (auto it = m_memory.find(url); it != m_memory.end()) {
        Image image = it->second;
        deliver(target, image, {});
        return;
    }
    // With retryFailed the link goes on to the disk and the network; m_failed is cleared only when
    // a later fetch succeeds.
    if (m_failed.count(url) && !options.retryFailed) {
        deliver(target, std::nullopt, "failed before");
        return;
    }
    // A disk file that no longer decodes falls through to a fresh download, which overwrites it.
    if (auto bytes = readFile(cachePath(url))) {
        if (auto image = decode(*bytes, url)) {
            remember(url, *image);
            deliver(target, image, {});
            return;
        }
    }
    // The first Target for a link creates the list and sends the request. Later ones only wait,
    // and their own options.headers are never sent.
    auto& waiting = m_inFlight[url];
    waiting.push_back(std::move(target));
    if (waiting.size() > 1) return; // joins the request already on its way

    HttpRequest request;
    request.url = url;
    request.headers = defaultHeaders();
    // Per-request headers replace a default of the same name in place, or are appended: defaults
    // {User-Agent: A, Referer: X} with {Referer: Y} send User-Agent A, Referer Y.
    for (const auto& header : options.headers) {
        const auto& name = header.first;
        const auto& value = header.second;
        auto same = std::find_if(request.headers.begin(), request.headers.end(),
                                 [&](const auto& h) { return h.first == name; });
        if (same != request.headers.end())
            same->second = value;
        else
            request.headers.emplace_back(name, value);
    }
    // The callback captures only the link and reaches the loader through shared(), which is the
    // only instance because the constructor is private.
    HttpClient::shared()->getAsync(std::move(request), [url](HttpResponse response) {
        ImageLoader& self = ImageLoader::shared();
        if (!response.ok()) {
            // A transport error text wins; otherwise the status is reported, so a 404 gives "HTTP
            // status 404".
            self.finish(url, std::nullopt,
                        response.error.empty() ? "HTTP status " + std::to_string(response.status)
                                               : response.error);
            return;
        }
        auto image = decode(response.body, url);
        if (!image) {
            self.finish(url, std::nullopt, "not a decodable image");
            return;
        }
        // The body is written only after it decodes, so this path never caches undecodable data. A
        // failed write is logged, and the image is still delivered.
        if (auto written = writeFileAtomically(self.cachePath(url), response.body); !written)
            platform::log("ImageLoader: cannot cache %s: %s", url.c_str(), written.error.c_str());
        self.finish(url, image, {});
    });
}

void ImageLoader::finish(const std::string& url, const std::optional<Image>& image,
                         const std::string& error) {
    // extract takes the waiters out before delivering, so a completion that loads the same link
    // again starts a new request instead of joining this list.
    auto node = m_inFlight.extract(url);
    if (image) {
        m_failed.erase(url);
        remember(url, *image);
    } else {
        m_failed.insert(url);
    }
    // After reset the list may be gone, but the caches above are still updated.
    if (node.empty()) return;
    for (auto& t : node.mapped())
        deliver(t, image, error);
}

void ImageLoader::deliver(Target& target, const std::optional<Image>& image, const std::string& error) {
    auto view = target.view.lock();
    // A view freed in the meantime gets nothing, not even its completion.
    if (!view) return;
    auto it = m_tokens.find({view->viewId(), target.state});
    // A later load (or a cancel) for the same view wins: this result is dropped.
    if (it == m_tokens.end() || it->second != target.token) return;
    // On failure the view keeps its placeholder, and the completion still gets nullopt and the
    // error.
    if (image) {
        if (target.state < 0) {
            // The state picks the setter; dynamic_cast skips a view that is not of the expected
            // type.
            if (auto* iv = dynamic_cast<ImageView*>(view.get())) iv->setImage(*image);
        } else if (auto* b = dynamic_cast<Button*>(view.get())) {
            b->setImage(*image, static_cast<ControlState>(target.state));
        }
    }
    // The token is spent, so a later result for this view has nothing to match.
    m_tokens.erase(it);
    if (target.completion) target.completion(image, error);
}

void ImageLoader::remember(const std::string& url, const Image& image) {
    if (auto it = m_memory.find(url); it != m_memory.end())
        m_memoryBytes -= bitmapBytesOf(it->second);
    else
        m_memoryOrder.push_back(url);
    // Replacing a stored link first takes its old bytes off the total, and the link keeps its
    // place in the order.
    m_memory[url] = image;
    m_memoryBytes += bitmapBytesOf(image);
    // The oldest go first, down to the count and to the bytes; the newest is kept whatever its size.
    while (m_memoryOrder.size() > kMemoryLimit ||
           (m_memoryBytes > kMemoryBytes && m_memoryOrder.size() > 1)) {
        // Example: storing a 201st link evicts the first one stored. An order entry whose map
        // entry is already missing is still popped.
        if (auto it = m_memory.find(m_memoryOrder.front()); it != m_memory.end()) {
            m_memoryBytes -= bitmapBytesOf(it->second);
            m_memory.erase(it);
        }
        m_memoryOrder.erase(m_memoryOrder.begin());
    }
}

size_t ImageLoader::memoryBytes() const {
    return m_memoryBytes;
}

std::optional<Image> ImageLoader::cachedImage(const std::string& url) {
    if (auto it = m_memory.find(url); it != m_memory.end()) return it->second;
    // A disk hit here is decoded but not kept in memory. A link never fetched gives nullopt.
    if (auto bytes = readFile(cachePath(url))) return decode(*bytes, url);
    return std::nullopt;
}

bool ImageLoader::hasFailed(const std::string& url) const {
    return m_failed.count(url) > 0;
}

std::filesystem::path ImageLoader::diskCacheFolder() const {
    return Sandbox::caches() / "ImageCache";
}

std::filesystem::path ImageLoader::cachePath(const std::string& url) const {
    auto folder = diskCacheFolder();
    std::error_code ec;
    // The folder is created on every call, with errors ignored, so a write after clearDisk still
    // finds it. The file name is the MD5 hex of the full link.
    std::filesystem::create_directories(folder, ec);
    return folder / md5Hex(url);
}

uint64_t ImageLoader::diskCacheSize() const {
    return folderSize(diskCacheFolder());
}

void ImageLoader::clearMemory() {
    m_memory.clear();
    m_memoryOrder.clear();
    m_memoryBytes = 0;
}

bool ImageLoader::clearDisk() {
    std::error_code ec;
    bool ok = true;
    // Removes each entry under the folder and keeps the folder itself. Any failed removal, or an
    // iterator error such as a missing folder, gives false.
    for (auto& entry : std::filesystem::directory_iterator(diskCacheFolder(), ec))
        if (!removeRecursivelyInside(entry.path(), diskCacheFolder())) ok = false;
    return ok && !ec;
}

void ImageLoader::reset() {
    clearMemory();
    // Requests already sent are not stopped; when they end, finish finds no waiters but still
    // fills the caches. Tokens keep counting from where they were.
    m_tokens.clear();
    m_inFlight.clear();
    m_failed.clear();
    std::lock_guard lock(m_headerMutex);
    m_headers.clear();
}

} // namespace platform::ui
