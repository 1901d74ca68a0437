#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"

using namespace platform;

namespace {

class ReachabilityTest : public ::testing::Test {
protected:
    void SetUp() override { unsetenv(Reachability::kEnvironmentVariable); }
    void TearDown() override {
        Reachability::shared().setOverride(std::nullopt);
        unsetenv(Reachability::kEnvironmentVariable);
    }
};

TEST_F(ReachabilityTest, StatusNames) {
    const std::vector<std::pair<std::string, std::optional<NetworkStatus>>> cases = {
        {"none", NetworkStatus::None},
        {"wifi", NetworkStatus::WiFi},
        {"WiFi", NetworkStatus::WiFi},
        {"cellular", NetworkStatus::Cellular},
        {"", std::nullopt},
        {"lte", std::nullopt},
        {"wifi ", std::nullopt},
    };
    for (const auto& [name, status] : cases)
        EXPECT_EQ(Reachability::statusNamed(name), status) << name;
}

TEST_F(ReachabilityTest, OverrideBeatsEnvironmentWhichBeatsTheMachine) {
    Reachability& reachability = Reachability::shared();
    EXPECT_EQ(reachability.currentStatus(), Reachability::machineStatus());
    setenv(Reachability::kEnvironmentVariable, "cellular", 1);
    EXPECT_EQ(reachability.currentStatus(), NetworkStatus::Cellular);
    setenv(Reachability::kEnvironmentVariable, "nonsense", 1);
    EXPECT_EQ(reachability.currentStatus(), Reachability::machineStatus());
    setenv(Reachability::kEnvironmentVariable, "none", 1);
    for (NetworkStatus status : {NetworkStatus::WiFi, NetworkStatus::Cellular, NetworkStatus::None}) {
        reachability.setOverride(status);
        EXPECT_EQ(reachability.currentStatus(), status);
    }
    reachability.setOverride(std::nullopt);
    EXPECT_EQ(reachability.currentStatus(), NetworkStatus::None);
}

TEST_F(ReachabilityTest, PostsOnlyWhenTheStatusChanges) {
    Reachability& reachability = Reachability::shared();
    setenv(Reachability::kEnvironmentVariable, "wifi", 1);
    std::vector<NetworkStatus> seen;
    auto token = NotificationCenter::defaultCenter().addObserver(
        Reachability::kChangedNotification,
        [&](const Notification&) { seen.push_back(reachability.currentStatus()); });

    reachability.setOverride(NetworkStatus::WiFi);     // same as before: no news
    reachability.setOverride(NetworkStatus::Cellular); // changed
    reachability.setOverride(NetworkStatus::Cellular); // same
    reachability.setOverride(NetworkStatus::None);     // changed
    reachability.setOverride(std::nullopt);            // back to the environment's Wi-Fi: changed
    EXPECT_EQ(seen, (std::vector<NetworkStatus>{NetworkStatus::Cellular, NetworkStatus::None,
                                                NetworkStatus::WiFi}));
}

} // namespace
