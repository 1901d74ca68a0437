#include "platform/services/ShareSheet.h"

namespace platform {

ShareSheet& ShareSheet::shared() {
    static ShareSheet instance;
    return instance;
}

void ShareSheet::present(ShareItems items, Completion completion) {
    // A new sheet replaces one left open; the old request ends as cancelled.
    if (m_open) finish(false);
    m_requests.push_back(std::move(items));
    m_pending = std::move(completion);
    m_open = true;
}

bool ShareSheet::finish(bool completed, std::optional<std::string> activity) {
    if (!m_open) return false;
    m_open = false;
    auto completion = std::move(m_pending);
    m_pending = nullptr;
    if (completion) completion(completed, completed ? activity : std::nullopt);
    return true;
}

void ShareSheet::resetForTesting() {
    m_requests.clear();
    m_pending = nullptr;
    m_open = false;
}

} // namespace platform
