// The reader's banner and full-screen ads.

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/FullScreenAds.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "Classes/Reader/ReaderAdRules.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/services/BannerAdView.h"
#include "platform/services/ServiceSettings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"

using namespace platform::ui;

// Hands the banner's call-backs to the reader while it lives; the banner holds it weakly.
class ReaderBannerDelegate final : public platform::BannerAdViewDelegate {
public:
    explicit ReaderBannerDelegate(std::weak_ptr<ViewController> reader) : m_reader(std::move(reader)) {}

    ViewController* viewControllerForPresentingModalView() override {
        auto r = reader();
        return r ? r->viewControllerForPresentingModalView() : nullptr;
    }
    void adViewDidLoadAd(platform::BannerAdView&) override {
        if (auto r = reader()) r->adViewDidLoadAd();
    }
    void adViewDidFailToLoadAd(platform::BannerAdView&) override {
        if (auto r = reader()) r->adViewDidFailToLoadAd();
    }
    void willPresentModalViewForAd(platform::BannerAdView&) override {
        if (auto r = reader()) r->willPresentModalViewForAd();
    }
    void didDismissModalViewForAd(platform::BannerAdView&) override {
        if (auto r = reader()) r->didDismissModalViewForAd();
    }
    void willLeaveApplicationFromAd(platform::BannerAdView&) override {
        if (auto r = reader()) r->willLeaveApplicationFromAd();
    }

private:
    std::shared_ptr<ComicReaderViewController> reader() const {
        return std::static_pointer_cast<ComicReaderViewController>(m_reader.lock());
    }
    std::weak_ptr<ViewController> m_reader;
};

namespace {

double nowSince1970() {
    return platform::Clock::shared().date().timeIntervalSince1970();
}

bool interfaceIsLandscape() {
    return isLandscape(Screen::main().interfaceOrientation());
}

double screenHeightNow() {
    const Size portrait = Device::current().portraitScreenSize();
    return interfaceIsLandscape() ? portrait.width : portrait.height;
}

// A 568-point phone has no room for the banner in landscape.
bool bannerHiddenInThisOrientation() {
    const Size portrait = Device::current().portraitScreenSize();
    return !Device::current().isPad() && portrait.height == ReaderAdRules::kBannerPhoneHeight &&
           interfaceIsLandscape();
}

} // namespace

void ComicReaderViewController::loadMopubBanner() {
    if (m_stopLoadThumbs || m_hasLeft || m_adView) return;
    if (!ReaderAdRules::bannerAllowed(Device::current().isPad(), screenHeightNow())) return;
    m_adView = std::make_shared<platform::BannerAdView>(
        platform::ServiceSettings::value(kBannerAdUnitSetting),
        Size{ReaderAdRules::kBannerWidth, ReaderAdRules::kBannerHeight}, platform::AdNetwork::kMoPub);
    m_bannerDelegate = std::make_shared<ReaderBannerDelegate>(weak_from_this());
    m_adView->setDelegate(m_bannerDelegate);
    if (!interfaceIsLandscape()) {
        const double height = view()->bounds().height();
        m_adView->setFrame({0, height - ReaderAdRules::kBannerHeight, ReaderAdRules::kBannerWidth,
                            ReaderAdRules::kBannerHeight});
    }
    view()->addSubview(m_adView);
    m_adView->loadAd();
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_foregroundObserver = platform::NotificationCenter::defaultCenter().addObserver(
        kApplicationWillEnterForegroundNotification, [weak](const platform::Notification&) {
            if (auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock()))
                self->enterForeground(true);
        });
    setAdsClicked(false);
}

void ComicReaderViewController::loadInterstitial() {
    if (m_stopLoadThumbs || m_hasLeft) return;
    auto app = AppDelegate::sharedDelegate();
    auto ads = app ? app->fullScreenAds() : nullptr;
    if (!ads) return;
    auto configuration = AppDelegate::sharedAppEntranceJson();
    ads->loadFullByAdType(configuration ? configuration->fullAdType2() : std::nullopt);
}

void ComicReaderViewController::showFullScreenAds() {
    if (!ReaderAdRules::fullScreenAdWanted(pagesCount())) return;
    if (auto app = AppDelegate::sharedDelegate()) app->showFullScreen2WithDelay();
}

void ComicReaderViewController::layoutAdsViewAnimated(bool animated) {
    if (!m_adView) return;
    auto banner = m_adView;
    const Rect frame =
        ReaderAdRules::bannerFrame(view()->bounds().size, banner->frame().size, m_isBannerLoaded);
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto finish = [weak, banner](bool) {
        auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
        // A banner removed meanwhile stays removed.
        if (!self || self->m_adView != banner) return;
        if (self->m_deleteADButton)
            self->m_deleteADButton->setCenter(ReaderAdRules::closeMarkCentre(banner->frame()));
        self->bringAdsToFront();
    };
    if (!animated) {
        banner->setFrame(frame);
        finish(true);
        return;
    }
    View::animate(
        kBannerAnimation, [banner, frame] { banner->setFrame(frame); }, finish);
}

