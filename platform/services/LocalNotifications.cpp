/*
 * Presents a notification by recording it with the clock's current date, logging it and showing
 * its body as a Hud banner on the main thread. presented returns a copy of the records taken under
 * the mutex, and reset clears only the records.
 */
#include "platform/services/LocalNotifications.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Hud.h"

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
    // The mutex is already released here, so neither the log nor the banner runs while it is held.
    log(kLogFormat, body.c_str(), soundName.c_str());
    // The person sees it as the phone shows one: a banner over the screen for a few seconds.
    if (isMainThread())
        ui::Hud::shared().showNotificationBanner(body);
    else
        dispatchMain([body] { ui::Hud::shared().showNotificationBanner(body); });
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
