#include "platform/services/BannerAdView.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/RunLoop.h"
#include "platform/services/AdScreen.h"

namespace platform {

using namespace ui;

namespace {

constexpr int kBannerCaptionTag = 1;
constexpr int kNameTag = 2;

// Shared by every banner in the process; resetAllForTesting puts back these defaults.
struct Registry {
    BannerLoadOutcome outcome = BannerLoadOutcome::Loaded;
    BannerClickAction action = BannerClickAction::OpenModal;
    size_t made = 0;
    // Weak, so keeping it never keeps a banner alive.
    std::weak_ptr<BannerAdView> last;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::string networkDisplayName(const std::string& network) {
    // A name AdNetwork::named does not know is shown as it stands.
    if (auto* n = AdNetwork::named(network)) return n->displayName();
    return network;
}

} // namespace

// ---- The landing screen ------------------------------------------------------------------------------

void BannerAdModalViewController::loadView() {
    AdScreenLook look;
    look.typeName = "BannerAdLandingView";
    look.accessibilityId = "bannerAdLanding";
    look.background = Color::rgb255(236, 240, 246);
    // Without a banner, because it was destroyed or let the page go, the headline falls back to a
    // generic one.
    look.headline = m_banner ? networkDisplayName(m_banner->network()) + " advertiser page"
                             : std::string("Advertiser page");
    look.headlineColor = Color::rgb255(30, 40, 60);
    look.caption = "Opened from a banner advertisement";
    look.captionColor = Color::rgb255(90, 100, 120);
    look.closeTitle = kCloseTitle;
    look.closeBackground = Color::rgb255(30, 40, 60);
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    setView(makeAdScreen(look, [weakSelf] {
        if (auto self = std::dynamic_pointer_cast<BannerAdModalViewController>(weakSelf.lock()))
            self->close();
    }));
}

// With a banner, closing goes through the banner, so its delegate hears of the dismissal.
// Otherwise the page dismisses itself only if it is presented.
void BannerAdModalViewController::close() {
    if (m_banner) {
        m_banner->dismissModal();
        return;
    }
    if (presentingViewController()) dismissViewController(true);
}

// ---- The banner ----------------------------------------------------------------------------------------

BannerAdView::BannerAdView(std::optional<std::string> adUnitId, Size size, std::string network)
    : View(Rect{{0, 0}, size}), m_adUnitId(std::move(adUnitId)), m_size(size), m_network(std::move(network)) {
    // Counted in the registry, so bannersMade() covers every banner, loaded or not.
    ++registry().made;
    // A missing ad unit is recorded as an empty argument.
    m_calls.push_back({"create", m_adUnitId.value_or("")});
    setBackgroundColor(Color::rgb255(246, 248, 252));
    setBorderWidth(1);
    setBorderColor(Color::rgb255(180, 190, 205));
    setClipsToBounds(true);
    setAccessibilityIdentifier("bannerAd");

    auto caption = makeAdLabel(kBannerCaptionTag, "Ad", Font::boldSystem(10), Color::white(1));
    caption->setBackgroundColor(Color::rgb255(176, 96, 0));
    caption->setUserInteractionEnabled(false);
    addSubview(caption);

    auto name = makeAdLabel(kNameTag, "Loading ad…", Font::boldSystem(14), Color::rgb255(30, 40, 60));
    name->setUserInteractionEnabled(false);
    name->setAccessibilityIdentifier("bannerAdText");
    addSubview(name);
    // Lays out once now, so the labels have frames before any other layout pass.
    layoutSubviews();
}

BannerAdView::~BannerAdView() {
    // The page keeps only a raw pointer to this banner, so it is told to forget it before the
    // banner is gone.
    if (m_modal) m_modal->forgetBanner();
}

void BannerAdView::layoutSubviews() {
    const double width = bounds().width(), height = bounds().height();
    for (const auto& v : subviews()) {
        if (v->tag() == kBannerCaptionTag) v->setFrame({4, 4, 22, 14});
        // For a 320 × 50 banner the badge is at (4, 4, 22, 14) and the text at (30, 0, 260, 50).
        if (v->tag() == kNameTag) v->setFrame({30, 0, std::max(0.0, width - 60), height});
    }
}

template <class F> void BannerAdView::tellDelegate(F call) {
    // Told on the main queue, after the call that caused it has returned.
    std::weak_ptr<View> weak = weak_from_this();
    RunLoop::main().post([weak, call = std::move(call)] {
        auto self = std::static_pointer_cast<BannerAdView>(weak.lock());
        if (!self) return;
        if (auto d = self->delegate()) call(*d, *self);
    });
}

void BannerAdView::loadAd() {
    m_calls.push_back({"loadAd", m_adUnitId.value_or("")});
    // Only banners that have loaded, not just been made, become latest().
    registry().last = std::static_pointer_cast<BannerAdView>(shared_from_this());
    m_loading = true;
    // Each load gets a number; a posted finish applies only while that number is still the latest
    // and the banner is still loading.
    const uint64_t load = ++m_load;
    switch (registry().outcome) {
    case BannerLoadOutcome::Held:
        // Held leaves m_loading true until completePendingLoad() ends it.
        return;
    case BannerLoadOutcome::Loaded:
    case BannerLoadOutcome::Failed: {
        const bool loaded = registry().outcome == BannerLoadOutcome::Loaded;
        std::weak_ptr<View> weak = weak_from_this();
        RunLoop::main().post([weak, load, loaded] {
            auto self = std::static_pointer_cast<BannerAdView>(weak.lock());
            // Load 1 posts, then a second loadAd makes m_load 2: the first post does nothing. A
            // completePendingLoad that runs before the post also makes it do nothing.
            if (self && self->m_loading && self->m_load == load) self->finishLoad(loaded);
        });
        return;
    }
    }
}

bool BannerAdView::completePendingLoad(bool loaded) {
    // False when no load is in progress, whether or not the banner ever loaded.
    if (!m_loading) return false;
    finishLoad(loaded);
    return true;
}

void BannerAdView::finishLoad(bool loaded) {
    m_loading = false;
    m_loaded = loaded;
    m_calls.push_back({loaded ? "loaded" : "failed", ""});
    if (auto* name = dynamic_cast<Label*>(viewWithTag(kNameTag))) {
        char size[32];
        std::snprintf(size, sizeof size, "%.0f × %.0f", m_size.width, m_size.height);
        // A 320 × 50 banner of a known network reads "<display name> banner · 320 × 50".
        name->setText(loaded ? networkDisplayName(m_network) + " banner · " + size : "No ad");
    }
    if (loaded)
        tellDelegate([](BannerAdViewDelegate& d, BannerAdView& v) { d.adViewDidLoadAd(v); });
    else
        tellDelegate([](BannerAdViewDelegate& d, BannerAdView& v) { d.adViewDidFailToLoadAd(v); });
}

bool BannerAdView::click() {
    // Refused before a load succeeds and while the landing page is open; a refused click is not
    // recorded.
    if (!m_loaded || m_modal) return false;
    m_calls.push_back({"click", ""});
    // The registry's click action, shared by all banners, picks the page or leaving the
    // application.
    return registry().action == BannerClickAction::OpenModal ? openModal() : leaveApplication();
}

bool BannerAdView::openModal() {
    if (m_modal) return false;
    auto d = delegate();
    ViewController* presenter = d ? d->viewControllerForPresentingModalView() : nullptr;
    // Without a delegate or a controller to present from, nothing is recorded and no page opens.
    if (!presenter) return false;
    m_calls.push_back({"presentModal", ""});
    // Told before the screen shows, as the services do.
    d->willPresentModalViewForAd(*this);
    // The page is given this banner so that its close button comes back to dismissModal.
    m_modal = std::make_shared<BannerAdModalViewController>(this);
    m_modal->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    presenter->presentViewController(m_modal, true);
    return true;
}

bool BannerAdView::dismissModal() {
    if (!m_modal) return false;
    m_calls.push_back({"dismissModal", ""});
    // m_modal is emptied before dismissing, so a second dismissModal returns false and clicks work
    // again.
    auto modal = std::move(m_modal);
    m_modal.reset();
    modal->forgetBanner();
    std::weak_ptr<View> weak = weak_from_this();
    auto tell = [weak] {
        auto self = std::static_pointer_cast<BannerAdView>(weak.lock());
        if (!self) return;
        if (auto d = self->delegate()) d->didDismissModalViewForAd(*self);
    };
    // After an animated dismissal the delegate hears of it once the animation completes; a page
    // that was never presented is reported at once.
    if (modal->presentingViewController())
        modal->dismissViewController(true, tell);
    else
        tell();
    return true;
}

bool BannerAdView::leaveApplication() {
    // Only the delegate is told; nothing else is opened here.
    if (!m_loaded) return false;
    m_calls.push_back({"leaveApplication", ""});
    if (auto d = delegate()) d->willLeaveApplicationFromAd(*this);
    return true;
}

// A tap anywhere on the banner counts as a click.
bool BannerAdView::performTap(Point /*p*/) {
    return click();
}

size_t BannerAdView::callCount(const std::string& operation) const {
    return static_cast<size_t>(std::count_if(
        m_calls.begin(), m_calls.end(), [&](const AdNetworkCall& c) { return c.operation == operation; }));
}

void BannerAdView::setLoadOutcome(BannerLoadOutcome outcome) {
    registry().outcome = outcome;
}

BannerLoadOutcome BannerAdView::loadOutcome() {
    return registry().outcome;
}

void BannerAdView::setClickAction(BannerClickAction action) {
    registry().action = action;
}

size_t BannerAdView::bannersMade() {
    return registry().made;
}

std::shared_ptr<BannerAdView> BannerAdView::latest() {
    return registry().last.lock();
}

// Resets only the shared registry; existing banners keep their own calls and state.
void BannerAdView::resetAllForTesting() {
    registry() = Registry{};
}

} // namespace platform
