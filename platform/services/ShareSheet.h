#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What is offered to the share sheet.
struct ShareItems {
    std::optional<std::string> text;
    std::optional<std::string> url;
    // Encoded image bytes (JPEG or PNG).
    std::optional<std::string> image;
};

// Stand-in for the system share sheet: records what was offered; a test (or front end) finishes the
// last request with the activity the user picked. Main thread only.
class ShareSheet final {
public:
    // activity: the chosen service; nothing when the user cancelled.
    using Completion = std::function<void(bool completed, const std::optional<std::string>& activity)>;

    static ShareSheet& shared();

    void present(ShareItems items, Completion completion = {});
    const std::vector<ShareItems>& requests() const { return m_requests; }
    // Ends the open request; false when none is open.
    bool finish(bool completed, std::optional<std::string> activity = std::nullopt);

    void resetForTesting();

private:
    ShareSheet() = default;
    std::vector<ShareItems> m_requests;
    Completion m_pending;
    bool m_open = false;
};

} // namespace platform
