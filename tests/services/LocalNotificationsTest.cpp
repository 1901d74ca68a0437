/*
 * Checks that a local notification posted from any thread is logged at once and then shown by the
 * HUD as a banner once the main run loop runs. Later banners stack under earlier ones, and each
 * one leaves after the HUD's banner duration on the test clock. The presentation record keeps
 * every notification after its banner is gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ServicesFixture.h"
#include "platform/foundation/Log.h"
#include "platform/services/LocalNotifications.h"
#include "platform/ui/Hud.h"

namespace {

using platform::LocalNotifications;
using platform::ui::Hud;

// Banner bodies in the HUD's order, which the stacking check expects to be first-shown first.
std::vector<std::string> bannerTexts() {
    std::vector<std::string> texts;
    for (const auto& banner : Hud::shared().notificationBanners())
        texts.push_back(banner.body);
    return texts;
}

// The same bodies read from the application's snapshot, so the HUD's list can be compared with
// what the display is given.
std::vector<std::string> bannersInSnapshot() {
    std::vector<std::string> texts;
    const auto snapshot = platform::ui::Application::shared().snapshot();
    for (const auto& banner : snapshot.at("notificationBanners"))
        texts.push_back(banner.at("body").get<std::string>());
    return texts;
}

using Strings = std::vector<std::string>;

TEST_F(ServicesTest, ALocalNotificationIsLoggedAndShownAsABannerForAFewSeconds) {
    platform::Log::Capture log;
    constexpr double kShown = Hud::kNotificationBannerDuration;
    // The new-chapter check presents from a worker thread; the banner comes on the main thread.
    std::thread([] {
        LocalNotifications::shared().presentNow("Lonely Dragon: Chapter 10", "bugu.m4r");
    }).join();
    EXPECT_TRUE(log.contains("local notification: Lonely Dragon: Chapter 10 (sound bugu.m4r)"));
    // The log line already exists before this drain, because presentNow writes it. The banner only
    // appears once the queued main-thread work runs.
    platform::RunLoop::main().drain();
    EXPECT_EQ(bannerTexts(), Strings{"Lonely Dragon: Chapter 10"});

    // A second one while the first shows stands under it; each leaves after its own time.
    clock.advanceBy(1);
    LocalNotifications::shared().presentNow("Other Site: Chapter 3", "novoice.m4a");
    EXPECT_EQ(bannerTexts(), (Strings{"Lonely Dragon: Chapter 10", "Other Site: Chapter 3"}));
    EXPECT_EQ(bannersInSnapshot(), bannerTexts()) << "what the display draws";
    // The clock is now kShown - 0.001 after the first banner appeared, so both banners still show.
    clock.advanceBy(kShown - 1.001);
    EXPECT_EQ(bannerTexts().size(), 2u);
    // At exactly kShown the first banner's time is over and it leaves.
    clock.advanceBy(0.001);
    EXPECT_EQ(bannerTexts(), Strings{"Other Site: Chapter 3"});
    // At kShown + 1 the second banner, shown one second later, reaches its own full duration and
    // leaves too.
    clock.advanceBy(1);
    EXPECT_TRUE(bannerTexts().empty());
    EXPECT_TRUE(bannersInSnapshot().empty());
    EXPECT_EQ(LocalNotifications::shared().presented().size(), 2u) << "the record stays";
}

} // namespace
