#include "platform/services/BannerAdView.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace platform {

using namespace ui;

namespace {

constexpr int kCaptionTag = 1;
constexpr int kNameTag = 2;
constexpr int kCloseTag = 3;
constexpr int kHeadlineTag = 4;
constexpr double kCloseWidth = 88;
constexpr double kCloseHeight = 44;
constexpr double kMargin = 16;
constexpr double kTopInset = 28;

struct Registry {
    BannerLoadOutcome outcome = BannerLoadOutcome::Loaded;
    BannerClickAction action = BannerClickAction::OpenModal;
    size_t made = 0;
    std::weak_ptr<BannerAdView> last;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::string networkDisplayName(const std::string& network) {
    if (auto* n = AdNetwork::named(network)) return n->displayName();
    return network;
}

class LandingView final : public View {
public:
    std::string typeName() const override { return "BannerAdLandingView"; }
    void layoutSubviews() override {
        const double width = bounds().width(), height = bounds().height();
        const double inner = std::max(0.0, width - 2 * kMargin);
        for (const auto& v : subviews()) {
            if (v->tag() == kCloseTag)
                v->setFrame(
                    {std::max(0.0, width - kMargin - kCloseWidth), kTopInset, kCloseWidth, kCloseHeight});
            if (v->tag() == kHeadlineTag) v->setFrame({kMargin, height / 2 - 44, inner, 40});
            if (v->tag() == kCaptionTag) v->setFrame({kMargin, height / 2, inner, 24});
        }
    }
};

} // namespace

// ---- The landing screen ------------------------------------------------------------------------------

void BannerAdModalViewController::loadView() {
    auto root = std::make_shared<LandingView>();
    root->setBackgroundColor(Color::rgb255(236, 240, 246));
    root->setAccessibilityIdentifier("bannerAdLanding");

    auto headline = std::make_shared<Label>();
    headline->setTag(kHeadlineTag);
    headline->setText(m_banner ? networkDisplayName(m_banner->network()) + " advertiser page"
                               : std::string("Advertiser page"));
    headline->setFont(Font::boldSystem(24));
    headline->setTextColor(Color::rgb255(30, 40, 60));
    headline->setTextAlignment(TextAlignment::Center);
    root->addSubview(headline);

    auto caption = std::make_shared<Label>();
    caption->setTag(kCaptionTag);
    caption->setText("Opened from a banner advertisement");
    caption->setFont(Font::system(15));
    caption->setTextColor(Color::rgb255(90, 100, 120));
    caption->setTextAlignment(TextAlignment::Center);
    root->addSubview(caption);

    auto closeButton = std::make_shared<Button>();
    closeButton->setTag(kCloseTag);
    closeButton->setTitle(kCloseTitle);
    closeButton->setTitleColor(Color::white(1));
    closeButton->setTitleFont(Font::boldSystem(17));
    closeButton->setBackgroundColor(Color::rgb255(30, 40, 60));
    closeButton->setCornerRadius(8);
    closeButton->setAccessibilityIdentifier("bannerAdLandingClose");
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    closeButton->addAction(ControlEvent::TouchUpInside, "close:", [weakSelf](Control&) {
        if (auto self = std::dynamic_pointer_cast<BannerAdModalViewController>(weakSelf.lock()))
            self->close();
    });
    root->addSubview(closeButton);
    setView(root);
}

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
    ++registry().made;
    m_calls.push_back({"create", m_adUnitId.value_or("")});
    setBackgroundColor(Color::rgb255(246, 248, 252));
    setBorderWidth(1);
    setBorderColor(Color::rgb255(180, 190, 205));
    setClipsToBounds(true);
    setAccessibilityIdentifier("bannerAd");

