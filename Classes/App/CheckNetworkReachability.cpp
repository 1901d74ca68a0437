/*
 * Both tests read the shared reachability monitor's current status on each call; nothing is cached
 * between calls.
 */
#include "Classes/App/CheckNetworkReachability.h"

#include "platform/foundation/Reachability.h"

using platform::NetworkStatus;
using platform::Reachability;

bool CheckNetworkReachability::checkNetWorkReachablity() {
    return Reachability::shared().currentStatus() != NetworkStatus::None;
}

bool CheckNetworkReachability::checkLocalWiFi() {
    return Reachability::shared().currentStatus() == NetworkStatus::WiFi;
}
