#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/AdNetwork.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace platform {

class BannerAdView;

// What a banner tells the screen that shows it, always on the main queue.
class BannerAdViewDelegate {
public:
    virtual ~BannerAdViewDelegate() = default;
    // The controller the banner's landing screen is presented from; nullptr: the banner cannot open it.
    virtual ui::ViewController* viewControllerForPresentingModalView() = 0;
    virtual void adViewDidLoadAd(BannerAdView& /*view*/) {}
    virtual void adViewDidFailToLoadAd(BannerAdView& /*view*/) {}
    virtual void willPresentModalViewForAd(BannerAdView& /*view*/) {}
    virtual void didDismissModalViewForAd(BannerAdView& /*view*/) {}
    virtual void willLeaveApplicationFromAd(BannerAdView& /*view*/) {}
};

enum class BannerLoadOutcome { Loaded, Failed, Held };
// What following a banner does: open the ad's landing screen over the application, or leave it.
enum class BannerClickAction { OpenModal, LeaveApplication };

// The screen a followed banner opens: the ad's landing page stand-in with a "Close" button.
class BannerAdModalViewController final : public ui::ViewController {
public:
    static constexpr const char* kCloseTitle = "Close";
    // `banner` is a plain non-retaining reference: the banner outlives the screen it opened or is told
    // (through forgetBanner) when it goes first.
    explicit BannerAdModalViewController(BannerAdView* banner) : m_banner(banner) {}
    void loadView() override;
    // The ad's page is light in either appearance, so it keeps the status bar's dark text whatever the
    // application's style is, in dark and night too.
    std::optional<ui::StatusBarContent> preferredStatusBarStyle() const override {
        return ui::StatusBarContent::DarkContent;
    }
    // The "Close" button's action.
    void close();
    void forgetBanner() { m_banner = nullptr; }

private:
    BannerAdView* m_banner;
};

// Stand-in for an outside network's banner view: made with an ad unit and a size, loaded by loadAd.
// How loads end is settable for the process (loaded, failed, or held until completePendingLoad), and a
// person's tap on a loaded banner follows its ad: it opens the landing screen (closing it reports the
// dismissal) or leaves the application, as set. Every call is recorded. In the display the banner is a
// box with the network's name that a person can tap. Main thread only.
class BannerAdView final : public ui::View {
public:
    static constexpr ui::Size kMediumSize{320, 50};

    BannerAdView(std::optional<std::string> adUnitId, ui::Size size, std::string network = AdNetwork::kMoPub);
    ~BannerAdView() override;

    std::string typeName() const override { return "BannerAdView"; }
    const std::optional<std::string>& adUnitId() const { return m_adUnitId; }
    ui::Size adSize() const { return m_size; }
    const std::string& network() const { return m_network; }

    void setDelegate(std::weak_ptr<BannerAdViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<BannerAdViewDelegate> delegate() const { return m_delegate.lock(); }

    // Starts a load; its outcome reaches the delegate on the main queue (held loads wait).
    void loadAd();
    bool isLoading() const { return m_loading; }
    bool isLoaded() const { return m_loaded; }
    // Ends a held load; false when none is loading.
    bool completePendingLoad(bool loaded);

    // A person follows the ad (a tap on a loaded banner): what the click action says. False when no ad
    // is loaded or its landing screen is already open.
    bool click();
    // The user events, one by one.
    bool openModal();
    bool dismissModal();
    bool leaveApplication();
    bool isModalOpen() const { return m_modal != nullptr; }
    const std::shared_ptr<BannerAdModalViewController>& modal() const { return m_modal; }

    // The display's tap.
    bool performTap(ui::Point p) override;
    void layoutSubviews() override;

    const std::vector<AdNetworkCall>& calls() const { return m_calls; }
    size_t callCount(const std::string& operation) const;

    // Process-wide settings and records, for tests and the process.
    static void setLoadOutcome(BannerLoadOutcome outcome);
    static BannerLoadOutcome loadOutcome();
    static void setClickAction(BannerClickAction action);
    static size_t bannersMade();
    // The banner whose load was asked last, while it lives.
    static std::shared_ptr<BannerAdView> latest();
    static void resetAllForTesting();

private:
    void finishLoad(bool loaded);
    template <class F> void tellDelegate(F call);

    std::optional<std::string> m_adUnitId;
    ui::Size m_size;
    std::string m_network;
    std::weak_ptr<BannerAdViewDelegate> m_delegate;
    bool m_loading = false;
    bool m_loaded = false;
    uint64_t m_load = 0;
    std::shared_ptr<BannerAdModalViewController> m_modal;
    std::vector<AdNetworkCall> m_calls;
};

} // namespace platform
