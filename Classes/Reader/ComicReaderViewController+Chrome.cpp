// The reader's chrome: the tap zones, full screen and its bars, the page label and status strip, and the
// bookmark buttons.

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ComicReaderViewController+Internal.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "Classes/Reader/ReaderChrome.h"
#include "Classes/Reader/ReaderStrip.h"
#include "Classes/Reader/ReaderStripGeometry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

using namespace platform::ui;
using namespace readerparts;

// ---- Chrome ----------------------------------------------------------------------------------------------

bool ComicReaderViewController::navigationBarIsInvisible() const {
    auto* nav = navigationController();
    return nav && nav->isNavigationBarHidden();
}

void ComicReaderViewController::setStatusBarHidden(bool hidden) {
    m_hideStatusBar = hidden;
    Application::shared().setStatusBarHidden(hidden);
}

void ComicReaderViewController::handleSingleTap(GestureRecognizer& recognizer) {
    handleSingleTapAt(recognizer.locationInView(view().get()));
}

void ComicReaderViewController::handleSingleTapAt(Point p) {
    auto keep = shared_from_this();
    const Rect bounds = view()->bounds();
    // 1. The thumbnail strip's band and 2. the arrows take no page taps.
    if (m_toolBar && !m_toolBar->isHidden() && m_thumbStripView &&
        p.y > bounds.size.height - m_thumbStripView->frame().size.height - 20)
        return;
    for (const auto& arrow : {m_volumeNextButton, m_volumePreviousButton})
        if (arrow && !arrow->isHidden() && arrow->frame().contains(p)) return;
    // 3.
    auto zone = ReaderChrome::zoneOf(p.x, bounds.size.width, Device::current().isPad());
    if (pref("cancelTapToTurnPage") || (!m_strip && !m_pageViewController)) zone = ReaderChrome::Zone::Middle;
    if (zone == ReaderChrome::Zone::Middle) return enterOrQuitFullscreen();
    if (m_strip) {
        const auto tap = ReaderStripGeometry::sideTap(zone == ReaderChrome::Zone::Left,
                                                      m_strip->indexPathForCenterItem(), pagesCount());
        if (tap.scrollTo)
            m_strip->collectionView()->scrollToItem(IndexPath::forItem(static_cast<int>(*tap.scrollTo), 0),
                                                    CollectionView::ScrollPosition::CenteredVertically, true);
        if (tap.report) bookControllerDidTurnToPage(*tap.report);
        if (tap.chapter == ReaderStripGeometry::EndDrag::PreviousChapter) volumePreviousButtonClicked(false);
        if (tap.chapter == ReaderStripGeometry::EndDrag::NextChapter) {
            showFullScreenAds();
            volumeNextButtonClicked();
        }
        if (!navigationBarIsInvisible()) enterFullScreen();
        return;
    }
    // 4., 5. Horizontal page curl leaves side taps to the container.
    if (!pref(kIsScrollMode) && pref(kIsScrollHorizontally)) return;
    const int64_t number = m_pageViewController->pageNumber();
    const auto tap =
        ReaderChrome::sideTap(zone, number, pagesCount(), m_isTwoPageMode, pref(kIsScrollToLeft));
    if (tap.chapter == ReaderChrome::ChapterEnd::Next) {
        showFullScreenAds();
        return volumeNextButtonClicked();
    }
    if (tap.chapter == ReaderChrome::ChapterEnd::Previous) return volumePreviousButtonClicked(false);
    if (tap.target) {
        m_pageViewController->moveToPage(*tap.target);
        enterFullScreenWithoutAnimation();
    }
}

void ComicReaderViewController::enterOrQuitFullscreen() {
    // The reader's tap takes the bars over: a slide into full screen still pending would undo it.
    ++m_barToggles;
    navigationBarIsInvisible() ? exitFullScreen() : enterFullScreen();
}

void ComicReaderViewController::enterFullScreen() {
    setStatusBarHidden(true);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, true);
    slideToolbarAway(kFullScreenAnimation, true);
    hideVolumeNext();
    hideVolumePrevious();
    layoutAdsViewAnimated(true);
    placeStatusStrip();
}

