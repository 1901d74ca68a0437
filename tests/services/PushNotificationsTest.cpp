/*
 * Checks that a device token given to the push service reaches the registered handler only through
 * the main run loop. It is written as two hex digits per byte, and logged in full only when NDEBUG
 * is not defined.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/PushNotifications.h"

using platform::PushNotifications;

class PushNotificationsTest : public ::testing::Test {
protected:
    // The service is a shared singleton, so its handlers and registrations are reset after each
    // test.
    void TearDown() override { PushNotifications::shared().resetForTesting(); }
};

TEST_F(PushNotificationsTest, TokenReachesTheApplicationAndStaysOutOfReleaseLogs) {
    auto& push = PushNotifications::shared();
    std::string received;
    push.setHandlers([&received](const std::string& token) { received = token; }, {});
    push.registerForRemoteNotifications(platform::PushType::All, {});
    EXPECT_EQ(push.registrations(), std::vector<unsigned>{7u});

    std::string token;
    // Bytes 1, 9, 17, 25 and so on give the hex prefix 01 09 11 19 checked below; 32 bytes make 64
    // digits.
    for (int i = 0; i < 32; ++i)
        token.push_back(static_cast<char>(i * 8 + 1));
    push.deliverDeviceToken(token);
    EXPECT_TRUE(received.empty()) << "delivered through the main queue";
    platform::RunLoop::main().drain();
    EXPECT_EQ(received, token);

    std::string hex = PushNotifications::hexToken(token);
    EXPECT_EQ(hex.substr(0, 16), "0109111921293139");
    EXPECT_EQ(hex.size(), 64u);

    platform::Log::Capture log;
    PushNotifications::logDeviceToken(token);
#ifdef NDEBUG
    EXPECT_FALSE(log.contains(hex));
    EXPECT_TRUE(log.contains("deviceToken:"));
#else
    EXPECT_TRUE(log.contains("deviceToken:" + hex));
#endif
}
