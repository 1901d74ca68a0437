#include <gtest/gtest.h>

#include "Classes/App/CheckNetworkReachability.h"
#include "platform/foundation/Reachability.h"

namespace {

TEST(CheckNetworkReachability, WiFiTestIsYesOnlyOnWiFi) {
    struct Case {
        platform::NetworkStatus status;
        bool reachable, wifi;
    } cases[] = {
        {platform::NetworkStatus::WiFi, true, true},
        {platform::NetworkStatus::Cellular, true, false},
        {platform::NetworkStatus::None, false, false},
    };
    for (const auto& c : cases) {
        platform::Reachability::shared().setOverride(c.status);
        EXPECT_EQ(CheckNetworkReachability::checkNetWorkReachablity(), c.reachable)
            << static_cast<int>(c.status);
        EXPECT_EQ(CheckNetworkReachability::checkLocalWiFi(), c.wifi) << static_cast<int>(c.status);
    }
    platform::Reachability::shared().setOverride(std::nullopt);
}

} // namespace
