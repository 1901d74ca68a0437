#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace platform {

// What a registration asks to be allowed (bits, as the platform numbers them: all three = 7).
namespace PushType {
constexpr unsigned Badge = 1;
constexpr unsigned Sound = 2;
constexpr unsigned Alert = 4;
constexpr unsigned All = Badge | Sound | Alert;
} // namespace PushType

// Stand-in for remote push: records registrations and the payloads handed to the service; a test plays
// the system with deliverDeviceToken() / failRegistration(). Handlers and completions run on the main
// queue. Safe from any thread.
class PushNotifications final {
public:
    using TokenHandler = std::function<void(const std::string& tokenBytes)>;
    using FailureHandler = std::function<void(const std::string& error)>;

    static constexpr const char* kAppIdSetting = "INKSHELF_PUSH_APP_ID";
    static constexpr const char* kDeviceTokenLogFormat = "deviceToken:%@";

    static PushNotifications& shared();

    // The application's call-backs for a token and for a failed registration.
    void setHandlers(TokenHandler onToken, FailureHandler onFailure);
    // Asks for the types; `completion` hears whether the user allowed them.
    void registerForRemoteNotifications(unsigned types, Value::Dictionary launchOptions,
                                        std::function<void(bool granted)> completion = {});
    std::vector<unsigned> registrations() const;
    void setAuthorizationGranted(bool granted);

    // The system's side: a device token arrives, or registration fails.
    void deliverDeviceToken(std::string tokenBytes);
    void failRegistration(std::string error);

    // The service's automatic alert for pushes received while in front.
    void setAutoAlertEnabled(bool enabled);
    bool autoAlertEnabled() const;
    void handleRemoteNotification(Value::Dictionary payload);
    std::vector<Value::Dictionary> handledPayloads() const;

    // Lowercase hexadecimal of the bytes, in order (32 bytes give the usual 64 digits).
    static std::string hexToken(std::string_view bytes);
    // Logs the token as "deviceToken:%@". Release builds (NDEBUG) keep the token out of the log: it
    // addresses this device and is nobody's business in a log file.
    static void logDeviceToken(std::string_view bytes);

    void resetForTesting();

private:
    PushNotifications() = default;
    mutable std::mutex m_mutex;
    TokenHandler m_onToken;
    FailureHandler m_onFailure;
    std::vector<unsigned> m_registrations;
    bool m_granted = true;
    bool m_autoAlert = true;
    std::vector<Value::Dictionary> m_payloads;
};

} // namespace platform
