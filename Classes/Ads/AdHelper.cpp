/*
 * Routes full-screen ad requests to one of the registered ad networks. A configuration name is
 * first mapped to a network name, and the ad rule (region, then reachability) is checked again on
 * every request. Load and show then pick each network's unit or placement from the service
 * settings. The shared instance is created lazily under a mutex and set as the delegate of every
 * named network, and its dismissal callback reloads the network so the next show finds an ad. A
 * show with nothing ready only starts a load, so the first request for a network never displays an
 * ad.
 */
#include "Classes/Ads/AdHelper.h"

#include <mutex>

#include "Classes/App/CheckNetworkReachability.h"
#include "Classes/App/Common.h"
#include "platform/foundation/Log.h"
#include "platform/services/ServiceSettings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"

using platform::AdNetwork;
using platform::ServiceSettings;

namespace {

// Guards only the creation and reset of g_shared; the instance's own methods take no lock.
std::mutex g_sharedMutex;
std::shared_ptr<AdHelper> g_shared;

} // namespace

std::shared_ptr<AdHelper> AdHelper::sharedAdHelper() {
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared) {
        // The constructor is private, so make_shared cannot reach it and new is wrapped directly.
        g_shared = std::shared_ptr<AdHelper>(new AdHelper());
        // Delegates are set while the lock is still held, so a second caller never receives an
        // instance whose networks are not yet registered.
        for (const auto& name : AdNetwork::networkNames())
            AdNetwork::named(name)->setDelegate(g_shared);
    }
    return g_shared;
}

void AdHelper::resetForTesting() {
    std::lock_guard lock(g_sharedMutex);
    g_shared.reset();
    // After this, the next sharedAdHelper call builds a new instance and registers it with the
    // networks again.
    AdNetwork::resetAllForTesting();
}

bool AdHelper::shouldShowAds() const {
    // The region check comes first: in mainland China no reachability check is made at all.
    if (Common::isChinaMainLand()) return false;
    return CheckNetworkReachability::checkNetWorkReachablity();
}

std::optional<std::string> AdHelper::networkForAdType(const std::optional<std::string>& adType) {
    if (adType) {
        // kNoNetworkName is tested before the known names and yields nullopt, so callers do
        // nothing. Matching is exact: "chb" gives Chartboost, but "Admob" falls through to MoPub.
        if (*adType == kNoNetworkName) return std::nullopt;
        if (*adType == "admob") return AdNetwork::kAdMob;
        if (*adType == "mopub") return AdNetwork::kMoPub;
        if (*adType == "applovin") return AdNetwork::kAppLovin;
        if (*adType == "chb") return AdNetwork::kChartboost;
        if (*adType == "unity") return AdNetwork::kUnity;
        if (*adType == "fan") return AdNetwork::kFacebook;
    }
    // Reached for a missing name and for any name not listed above.
    return AdNetwork::kMoPub;
}

std::optional<std::string> AdHelper::mopubAdUnit() {
    // Four units: device class times orientation. Any idiom other than Phone counts as a pad, so a
    // tablet in landscape reads kMoPubPadLandscapeUnitSetting.
    bool phone = platform::ui::Device::current().idiom() == platform::ui::Idiom::Phone;
    bool landscape = platform::ui::isLandscape(platform::ui::Application::shared().statusBarOrientation());
    if (landscape)
        return ServiceSettings::value(phone ? kMoPubPhoneLandscapeUnitSetting
                                            : kMoPubPadLandscapeUnitSetting);
    return ServiceSettings::value(phone ? kMoPubPhonePortraitUnitSetting : kMoPubPadPortraitUnitSetting);
}

