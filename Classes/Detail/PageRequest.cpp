#include "Classes/Detail/PageRequest.h"

#include <algorithm>
#include <cctype>

#include "platform/foundation/Inflate.h"
#include "platform/foundation/UrlCache.h"
#include "platform/media/ImageCodec.h"

namespace {

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

PageRequest::Result failed(std::string why) {
    PageRequest::Result r;
    r.outcome = PageRequest::Outcome::Failed;
    r.error = std::move(why);
    return r;
}

} // namespace

platform::HttpRequest PageRequest::pageRequest(const std::string& url, const std::string& referer,
                                               const std::string& userAgent, const std::string& website) {
    platform::HttpRequest request;
    request.url = url;
    if (!referer.empty()) request.headers.emplace_back("Referer", referer);
    if (!userAgent.empty()) request.headers.emplace_back("User-Agent", userAgent);
    if (website == kBrowserHeadersWebsite) {
        request.headers.emplace_back("Accept", kBrowserAccept);
        request.headers.emplace_back("Accept-Language", kBrowserAcceptLanguage);
        request.headers.emplace_back("Accept-Encoding", kBrowserAcceptEncoding);
        request.headers.emplace_back("Connection", kBrowserConnection);
    }
    return request;
}

bool PageRequest::isWebPLink(std::string_view url) {
    return url.ends_with(".webp");
}

const std::vector<std::string>& PageRequest::acceptedContentTypes() {
    // Never destroyed: page requests finishing on a worker while the process exits still read it.
    static const auto* types = new std::vector<std::string>{
        "image/tiff",      "image/jpeg",         "image/gif", "image/png",
        "image/ico",       "image/x-icon",       "image/bmp", "image/x-bmp",
        "image/x-xbitmap", "image/x-win-bitmap", "text/html", "image/vnd.microsoft.icon",
    };
    return *types;
}

bool PageRequest::isAcceptedContentType(const std::optional<std::string>& contentType) {
    if (!contentType) return false;
    std::string_view value = *contentType;
    if (auto semicolon = value.find(';'); semicolon != std::string_view::npos)
        value = value.substr(0, semicolon);
    const std::string mediaType = lowercased(trimmed(value));
    const auto& types = acceptedContentTypes();
    return std::find(types.begin(), types.end(), mediaType) != types.end();
}

PageRequest::Result PageRequest::acceptResponse(const std::string& url,
                                                const platform::HttpResponse& response, double scale) {
    return decodeImageBytes(acceptResponseUndecoded(url, response), scale);
}

PageRequest::Result PageRequest::acceptResponseUndecoded(const std::string& url,
                                                         const platform::HttpResponse& response) {
    if (!response.error.empty()) return failed(response.error);
    if (response.status < 200 || response.status > 299)
        return failed("status " + std::to_string(response.status));

    std::string body = response.body;
    // The browser headers ask for gzip or deflate; a host that obliges sends the page compressed.
    if (auto encoding = response.header("Content-Encoding")) {
        const std::string coding = lowercased(trimmed(*encoding));
        if (coding == "gzip" || coding == "deflate") {
            auto inflated = platform::inflate(body);
            if (!inflated) return failed("damaged " + coding + " body");
            body = std::move(*inflated);
        }
    }

    Result result;
    result.outcome = Outcome::Body;
    if (isWebPLink(url)) {
        result.webpBytes = std::move(body);
        return result;
    }
    auto contentType = response.header("Content-Type");
    if (!isAcceptedContentType(contentType))
        return failed("unacceptable content type " + contentType.value_or("(none)"));
    result.imageBytes = std::move(body);
    return result;
}

PageRequest::Result PageRequest::decodeImageBytes(Result&& result, double scale) {
    if (!result.imageBytes) return std::move(result);
    result.image = platform::media::decodeImage(*result.imageBytes, scale, kPageFileFit);
    result.imageBytes.reset();
    if (!result.image) {
        result.outcome = Outcome::NoBody;
        result.error = "body is no image";
    }
    return std::move(result);
}

PageRequest::Result PageRequest::perform(platform::HttpClient& client, const platform::HttpRequest& request,
                                         double scale) {
    if (auto refusal = platform::requestRefusal(request)) return failed(*refusal);
    return acceptResponse(request.url, client.get(request), scale);
}

PageRequest::Result PageRequest::performUndecoded(platform::HttpClient& client,
                                                  const platform::HttpRequest& request,
                                                  std::optional<std::string>& bodyToCache) {
    bodyToCache.reset();
    if (auto refusal = platform::requestRefusal(request)) return failed(*refusal);
    // Only this policy has the client store what it loaded; the others it may keep handling itself.
    const bool storeLater = request.cachePolicy == platform::CachePolicy::UseProtocol;
    platform::HttpRequest sent = request;
    if (storeLater) sent.cachePolicy = platform::CachePolicy::ReloadIgnoringLocalCacheData;
    platform::HttpResponse response = client.get(sent);
    Result result = acceptResponseUndecoded(request.url, response);
    if (storeLater && response.ok()) bodyToCache = std::move(response.body);
    return result;
}

void PageRequest::storeInCache(const std::string& url, std::string_view body) {
    // The cache is a convenience: a failed store changes nothing for the page.
    (void)platform::UrlCache::shared().storeBody(url, body);
}
