#include "Classes/Reader/ComicReaderViewController.h"

#include <atomic>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/CheckNetworkReachability.h"
#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/App/NoAnimSegue.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/App/TagedOperationQueue.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/DownloadedVolume.h"
#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ReaderLayout.h"
#include "Classes/Reader/ReaderPageIndex.h"
#include "Classes/Reader/ReaderStrip.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/ProcessMemory.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

#include "Classes/Reader/ComicReaderViewController+Internal.h"

using namespace platform::ui;
using namespace readerparts;

namespace {

std::atomic<bool> g_adsClicked{false};
std::atomic<bool> g_bannerOn{false};

} // namespace

// Full screen from every door: whoever pushes the reader, the tab bar goes while it shows.
ComicReaderViewController::ComicReaderViewController() {
    setHidesBottomBarWhenPushed(true);
}

ComicReaderViewController::~ComicReaderViewController() {
    cancelDelayedCalls();
    // Its pages, thumbnails and page answers were made on many threads: what they freed goes back to the
    // system once the reader is gone, and what its page answers still in flight free, once they end.
    pageWorkMemory().giveBackNowAndAfterWork();
}

void ComicReaderViewController::registerScenes() {
    for (const char* storyboard : {"Main_iPhone", "Main_iPad"}) {
        Storyboard::registerScene(storyboard, kSceneIdentifier,
                                  [] { return std::make_shared<ComicReaderViewController>(); });
        Storyboard::registerSegue(storyboard, kDetailSceneIdentifier, kSegueAnimated, kSceneIdentifier);
        Storyboard::registerCustomSegue(storyboard, kDetailSceneIdentifier, kSegueNoAnimation,
                                        kSceneIdentifier, NoAnimSegue::perform);
    }
}

bool ComicReaderViewController::isAdsClicked() {
    return g_adsClicked.load();
}

void ComicReaderViewController::setAdsClicked(bool clicked) {
    g_adsClicked.store(clicked);
}

bool ComicReaderViewController::isBannerOn() {
    return g_bannerOn.load();
}

// ---- Delayed calls ---------------------------------------------------------------------------------------

void ComicReaderViewController::afterDelay(double seconds,
                                           std::function<void(ComicReaderViewController&)> call) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto id = std::make_shared<platform::RunLoop::TimerId>(0);
    *id = platform::RunLoop::main().schedule(seconds, [weak, call = std::move(call), id] {
        auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
        if (!self) return;
        std::erase(self->m_delayedCalls, *id);
        call(*self);
    });
    m_delayedCalls.push_back(*id);
}

void ComicReaderViewController::cancelDelayedCalls() {
    for (auto id : m_delayedCalls)
        platform::RunLoop::main().cancel(id);
    m_delayedCalls.clear();
}

size_t ComicReaderViewController::pendingDelayedCallCount() const {
    return m_delayedCalls.size();
}

// ---- The scene's views -----------------------------------------------------------------------------------