void ComicReaderViewController::bringAdsToFront() {
    auto root = view();
    for (const auto& v :
         std::initializer_list<std::shared_ptr<View>>{m_adView, m_dimView, m_deleteADButton, m_toolBar})
        if (v && v->superview() == root.get()) root->bringSubviewToFront(v.get());
}

void ComicReaderViewController::adViewDidLoadAd() {
    platform::log(kBannerLoadedLog, __PRETTY_FUNCTION__, __LINE__);
    m_isBannerLoaded = true;
    if (!m_adView) return;
    if (!m_deleteADButton) {
        // Only a picture: a touch on it reaches the banner beneath.
        m_deleteADButton = std::make_shared<ImageView>();
        m_deleteADButton->setImage(Image::named(kCloseMarkImage, {24, 24}));
        m_deleteADButton->setFrame({0, 0, 24, 24});
        m_deleteADButton->setTintColor(Color::rgb255(90, 90, 96));
        m_deleteADButton->setUserInteractionEnabled(false);
        m_deleteADButton->setAccessibilityIdentifier("bannerAdCloseMark");
        m_deleteADButton->setCenter(ReaderAdRules::closeMarkCentre(m_adView->frame()));
        view()->addSubview(m_deleteADButton);
    }
    layoutAdsViewAnimated(true);
    const bool hidden = bannerHiddenInThisOrientation();
    m_adView->setHidden(hidden);
    m_deleteADButton->setHidden(hidden);
    if (Device::current().isPad() && m_backBtn) view()->bringSubviewToFront(m_backBtn.get());
}

void ComicReaderViewController::adViewDidFailToLoadAd() {
    m_isBannerLoaded = false;
}

void ComicReaderViewController::willPresentModalViewForAd() {
    m_bannerModalOpen = true;
    setAdsClicked(true);
    m_adsClickedTime = nowSince1970();
}

void ComicReaderViewController::willLeaveApplicationFromAd() {
    setAdsClicked(true);
    m_adsClickedTime = nowSince1970();
}

void ComicReaderViewController::didDismissModalViewForAd() {
    m_bannerModalOpen = false;
    if (auto* nav = navigationController(); nav && nav->navigationBar().barStyle() == BarStyle::Default) {
        nav->navigationBar().setBarStyle(BarStyle::Black);
        nav->navigationBar().setTranslucent(true);
        enterFullScreenWithoutAnimation();
    }
    // This return is the modal view's; the reader coming back on screen does not count it again.
    if (isAdsClicked()) applyClickRule(ReaderAdRules::kModalVisitSeconds);
}

void ComicReaderViewController::enterForeground(bool /*fromNotification*/) {
    // While the banner's landing screen is open the visit goes on: its closing decides.
    if (!isAdsClicked() || m_bannerModalOpen) return;
    applyClickRule(ReaderAdRules::kAwayVisitSeconds);
    afterDelay(kEnterFullScreenAfterReturn, [toggles = m_barToggles](ComicReaderViewController& r) {
        if (r.m_barToggles == toggles) r.enterFullScreen();
    });
}

void ComicReaderViewController::applyClickRule(double threshold) {
    // One rule per return: the click is used up either way.
    setAdsClicked(false);
    const double elapsed = nowSince1970() - m_adsClickedTime;
    if (ReaderAdRules::visitOutcome(elapsed, threshold) == ReaderAdRules::VisitOutcome::RemoveAds)
        removeADsAfterClicking();
    else
        showAdsNotClearedAlert();
}

void ComicReaderViewController::removeADsAfterClicking() {
    removeADS();
    enterFullScreen();
}

void ComicReaderViewController::removeADS() {
    if (m_deleteADButton) m_deleteADButton->removeFromSuperview();
    m_deleteADButton.reset();
    if (m_adView) {
        m_adView->setDelegate({});
        m_adView->removeFromSuperview();
    }
    m_adView.reset();
    m_bannerDelegate.reset();
    m_isBannerLoaded = false;
    m_bannerModalOpen = false;
    m_foregroundObserver.reset();
    if (m_backBtn && m_backBtn->superview() == view().get()) view()->bringSubviewToFront(m_backBtn.get());
}

void ComicReaderViewController::showAdsNotClearedAlert() {
    auto alert = AlertController::alertView(platform::localizedString(kAdsNotClearedTitleKey),
                                            platform::localizedString(kAdsNotClearedMessageKey),
                                            platform::localizedString(kGotItKey), {}, 0, {});
    alert->show();
}