void ComicReaderViewController::exitFullScreen() {
    setStatusBarHidden(false);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, true);
    auto toolbar = m_toolBar;
    auto label = m_pageIndicatorLabel;
    auto root = view();
    toolbar->setHidden(false);
    View::animate(
        kFullScreenAnimation,
        [toolbar, label, root] {
            toolbar->setOrigin(
                {toolbar->frame().origin.x, root->bounds().size.height - toolbar->frame().size.height});
            label->setAlpha(1);
        },
        [weak = weak_from_this(), label](bool) {
            auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
            // Hidden again while they slid in: the label stays hidden with them.
            if (!self || !self->navigationBarIsInvisible()) label->setHidden(false);
        });
    showVolumePrevious();
    showVolumeNext();
    layoutAdsViewAnimated(true);
    root->bringSubviewToFront(toolbar.get());
    root->bringSubviewToFront(label.get());
    placeStatusStrip();
}

void ComicReaderViewController::enterFullScreenWithoutAnimation() {
    setStatusBarHidden(true);
    if (!navigationBarIsInvisible()) {
        m_toolBar->setOrigin({m_toolBar->frame().origin.x, view()->bounds().size.height});
        m_toolBar->setHidden(true);
        m_pageIndicatorLabel->setAlpha(0);
        if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
        if (m_volumeNextButton) m_volumeNextButton->setHidden(true);
        if (m_volumePreviousButton) m_volumePreviousButton->setHidden(true);
        layoutAdsViewAnimated(true);
        bringAdsToFront();
    } else if (m_volumeNextButton && !m_volumeNextButton->isHidden()) {
        m_volumeNextButton->setHidden(true);
        if (m_volumePreviousButton) m_volumePreviousButton->setHidden(true);
    }
    placeStatusStrip();
}

void ComicReaderViewController::exitFullScreenWithoutAnimation() {
    setStatusBarHidden(false);
    m_toolBar->setHidden(false);
    m_toolBar->setOrigin(
        {m_toolBar->frame().origin.x, view()->bounds().size.height - m_toolBar->frame().size.height});
    m_pageIndicatorLabel->setAlpha(1);
    if (auto* nav = navigationController()) {
        nav->navigationBar().setBarStyle(BarStyle::Black);
        nav->navigationBar().setTranslucent(true);
        nav->setNavigationBarHidden(false, false);
    }
    placeStatusStrip();
}

void ComicReaderViewController::enterFullScreenWhenEnter() {
    setStatusBarHidden(true);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, needSplashNav());
    slideToolbarAway(needSplashNav() ? kSplashFullScreenAnimation : 0, false);
    layoutAdsViewAnimated(true);
    placeStatusStrip();
}

// The toolbar slides below the screen (hidden as it goes) and the page label fades; once away, the label
// is hidden and, when asked, the ads come to the front.
void ComicReaderViewController::slideToolbarAway(double duration, bool adsToFront) {
    auto toolbar = m_toolBar;
    auto label = m_pageIndicatorLabel;
    const double height = view()->bounds().size.height;
    std::weak_ptr<ViewController> weak = weak_from_this();
    View::animate(
        duration,
        [toolbar, label, height] {
            toolbar->setOrigin({toolbar->frame().origin.x, height});
            slidOutOfSight(*toolbar);
            label->setAlpha(0);
        },
        [weak, label, adsToFront](bool) {
            auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
            // A tap that brought the bars back while they slid away keeps them.
            if (self && !self->navigationBarIsInvisible()) return;
            label->setHidden(true);
            if (self && adsToFront) self->bringAdsToFront();
        });
}

void ComicReaderViewController::initPageIndicatorLabel() {
    auto label = m_pageIndicatorLabel;
    label->setBackgroundColor(Color::white(0.1, 0.8));
    label->setCornerRadius(8);
    label->setAlpha(1);
    label->setTextColor(Color::white(1));
    label->setFrame(chromeFrames().pageLabel);
    if (m_pageViewController) pageIndicatorLabelValueChanged(m_pageViewController->currentPage());
    view()->bringSubviewToFront(label.get());
    if (m_statusLabel) view()->bringSubviewToFront(m_statusLabel.get());
}