void ComicReaderViewController::loadView() {
    const Size size = orientedScreenSize();
    auto root = std::make_shared<View>(Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(Color::black());
    setView(root);

    m_toolBar = std::make_shared<Toolbar>(Rect{0, size.height - kToolbarHeight, size.width, kToolbarHeight});
    m_toolBar->setAccessibilityIdentifier("readerToolbar");
    m_thumbStripView =
        std::make_shared<ThumbnailStripView>(Rect{0, 0, size.width - 3 * kToolbarHeight, kToolbarHeight});
    m_toolBar->addSubview(m_thumbStripView);
    auto toolbarButton = [&](int slot, const char* id) {
        auto button = std::make_shared<Button>(
            Rect{size.width - kToolbarHeight * slot, 0, kToolbarHeight, kToolbarHeight});
        button->setAccessibilityIdentifier(id);
        m_toolBar->addSubview(button);
        return button;
    };
    m_bookPageShare = toolbarButton(3, "readerShare");
    m_bookPageMark = toolbarButton(2, "readerBookmark");
    m_bookPageSettings = toolbarButton(1, "readerSettings");
    root->addSubview(m_toolBar);

    m_dlProgressView = std::make_shared<ProgressView>(
        Rect{0, size.height - kToolbarHeight - kProgressHeight, size.width, kProgressHeight});
    m_dlProgressView->setAccessibilityIdentifier("readerProgress");
    root->addSubview(m_dlProgressView);

    m_pageIndicatorLabel = std::make_shared<Label>();
    m_pageIndicatorLabel->setFrame(
        {0, size.height - kToolbarHeight - kPageLabelHeight - 4, size.width, kPageLabelHeight});
    m_pageIndicatorLabel->setTextAlignment(TextAlignment::Center);
    m_pageIndicatorLabel->setFont(Font::boldSystem(14));
    m_pageIndicatorLabel->setAccessibilityIdentifier("readerPageLabel");
    root->addSubview(m_pageIndicatorLabel);

    m_bookPageMarkRed = std::make_shared<Button>(Rect{size.width - 60, -40, 40, 40});
    m_bookPageMarkRed->setHidden(true);
    m_bookPageMarkRed->setAccessibilityIdentifier("readerBookmarkFlag");
    root->addSubview(m_bookPageMarkRed);
}

void ComicReaderViewController::layoutBars() {
    auto* nav = navigationController();
    const double width = view()->bounds().size.width;
    auto barImage = Image::fromBitmap(std::make_shared<platform::media::Image>(
        Common::imageWithColor(Color::white(0.1, 0.8), Rect{0, 0, width, kBarImageHeight})));
    setAutomaticallyAdjustsScrollViewInsets(false);
    if (nav) {
        nav->navigationBar().setTranslucent(true);
        nav->navigationBar().setBackgroundImage(barImage);
    }
    m_toolBar->setTranslucent(true);
    m_toolBar->setBarTintColor(Color::white(0.1, 0.8));
}

// ---- Lifecycle -------------------------------------------------------------------------------------------

void ComicReaderViewController::viewDidLoad() {
    auto configuration = AppDelegate::sharedAppEntranceJson();
    // 1.
    m_shouldAddSafeArea = Common::shouldAddSafeArea();
    m_failedPageSet.clear();
    g_bannerOn.store(configuration && configuration->adsBannerIsOn());
    // 2.
    m_dlProgressView->setProgress(0);
    m_dlProgressView->setHidden(true);
    // 3.
    layoutBars();
    // 4. A taller toolbar above the home indicator, holding a new strip of the toolbar's width.
    if (m_shouldAddSafeArea) {
        const Rect bounds = view()->bounds();
        m_thumbStripView->removeFromSuperview();
        auto container = std::make_shared<View>(Rect{0, 0, bounds.size.width, kSafeAreaToolbarHeight});
        m_thumbStripView =
            std::make_shared<ThumbnailStripView>(Rect{0, 0, bounds.size.width, kToolbarHeight});
        container->addSubview(m_thumbStripView);
        m_toolBar->setItems({});
        // Under the three buttons, which keep the toolbar's right end.
        m_toolBar->insertSubview(container, 0);
    }
    layoutChrome();
    // 5.
    if (needSplashNav())
        afterDelay(kSplashFullScreenDelay, [toggles = m_barToggles](ComicReaderViewController& r) {
            if (r.m_barToggles == toggles) r.enterFullScreenWhenEnter();
        });
    else
        enterFullScreenWhenEnter();
    // 6.
    m_pageIndicatorLabel->setText("");
    m_isScrollLeft = pref(kIsScrollToLeft);
    if (!pref(kIsScrollHorizontally) && m_isScrollLeft && !Device::current().isPad()) {
        prefs().setBool(kIsScrollToLeft, false);
        prefs().setBool(kIsScrollToLeftModified, true);
        prefs().synchronize();
    }
    // 7.
    setTitle(platform::localizedString(kLoadingKey));
    getChapterJson(true);
    // 8.
    m_hasRetried = false;
    setAdsClicked(false);
    // 9.
    const Color white = Color::white(1);
    m_bookPageSettings->setImage(glyph("ion-ios-gear", 30, white));
    m_bookPageMark->setImage(glyph("ion-bookmark", 33, white));
    m_bookPageShare->setImage(glyph("ion-crop", 25, white));
    m_bookPageMarkRed->setImage(glyph("ion-bookmark", 40, kRedFlag));
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    auto wire = [&](const std::shared_ptr<Button>& button, const char* name,
                    void (ComicReaderViewController::*handler)()) {
        button->addAction(ControlEvent::TouchUpInside, name, [weakSelf, handler](Control&) {
            if (auto self = std::static_pointer_cast<ComicReaderViewController>(weakSelf.lock()))
                ((*self).*handler)();
        });
    };
    wire(m_bookPageSettings, "bookPageSettingsPressed", &ComicReaderViewController::bookPageSettingsPressed);
    wire(m_bookPageShare, "bookPageSharePressed", &ComicReaderViewController::bookPageSharePressed);
    wire(m_bookPageMark, "bookPageMarkPressed", &ComicReaderViewController::bookPageMarkPressed);
    wire(m_bookPageMarkRed, "bookPageMarkRedPressed", &ComicReaderViewController::bookPageMarkRedPressed);
    // 10.
    setBgColor(pref(kBlackBgInReader));
    // 11.
    afterDelay(kFirstSaveDelay, [](ComicReaderViewController& r) { r.saveReadHistory(); });
    if (!pref(kIphoneLandscapeReadTip))
        afterDelay(kLandscapeTipDelay,
                   [](ComicReaderViewController& r) { r.showLandscapeReadingTip4SmallPhone(); });
    // 12.
    if (DarkModel::isDarkMode()) view()->setBackgroundColor(Color::system(SystemColor::SystemBackground));
    // 13.
    checkIfLisensed();
}

void ComicReaderViewController::viewWillAppear(bool /*animated*/) {
    // Back from another tab or a screen over this one: full screen hides the status bar again.
    if (m_hideStatusBar) Application::shared().setStatusBarHidden(true);
    layoutAdsViewAnimated(false);
    for (const auto& button : {m_bookPageSettings, m_bookPageShare, m_bookPageMark, m_bookPageMarkRed})
        button->setTitle(std::nullopt);
}

void ComicReaderViewController::viewDidAppear(bool /*animated*/) {
    if (isAdsClicked()) enterForeground(false);
    addSpinner();
    if (!m_backButtonAdded) {
        m_backButtonAdded = true;
        const double side = ReaderChromeLayout::backButtonSide(Device::current().isPad());
        m_backBtn = std::make_shared<Button>(chromeFrames().backButton);
        m_backBtn->setImage(Image::named(kCloseCornerImage, {side, side}));
        m_backBtn->setAlpha(0.1);
        m_backBtn->setAccessibilityIdentifier("readerBack");
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_backBtn->addAction(ControlEvent::TouchUpInside, "backViewClicked", [weak](Control&) {
            if (auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock()))
                self->backViewClicked();
        });
        view()->addSubview(m_backBtn);
    }
    if (!m_rotateOnce) {
        m_rotateOnce = true;
        afterDelay(0, [](ComicReaderViewController& r) { r.rotateIfNeeded(); });
    }
}

