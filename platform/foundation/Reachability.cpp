/*
 * Decides the network status in three layers: an override set through setOverride, then the
 * environment variable that statusNamed parses, then the interface scan in machineStatus. m_mutex
 * guards only the override; setOverride holds m_settingMutex across its before and after reads and
 * posts the notification once both locks are released.
 */
#include "platform/foundation/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>

#include "platform/foundation/NotificationCenter.h"

namespace platform {

Reachability& Reachability::shared() {
    static Reachability* reachability =
        new Reachability(); // never destroyed: read from any thread up to exit
    return *reachability;
}

// Lowercases ASCII letters only, so "WiFi" and "WIFI" both match; any other name gives nothing,
// and currentStatus then falls through to the interfaces.
std::optional<NetworkStatus> Reachability::statusNamed(std::string_view name) {
    std::string lowered;
    for (char c : name)
        lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lowered == "none") return NetworkStatus::None;
    if (lowered == "wifi") return NetworkStatus::WiFi;
    if (lowered == "cellular") return NetworkStatus::Cellular;
    return std::nullopt;
}

NetworkStatus Reachability::machineStatus() {
    ifaddrs* list = nullptr;
    // A failing interface query reads as no network.
    if (getifaddrs(&list) != 0) return NetworkStatus::None;
    NetworkStatus status = NetworkStatus::None;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        const unsigned flags = entry->ifa_flags;
        // The first IPv4 or IPv6 interface that is up, running and not loopback makes the answer
        // WiFi.
        if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK)) {
            status = NetworkStatus::WiFi;
            break;
        }
    }
    freeifaddrs(list);
    return status;
}

NetworkStatus Reachability::currentStatus() const {
    {
        std::lock_guard lock(m_mutex);
        if (m_override) return *m_override;
    }
    if (const char* setting = std::getenv(kEnvironmentVariable))
        if (auto status = statusNamed(setting)) return *status;
    return machineStatus();
}

void Reachability::setOverride(std::optional<NetworkStatus> status) {
    bool changed = false;
    {
        std::lock_guard setting(m_settingMutex);
        // currentStatus takes m_mutex itself, so only m_settingMutex may be held around these two
        // reads.
        const NetworkStatus before = currentStatus();
        {
            std::lock_guard lock(m_mutex);
            m_override = status;
        }
        changed = currentStatus() != before;
    }
    // Posted with no lock held: observers read the new status and may set another override.
    if (changed) NotificationCenter::defaultCenter().post(kChangedNotification);
}

} // namespace platform