void AdHelper::startNetworks(float appVolume) {
    auto* admob = AdNetwork::named(AdNetwork::kAdMob);
    admob->start();
    admob->setAppVolume(appVolume);
    // MoPub is initialised with the phone-portrait unit.
    AdNetwork::named(AdNetwork::kMoPub)
        ->start(platform::ServiceSettings::value(kMoPubPhonePortraitUnitSetting));
    // AppLovin, Unity and Facebook are not started here; Unity is started on its first load.
    AdNetwork::named(AdNetwork::kChartboost)
        ->start(platform::ServiceSettings::value(kChartboostAppIdSetting),
                platform::ServiceSettings::value(kChartboostSignatureSetting));
}

void AdHelper::loadFullByAdType(const std::optional<std::string>& adType) {
    // The rule is checked before the name is mapped, so a refused request maps nothing.
    if (!shouldShowAds()) return;
    if (auto network = networkForAdType(adType)) load(*AdNetwork::named(*network));
}

void AdHelper::showFullScreenAdsByAdType(const std::optional<std::string>& adType,
                                         platform::ui::ViewController* controller) {
    if (!shouldShowAds()) return;
    // Taken before the name is looked at, so "heyzap" records it too.
    m_isPortraitBeforeAdsShown =
        platform::ui::isPortrait(platform::ui::Application::shared().statusBarOrientation());
    if (auto network = networkForAdType(adType)) show(*AdNetwork::named(*network), controller);
}

void AdHelper::load(AdNetwork& network) {
    const std::string& name = network.name();
    // Names only: unit and account values stay out of the log.
    platform::log("ads: %s load", name.c_str());
    if (name == AdNetwork::kMoPub) {
        // The MoPub unit follows the orientation at load time, not the phone-portrait unit it was
        // started with.
        network.loadInterstitial(mopubAdUnit());
    } else if (name == AdNetwork::kAdMob) {
        network.loadInterstitial(ServiceSettings::value(kAdMobUnitSetting));
    } else if (name == AdNetwork::kChartboost) {
        // Chartboost and Unity load by fixed location and placement strings rather than settings.
        network.loadInterstitial(std::string(kChartboostLocation));
    } else if (name == AdNetwork::kUnity) {
        // Unity is started on its first load rather than at launch.
        if (!network.isStarted()) network.start(ServiceSettings::value(kUnityGameIdSetting));
        network.loadInterstitial(std::string(kUnityPlacement));
    } else if (name == AdNetwork::kFacebook) {
        network.loadInterstitial(ServiceSettings::value(kFacebookPlacementSetting));
    } else {
        // Any other network, AppLovin included, loads with no unit.
        network.loadInterstitial(std::nullopt);
    }
}

void AdHelper::show(AdNetwork& network, platform::ui::ViewController* controller) {
    // Nothing ready: the request becomes a load and returns, so the caller must ask again once the
    // ad has loaded.
    if (!network.isReady()) {
        load(network);
        return;
    }
    platform::log("ads: %s show", network.name().c_str());
    // AppLovin shows through its own shared interstitial, not from a controller.
    network.show(network.name() == AdNetwork::kAppLovin ? nullptr : controller);
}

void AdHelper::adDidLoad(AdNetwork& network, platform::InterstitialAd&) {
    platform::log("ads: %s ready", network.name().c_str());
}

void AdHelper::adDidFailToLoad(AdNetwork& network, platform::InterstitialAd&, const std::string& error) {
    platform::log("ads: %s failed to load: %s", network.name().c_str(), error.c_str());
}

void AdHelper::adDidDismiss(AdNetwork& network, platform::InterstitialAd&) {
    platform::log("ads: %s closed", network.name().c_str());
    // Unity loads again only when a show request finds nothing ready.
    if (network.name() == AdNetwork::kUnity) return;
    if (network.name() == AdNetwork::kFacebook) {
        auto& app = platform::ui::Application::shared();
        // After a Facebook ad closes, a hidden status bar is shown again before the reload.
        if (app.isStatusBarHidden()) app.setStatusBarHidden(false);
    }
    // Reloading at once means the next show request finds a ready ad instead of only starting a
    // load.
    load(network);
}