void ComicReaderViewController::viewWillDisappear(bool /*animated*/) {
    // The status bar is the whole application's: the screen that shows next (another tab, what was under
    // the reader) has it back, whichever way the reader goes.
    if (m_hideStatusBar) Application::shared().setStatusBarHidden(false);
    if (isMovingFromParentViewController() && !m_isVolumeIndicatorButtonClicked) willGoToShelfView();
}

void ComicReaderViewController::willGoToShelfView() {
    if (m_hasLeft) return;
    m_hasLeft = true;
    ++m_generation;
    // 1. The bar's colour pair, not the colour it resolves to now: the container may be a plain one (the
    // search presents its own) that nothing recolours when the appearance changes after the reader.
    if (auto* nav = navigationController()) {
        nav->navigationBar().setBackgroundImage(std::nullopt);
        nav->navigationBar().setBarTintColor(
            DarkModel::adaptColor(kBrandColour, Color::system(SystemColor::SystemGroupedBackground)));
    }
    // 2.
    m_stopLoadThumbs = true;
    setAdsClicked(false);
    // 3.
    cancelDelayedCalls();
    // 4.
    if (navigationBarIsInvisible()) exitFullScreenWithoutAnimation();
    // 5. The foreground observer goes with the banner (8.).
    // 6.
    saveReadHistory();
    // 7. Requests already running finish and still write their pages.
    if (auto queue = m_downloadQueue.lock()) {
        queue->cancelPending();
        queue->setCanceled(true);
    }
    // 8.
    removeADS();
}

