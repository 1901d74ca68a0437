#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/LaunchAdView.h"

class AppEntrance;

// The launch-screen ad: when launching has finished and the configuration turns it on, an image ad covers
// the launch screen; a tap on it opens the linked page on the selected tab's navigation stack. Made once,
// before launch, and kept for the process. Main thread only, after shareManager().
class SplashAdManager final : public platform::ui::LaunchAdViewDelegate,
                              public std::enable_shared_from_this<SplashAdManager> {
public:
    // Both links must be at least this long, as well as web addresses.
    static constexpr size_t kMinimumUrlLength = 10;
    static constexpr double kImageWait = 2;
    static constexpr double kDuration = 3;
    static constexpr double kImageHeightShare = 0.8;

    static std::shared_ptr<SplashAdManager> shareManager();
    ~SplashAdManager() override = default;

    void setupSplashAd();
    // Starts the ad the shared configuration describes, if any.
    void example01();
    // As example01, with the given configuration (nullptr: none).
    void example01(const std::shared_ptr<const AppEntrance>& configuration);

    // The ad's settings for a configuration; nothing when it shows no ad: no configuration, the switch
    // not "YES", a link shorter than 10 characters, or a link that is not an http or https address.
    static std::optional<platform::ui::LaunchAdConfiguration>
    splashAdConfiguration(const AppEntrance* configuration);

    // The ad on screen, if one is.
    std::shared_ptr<platform::ui::LaunchAdView> launchAdView() const { return m_adView.lock(); }

    void launchAdTapped(platform::ui::LaunchAdView& view, const std::optional<std::string>& openModel,
                        platform::ui::Point point) override;
    void launchAdImageLoaded(platform::ui::LaunchAdView& view, const platform::ui::Image& image) override;
    void launchAdFinished(platform::ui::LaunchAdView& view) override;

private:
    SplashAdManager();

    platform::ObserverToken m_launchObserver;
    std::weak_ptr<platform::ui::LaunchAdView> m_adView;
};
