#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform {

class AdNetwork;

// One full-screen ad, made by one load; a network makes a new one for every load.
class InterstitialAd final {
public:
    enum class State { Loading, Ready, Failed, Showing, Dismissed };

    InterstitialAd(uint64_t id, std::string network, std::optional<std::string> adUnit)
        : m_id(id), m_network(std::move(network)), m_adUnit(std::move(adUnit)) {}

    uint64_t id() const { return m_id; }
    const std::string& network() const { return m_network; }
    const std::optional<std::string>& adUnit() const { return m_adUnit; }
    State state() const { return m_state; }
    bool isReady() const { return m_state == State::Ready; }

private:
    friend class AdNetwork;
    uint64_t m_id;
    std::string m_network;
    std::optional<std::string> m_adUnit;
    State m_state = State::Loading;
};

// What a network tells its listener, always on the main queue.
class AdNetworkDelegate {
public:
    virtual ~AdNetworkDelegate() = default;
    virtual void adDidLoad(AdNetwork& /*network*/, InterstitialAd& /*ad*/) {}
    virtual void adDidFailToLoad(AdNetwork& /*network*/, InterstitialAd& /*ad*/,
                                 const std::string& /*error*/) {}
    virtual void adDidShow(AdNetwork& /*network*/, InterstitialAd& /*ad*/) {}
    virtual void adDidDismiss(AdNetwork& /*network*/, InterstitialAd& /*ad*/) {}
};

// The screen an ad occupies while it shows: the service's name and a "Close" button a person taps.
// Closing goes through the network's own dismissal, so the listener hears it as from the service.
class InterstitialAdViewController final : public ui::ViewController {
public:
    static constexpr const char* kCloseTitle = "Close";

    // `network` is a plain non-retaining reference: the networks live as long as the process.
    InterstitialAdViewController(std::shared_ptr<InterstitialAd> ad, AdNetwork* network = nullptr)
        : m_ad(std::move(ad)), m_network(network) {}
    const std::shared_ptr<InterstitialAd>& ad() const { return m_ad; }
    unsigned supportedInterfaceOrientations() const override;
    // The ad takes the whole screen: no status bar over it.
    bool prefersStatusBarHidden() const override { return true; }
    // The screen (AdNetworkView.cpp).
    void loadView() override;
    // The "Close" button's action.
    void close();

private:
    std::shared_ptr<InterstitialAd> m_ad;
    AdNetwork* m_network;
};

enum class AdLoadOutcome { Loaded, Failed, Pending };

// One call the application made, for tests: the operation and its argument (an ad unit, a volume).
// Account values are recorded here but never logged.
struct AdNetworkCall {
    std::string operation;
    std::string argument;
};

// Stand-in for one outside advertising service. Every network the configuration can name has one shared
// instance, reached by its name. Loads finish as the test sets (loaded, failed, or held until
// completePendingLoad); a shown ad presents its own screen over the given controller until the user
// closes it (dismissShownAd). Main thread only, as the services are.
class AdNetwork final {
public:
    static constexpr const char* kAdMob = "admob";
    static constexpr const char* kMoPub = "mopub";
    static constexpr const char* kAppLovin = "applovin";
    static constexpr const char* kChartboost = "chartboost";
    static constexpr const char* kUnity = "unity";
    static constexpr const char* kFacebook = "facebook";

    static const std::vector<std::string>& networkNames();
    // The shared stand-in of the network; nullptr for a name outside networkNames().
    static AdNetwork* named(const std::string& name);
    static void resetAllForTesting();

    const std::string& name() const { return m_name; }
    // The service's own name, as its ad screen shows it.
    std::string displayName() const;

    // Starts the service with its account values (either may be missing; the stand-in records that).
    void start(std::optional<std::string> appId = std::nullopt,
               std::optional<std::string> secret = std::nullopt);
    bool isStarted() const { return m_started; }
    std::optional<std::string> appId() const { return m_appId; }
    bool hasSecret() const { return m_hasSecret; }
    void setAppVolume(float volume);
    std::optional<float> appVolume() const { return m_volume; }

    void setDelegate(std::weak_ptr<AdNetworkDelegate> delegate) { m_delegate = std::move(delegate); }

    // A new ad object for the unit, loading; its outcome reaches the delegate on the main queue.
    std::shared_ptr<InterstitialAd> loadInterstitial(std::optional<std::string> adUnit);
    // The ad of the last load.
    std::shared_ptr<InterstitialAd> currentAd() const { return m_current; }
    bool isReady() const { return m_current && m_current->isReady(); }
    // Shows the ready ad over the controller (nullptr: the key window's root); false when none is ready
    // or the controller already presents something.
    bool show(ui::ViewController* presenter);
    // The user closes the ad on screen; false when none shows.
    bool dismissShownAd();
    std::shared_ptr<InterstitialAd> shownAd() const { return m_shown; }

    // How loads from now on end; Pending holds them until completePendingLoad().
    void setLoadOutcome(AdLoadOutcome outcome, std::string error = "no fill");
    // Ends the current load if it is still loading. False when there was none.
    bool completePendingLoad(bool loaded, std::string error = "no fill");

    const std::vector<AdNetworkCall>& calls() const { return m_calls; }
    size_t callCount(const std::string& operation) const;
    size_t adsMade() const { return m_adsMade; }

    void resetForTesting();

private:
    explicit AdNetwork(std::string name) : m_name(std::move(name)) {}
    void finishLoad(const std::shared_ptr<InterstitialAd>& ad, bool loaded, const std::string& error);
    template <class F> void tellDelegate(F call);

    std::string m_name;
    bool m_started = false;
    std::optional<std::string> m_appId;
    bool m_hasSecret = false;
    std::optional<float> m_volume;
    std::weak_ptr<AdNetworkDelegate> m_delegate;
    std::shared_ptr<InterstitialAd> m_current;
    std::shared_ptr<InterstitialAd> m_shown;
    std::weak_ptr<InterstitialAdViewController> m_screen;
    AdLoadOutcome m_outcome = AdLoadOutcome::Loaded;
    std::string m_error = "no fill";
    std::vector<AdNetworkCall> m_calls;
    size_t m_adsMade = 0;
};

} // namespace platform
