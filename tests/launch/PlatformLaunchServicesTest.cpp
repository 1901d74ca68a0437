// The process's default launch services reach the platform's service stand-ins with the launch's
// settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/PlatformLaunchServices.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Value.h"
#include "platform/services/Analytics.h"
#include "platform/services/AudioSession.h"
#include "platform/services/BackgroundTasks.h"
#include "platform/services/CloudDocumentStore.h"
#include "platform/services/CrashReporting.h"
#include "platform/services/PushNotifications.h"
#include "platform/services/RatingPrompt.h"
#include "support/ProcessState.h"
#include "support/TempHome.h"

namespace {

void resetStandIns() {
    platform::CrashReporting::shared().resetForTesting();
    platform::Analytics::shared().resetForTesting();
    platform::AudioSession::shared().resetForTesting();
    platform::BackgroundTasks::shared().resetForTesting();
    platform::RatingPrompt::shared().resetForTesting();
    platform::PushNotifications::shared().resetForTesting();
    platform::CloudDocumentStore::shared().resetForTesting();
}

class PlatformLaunchServicesTest : public ::testing::Test {
protected:
    void SetUp() override { resetStandIns(); }
    void TearDown() override { resetStandIns(); }

    // The members are built in this order and destroyed in reverse, so the services and the
    // delegate go before the clock and the temporary home.
    TempHome home;
    platform::ScopedManualClock clock;
    ProcessState state;
    PlatformLaunchServices services;
    AppDelegate delegate;
};

// The account settings and the cloud root are set before any start call, so the starts can read
// them. The rating prompt is then expected at 3 days, 6 uses and a 6-day reminder period, with
// this launch already counted as one use.
TEST_F(PlatformLaunchServicesTest, OutsideServicesStartWithTheLaunchsSettings) {
    // The accounts are settings of the installation.
    auto& prefs = platform::Preferences::standard();
    prefs.setString(platform::CrashReporting::kIdentifierSetting, "crash-id");
    prefs.setString(platform::Analytics::kKeySetting, "analytics-key");
    std::filesystem::create_directories(home.path() / "cloud");
    platform::CloudDocumentStore::shared().setRootForTesting(home.path() / "cloud");

    services.startCrashReporting();
    EXPECT_EQ(platform::CrashReporting::shared().appIdentifier(), "crash-id");

    services.startAnalytics();
    auto& analytics = platform::Analytics::shared();
    EXPECT_TRUE(analytics.isStarted());
    EXPECT_EQ(analytics.channel(), "App Store");
    EXPECT_FALSE(analytics.crashReportingEnabled());

    services.configureRatingPrompt();
    services.setRatingPromptDelegate(delegate);
    auto& prompt = platform::RatingPrompt::shared();
    ASSERT_TRUE(prompt.isConfigured());
    const auto config = prompt.configuration();
    EXPECT_EQ(config.appIdentifier, AppDelegate::kRatingAppId);
    EXPECT_EQ(config.daysUntilPrompt, 3);
    EXPECT_EQ(config.usesUntilPrompt, 6);
    EXPECT_EQ(config.remindPeriodDays, 6);
    EXPECT_EQ(config.message, AppDelegate::kRatingMessage);
    EXPECT_EQ(prompt.useCount(), 1) << "the launch counts as a use";

    EXPECT_TRUE(services.setAudioCategoryAmbient());
    EXPECT_EQ(platform::AudioSession::shared().category(), platform::AudioCategory::Ambient);

    // Availability is not fixed when the services start; it follows the store's flag from one call
    // to the next.
    EXPECT_TRUE(services.isCloudAvailable());
    platform::CloudDocumentStore::shared().setAvailable(false);
    EXPECT_FALSE(services.isCloudAvailable());
}

TEST_F(PlatformLaunchServicesTest, BackgroundTasksAndPushReachTheirStandIns) {
    auto& tasks = platform::BackgroundTasks::shared();
    const uint64_t id = services.beginBackgroundTask([] {});
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(tasks.isActive(id));
    services.endBackgroundTask(id);
    EXPECT_FALSE(tasks.isActive(id));

    auto& push = platform::PushNotifications::shared();
    services.registerForRemoteNotifications(AppDelegate::kRemoteNotificationTypes,
                                            platform::Value(platform::Value::Dictionary{}));
    EXPECT_EQ(push.registrations(), std::vector<unsigned>{AppDelegate::kRemoteNotificationTypes});
    services.setPushAutoAlert(false);
    EXPECT_FALSE(push.autoAlertEnabled());
    services.handlePushPayload(platform::Value(platform::Value::Dictionary{{"aps", platform::Value("x")}}));
    EXPECT_EQ(push.handledPayloads().size(), 1u);
}

// With no download engine, the services report idle and finished. Crash-safe mode and the
// update-check flag are read from and written to AppDelegate's own statics.
TEST_F(PlatformLaunchServicesTest, WithoutADownloadEngineNothingIsDownloadingAndAllIsDone) {
    EXPECT_FALSE(services.isDownloading());
    EXPECT_TRUE(services.isAllDone());
    services.nextVolDownloadBegin(); // only logged
    EXPECT_EQ(services.isCrashSafeMode(), AppDelegate::isCrashSafeMode());
    services.setUpdateCheckBusy(true);
    EXPECT_TRUE(AppDelegate::updateCheckBusy());
}

} // namespace
