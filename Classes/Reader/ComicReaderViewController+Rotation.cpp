// The reader's orientation lock and what it does around every turn of the interface.

#include "Classes/App/AppDelegate.h"
#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ComicReaderViewController+Internal.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "Classes/Reader/ImageViewController.h"
#include "Classes/Reader/ReaderLayout.h"
#include "Classes/Reader/ReaderStrip.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/BannerAdView.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

using namespace platform::ui;
using namespace readerparts;

// ---- Orientation lock and rotation -----------------------------------------------------------------------

bool ComicReaderViewController::shouldRotate() const {
    if (!Device::current().isPad())
        if (auto app = AppDelegate::sharedDelegate(); app && app->isInBackground()) return false;
    if (!pref(kLockOrientationKey)) return true;
    const bool lockLandscape = pref(kLockLandscapeKey);
    const bool nowLandscape = isLandscape(Screen::main().interfaceOrientation());
    // The device's orientation is where the turn goes: only towards the lock.
    const Orientation target = Device::current().orientation();
    const bool towardsLock = target == Orientation::Unknown || isLandscape(target) == lockLandscape;
    return nowLandscape != lockLandscape && towardsLock;
}

void ComicReaderViewController::rotateIfNeeded() {
    if (!pref(kLockOrientationKey)) return;
    pref(kLockLandscapeKey) ? forceLandscape() : forcePotrait();
}

void ComicReaderViewController::forcePotrait() {
    if (!isLandscape(Screen::main().interfaceOrientation())) return;
    Device::current().setOrientation(Orientation::Portrait);
    afterDelay(0, [](ComicReaderViewController& r) { r.preperRotate(); });
}

void ComicReaderViewController::forceLandscape() {
    if (isLandscape(Screen::main().interfaceOrientation())) return;
    Device::current().setOrientation(Orientation::LandscapeLeft);
    afterDelay(0, [](ComicReaderViewController& r) { r.preperRotate(); });
}

void ComicReaderViewController::preperRotate() {
    Application::shared().rotate(Device::current().orientation());
}

void ComicReaderViewController::viewWillTransitionToSize(Size size) {
    ViewController::viewWillTransitionToSize(size);
    const Orientation from = Screen::main().interfaceOrientation();
    Orientation to = Device::current().orientation();
    if (isLandscape(to) != (size.width > size.height))
        to = size.width > size.height ? Orientation::LandscapeLeft : Orientation::Portrait;
    willRotateToInterfaceOrientation(to);
    // The interface turns when this returns; the layout follows on the next turn of the loop.
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::RunLoop::main().post([weak, to, from] {
        if (auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock())) {
            self->willAnimateRotationToInterfaceOrientation(to);
            self->didRotateFromInterfaceOrientation(from);
        }
    });
}

void ComicReaderViewController::willRotateToInterfaceOrientation(Orientation to) {
    if (m_strip) m_indexPathOfFirstCell = m_strip->indexPathForCenterItem();
    m_isLandscapeUpsideDown = isLandscape(to) && isLandscape(Screen::main().interfaceOrientation());
    platform::NotificationCenter::defaultCenter().post(isLandscape(to) ? kToLandscapeNotification
                                                                       : kToPortraitNotification);
}

void ComicReaderViewController::willAnimateRotationToInterfaceOrientation(Orientation to) {
    // The panel points at a button of the old geometry.
    dismissSharePopOver();
    if (!comicVolume()) {
        if (m_spinner) m_spinner->setCenter(view()->bounds().center());
        return;
    }
    m_pageIndicatorLabel->setAlpha(0);
    if (!pref(kIsContinualScroll)) {
        const bool pad = Device::current().isPad();
        const bool landscape = isLandscape(to);
        const bool spread = pad && landscape && !pref(kSinglePageInLandscape);
        if (spread)
            switchPageMode(0, true, false);
        else
            switchPageMode(pref(kIsScrollMode) ? 1 : 0, false, false);
        if (pad && m_pageViewController) {
            if (!landscape) {
                if (m_readerCover) m_readerCover->removeFromSuperview();
                m_readerCover.reset();
            } else if (spread && !m_readerCover && !m_isLandscapeUpsideDown) {
                addReaderCover();
            }
            // Every spread of a chapter is framed alike, the first one built at set-up included.
            m_pageViewController->view()->setFrame(ReaderLayout::rebuiltContainerFrame(
                {true, landscape, Device::current().portraitScreenSize()}, !spread));
            layoutAdsViewAnimated(true);
        }
    }
    // A phone shows the banner in portrait only.
    if (!Device::current().isPad())
        for (const auto& v : std::initializer_list<std::shared_ptr<View>>{m_adView, m_deleteADButton})
            if (v) v->setHidden(isLandscape(to));
    if (m_strip) {
        // Phones with a notch keep the strip clear of it in landscape.
        const Rect bounds = view()->bounds();
        const ReaderLayout::Screen screen{Device::current().isPad(), isLandscape(to),
                                          Device::current().portraitScreenSize()};
        if (auto inset = ReaderLayout::insetStripFrame(screen, bounds.size))
            m_strip->collectionView()->setFrame(*inset);
        else if (isLongPhone())
            m_strip->collectionView()->setFrame(view()->frame());
        else
            m_strip->collectionView()->setFrame(Rect{{0, 0}, bounds.size});
        rotateCollectionView();
    }
    if (m_volumeNextButton && !m_volumeNextButton->isHidden()) {
        showVolumeNext();
        showVolumePrevious();
    }
    enterFullScreen();
}

void ComicReaderViewController::rotateCollectionView() {
    if (!m_indexPathOfFirstCell || !m_strip) return;
    m_strip->collectionView()->reloadData();
    m_strip->scrollToRowAtTop(*m_indexPathOfFirstCell);
    bookControllerDidTurnToPage(*m_indexPathOfFirstCell);
    m_indexPathOfFirstCell.reset();
}

void ComicReaderViewController::didRotateFromInterfaceOrientation(Orientation from) {
    if (!comicVolume()) {
        m_pageIndicatorLabel->setAlpha(0);
        return;
    }
    // Placed for the size the interface has now, whichever side it came from.
    layoutChrome();
    // The page label and the status strip name the pages shown now: one or a spread of two.
    if (!pref(kIsContinualScroll) && m_pageViewController)
        pageIndicatorLabelValueChanged(m_pageViewController->currentPage());
    if (!navigationBarIsInvisible()) m_pageIndicatorLabel->setAlpha(1);
    layoutAdsViewAnimated(false);
    if (m_readerCover) view()->sendSubviewToBack(m_readerCover.get());
    // The pages shown, once laid out in their places for the new screen, take its fitted zoom scale.
    if (!pref(kIsContinualScroll) && m_pageViewController) {
        view()->layoutIfNeeded();
        for (const auto& shown : m_pageViewController->viewControllers())
            if (auto* page = dynamic_cast<ImageViewController*>(shown.get()))
                page->didRotateFromInterfaceOrientation(from);
    }
}