void ComicReaderViewController::backViewClicked() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

void ComicReaderViewController::setBgColor(bool black) {
    view()->setBackgroundColor(black ? Color::black() : Color::white(1));
}

void ComicReaderViewController::addBgForStatus() {
    if (m_statusLabel) m_statusLabel->removeFromSuperview();
    const bool pad = Device::current().isPad();
    const double width = pad ? 768 : 320;
    const Rect bounds = view()->bounds();
    const bool longPhone = isLongPhone();
    m_statusLabel = std::make_shared<Label>();
    m_statusLabel->setFrame({bounds.size.width - width, longPhone ? bounds.size.height - 18 : 0, width, 20});
    m_statusLabel->setBackgroundColor(Color::rgb(0, 0, 0, 0.5));
    m_statusLabel->setTextColor(Color::white(1));
    m_statusLabel->setFont(Font::boldSystem(12));
    m_statusLabel->setTextAlignment(TextAlignment::Center);
    m_statusLabel->setCornerRadius(16);
    // Rounded on its corner toward the screen's middle only: the bottom-left, or the top-left where it lies
    // at the bottom.
    m_statusLabel->setMaskedCorners(longPhone ? Corner::MinXMinY : Corner::MinXMaxY);
    m_statusLabel->setClipsToBounds(true);
    m_statusLabel->setAccessibilityIdentifier("readerStatus");
    m_statusLabel->setHidden(pref(kTimeInfoTopRight));
    view()->addSubview(m_statusLabel);
}

void ComicReaderViewController::checkIfLisensed() {
    auto configuration = AppDelegate::sharedAppEntranceJson();
    if (!configuration || !configuration->shouldForceQuitView4LicensedManga()) return;
    if (!StaticParameters::isLisensed(comicName())) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    showAlert(std::string(kLicensedTitle), kLicensedMessage, [weak] {
        if (auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock()))
            self->backViewClicked();
    });
}

void ComicReaderViewController::showAlert(const std::optional<std::string>& title, const std::string& message,
                                          std::function<void()> onOk) {
    auto alert = AlertController::alertView(title, message, std::string(kOkButton), {}, 0,
                                            [onOk = std::move(onOk)](AlertController&, int) {
                                                if (onOk) onOk();
                                            });
    alert->show();
}

// ---- Current page ----------------------------------------------------------------------------------------

int64_t ComicReaderViewController::pagesCount() const {
    auto volume = comicVolume();
    return volume ? ReaderPageIndex::pagesCount(volume->countOfPages(), isLandscapeVol()) : 0;
}

int64_t ComicReaderViewController::currentPageId() const {
    return pref(kIsContinualScroll) ? currentPageId4ScrollMode() : currentPageId4PageMode();
}

int64_t ComicReaderViewController::currentPageId4PageMode() const {
    // The page the container was last built at, moved to or turned to: while a fold still shows the page
    // it leaves (a chapter changed in place), that page is no longer the one being read.
    const int64_t current = m_pageViewController ? m_pageViewController->pageNumber() : 0;
    return ReaderPageIndex::pageIndexOfDisplay(current, pagesCount(), pref(kIsScrollToLeft));
}

