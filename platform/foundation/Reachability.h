#pragma once

#include <mutex>
#include <optional>
#include <string_view>

namespace platform {

enum class NetworkStatus { None, WiFi, Cellular };

// How the machine reaches the internet. By default a non-loopback interface that is up counts as Wi-Fi
// (a desktop has no cellular link); the environment variable INKSHELF_NETWORK ("none", "wifi",
// "cellular") and, above it, a test's override decide instead.
class Reachability final {
public:
    static Reachability& shared();

    NetworkStatus currentStatus() const;
    // Posts kChangedNotification when the status it gives differs from before.
    void setOverride(std::optional<NetworkStatus> status);

    static std::optional<NetworkStatus> statusNamed(std::string_view name);
    // What the interfaces say, ignoring every override.
    static NetworkStatus machineStatus();

    static constexpr const char* kChangedNotification = "kNetworkReachabilityChangedNotification";
    static constexpr const char* kEnvironmentVariable = "INKSHELF_NETWORK";

private:
    Reachability() = default;

    mutable std::mutex m_mutex;
    std::mutex m_settingMutex; // keeps before/after comparisons of concurrent overrides apart
    std::optional<NetworkStatus> m_override;
};

} // namespace platform