void ComicReaderViewController::pageIndicatorLabelValueChanged(int64_t display) {
    const bool spread = m_pageViewController && m_pageViewController->viewControllers().size() >= 2;
    const std::string text =
        ReaderChrome::pageLabelText(display, pagesCount(), pref(kIsScrollToLeft), spread);
    m_pageIndicatorLabel->setText(text);
    if (!m_statusLabel) return;
    // The clock as "hh:mm a", local time.
    const auto unix = static_cast<time_t>(platform::Clock::shared().date().timeIntervalSince1970());
    std::tm local{};
    localtime_r(&unix, &local);
    char time[16] = {};
    std::strftime(time, sizeof time, "%I:%M %p", &local);
    auto configuration = AppDelegate::sharedAppEntranceJson();
    const std::string status = ReaderChrome::statusText(text, comicName(), shownChapter().chapterName, time,
                                                        configuration && configuration->isNotManga());
    m_statusLabel->setText(status);
    placeStatusStrip();
}

std::optional<double> ComicReaderViewController::barsBottom() {
    auto* nav = navigationController();
    if (!nav || navigationBarIsInvisible()) return std::nullopt;
    const auto& bar = nav->navigationBar();
    return std::max(0.0, bar.convertRectTo(bar.bounds(), view().get()).maxY());
}

void ComicReaderViewController::placeStatusStrip() {
    const auto bottom = barsBottom();
    if (m_statusLabel) {
        const Size size = view()->bounds().size;
        const double textWidth = m_statusLabel->sizeThatFits({size.width, 20}).width;
        m_statusLabel->setFrame(ReaderChrome::statusStripFrame(size, textWidth, isLongPhone(), bottom));
    }
    // The red bookmark hangs from the top edge, or from below the bars while they show (over the status
    // bar it would hide the battery, under the navigation bar it would not be seen), and below the status
    // strip; the corner back button keeps clear of the status bar in the same way.
    const auto frames = chromeFrames();
    if (m_bookPageMarkRed && !m_bookPageMarkRed->isHidden()) m_bookPageMarkRed->setFrame(frames.bookmarkFlag);
    if (m_backBtn) m_backBtn->setFrame(frames.backButton);
}

void ComicReaderViewController::bookPageMarkPressed() {
    if (isFavorited()) return addBookMark();
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto alert = AlertController::alertView(
        std::nullopt, platform::localizedString(kAddBookmarkNoteKey), platform::localizedString(kCancelKey),
        {platform::localizedString(kConfirmKey)}, 0, [weak](AlertController&, int index) {
            auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
            if (!self || index != 1) return;
            auto delegate = self->comicReaderViewControllerDelegate();
            if (!delegate || !delegate->respondsToAddToShelf()) return;
            delegate->addToShelf();
            self->addBookMark();
            self->setIsFavorited(true);
            platform::NotificationCenter::defaultCenter().post(AppDelegate::kUpdatedLatestNotification);
        });
    alert->show();
}

void ComicReaderViewController::addBookMark() {
    if (!m_bookPageMarkRed->isHidden()) return;
    showBookMark();
    auto delegate = comicReaderViewControllerDelegate();
    if (delegate && delegate->respondsToComicReaderByPageId())
        delegate->comicReaderByPageId(pageRecord(), shownChapter().volumeId, shownChapter().chapterName, 2);
}

void ComicReaderViewController::bookPageMarkRedPressed() {
    if (m_bookPageMarkRed->isHidden()) return;
    hideBookMark();
    auto delegate = comicReaderViewControllerDelegate();
    if (delegate && delegate->respondsToComicReaderByPageId())
        delegate->comicReaderByPageId(pageRecord(), shownChapter().volumeId, shownChapter().chapterName, 3);
}
