#include "platform/services/PushNotifications.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

PushNotifications& PushNotifications::shared() {
    static PushNotifications instance;
    return instance;
}

void PushNotifications::setHandlers(TokenHandler onToken, FailureHandler onFailure) {
    std::lock_guard lock(m_mutex);
    m_onToken = std::move(onToken);
    m_onFailure = std::move(onFailure);
}

void PushNotifications::registerForRemoteNotifications(unsigned types, Value::Dictionary /*launchOptions*/,
                                                       std::function<void(bool granted)> completion) {
    bool granted;
    {
        std::lock_guard lock(m_mutex);
        m_registrations.push_back(types);
        // The grant is read when registration happens; a later setAuthorizationGranted() does not
        // change an answer that has already been posted.
        granted = m_granted;
    }
    if (completion)
        RunLoop::main().post([completion = std::move(completion), granted] { completion(granted); });
}

std::vector<unsigned> PushNotifications::registrations() const {
    std::lock_guard lock(m_mutex);
    return m_registrations;
}

void PushNotifications::setAuthorizationGranted(bool granted) {
    std::lock_guard lock(m_mutex);
    m_granted = granted;
}

void PushNotifications::deliverDeviceToken(std::string tokenBytes) {
    TokenHandler handler;
    {
        std::lock_guard lock(m_mutex);
        // The handler is copied under the lock, so a concurrent setHandlers() cannot swap it
        // mid-call; with no token handler set, the token is dropped.
        handler = m_onToken;
    }
    if (handler) RunLoop::main().post([handler, tokenBytes = std::move(tokenBytes)] { handler(tokenBytes); });
}

void PushNotifications::failRegistration(std::string error) {
    FailureHandler handler;
    {
        std::lock_guard lock(m_mutex);
        // As with tokens, a failure with no handler set goes nowhere.
        handler = m_onFailure;
    }
    if (handler) RunLoop::main().post([handler, error = std::move(error)] { handler(error); });
}

void PushNotifications::setAutoAlertEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_autoAlert = enabled;
}

bool PushNotifications::autoAlertEnabled() const {
    std::lock_guard lock(m_mutex);
    return m_autoAlert;
}

void PushNotifications::handleRemoteNotification(Value::Dictionary payload) {
    std::lock_guard lock(m_mutex);
    m_payloads.push_back(std::move(payload));
}

std::vector<Value::Dictionary> PushNotifications::handledPayloads() const {
    std::lock_guard lock(m_mutex);
    return m_payloads;
}

// Each byte becomes two lowercase digits, high nibble first: 0x0A gives "0a" and 0xFF gives "ff";
// empty input gives an empty string.
std::string PushNotifications::hexToken(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 0xf]);
    }
    return hex;
}

// In release builds only the length reaches the log, so 32 bytes log as "<32 bytes>"; debug builds
// log the full hex.
void PushNotifications::logDeviceToken(std::string_view bytes) {
#ifdef NDEBUG
    // Appended piece by piece: GCC 12 at -O3 takes "<" + text for an overlapping copy (-Wrestrict).
    log(kDeviceTokenLogFormat,
        std::string("<").append(std::to_string(bytes.size())).append(" bytes>").c_str());
#else
    log(kDeviceTokenLogFormat, hexToken(bytes).c_str());
#endif
}

void PushNotifications::resetForTesting() {
    std::lock_guard lock(m_mutex);
    m_onToken = nullptr;
    m_onFailure = nullptr;
    m_registrations.clear();
    // These defaults match the member initializers: authorization granted and auto alert on.
    m_granted = true;
    m_autoAlert = true;
    m_payloads.clear();
}

} // namespace platform