int64_t ComicReaderViewController::currentPageId4ScrollMode() const {
    return m_strip ? m_strip->currentRow() : 0;
}

int64_t ComicReaderViewController::currentPageId2() const {
    const int64_t number = m_pageViewController ? m_pageViewController->pageNumber() : 0;
    return ReaderPageIndex::pageIndexOfDisplay(number, pagesCount(), pref(kIsScrollToLeft));
}

int64_t ComicReaderViewController::pageRecord() const {
    return ReaderPageIndex::imageIndexOfPage(currentPageId(), isLandscapeVol());
}

void ComicReaderViewController::saveReadHistory() {
    auto delegate = comicReaderViewControllerDelegate();
    if (!delegate || !delegate->respondsToComicReaderByPageId()) return;
    // No page of the chapter was shown (its page list never came, or it has no pages): the reading
    // position stays where the last page read left it.
    if (!m_pageViewController && !m_strip) return;
    // Taken here, on the main thread: an in-place chapter change may follow before the report goes.
    const int64_t page = pageRecord();
    const int64_t chapter = shownChapter().volumeId;
    std::string name = shownChapter().chapterName;
    std::weak_ptr<ComicReaderViewControllerDelegate> weakDelegate = delegate;
    platform::dispatchGlobal([weakDelegate, mutex = m_saveMutex, page, chapter, name = std::move(name)] {
        std::lock_guard lock(*mutex);
        if (auto d = weakDelegate.lock()) d->comicReaderByPageId(page, chapter, name, 1);
    });
}

void ComicReaderViewController::updateHisItem(int64_t page) {
    auto delegate = comicReaderViewControllerDelegate();
    if (delegate && delegate->respondsToUpdateHistoryItemByPageId())
        delegate->updateHistoryItemByPageId(page, shownChapter().chapterName);
}

void ComicReaderViewController::showBookMark() {
    m_bookPageMarkRed->setHidden(false);
    auto flag = m_bookPageMarkRed;
    const Rect hanging = chromeFrames().bookmarkFlag;
    View::animate(kFlagAnimation, [flag, hanging] { flag->setFrame(hanging); });
}

void ComicReaderViewController::hideBookMark() {
    auto flag = m_bookPageMarkRed;
    View::animate(kFlagAnimation, [flag] {
        flag->setOrigin({flag->frame().origin.x, -flag->frame().size.height});
        slidOutOfSight(*flag);
    });
}

// ---- Answers to the page container ------------------------------------------------------------------------

std::shared_ptr<ViewController> ComicReaderViewController::viewControllerForPage(int64_t page) {
    const int64_t n = pagesCount();
    const bool spread = m_pageViewController && m_pageViewController->viewControllers().size() >= 2;
    const bool valid = page >= 0 && (page < n || (spread && page == n && n % 2 == 1));
    if (!valid) {
        // Past either end with the chrome hidden: the arrows offer the neighbouring chapters.
        if (navigationBarIsInvisible()) {
            showVolumePrevious();
            showVolumeNext();
            showLastPageNote();
        }
        return nullptr;
    }
    auto controller = ImageViewController::initWithPageIndex(page, comicVolume(), n);
    if (!controller) return nullptr;
    controller->setImageVCDelegate(sharedAs<ImageVCDelegate>());
    controller->view()->setFrame(Screen::main().bounds());
    controller->view()->setTag(static_cast<int>(page));
    return controller;
}

