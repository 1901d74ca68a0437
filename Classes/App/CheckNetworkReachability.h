#pragma once

// The two network tests of the whole system, over the internet route's reachability.
class CheckNetworkReachability final {
public:
    CheckNetworkReachability() = delete;

    // Reachable at all, over Wi-Fi or the cellular network.
    static bool checkNetWorkReachablity();
    // Reachable over Wi-Fi; NO over the cellular network and when not reachable.
    static bool checkLocalWiFi();
};
