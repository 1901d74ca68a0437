#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Classes/App/FullScreenAds.h"
#include "platform/services/AdNetwork.h"

namespace platform::ui {
class ViewController;
}

// The advertising layer: loads and shows full-screen ads of the network a configuration name selects,
// and reloads a network's ad after each dismissal. One shared instance for the process, the listener
// of every network. Main thread only, except sharedAdHelper(), which any thread may call first.
class AdHelper final : public FullScreenAds,
                       public platform::AdNetworkDelegate,
                       public std::enable_shared_from_this<AdHelper> {
public:
    // Account values of the services: settings, never part of the code.
    static constexpr const char* kAdMobUnitSetting = "INKSHELF_ADMOB_INTERSTITIAL_UNIT";
    static constexpr const char* kMoPubPhonePortraitUnitSetting = "INKSHELF_MOPUB_UNIT_PHONE_PORTRAIT";
    static constexpr const char* kMoPubPadPortraitUnitSetting = "INKSHELF_MOPUB_UNIT_PAD_PORTRAIT";
    static constexpr const char* kMoPubPhoneLandscapeUnitSetting = "INKSHELF_MOPUB_UNIT_PHONE_LANDSCAPE";
    static constexpr const char* kMoPubPadLandscapeUnitSetting = "INKSHELF_MOPUB_UNIT_PAD_LANDSCAPE";
    static constexpr const char* kChartboostAppIdSetting = "INKSHELF_CHARTBOOST_APP_ID";
    static constexpr const char* kChartboostSignatureSetting = "INKSHELF_CHARTBOOST_APP_SIGNATURE";
    static constexpr const char* kUnityGameIdSetting = "INKSHELF_UNITY_GAME_ID";
    static constexpr const char* kFacebookPlacementSetting = "INKSHELF_FACEBOOK_PLACEMENT_ID";

    static constexpr const char* kChartboostLocation = "Default";
    static constexpr const char* kUnityPlacement = "video";
    // The configuration's name that selects no network at all.
    static constexpr const char* kNoNetworkName = "heyzap";

    static std::shared_ptr<AdHelper> sharedAdHelper();

    // The ad rule, asked afresh at every request: not in mainland China and the network is reachable.
    bool shouldShowAds() const;
    // Starts AdMob (at the volume), MoPub with the phone-portrait unit and Chartboost.
    void startNetworks(float appVolume) override;
    // Preloads an ad of the named network when the rule allows.
    void loadFullByAdType(const std::optional<std::string>& adType) override;
    // When the rule allows: records the orientation class, then shows the network's ready ad from the
    // controller, or starts a load when none is ready (the request is not kept).
    void showFullScreenAdsByAdType(const std::optional<std::string>& adType,
                                   platform::ui::ViewController* controller) override;
    // Whether the interface was in portrait at the last show request that passed the rule.
    bool isPortraitWhenAdShown() const override { return m_isPortraitBeforeAdsShown; }

    // Each network's own pair: load its next ad; show its ready ad from the controller, else load.
    // AppLovin shows through its own shared interstitial, so it takes no controller. "Custom" is MoPub.
    void loadAdmob() { load(network(platform::AdNetwork::kAdMob)); }
    void ShowAdmobOnViewController(platform::ui::ViewController* c) {
        show(network(platform::AdNetwork::kAdMob), c);
    }
    void loadMopubFull() { load(network(platform::AdNetwork::kMoPub)); }
    void showMbpubFullOnViewController(platform::ui::ViewController* c) {
        show(network(platform::AdNetwork::kMoPub), c);
    }
    void loadAppLovinAd() { load(network(platform::AdNetwork::kAppLovin)); }
    void showApplovinAd() { show(network(platform::AdNetwork::kAppLovin), nullptr); }
    void loadChartboostAds() { load(network(platform::AdNetwork::kChartboost)); }
    void showChartboostAds(platform::ui::ViewController* c) {
        show(network(platform::AdNetwork::kChartboost), c);
    }
    void loadUnityAds() { load(network(platform::AdNetwork::kUnity)); }
    void showUnityAds(platform::ui::ViewController* c) { show(network(platform::AdNetwork::kUnity), c); }
    void loadFBInterstitial() { load(network(platform::AdNetwork::kFacebook)); }
    void showFBInterstitialAd(platform::ui::ViewController* c) {
        show(network(platform::AdNetwork::kFacebook), c);
    }
    void loadCustom() { loadMopubFull(); }
    void ShowCustomOnViewController(platform::ui::ViewController* c) { showMbpubFullOnViewController(c); }

    // The ad object each network holds now (nullptr before its first load).
    std::shared_ptr<platform::InterstitialAd> admobFull() const {
        return network(platform::AdNetwork::kAdMob).currentAd();
    }
    std::shared_ptr<platform::InterstitialAd> mopubFull() const {
        return network(platform::AdNetwork::kMoPub).currentAd();
    }
    std::shared_ptr<platform::InterstitialAd> applovinAd() const {
        return network(platform::AdNetwork::kAppLovin).currentAd();
    }
    std::shared_ptr<platform::InterstitialAd> chartboostInterstitial() const {
        return network(platform::AdNetwork::kChartboost).currentAd();
    }
    std::shared_ptr<platform::InterstitialAd> fbInterstitialAd() const {
        return network(platform::AdNetwork::kFacebook).currentAd();
    }

    // The network a configuration name selects (exact spelling): "admob", "mopub", "applovin", "chb",
    // "unity", "fan"; nothing for "heyzap"; MoPub for any other name and for none.
    static std::optional<std::string> networkForAdType(const std::optional<std::string>& adType);
    // The MoPub unit for the device class and the interface orientation at this moment.
    static std::optional<std::string> mopubAdUnit();

    // Forgets the shared instance and resets every network stand-in (tests).
    static void resetForTesting();

    // Network call-backs.
    void adDidLoad(platform::AdNetwork& network, platform::InterstitialAd& ad) override;
    void adDidFailToLoad(platform::AdNetwork& network, platform::InterstitialAd& ad,
                         const std::string& error) override;
    void adDidDismiss(platform::AdNetwork& network, platform::InterstitialAd& ad) override;

private:
    AdHelper() = default;
    static platform::AdNetwork& network(const char* name) { return *platform::AdNetwork::named(name); }
    void load(platform::AdNetwork& network);
    void show(platform::AdNetwork& network, platform::ui::ViewController* controller);

    bool m_isPortraitBeforeAdsShown = false;
};