void ComicReaderViewController::bookControllerDidTurnToPage(int64_t page) {
    selectThumbnailOfDisplayPage(page);
    pageIndicatorLabelValueChanged(page);
    const int64_t pageIndex = ReaderPageIndex::pageIndexOfDisplay(page, pagesCount(), pref(kIsScrollToLeft));
    if (auto delegate = comicReaderViewControllerDelegate()) {
        const bool marked = delegate->comicReaderIsBookmarkByPageIdByPageId(
            ReaderPageIndex::imageIndexOfPage(pageIndex, isLandscapeVol()), shownChapter().chapterName);
        if (marked && m_bookPageMarkRed->isHidden())
            showBookMark();
        else if (!marked && !m_bookPageMarkRed->isHidden())
            hideBookMark();
    }
    // The page reported, not the container's: a container being built tells its first page before the
    // reader holds it, and a chapter changed in place is told its page while the old one still shows.
    updateHisItem(
        ReaderPageIndex::imageIndexOfPage(pref(kIsContinualScroll) ? page : pageIndex, isLandscapeVol()));
}

// ---- Reading modes ---------------------------------------------------------------------------------------

void ComicReaderViewController::nextPage4PageCurl() {
    if (!m_pageViewController) return;
    auto target = ReaderPageIndex::curlStepTarget(m_pageViewController->pageNumber(), pagesCount(),
                                                  pref(kIsScrollToLeft), m_isTwoPageMode, true);
    if (!target) {
        nextChaperWithoutQuit();
        return;
    }
    m_pageViewController->moveToPage(*target);
    enterFullScreenWithoutAnimation();
}

void ComicReaderViewController::previousPage4PageCurl() {
    if (!m_pageViewController) return;
    auto target = ReaderPageIndex::curlStepTarget(m_pageViewController->pageNumber(), pagesCount(),
                                                  pref(kIsScrollToLeft), m_isTwoPageMode, false);
    if (!target) {
        preChaperWithoutQuit();
        return;
    }
    m_pageViewController->moveToPage(*target);
    enterFullScreenWithoutAnimation();
}

bool ComicReaderViewController::isTwoPageRequired() const {
    return Device::current().isPad() && isLandscape(Screen::main().interfaceOrientation()) &&
           !pref(kSinglePageInLandscape);
}

void ComicReaderViewController::switchPageMode(int64_t mode, bool isTwoPage, bool isScrollDirectionChanged) {
    m_isTwoPageMode = isTwoPage;
    int64_t carried = m_pageViewController ? m_pageViewController->currentPage() : toPageNum();
    if (isScrollDirectionChanged) carried = ReaderPageIndex::mirror(carried, pagesCount());
    if (m_pageViewController) {
        m_pageViewController->willMoveToParentViewController(nullptr);
        m_pageViewController->view()->removeFromSuperview();
        m_pageViewController->removeFromParentViewController();
    }
    m_pageViewController = ComicPageViewController::bookWithDelegate(this, mode != 0 ? 1 : 0, comicVolume(),
                                                                     false, carried, isTwoPage);
    relayoutAfterCreatingBookController();
    customGestureOfPageView();
    checkNightMode();
    // The label names what the new container shows: one page after a spread, or a spread after one.
    if (m_pageViewController && comicVolume())
        pageIndicatorLabelValueChanged(m_pageViewController->currentPage());
}

void ComicReaderViewController::switchPageScrollDirection() {
    switchThumbnailViewDirection();
    switchPageMode(pref(kIsScrollMode) ? 1 : 0, isTwoPageRequired(), true);
}

void ComicReaderViewController::switchToOneOrTwoPagesInLandscapIpad() {
    switchPageMode(pref(kIsScrollMode) ? 1 : 0, isTwoPageRequired(), false);
}

void ComicReaderViewController::switchThumbnailViewDirection() {
    m_isScrollLeft = pref(kIsScrollToLeft);
    m_stopLoadThumbs = true;
    reverseThumbImages();
}

void ComicReaderViewController::switchToContinualReadMode() {
    setToPageNum(currentPageId4PageMode());
    const bool suspended = pref(kIsScrollToLeft);
    if (suspended) {
        prefs().setBool(kIsScrollToLeft, false);
        prefs().setBool(kIsScrollToLeftModified, true);
    }
    dropPageContainer();
    prefs().synchronize();
    initCollectionView();
    if (suspended) switchThumbnailViewDirection();
    if (m_readerCover) {
        m_readerCover->removeFromSuperview();
        m_readerCover.reset();
    }
}

