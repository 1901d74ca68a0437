#include "platform/services/LocalNotifications.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

namespace platform {

LocalNotifications& LocalNotifications::shared() {
    static LocalNotifications instance;
    return instance;
}

void LocalNotifications::presentNow(const std::string& body, const std::string& soundName) {
    {
        std::lock_guard lock(m_mutex);
        m_presented.push_back({body, soundName, Clock::shared().date()});
    }
    log(kLogFormat, body.c_str(), soundName.c_str());
}

std::vector<LocalNotificationRecord> LocalNotifications::presented() const {
    std::lock_guard lock(m_mutex);
    return m_presented;
}

void LocalNotifications::reset() {
    std::lock_guard lock(m_mutex);
    m_presented.clear();
}

} // namespace platform