    auto caption = std::make_shared<Label>();
    caption->setTag(kCaptionTag);
    caption->setText("Ad");
    caption->setFont(Font::boldSystem(10));
    caption->setTextColor(Color::white(1));
    caption->setBackgroundColor(Color::rgb255(240, 160, 40));
    caption->setTextAlignment(TextAlignment::Center);
    caption->setUserInteractionEnabled(false);
    addSubview(caption);

    auto name = std::make_shared<Label>();
    name->setTag(kNameTag);
    name->setText("Loading ad…");
    name->setFont(Font::boldSystem(14));
    name->setTextColor(Color::rgb255(30, 40, 60));
    name->setTextAlignment(TextAlignment::Center);
    name->setUserInteractionEnabled(false);
    name->setAccessibilityIdentifier("bannerAdText");
    addSubview(name);
    layoutSubviews();
}

BannerAdView::~BannerAdView() {
    if (m_modal) m_modal->forgetBanner();
}

void BannerAdView::layoutSubviews() {
    const double width = bounds().width(), height = bounds().height();
    for (const auto& v : subviews()) {
        if (v->tag() == kCaptionTag) v->setFrame({4, 4, 22, 14});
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
    registry().last = std::static_pointer_cast<BannerAdView>(shared_from_this());
    m_loading = true;
    const uint64_t load = ++m_load;
    switch (registry().outcome) {
    case BannerLoadOutcome::Held:
        return;
    case BannerLoadOutcome::Loaded:
    case BannerLoadOutcome::Failed: {
        const bool loaded = registry().outcome == BannerLoadOutcome::Loaded;
        std::weak_ptr<View> weak = weak_from_this();
        RunLoop::main().post([weak, load, loaded] {
            auto self = std::static_pointer_cast<BannerAdView>(weak.lock());
            if (self && self->m_loading && self->m_load == load) self->finishLoad(loaded);
        });
        return;
    }
    }
}

bool BannerAdView::completePendingLoad(bool loaded) {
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
        name->setText(loaded ? networkDisplayName(m_network) + " banner · " + size : "No ad");
    }
    if (loaded)
        tellDelegate([](BannerAdViewDelegate& d, BannerAdView& v) { d.adViewDidLoadAd(v); });
    else
        tellDelegate([](BannerAdViewDelegate& d, BannerAdView& v) { d.adViewDidFailToLoadAd(v); });
}

bool BannerAdView::click() {
    if (!m_loaded || m_modal) return false;
    m_calls.push_back({"click", ""});
    return registry().action == BannerClickAction::OpenModal ? openModal() : leaveApplication();
}

bool BannerAdView::openModal() {
    if (m_modal) return false;
    auto d = delegate();
    ViewController* presenter = d ? d->viewControllerForPresentingModalView() : nullptr;
    if (!presenter) return false;
    m_calls.push_back({"presentModal", ""});
    // Told before the screen shows, as the services do.
    d->willPresentModalViewForAd(*this);
    m_modal = std::make_shared<BannerAdModalViewController>(this);
    m_modal->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    presenter->presentViewController(m_modal, true);
    return true;
}

bool BannerAdView::dismissModal() {
    if (!m_modal) return false;
    m_calls.push_back({"dismissModal", ""});
    auto modal = std::move(m_modal);
    m_modal.reset();
    modal->forgetBanner();
    std::weak_ptr<View> weak = weak_from_this();
    auto tell = [weak] {
        auto self = std::static_pointer_cast<BannerAdView>(weak.lock());
        if (!self) return;
        if (auto d = self->delegate()) d->didDismissModalViewForAd(*self);
    };
    if (modal->presentingViewController())
        modal->dismissViewController(true, tell);
    else
        tell();
    return true;
}

bool BannerAdView::leaveApplication() {
    if (!m_loaded) return false;
    m_calls.push_back({"leaveApplication", ""});
    if (auto d = delegate()) d->willLeaveApplicationFromAd(*this);
    return true;
}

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

void BannerAdView::resetAllForTesting() {
    registry() = Registry{};
}

} // namespace platform
