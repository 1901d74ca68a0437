/*
 * Exercises the ad layer against scripted ad networks: each AdNetwork counts its calls by name
 * ("load", "show"), tells its delegate of outcomes only when the main run loop is drained, and
 * presents an ad screen that can be dismissed. SetUp gives every test a key window whose root view
 * controller is empty, so whatever AdHelper or AppDelegate presents lands on that root and can be
 * checked. Timing tests move the fixture's clock to exact instants instead of waiting, so each
 * delay is checked at its boundary. networksThatLoaded turns the call counts into the list of
 * networks a configuration name reached.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Ads/AdHelper.h"
#include "Classes/App/AppDelegate.h"
#include "ServicesFixture.h"
#include "platform/services/AdNetwork.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

using platform::AdLoadOutcome;
using platform::AdNetwork;
using platform::InterstitialAd;
using platform::InterstitialAdViewController;
using platform::ui::Orientation;

namespace {

// Keeps each delegate callback as a string in arrival order, so a test can compare the whole
// history or just its tail; "loaded" carries the ad's id so two loads can be told apart.
class Listener final : public platform::AdNetworkDelegate {
public:
    void adDidLoad(AdNetwork&, InterstitialAd& ad) override {
        events.push_back("loaded " + std::to_string(ad.id()));
    }
    void adDidFailToLoad(AdNetwork&, InterstitialAd&, const std::string& error) override {
        events.push_back("failed " + error);
    }
    void adDidShow(AdNetwork&, InterstitialAd&) override { events.push_back("shown"); }
    void adDidDismiss(AdNetwork&, InterstitialAd&) override { events.push_back("dismissed"); }
    std::vector<std::string> events;
};

// Which networks were asked to load, in the order of the stand-ins' list.
std::vector<std::string> networksThatLoaded() {
    std::vector<std::string> names;
    // A network counts once it has any "load" call, however many, and the result follows the order
    // of AdNetwork::networkNames() rather than the order of calls, so expected vectors must list
    // names in that order.
    for (const auto& n : AdNetwork::networkNames())
        if (AdNetwork::named(n)->callCount("load") > 0) names.push_back(n);
    return names;
}

} // namespace

class AdvertisingTest : public ServicesTest {
protected:
    void SetUp() override {
        // The base SetUp runs first, then the window is built and made key with the root attached,
        // so every test can present on root.
        ServicesTest::SetUp();
        window = std::make_shared<platform::ui::Window>();
        root = std::make_shared<platform::ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    // Delegate callbacks and dismissals are queued on the main run loop, so a test sees them only
    // after calling this.
    void drain() { platform::RunLoop::main().drain(); }

    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::ViewController> root;
};

TEST_F(AdvertisingTest, LoadOutcomesReachTheDelegateOnTheMainQueue) {
    auto& network = *AdNetwork::named(AdNetwork::kAdMob);
    auto listener = std::make_shared<Listener>();
    network.setDelegate(listener);

    auto first = network.loadInterstitial("unit");
    // The delegate must not hear of the load inside loadInterstitial itself; the event appears
    // only after drain.
    EXPECT_TRUE(listener->events.empty()) << "never inline";
    drain();
    EXPECT_EQ(listener->events, std::vector<std::string>{"loaded " + std::to_string(first->id())});
    EXPECT_TRUE(network.isReady());

    // The outcome set here applies to the next load: that load fails, isReady turns false, and
    // show returns false without presenting anything.
    network.setLoadOutcome(AdLoadOutcome::Failed, "no fill");
    auto second = network.loadInterstitial("unit");
    EXPECT_NE(second->id(), first->id()) << "a new ad object per load";
    drain();
    EXPECT_EQ(listener->events.back(), "failed no fill");
    EXPECT_FALSE(network.isReady());
    EXPECT_FALSE(network.show(root.get()));

    // A pending load sends nothing on drain, so the history stays at two events ("loaded",
    // "failed") until completePendingLoad(true) resolves it.
    network.setLoadOutcome(AdLoadOutcome::Pending);
    network.loadInterstitial("unit");
    drain();
    EXPECT_EQ(listener->events.size(), 2u);
    EXPECT_TRUE(network.completePendingLoad(true));
    drain();
    ASSERT_TRUE(network.show(root.get()));
    EXPECT_TRUE(dynamic_cast<InterstitialAdViewController*>(root->presentedViewController()));
    EXPECT_FALSE(network.isReady()) << "a shown ad is not shown twice";
    EXPECT_TRUE(network.dismissShownAd());
    drain();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The tail of the history must be "shown" followed by "dismissed", both delivered only after
    // drain.
    EXPECT_EQ(std::vector<std::string>(listener->events.end() - 2, listener->events.end()),
              (std::vector<std::string>{"shown", "dismissed"}));
}

TEST_F(AdvertisingTest, ConfigurationNamesPickTheNetwork) {
    struct Case {
        std::optional<std::string> name;
        std::vector<std::string> loaded;
    };
    // Names are matched case-sensitively: "AdMob" falls to MoPub just as the unknown "xyz" and the
    // missing name do, while "heyzap" loads no network at all.
    const Case cases[] = {
        {"admob", {AdNetwork::kAdMob}},
        {"mopub", {AdNetwork::kMoPub}},
        {"applovin", {AdNetwork::kAppLovin}},
        {"chb", {AdNetwork::kChartboost}},
        {"unity", {AdNetwork::kUnity}},
        {"fan", {AdNetwork::kFacebook}},
        {"heyzap", {}},
        {"AdMob", {AdNetwork::kMoPub}},
        {"xyz", {AdNetwork::kMoPub}},
        {std::nullopt, {AdNetwork::kMoPub}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.value_or("(none)"));
        // Each case expects only its own network to have loaded, so the reset must leave nothing
        // from earlier cases in the counts.
        AdHelper::resetForTesting();
        AdHelper::sharedAdHelper()->loadFullByAdType(c.name);
        EXPECT_EQ(networksThatLoaded(), c.loaded);
    }
}

TEST_F(AdvertisingTest, RuleOffMeansNoAdsAndTheOrientationRecordStays) {
    auto helper = AdHelper::sharedAdHelper();
    platform::ui::Application::shared().setStatusBarOrientation(Orientation::Portrait);
    // The orientation at the moment of the call is recorded even though "heyzap" reaches no
    // network.
    helper->showFullScreenAdsByAdType("heyzap", root.get());
    EXPECT_TRUE(helper->isPortraitWhenAdShown()) << "recorded even for the name that shows nothing";

    platform::ui::Application::shared().setStatusBarOrientation(Orientation::LandscapeLeft);
    Common::setLocaleOverride(std::vector<std::string>{"zh-Hans"}, std::string("CN"));
    // With a zh-Hans/CN locale, and then with no reachable network, neither load nor show reaches
    // any network, and the portrait record from the first call is kept rather than replaced by
    // landscape.
    helper->loadFullByAdType("admob");
    helper->showFullScreenAdsByAdType("admob", root.get());
    Common::setLocaleOverride(std::vector<std::string>{"en"}, std::string("US"));
    platform::Reachability::shared().setOverride(platform::NetworkStatus::None);
    helper->loadFullByAdType("admob");
    helper->showFullScreenAdsByAdType("admob", root.get());
    EXPECT_TRUE(networksThatLoaded().empty());
    EXPECT_TRUE(helper->isPortraitWhenAdShown());

    platform::Reachability::shared().setOverride(platform::NetworkStatus::Cellular);
    // Once the network is reachable over cellular, the call records the current landscape
    // orientation again, even with the name that shows nothing.
    helper->showFullScreenAdsByAdType("heyzap", root.get());
    EXPECT_FALSE(helper->isPortraitWhenAdShown());
}

TEST_F(AdvertisingTest, ShowOrLoadAndReloadAfterDismissal) {
    auto helper = AdHelper::sharedAdHelper();
    for (const char* name : {"admob", "unity"}) {
        SCOPED_TRACE(name);
        auto& network = *AdNetwork::named(*AdHelper::networkForAdType(std::string(name)));
        // The first show finds nothing ready, so it only starts a load; the second show, after
        // drain has delivered that load, presents the ad. The load count after dismissal then
        // tells whether the network reloads at once.
        helper->showFullScreenAdsByAdType(name, root.get());
        drain();
        EXPECT_EQ(network.callCount("load"), 1u) << "nothing ready: a load, no show";
        EXPECT_EQ(root->presentedViewController(), nullptr);

        helper->showFullScreenAdsByAdType(name, root.get());
        ASSERT_NE(root->presentedViewController(), nullptr);
        network.dismissShownAd();
        drain();
        // Every network but Unity loads its next ad at once.
        EXPECT_EQ(network.callCount("load"), std::string(name) == "unity" ? 1u : 2u);
    }
}

TEST_F(AdvertisingTest, MoPubUnitFollowsDeviceAndOrientation) {
    auto& prefs = platform::Preferences::standard();
    prefs.setString(AdHelper::kMoPubPhonePortraitUnitSetting, "phone-portrait");
    prefs.setString(AdHelper::kMoPubPhoneLandscapeUnitSetting, "phone-landscape");
    prefs.setString(AdHelper::kMoPubPadPortraitUnitSetting, "pad-portrait");
    prefs.setString(AdHelper::kMoPubPadLandscapeUnitSetting, "pad-landscape");
    struct Case {
        platform::ui::DeviceClass device;
        Orientation orientation;
        const char* unit;
    };
    // Upside-down portrait counts as portrait, and an unknown orientation falls back to the
    // portrait unit.
    const Case cases[] = {
        {platform::ui::DeviceClass::Phone47, Orientation::Portrait, "phone-portrait"},
        {platform::ui::DeviceClass::Phone47, Orientation::LandscapeRight, "phone-landscape"},
        {platform::ui::DeviceClass::Pad97, Orientation::PortraitUpsideDown, "pad-portrait"},
        {platform::ui::DeviceClass::Pad97, Orientation::LandscapeLeft, "pad-landscape"},
        {platform::ui::DeviceClass::Phone47, Orientation::Unknown, "phone-portrait"},
    };
    for (const auto& c : cases) {
        platform::ui::Device::current().setDeviceClass(c.device);
        platform::ui::Application::shared().setStatusBarOrientation(c.orientation);
        EXPECT_EQ(AdHelper::mopubAdUnit(), c.unit);
    }
}

TEST_F(AdvertisingTest, AppDelegateTimesThePreloadAndTheDelayedShow) {
    AppDelegate app;
    app.setWindow(window);
    app.setFullScreenAds(AdHelper::sharedAdHelper());
    // initAds starts AdMob with the app's volume, MoPub and Chartboost, but not Unity.
    app.initAds();
    auto& mopub = *AdNetwork::named(AdNetwork::kMoPub);
    EXPECT_TRUE(AdNetwork::named(AdNetwork::kAdMob)->isStarted());
    EXPECT_EQ(AdNetwork::named(AdNetwork::kAdMob)->appVolume(), AppDelegate::kAdAppVolume);
    EXPECT_TRUE(mopub.isStarted());
    EXPECT_TRUE(AdNetwork::named(AdNetwork::kChartboost)->isStarted());
    EXPECT_FALSE(AdNetwork::named(AdNetwork::kUnity)->isStarted());

    // No configuration in memory: MoPub serves the first kind.
    clock.advanceTo(2.9);
    EXPECT_EQ(mopub.callCount("load"), 0u);
    clock.advanceTo(3.0);
    EXPECT_EQ(mopub.callCount("load"), 1u);
    drain();

    // A modal screen on the root when the delay ends: the request is dropped, not kept.
    auto modal = std::make_shared<platform::ui::ViewController>();
    // The modal appears one second in and is still up when the delay ends, which assumes
    // kShowFullScreen1Delay lies between 1.29 and 2 seconds (the next segment checks 1.29 as too
    // early); since nothing is shown once the modal goes away, the request was dropped rather than
    // kept.
    app.showFullScreen1WithDelay();
    clock.advanceBy(1.0);
    root->presentViewController(modal, false);
    clock.advanceBy(1.0);
    EXPECT_EQ(root->presentedViewController(), modal.get());
    root->dismissViewController(false);
    drain();
    EXPECT_EQ(mopub.callCount("show"), 0u);

    // Nothing presented when the delay ends: the ad shows.
    app.showFullScreen1WithDelay();
    double requested = clock->now();
    clock.advanceTo(requested + 1.29);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    clock.advanceTo(requested + AppDelegate::kShowFullScreen1Delay);
    EXPECT_TRUE(dynamic_cast<InterstitialAdViewController*>(root->presentedViewController()));

    // An ad already on screen counts as a presented screen.
    app.showFullScreen1();
    // The direct call finds the ad screen from the delayed show still presented, so the show count
    // stays at one.
    EXPECT_EQ(mopub.callCount("show"), 1u);
}

namespace {

// Depth-first, pre-order search that tests the view itself before its subviews and returns the
// first view whose accessibility identifier matches; a null view gives null.
std::shared_ptr<platform::ui::View> viewNamed(const std::shared_ptr<platform::ui::View>& root,
                                              const std::string& id) {
    if (!root) return nullptr;
    if (root->accessibilityIdentifier() == id) return root;
    for (const auto& sub : root->subviews())
        if (auto found = viewNamed(sub, id)) return found;
    return nullptr;
}

} // namespace

TEST_F(AdvertisingTest, ClosingTheAdScreenIsTheServicesDismissal) {
    // For each of three networks, tapping the ad screen's own close button must act like the
    // network's dismissal: the screen goes, the status bar returns, the shown ad clears, and
    // exactly one new load follows.
    auto helper = AdHelper::sharedAdHelper();
    for (const char* name : {"admob", "chb", "fan"}) {
        SCOPED_TRACE(name);
        auto& network = *AdNetwork::named(*AdHelper::networkForAdType(std::string(name)));
        helper->loadFullByAdType(std::string(name));
        drain();
        helper->showFullScreenAdsByAdType(name, root.get());
        auto screen =
            std::dynamic_pointer_cast<InterstitialAdViewController>(root->presentedViewControllerShared());
        ASSERT_TRUE(screen);
        auto title = std::dynamic_pointer_cast<platform::ui::Label>(
            viewNamed(screen->view(), "interstitialAdNetwork"));
        ASSERT_TRUE(title);
        // The screen's title label names the network that serves the ad, found by its
        // accessibility identifier.
        EXPECT_EQ(title->text(), network.displayName());
        EXPECT_TRUE(platform::ui::Application::shared().isStatusBarHidden()) << "the ad fills the screen";
        auto close =
            std::dynamic_pointer_cast<platform::ui::Button>(viewNamed(screen->view(), "interstitialAdClose"));
        ASSERT_TRUE(close);
        const size_t loadsBefore = network.callCount("load");

        EXPECT_TRUE(close->sendTap());
        drain();
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_FALSE(platform::ui::Application::shared().isStatusBarHidden()) << "back with the screen below";
        EXPECT_EQ(network.shownAd(), nullptr);
        EXPECT_EQ(network.callCount("load"), loadsBefore + 1) << "the layer heard the dismissal and reloaded";

        // A second tap on the stale screen must not touch the next ad.
        helper->showFullScreenAdsByAdType(name, root.get());
        ASSERT_NE(network.shownAd(), nullptr);
        close->sendTap();
        EXPECT_NE(network.shownAd(), nullptr);
        network.dismissShownAd();
        drain();
    }
}

TEST_F(AdvertisingTest, SecondKindShowsAfterItsOwnDelayAndSharesTheAdObject) {
    AppDelegate app;
    app.setWindow(window);
    app.setFullScreenAds(AdHelper::sharedAdHelper());
    auto helper = AdHelper::sharedAdHelper();
    auto& mopub = *AdNetwork::named(AdNetwork::kMoPub);
    // No configuration: both kinds fall to MoPub, so the preload of the first serves the second.
    app.loadInterstitial1();
    drain();
    auto preloaded = helper->mopubFull();
    ASSERT_TRUE(preloaded);

    app.showFullScreen2WithDelay();
    const double requested = clock->now();
    // Nothing is presented at 0.85 seconds, so the test assumes kShowFullScreen2Delay is later
    // than that.
    clock.advanceTo(requested + 0.85);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    clock.advanceTo(requested + AppDelegate::kShowFullScreen2Delay);
    auto screen = dynamic_cast<InterstitialAdViewController*>(root->presentedViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->ad(), preloaded);
    EXPECT_EQ(mopub.callCount("load"), 1u);
}

TEST_F(AdvertisingTest, EachNetworksOwnPairReachesOnlyThatNetwork) {
    auto helper = AdHelper::sharedAdHelper();
    using Op = void (*)(AdHelper&, platform::ui::ViewController*);
    struct Case {
        const char* network;
        Op load;
        Op show;
        // Reads the helper's stored ad for the network; Unity keeps none, so its case leaves this
        // null and the check is skipped.
        std::shared_ptr<InterstitialAd> (*field)(const AdHelper&);
    };
    // The custom pair also goes through MoPub and fills the same mopubFull member as MoPub's own
    // pair.
    const Case cases[] = {
        {AdNetwork::kAdMob, [](AdHelper& h, platform::ui::ViewController*) { h.loadAdmob(); },
         [](AdHelper& h, platform::ui::ViewController* c) { h.ShowAdmobOnViewController(c); },
         [](const AdHelper& h) { return h.admobFull(); }},
        {AdNetwork::kMoPub, [](AdHelper& h, platform::ui::ViewController*) { h.loadMopubFull(); },
         [](AdHelper& h, platform::ui::ViewController* c) { h.showMbpubFullOnViewController(c); },
         [](const AdHelper& h) { return h.mopubFull(); }},
        {AdNetwork::kMoPub, [](AdHelper& h, platform::ui::ViewController*) { h.loadCustom(); },
         [](AdHelper& h, platform::ui::ViewController* c) { h.ShowCustomOnViewController(c); },
         [](const AdHelper& h) { return h.mopubFull(); }},
        {AdNetwork::kAppLovin, [](AdHelper& h, platform::ui::ViewController*) { h.loadAppLovinAd(); },
         [](AdHelper& h, platform::ui::ViewController*) { h.showApplovinAd(); },
         [](const AdHelper& h) { return h.applovinAd(); }},
        {AdNetwork::kChartboost, [](AdHelper& h, platform::ui::ViewController*) { h.loadChartboostAds(); },
         [](AdHelper& h, platform::ui::ViewController* c) { h.showChartboostAds(c); },
         [](const AdHelper& h) { return h.chartboostInterstitial(); }},
        {AdNetwork::kUnity, [](AdHelper& h, platform::ui::ViewController*) { h.loadUnityAds(); },
         [](AdHelper& h, platform::ui::ViewController* c) { h.showUnityAds(c); }, nullptr},
        {AdNetwork::kFacebook, [](AdHelper& h, platform::ui::ViewController*) { h.loadFBInterstitial(); },
         [](AdHelper& h, platform::ui::ViewController* c) { h.showFBInterstitialAd(c); },
         [](const AdHelper& h) { return h.fbInterstitialAd(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.network);
        AdHelper::resetForTesting();
        // The shared helper is fetched again after the reset, so the test never keeps using the
        // helper from before it.
        helper = AdHelper::sharedAdHelper();
        auto& network = *AdNetwork::named(c.network);
        // With nothing ready, the show only starts a load on this one network and shows nothing.
        c.show(*helper, root.get());
        EXPECT_EQ(networksThatLoaded(), std::vector<std::string>{c.network}) << "nothing ready: a load";
        EXPECT_EQ(network.callCount("show"), 0u);
        drain();
        if (c.field) {
            // After drain the helper's stored ad must be the very object the network reports as
            // current.
            EXPECT_EQ(c.field(*helper), network.currentAd());
        }
        c.show(*helper, root.get());
        ASSERT_TRUE(network.shownAd());
        // AppLovin's ad is shown over the window's root by the service itself.
        EXPECT_TRUE(dynamic_cast<InterstitialAdViewController*>(root->presentedViewController()));
        network.dismissShownAd();
        drain();
        // A load after dismissal must not show again, so the show count stays at one.
        c.load(*helper, nullptr);
        EXPECT_EQ(network.callCount("show"), 1u);
    }
}
