#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Http.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"

// How the request for one page image is built and which answers count: shared by the download engine
// and the chapter reader, so both fetch the same bytes into the same page files. Stateless; any thread.
class PageRequest final {
public:
    PageRequest() = delete;

    enum class Outcome {
        Failed, // no usable answer: transport error, refused request, non-2xx, unlisted content type
        NoBody, // accepted, but the body is not an image we can decode
        Body,   // an image (decoded) or WebP bytes (decoded when written)
    };

    struct Result {
        Outcome outcome = Outcome::Failed;
        // Why it failed or gave no body; empty otherwise.
        std::string error;
        // Set for a ".webp" link: the raw bytes, whatever the content type said.
        std::optional<std::string> webpBytes;
        // Set for any other link: the decoded picture at the screen's scale.
        std::optional<platform::media::Image> image;
        // Set instead of `image` by acceptResponseUndecoded: the accepted bytes, not yet decoded.
        std::optional<std::string> imageBytes;
    };

    // A GET for the page link with the default time-out and cache policy: "Referer" and "User-Agent"
    // only when not empty, plus the browser headers the one website that wants them checks for.
    static platform::HttpRequest pageRequest(const std::string& url, const std::string& referer,
                                             const std::string& userAgent, const std::string& website);

    // A ".webp" link is taken as WebP bytes whatever the content type.
    static bool isWebPLink(std::string_view url);
    // The media type (parameters dropped, case ignored) is one the page answers may carry.
    static bool isAcceptedContentType(const std::optional<std::string>& contentType);
    static const std::vector<std::string>& acceptedContentTypes();

    // Judges an answer to the page link.
    static Result acceptResponse(const std::string& url, const platform::HttpResponse& response,
                                 double scale);
    // Sends the request synchronously on the calling thread and judges the answer. A request the client
    // would refuse (not http/https, a header holding CR, LF or NUL) fails without being sent.
    static Result perform(platform::HttpClient& client, const platform::HttpRequest& request, double scale);

    // The judgement of acceptResponse in two steps, so that decoding can run on another thread than the
    // request: the first leaves the picture of a non-WebP link undecoded in `imageBytes` (outcome Body);
    // the second decodes it (Body with `image`, or NoBody) and passes any other result through.
    static Result acceptResponseUndecoded(const std::string& url, const platform::HttpResponse& response);
    static Result decodeImageBytes(Result&& result, double scale);

    // How large the picture of a page file may be, for any screen: as wide as the widest screen's long
    // side in pixels and no more pixels than a long strip page holds. A page declaring more (a few bytes
    // can declare gigabytes) is decoded brought down to this, so a page file never holds more.
    static constexpr platform::media::DecodeFit kPageFileFit{.maxWidth = 2800, .maxPixels = 20'000'000};

    // As perform, but judged with acceptResponseUndecoded, and with the URL cache left to the caller: an
    // answer the request's cache policy would have the client store comes back in `bodyToCache`, so the
    // disk work of storing it (storeInCache) stays off the request's thread.
    static Result performUndecoded(platform::HttpClient& client, const platform::HttpRequest& request,
                                   std::optional<std::string>& bodyToCache);
    static void storeInCache(const std::string& url, std::string_view body);

    static constexpr const char* kBrowserHeadersWebsite = "mangachan";
    static constexpr const char* kBrowserAccept = "image/png,image/*;q=0.8,*/*;q=0.5";
    static constexpr const char* kBrowserAcceptLanguage = "zh-CN,zh;q=0.8,en-US;q=0.5,en;q=0.3";
    static constexpr const char* kBrowserAcceptEncoding = "gzip, deflate";
    static constexpr const char* kBrowserConnection = "keep-alive";
};
