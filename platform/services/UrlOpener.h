#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Stand-in for the system's URL opener: links the application hands to other applications (a web
// page, a social network). Only web links (http, https) can be opened; each opened link is recorded and
// logged, and handed to the screens' front end, which opens it in the person's browser (a new tab).
// Safe from any thread.
class UrlOpener final {
public:
    static UrlOpener& shared();

    bool canOpen(const std::string& url) const;
    // Records and logs the link; false (and a log line) for a link that is not http or https.
    bool open(const std::string& url);
    std::vector<std::string> openedUrls() const;
    void resetForTesting();

    static constexpr const char* kOpenLogFormat = "open URL: %s";

private:
    UrlOpener() = default;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

} // namespace platform