void ComicReaderViewController::initCollectionView() {
    buildStrip(toPageNum());
}

void ComicReaderViewController::buildStrip(int64_t startRow) {
    if (m_strip) m_strip->remove();
    m_strip.reset();
    auto self = std::static_pointer_cast<ComicReaderViewController>(shared_from_this());
    m_strip = ReaderStrip::create(self, startRow);
}

int64_t ComicReaderViewController::indexPathForCenterItem() const {
    return m_strip ? m_strip->indexPathForCenterItem() : 0;
}

void ComicReaderViewController::removeCollectionView() {
    setToPageNum(currentPageId4ScrollMode());
    if (m_strip) m_strip->remove();
    m_strip.reset();
}

void ComicReaderViewController::relayoutAfterCreatingBookController() {
    if (!m_pageViewController) return;
    const auto screen = readerScreen();
    const bool single = pref(kSinglePageInLandscape);
    m_pageViewController->view()->setFrame(ReaderLayout::rebuiltContainerFrame(screen, single));
    if (screen.isPad && screen.landscape) {
        if (single) {
            if (m_readerCover) m_readerCover->removeFromSuperview();
            m_readerCover.reset();
        } else if (!m_readerCover && !m_isLandscapeUpsideDown) {
            addReaderCover();
            if (m_readerCover) view()->sendSubviewToBack(m_readerCover.get());
        }
    }
    addChildViewController(m_pageViewController);
    view()->addSubview(m_pageViewController->view());
    view()->sendSubviewToBack(m_pageViewController->view().get());
    if (m_readerCover) view()->sendSubviewToBack(m_readerCover.get());
    m_pageViewController->didMoveToParentViewController(this);
    bringAdsToFront();
    view()->bringSubviewToFront(m_pageIndicatorLabel.get());
    if (auto doubleTap = m_pageViewController->doubleTap(); doubleTap && m_singleTap)
        m_singleTap->requireToFail(doubleTap);
}

void ComicReaderViewController::addReaderCover() {
    if (m_readerCover) return;
    const Size portrait = Device::current().portraitScreenSize();
    const Size landscape{portrait.height, portrait.width};
    m_readerCover = std::make_shared<ImageView>(Rect{{0, 0}, landscape});
    // Sized as the screen, so the backdrop is drawn across the whole spread.
    m_readerCover->setImage(
        Image::named(Screen::main().scale() == 2 ? "readerCover@2x~ipad" : "readerCover", landscape));
    m_readerCover->setAccessibilityIdentifier("readerCover");
    view()->insertSubview(m_readerCover, 0);
}

void ComicReaderViewController::moveToPageInScrollMode(int64_t page) {
    dropPageContainer();
    setToPageNum(page);
    switchPageMode(1, false, false);
}

void ComicReaderViewController::moveToPageInPageCurlMode(int64_t page) {
    dropPageContainer();
    setToPageNum(page);
    switchPageMode(0, false, false);
}

void ComicReaderViewController::dropPageContainer() {
    if (!m_pageViewController) return;
    m_pageViewController->willMoveToParentViewController(nullptr);
    m_pageViewController->view()->removeFromSuperview();
    m_pageViewController->removeFromParentViewController();
    m_pageViewController.reset();
}

void ComicReaderViewController::applyMobileDataRule(bool resetProgress) {
    if (pref(kReadInMobileNet) || CheckNetworkReachability::checkLocalWiFi()) {
        if (resetProgress && m_dlProgressView) {
            m_dlProgressView->setProgress(0);
            m_dlProgressView->setHidden(true);
        }
        m_downloadQueue = loadComicPagesWithVolume(comicVolume());
        return;
    }
    showAlert(std::nullopt, platform::localizedString(kNoDownloadInCellularKey));
}

int ComicReaderViewController::maxCurrentThreadCount() const {
    return ReaderPageRules::maxCurrentThreadCount(prefs().integerForKey(kDownloadThread),
                                                  Device::current().physicalMemoryBytes());
}
