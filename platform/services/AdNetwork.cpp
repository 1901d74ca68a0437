#include "platform/services/AdNetwork.h"

#include <map>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

uint64_t g_nextAdId = 1;

} // namespace

unsigned InterstitialAdViewController::supportedInterfaceOrientations() const {
    return ui::OrientationMask::All;
}

void InterstitialAdViewController::close() {
    // Only the ad this screen shows; a stale screen must not close a later one.
    if (m_network && m_network->shownAd() == m_ad) m_network->dismissShownAd();
}

std::string AdNetwork::displayName() const {
    static const std::map<std::string, std::string> names{
        {kAdMob, "AdMob"},           {kMoPub, "MoPub"},     {kAppLovin, "AppLovin"},
        {kChartboost, "Chartboost"}, {kUnity, "Unity Ads"}, {kFacebook, "Audience Network"}};
    auto it = names.find(m_name);
    return it == names.end() ? m_name : it->second;
}

const std::vector<std::string>& AdNetwork::networkNames() {
    static const std::vector<std::string> names{kAdMob, kMoPub, kAppLovin, kChartboost, kUnity, kFacebook};
    return names;
}

AdNetwork* AdNetwork::named(const std::string& name) {
    // Made once and kept for the process, as the services' own shared objects are.
    static const std::map<std::string, std::unique_ptr<AdNetwork>> networks = [] {
        std::map<std::string, std::unique_ptr<AdNetwork>> made;
        for (const auto& n : networkNames())
            made.emplace(n, std::unique_ptr<AdNetwork>(new AdNetwork(n)));
        return made;
    }();
    auto it = networks.find(name);
    return it == networks.end() ? nullptr : it->second.get();
}

void AdNetwork::resetAllForTesting() {
    for (const auto& n : networkNames())
        named(n)->resetForTesting();
}

void AdNetwork::start(std::optional<std::string> appId, std::optional<std::string> secret) {
    m_calls.push_back({"start", appId.value_or("")});
    m_started = true;
    m_appId = std::move(appId);
    m_hasSecret = secret && !secret->empty();
}

void AdNetwork::setAppVolume(float volume) {
    m_calls.push_back({"setAppVolume", std::to_string(volume)});
    m_volume = volume;
}

template <class F> void AdNetwork::tellDelegate(F call) {
    RunLoop::main().post([weak = m_delegate, call = std::move(call)] {
        if (auto delegate = weak.lock()) call(*delegate);
    });
}

std::shared_ptr<InterstitialAd> AdNetwork::loadInterstitial(std::optional<std::string> adUnit) {
    m_calls.push_back({"load", adUnit.value_or("")});
    auto ad = std::make_shared<InterstitialAd>(g_nextAdId++, m_name, std::move(adUnit));
    ++m_adsMade;
    m_current = ad;
    if (m_outcome != AdLoadOutcome::Pending) finishLoad(ad, m_outcome == AdLoadOutcome::Loaded, m_error);
    return ad;
}

void AdNetwork::finishLoad(const std::shared_ptr<InterstitialAd>& ad, bool loaded, const std::string& error) {
    ad->m_state = loaded ? InterstitialAd::State::Ready : InterstitialAd::State::Failed;
    if (loaded)
        tellDelegate([this, ad](AdNetworkDelegate& d) { d.adDidLoad(*this, *ad); });
    else
        tellDelegate([this, ad, error](AdNetworkDelegate& d) { d.adDidFailToLoad(*this, *ad, error); });
}

bool AdNetwork::completePendingLoad(bool loaded, std::string error) {
    if (!m_current || m_current->state() != InterstitialAd::State::Loading) return false;
    finishLoad(m_current, loaded, error);
    return true;
}

bool AdNetwork::show(ui::ViewController* presenter) {
    m_calls.push_back({"show", ""});
    if (!presenter) {
        auto window = ui::Application::shared().keyWindow();
        presenter = window ? window->rootViewController().get() : nullptr;
    }
    if (!isReady() || !presenter || presenter->presentedViewController()) return false;
    auto ad = m_current;
    auto screen = std::make_shared<InterstitialAdViewController>(ad, this);
    screen->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    ad->m_state = InterstitialAd::State::Showing;
    m_shown = ad;
    m_screen = screen;
    presenter->presentViewController(screen, true);
    tellDelegate([this, ad](AdNetworkDelegate& d) { d.adDidShow(*this, *ad); });
    return true;
}

bool AdNetwork::dismissShownAd() {
    if (!m_shown) return false;
    auto ad = std::move(m_shown);
    m_shown.reset();
    ad->m_state = InterstitialAd::State::Dismissed;
    if (auto screen = m_screen.lock(); screen && screen->presentingViewController())
        screen->dismissViewController(true);
    m_screen.reset();
    tellDelegate([this, ad](AdNetworkDelegate& d) { d.adDidDismiss(*this, *ad); });
    return true;
}

void AdNetwork::setLoadOutcome(AdLoadOutcome outcome, std::string error) {
    m_outcome = outcome;
    m_error = std::move(error);
}

size_t AdNetwork::callCount(const std::string& operation) const {
    size_t n = 0;
    for (const auto& c : m_calls)
        if (c.operation == operation) ++n;
    return n;
}

void AdNetwork::resetForTesting() {
    m_started = false;
    m_appId.reset();
    m_hasSecret = false;
    m_volume.reset();
    m_delegate.reset();
    m_current.reset();
    m_shown.reset();
    m_screen.reset();
    m_outcome = AdLoadOutcome::Loaded;
    m_error = "no fill";
    m_calls.clear();
    m_adsMade = 0;
}

} // namespace platform
