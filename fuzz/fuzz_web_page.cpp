// The web page screen's reader of a fetched page: its title and its links, whatever the page holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ui/WebView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using platform::ui::WebView;
    const std::string html(reinterpret_cast<const char*>(data), size);
    const std::string title = WebView::pageTitle(html);
    if (title.size() > 200) std::abort();
    const auto links = WebView::pageLinks(html, "http://127.0.0.1:8080/ads/page?x=1");
    if (links.size() > WebView::kMaxLinks) std::abort();
    for (const auto& link : links)
        if (!WebView::isLoadableUrl(link.url) || link.title.size() > 200) std::abort();
    return 0;
}
