#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace platform {

// A local notification the application asked the system to present.
struct LocalNotificationRecord {
    std::string body;
    std::string soundName;
    Date presentedAt;
};

// Stand-in for the system's local notifications: a notification presented at once is recorded (for
// tests), logged, and shown on the screen as a banner with its text for a few seconds (the Hud's
// notification banners, which a front end draws), since Linux has no notification centre of the phone's
// kind. Safe from any thread; the banner appears on the main thread.
class LocalNotifications final {
public:
    static LocalNotifications& shared();

    // Presents a notification now with the body and the bundle sound of that name.
    void presentNow(const std::string& body, const std::string& soundName);

    std::vector<LocalNotificationRecord> presented() const;
    void reset();

    // The log line of each presented notification: body, then sound name.
    static constexpr const char* kLogFormat = "local notification: %@ (sound %@)";

private:
    LocalNotifications() = default;
    mutable std::mutex m_mutex;
    std::vector<LocalNotificationRecord> m_presented;
};

} // namespace platform
