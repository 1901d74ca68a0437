#include "platform/services/UrlOpener.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"

namespace platform {

UrlOpener& UrlOpener::shared() {
    static UrlOpener opener;
    return opener;
}

bool UrlOpener::canOpen(const std::string& url) const {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

bool UrlOpener::open(const std::string& url) {
    if (!canOpen(url)) {
        log("URL not opened (only web links open): %s", url.c_str());
        return false;
    }
    log(kOpenLogFormat, url.c_str());
    {
        // Only the record is locked; the logging and the hand-off run outside the lock.
        std::lock_guard lock(m_mutex);
        m_opened.push_back(url);
    }
    // A front end drawing the screens opens it in the person's browser.
    ui::Application::shared().openInBrowser(url);
    return true;
}

std::vector<std::string> UrlOpener::openedUrls() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
}

void UrlOpener::resetForTesting() {
    std::lock_guard lock(m_mutex);
    m_opened.clear();
}

} // namespace platform
