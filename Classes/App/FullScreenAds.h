#pragma once

#include <optional>
#include <string>

namespace platform::ui {
class ViewController;
}

// The full-screen advertising layer as the application delegate and the root tab bar use it. The
// advertising layer implements it; the process hands it to the delegate.
class FullScreenAds {
public:
    virtual ~FullScreenAds() = default;

    // Starts the ad networks, the AdMob one at `appVolume`.
    virtual void startNetworks(float appVolume) = 0;
    // Preloads an ad of the named network when the ad rule allows.
    virtual void loadFullByAdType(const std::optional<std::string>& adType) = 0;
    // Shows the named network's ad from the controller when the rule allows.
    virtual void showFullScreenAdsByAdType(const std::optional<std::string>& adType,
                                           platform::ui::ViewController* controller) = 0;
    // Whether the interface was in portrait when an ad was last asked to show.
    virtual bool isPortraitWhenAdShown() const = 0;
};
