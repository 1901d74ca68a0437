#include "Classes/Reader/ComicReaderViewController.h"

#include <atomic>
#include <filesystem>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/CheckNetworkReachability.h"
#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/App/NoAnimSegue.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/App/TagedOperationQueue.h"
#include "Classes/Detail/PageFileWriter.h"
#include "Classes/Detail/PageRequest.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/DownloadedVolume.h"
#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ReaderChapterMoves.h"
#include "Classes/Reader/ReaderChrome.h"
#include "Classes/Reader/ReaderLayout.h"
#include "Classes/Reader/ReaderPageIndex.h"
#include "Classes/Reader/ReaderStrip.h"
#include "Classes/Reader/ReaderStripGeometry.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/services/BannerAdView.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/View.h"

using namespace platform::ui;

namespace {

// Reading preferences.
constexpr const char* kIsScrollToLeft = "isScrollToLeft";
constexpr const char* kIsScrollToLeftModified = "isScrollToLeftModified";
constexpr const char* kIsScrollHorizontally = "isScrollHorizontally";
constexpr const char* kIsScrollMode = "isScrollMode";
constexpr const char* kIsContinualScroll = "isContinualScroll";
constexpr const char* kSinglePageInLandscape = "singlePageInLandscape";
constexpr const char* kBlackBgInReader = "blackBgInReader";
constexpr const char* kTimeInfoTopRight = "timeInfoTopRight";
constexpr const char* kIphoneLandscapeReadTip = "iphoneLandscapeReadTip";
constexpr const char* kNightModeEnabled = "night_mode_enabled";
constexpr const char* kReadInMobileNet = "readInMobileNet";
constexpr const char* kDownloadThread = "downloadThread";

constexpr double kToolbarHeight = 44;
constexpr double kSafeAreaToolbarHeight = 66;
constexpr double kBarImageHeight = 60;
constexpr double kProgressHeight = 2;
constexpr double kPageLabelHeight = 20;

const Color kBrandColour = Color::rgb255(228, 45, 88);
const Color kProgressSkyBlue = Color::rgb255(0, 178, 238);
const Color kProgressGreen = Color::rgb255(83, 215, 106);
const Color kRedFlag = Color::rgb255(229, 0, 15);

std::atomic<bool> g_adsClicked{false};
std::atomic<bool> g_bannerOn{false};

platform::Preferences& prefs() {
    return platform::Preferences::standard();
}

bool pref(const char* key) {
    return prefs().boolForKey(key);
}

std::optional<Image> glyph(const char* name, double size, const Color& colour) {
    return IconFont::image(name, size, colour, Size{size, size});
}

// The screen's size in the current interface orientation.
Size orientedScreenSize() {
    Size portrait = Device::current().portraitScreenSize();
    if (isLandscape(Screen::main().interfaceOrientation())) return {portrait.height, portrait.width};
    return portrait;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The display draws a frame change at once, with no slide between: a view moved past the screen's edge
// is out of sight from that moment, and is hidden from that moment too, so that nothing a person cannot
// see or reach counts as shown.
void slidOutOfSight(View& view) {
    view.setHidden(true);
}

bool isLongPhone() {
    const double longSide = Device::current().longSide();
    return !Device::current().isPad() && (longSide == 812 || longSide == 896);
}

} // namespace

// One page request of a batch: the request, where its page goes, and its answer.
struct ComicReaderViewController::PageJob {
    platform::HttpRequest request;
    std::string path;
    PageRequest::Result result;
};

ComicReaderViewController::ComicReaderViewController() = default;

ComicReaderViewController::~ComicReaderViewController() {
    cancelDelayedCalls();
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
    takeWindowAppearance();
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
    giveWindowAppearanceBack();
    if (isMovingFromParentViewController() && !m_isVolumeIndicatorButtonClicked) willGoToShelfView();
}

void ComicReaderViewController::willGoToShelfView() {
    if (m_hasLeft) return;
    m_hasLeft = true;
    ++m_generation;
    // 1.
    if (auto* nav = navigationController()) {
        nav->navigationBar().setBackgroundImage(std::nullopt);
        nav->navigationBar().setBarTintColor(
            DarkModel::isDarkMode() ? Color::system(SystemColor::SystemGroupedBackground) : kBrandColour);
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

// ---- Page list -------------------------------------------------------------------------------------------

void ComicReaderViewController::addSpinner() {
    if (comicVolume() || m_spinner) return;
    m_spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::Large);
    m_spinner->setColor(Color::white(1));
    m_spinner->setCenter(view()->bounds().center());
    m_spinner->setAccessibilityIdentifier("readerSpinner");
    view()->addSubview(m_spinner);
    m_spinner->startAnimating();
}

void ComicReaderViewController::getChapterJson(bool fullSetUp) {
    const std::string link = jLink();
    if (link.empty()) {
        if (!fullSetUp) rollBackInPlaceMove();
        return;
    }
    addSpinner();
    auto cached = ChapterJson::initWithData(ComicFileManager::getDataByJsonUrl(link));
    const bool shown = cached != nullptr;
    if (fullSetUp) {
        setComicVolume(cached);
        if (shown) afterDataReady();
    } else if (shown) {
        commitInPlaceMove(std::move(cached));
    }
    // A later request for another chapter makes this answer unwanted.
    const uint64_t request = ++m_pageListRequest;

    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::HttpClient::shared()->getAsync(
        Common::urlRequestWithRefer(StaticParameters::getMangaRefer(), link),
        [weak, link, shown, fullSetUp, request](platform::HttpResponse response) {
            auto wanted = [&]() -> std::shared_ptr<ComicReaderViewController> {
                auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
                if (!self || shown || self->m_hasLeft || self->m_pageListRequest != request) return nullptr;
                return self;
            };
            // An in-place move whose list does not come stays on the chapter shown.
            auto failed = [&] {
                if (auto self = wanted(); self && !fullSetUp) self->rollBackInPlaceMove();
            };
            if (!response.error.empty() || response.status < 200 || response.status > 299) return failed();
            // A list inflating past what any chapter's takes is refused before it is held whole.
            auto inflated = response.body.empty()
                                ? std::nullopt
                                : platform::inflate(response.body, ChapterJson::kMaxDocumentBytes + 1);
            if (!inflated) {
                platform::log(kChapterJsonErrorLog, link.c_str());
                return failed();
            }
            auto list = std::make_shared<ChapterJson>(*inflated);
            if (auto path = ComicFileManager::getjsonSavedPath(link)) {
                if (auto written = platform::writeFileAtomically(*path, response.body); !written)
                    platform::log("cannot cache the page list %s: %s", link.c_str(), written.error.c_str());
            }
            auto self = wanted();
            if (!self) return;
            if (fullSetUp) {
                self->setComicVolume(std::move(list));
                self->afterDataReady();
            } else {
                self->commitInPlaceMove(std::move(list));
            }
        });
}

void ComicReaderViewController::beginInPlaceMove() {
    if (!m_inPlaceRollback) m_inPlaceRollback = m_opening;
}

void ComicReaderViewController::commitInPlaceMove(std::shared_ptr<ChapterJson> list) {
    if (list->countOfPages() <= 0) {
        auto* nav = navigationController();
        auto host = nav ? nav->view() : view();
        presentToast(*host, platform::localizedString(kNoVolumeJsonDataKey), 2.0, ToastPosition::Center,
                     Font::boldSystem(Device::current().isPad() ? 30 : 23));
        rollBackInPlaceMove();
        return;
    }
    m_inPlaceRollback.reset();
    // The detail screen hands over the offline record of the chapter it opened only.
    if (!isFromDownloader()) m_opening.downloadedVol.reset();
    setComicVolume(std::move(list));
    afterDataReadyWithoutQuit();
}

void ComicReaderViewController::rollBackInPlaceMove() {
    if (!m_inPlaceRollback) return;
    m_opening = std::move(*m_inPlaceRollback);
    m_inPlaceRollback.reset();
    m_stopLoadThumbs = false;
    giveContainerTouchesBack();
}

void ComicReaderViewController::giveContainerTouchesBack() {
    if (m_pageViewController)
        if (auto v = m_pageViewController->viewIfLoaded()) v->setUserInteractionEnabled(true);
}

void ComicReaderViewController::copyChapterIntoPageList() {
    if (m_spinner) {
        m_spinner->stopAnimating();
        m_spinner->removeFromSuperview();
        m_spinner.reset();
    }
    auto volume = comicVolume();
    volume->setChapterName(chapterName());
    volume->setComicName(comicName());
    volume->setChapterId(volumeId());
    volume->setWebsite(comicWebsite());
    setTitle(chapterName());
}

void ComicReaderViewController::showNoPagesNote() {
    for (const auto& button : {m_bookPageMark, m_bookPageSettings, m_bookPageShare})
        button->setUserInteractionEnabled(false);
    m_pageIndicatorLabel->setHidden(true);
    auto* nav = navigationController();
    auto host = nav ? nav->view() : view();
    presentToast(*host, platform::localizedString(kNoVolumeJsonDataKey), 2.0, ToastPosition::Center,
                 Font::boldSystem(Device::current().isPad() ? 30 : 23));
}

void ComicReaderViewController::presentToast(View& host, const std::string& text, double duration,
                                             ToastPosition position, Font font) {
    if (auto showing = m_toast.lock(); showing && showing->isShowing()) showing->hide();
    m_toast = Toast::show(host, text, duration, position, std::move(font));
}

void ComicReaderViewController::afterDataReady() {
    ++m_generation;
    ++m_setUpCount;
    // 1.
    copyChapterIntoPageList();
    // 2.
    if (comicVolume()->countOfPages() <= 0) {
        showNoPagesNote();
        return;
    }
    // 3.
    addBgForStatus();
    m_pageIndicatorLabel->setTextColor(kBrandColour);
    // 4. The opener's page is an image index: a split chapter starts on the image's first display page.
    const int64_t count = pagesCount();
    setToPageNum(ReaderPageIndex::startDisplayIndex(toPageNum(), isSlideToPre(), pref(kIsScrollToLeft),
                                                    isLandscapeVol(), count));
    // 5.
    afterDelay(kThumbnailStartDelay, [](ComicReaderViewController& r) { r.initThumbImages(); });
    m_thumbImageDisplayTimes = 0;
    m_detectedLandImageNum = 0;
    m_isVolumeIndicatorButtonClicked = false;
    // 6.
    m_isTwoPageMode = Device::current().isPad() && isLandscape(Screen::main().interfaceOrientation()) &&
                      !pref(kSinglePageInLandscape);
    // 7.
    if (!m_singleTap) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_singleTap = GestureRecognizer::tap("handleSingleTap", [weak](GestureRecognizer& recognizer) {
            if (auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock()))
                self->handleSingleTap(recognizer);
        });
        m_singleTap->setCancelsTouchesInView(false);
        // Buttons and the thumbnail strip take their own taps.
        m_singleTap->shouldReceiveTouch = [weak](GestureRecognizer&, View& touched) {
            auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
            return !(dynamic_cast<Button*>(&touched) || (self && &touched == self->m_thumbStripView.get()) ||
                     (self && self->m_adView && touched.isDescendantOf(self->m_adView.get())));
        };
        view()->addGestureRecognizer(m_singleTap);
    }
    // 8.
    if (pref(kIsContinualScroll))
        buildStrip(ReaderPageIndex::startDisplayIndex(toPageNum(), isSlideToPre(), false, isLandscapeVol(),
                                                      pagesCount()));
    else
        buildPageContainer(toPageNum());
    // 9.
    if (!Common::isChinaMainLand() && CheckNetworkReachability::checkNetWorkReachablity()) {
        if (isBannerOn()) afterDelay(kBannerDelay, [](ComicReaderViewController& r) { r.loadMopubBanner(); });
        afterDelay(kInterstitialDelay, [](ComicReaderViewController& r) { r.loadInterstitial(); });
    }
    // 10.
    view()->bringSubviewToFront(m_toolBar.get());
    if (pref(kNightModeEnabled)) nightMode();
    addVolumeIndicatorButtons();
    // 11.
    applyMobileDataRule(false);
    // 12.
    initPageIndicatorLabel();
    customGestureOfPageView();
    if (m_backBtn) view()->bringSubviewToFront(m_backBtn.get());
}

void ComicReaderViewController::afterDataReadyWithoutQuit() {
    ++m_generation;
    ++m_setUpCount;
    setAdsClicked(false);
    copyChapterIntoPageList();
    m_stopLoadThumbs = false;
    const int64_t count = pagesCount();
    setToPageNum(ReaderPageIndex::inPlaceStartDisplayIndex(isSlideToPre(), pref(kIsScrollToLeft), count));
    if (m_pageViewController) m_pageViewController->moveToPage(toPageNum(), true);
    if (m_strip) {
        m_strip->collectionView()->reloadData();
        m_strip->scrollToRowAtTop(toPageNum());
        bookControllerDidTurnToPage(toPageNum());
    }
    afterDelay(kThumbnailStartDelay, [](ComicReaderViewController& r) { r.initThumbImages(); });
    m_thumbImageDisplayTimes = 0;
    m_detectedLandImageNum = 0;
    m_isVolumeIndicatorButtonClicked = false;
    applyMobileDataRule(true);
}

static ReaderLayout::Screen readerScreen() {
    return {Device::current().isPad(), isLandscape(Screen::main().interfaceOrientation()),
            Device::current().portraitScreenSize()};
}

void ComicReaderViewController::buildPageContainer(int64_t startPage) {
    const auto screen = readerScreen();
    m_pageViewController = ComicPageViewController::bookWithDelegate(
        this, pref(kIsScrollMode) ? 1 : 0, comicVolume(), isFromBookMark(), startPage, m_isTwoPageMode);
    if (!m_pageViewController) return;
    if (screen.isPad && screen.landscape && m_isTwoPageMode) addReaderCover();
    addChildViewController(m_pageViewController);
    m_pageViewController->view()->setFrame(ReaderLayout::setUpContainerFrame(screen, m_isTwoPageMode));
    view()->insertSubview(m_pageViewController->view(), 0);
    if (m_readerCover) view()->sendSubviewToBack(m_readerCover.get());
    m_pageViewController->didMoveToParentViewController(this);
    if (auto doubleTap = m_pageViewController->doubleTap(); doubleTap && m_singleTap)
        m_singleTap->requireToFail(doubleTap);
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

// ---- Page batches ----------------------------------------------------------------------------------------

std::shared_ptr<TagedOperationQueue>
ComicReaderViewController::loadComicPagesWithVolume(const std::shared_ptr<ChapterJson>& volume) {
    if (!volume) return nullptr;
    // 1.
    const std::string userAgent = AppDelegate::userAgent(comicWebsite()).value_or("");
    auto queue = std::make_shared<TagedOperationQueue>("com.inkshelf.reader.pages");
    queue->setMaxConcurrentOperationCount(maxCurrentThreadCount());
    auto batch = std::make_shared<ReaderPageBatch>();
    batch->generation = m_generation;
    batch->countOfPages = volume->countOfPages();
    batch->downloadedVol = m_opening.downloadedVol;
    batch->queue = queue;

    // 2.
    std::vector<std::shared_ptr<platform::Operation>> operations;
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (int64_t i = 0; i < batch->countOfPages; ++i) {
        auto name = ComicFileManager::getImageNameByChapter(chapterName(), volume->pageId(i));
        auto path = ComicFileManager::getMangaImageSavePathByWebsite(comicWebsite(), comicName(), name);
        if (path && fileExists(*path)) {
            countPageOnDisk(*batch);
            continue;
        }
        auto job = std::make_shared<PageJob>();
        job->path = path.value_or("");
        job->request =
            PageRequest::pageRequest(volume->pagePicUrl(i).value_or(""), volume->pagePicRef(i).value_or(""),
                                     userAgent, comicWebsite());
        // Tenths are reported when they change, not per chunk.
        auto lastTenths = std::make_shared<std::atomic<int>>(-1);
        job->request.onProgress = [weak, batch, i, lastTenths](int64_t received, int64_t expected) {
            const int tenths = ReaderPageRules::progressTenths(received, expected);
            if (lastTenths->exchange(tenths) == tenths) return;
            platform::dispatchMain([weak, batch, i, tenths] {
                if (auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock()))
                    self->pageProgress(batch, i, tenths);
            });
        };
        // The requests are what keep their queue: it goes once the last of them has finished.
        operations.push_back(std::make_shared<platform::BlockOperation>([weak, batch, i, job, queue] {
            platform::HttpResponse response;
            std::optional<int> status;
            if (auto refusal = platform::requestRefusal(job->request)) {
                response.error = *refusal;
            } else {
                response = platform::HttpClient::shared()->get(job->request);
                if (response.error.empty() && response.status != 0) status = response.status;
            }
            job->result = PageRequest::acceptResponseUndecoded(job->request.url, response);
            const bool ok = job->result.outcome != PageRequest::Outcome::Failed;
            // A success without a body has nothing to write.
            const bool hasBody = ok && !response.body.empty();
            platform::dispatchMain([weak, batch, i, job, ok, hasBody, status] {
                auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
                if (!self) return;
                if (!ok)
                    self->pageFailed(batch, i, status);
                else
                    self->pageSucceeded(batch, i, hasBody ? job : nullptr);
            });
        }));
    }
    // 3.
    if (operations.empty()) return nullptr;
    batch->requested = static_cast<int64_t>(operations.size());
    m_pendingPageWork += batch->requested;
    queue->addOperations(operations);
    return queue;
}

void ComicReaderViewController::pageSucceeded(const std::shared_ptr<ReaderPageBatch>& batch, int64_t page,
                                              const std::shared_ptr<PageJob>& job) {
    ++batch->completed;
    --m_pendingPageWork;
    if (!job) {
        endOfBatchCheck(batch);
        return;
    }
    ++m_pendingPageWork;
    std::weak_ptr<ViewController> weak = weak_from_this();
    const double scale = Screen::main().scale();
    platform::dispatchGlobal([weak, batch, page, job, scale] {
        bool written = false;
        if (!job->path.empty()) {
            written = PageFileWriter::writeUndecodedPage(std::move(job->result), scale, job->path) ==
                      PageFileWriter::Outcome::Written;
            // Whatever the writer said, only a file that is there counts.
            written = written && fileExists(job->path);
        }
        platform::dispatchMain([weak, batch, page, written] {
            if (auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock()))
                self->pageProcessed(batch, page, written);
        });
    });
}

void ComicReaderViewController::countPageOnDisk(ReaderPageBatch& batch) {
    ++batch.onDisk;
    auto record = batch.downloadedVol.lock();
    if (!record) return;
    if (batch.onDisk < record->pageNum()) {
        record->setDownloadedPageCount(batch.onDisk);
        return;
    }
    batch.onDisk = std::min(batch.onDisk, record->pageNum());
    record->clearFailed();
    record->setDownloadedPageCount(record->pageNum());
    ComicDownloadedManager::shareDownloadManager()->saveBooks();
}

void ComicReaderViewController::pageProcessed(const std::shared_ptr<ReaderPageBatch>& batch, int64_t page,
                                              bool written) {
    --m_pendingPageWork;
    if (written) countPageOnDisk(*batch);
    if (isCurrent(*batch)) {
        // 1.
        if (m_pageViewController) m_pageViewController->pageImageArrived(page);
        if (m_strip) m_strip->pageImageArrived(page);
        // 2.
        if (m_dlProgressView) {
            if (m_dlProgressView->isHidden()) {
                m_dlProgressView->setHidden(false);
                view()->bringSubviewToFront(m_dlProgressView.get());
            }
            if (m_dlProgressView->progress() != 1) {
                const float fraction = batch->countOfPages > 0 ? static_cast<float>(batch->onDisk) /
                                                                     static_cast<float>(batch->countOfPages)
                                                               : 0.0f;
                if (fraction > m_dlProgressView->progress()) m_dlProgressView->setProgress(fraction);
                m_dlProgressView->setProgressTintColor(kProgressSkyBlue);
                if (fraction == 1.0f) {
                    m_dlProgressView->setProgressTintColor(kProgressGreen);
                    afterDelay(ReaderPageRules::kCompletionDelay,
                               [](ComicReaderViewController& r) { r.loadComicCompleted(); });
                } else {
                    view()->bringSubviewToFront(m_dlProgressView.get());
                }
            }
        }
        // 3.
        displayThumbnailOfBigImage(page);
    }
    // 4. Disk full: stop asking for pages that cannot be kept.
    if (!written && Common::getFreeSpace() < ReaderPageRules::kDiskFullMiB) {
        if (auto queue = batch->queue.lock()) queue->cancelAllOperations();
        if (isCurrent(*batch))
            showAlert(platform::localizedString(kDiskFullTitleKey),
                      platform::localizedString(kDiskFullMessageKey));
    }
    // 5.
    endOfBatchCheck(batch);
}

void ComicReaderViewController::pageFailed(const std::shared_ptr<ReaderPageBatch>& batch, int64_t page,
                                           std::optional<int> status) {
    ++batch->completed;
    --m_pendingPageWork;
    if (ReaderPageRules::wantsRetry(status)) batch->retryWanted = true;
    endOfBatchCheck(batch);
    if (m_hasRetried && isCurrent(*batch)) {
        if (m_pageViewController) m_pageViewController->pageFailed(page);
        m_failedPageSet.insert(page);
    }
}

void ComicReaderViewController::pageProgress(const std::shared_ptr<ReaderPageBatch>& batch, int64_t page,
                                             int tenths) {
    if (!isCurrent(*batch)) return;
    if (m_pageViewController) m_pageViewController->pageProgress(page, tenths);
    if (m_strip) m_strip->pageProgress(page, tenths);
}

void ComicReaderViewController::endOfBatchCheck(const std::shared_ptr<ReaderPageBatch>& batch) {
    if (batch->completed != batch->requested || !batch->retryWanted || !isCurrent(*batch)) return;
    // Once per batch: a batch ends once.
    batch->retryWanted = false;
    const int64_t onDisk = batch->onDisk;
    afterDelay(ReaderPageRules::kRetryDelay,
               [onDisk](ComicReaderViewController& r) { r.retryDownloadQueueIfNeeded(onDisk); });
}

void ComicReaderViewController::retryDownloadQueueIfNeeded(int64_t onDisk) {
    if (m_hasLeft || !comicVolume()) return;
    auto queue = m_downloadQueue.lock();
    if (queue && (queue->operationCount() > 0 || queue->canceled())) return;
    if (onDisk >= comicVolume()->countOfPages()) return;
    m_downloadQueue = loadComicPagesWithVolume(comicVolume());
    m_hasRetried = true;
}

void ComicReaderViewController::loadComicCompleted() {
    if (!m_dlProgressView) return;
    if (!pref(kIsContinualScroll) && !pref(kIsScrollMode)) {
        m_dlProgressView->setHidden(true);
        m_dlProgressView->setProgress(0);
        return;
    }
    m_dlProgressView->removeFromSuperview();
    m_dlProgressView.reset();
}

// ---- Chapter moves ---------------------------------------------------------------------------------------

namespace {

ReaderChapterMoves::Position positionOf(const ComicReaderOpening& o) {
    return {o.isFromDownloader, o.volumeId, o.volIndexInDownloadedComicItem, o.countOfVlolumes};
}

size_t characterCount(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

} // namespace

void ComicReaderViewController::addVolumeIndicatorButtons() {
    if (m_volumePreviousButton) return;
    const double side = ReaderChromeLayout::arrowSide(Device::current().isPad());
    const Color colour = Color::white(0.1, 0.8);
    const auto frames = chromeFrames();
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto reader = [weak] { return std::static_pointer_cast<ComicReaderViewController>(weak.lock()); };

    m_volumeNextButton = std::make_shared<Button>(frames.nextArrow);
    m_volumeNextButton->setImage(IconFont::image("ion-chevron-right", side, colour, {side, side}));
    m_volumeNextButton->setAccessibilityIdentifier("readerNextChapter");
    m_volumeNextButton->addAction(ControlEvent::TouchUpInside, "volumeNextButtonClicked", [reader](Control&) {
        if (auto r = reader()) r->volumeNextButtonClicked();
    });
    m_volumePreviousButton = std::make_shared<Button>(frames.previousArrow);
    m_volumePreviousButton->setImage(IconFont::image("ion-chevron-left", side, colour, {side, side}));
    m_volumePreviousButton->setAccessibilityIdentifier("readerPreviousChapter");
    m_volumePreviousButton->addAction(ControlEvent::TouchUpInside, "volumePreviousButtonClicked",
                                      [reader](Control&) {
                                          if (auto r = reader()) r->volumePreviousButtonClicked(true);
                                      });
    view()->addSubview(m_volumeNextButton);
    view()->addSubview(m_volumePreviousButton);
    if (pref(kHideChButton)) {
        m_volumeNextButton->setHidden(true);
        m_volumePreviousButton->setHidden(true);
    }
}

void ComicReaderViewController::showVolumePrevious() {
    if (pref(kHideChButton) || !m_volumePreviousButton) return;
    auto button = m_volumePreviousButton;
    auto root = view();
    button->setHidden(false);
    View::animate(
        kArrowAnimation,
        [button] {
            button->setOrigin({0, button->frame().origin.y});
        },
        [button, root](bool) { root->bringSubviewToFront(button.get()); });
}

void ComicReaderViewController::showVolumeNext() {
    if (pref(kHideChButton) || !m_volumeNextButton) return;
    auto button = m_volumeNextButton;
    auto root = view();
    button->setHidden(false);
    View::animate(
        kArrowAnimation,
        [button, root] {
            button->setOrigin(
                {root->bounds().size.width - button->frame().size.width, button->frame().origin.y});
        },
        [button, root](bool) { root->bringSubviewToFront(button.get()); });
}

void ComicReaderViewController::hideVolumePrevious() {
    if (pref(kHideChButton) || !m_volumePreviousButton) return;
    auto button = m_volumePreviousButton;
    View::animate(kArrowAnimation, [button] {
        button->setOrigin({-button->frame().size.width, button->frame().origin.y});
        slidOutOfSight(*button);
    });
}

void ComicReaderViewController::hideVolumeNext() {
    if (pref(kHideChButton) || !m_volumeNextButton) return;
    auto button = m_volumeNextButton;
    auto root = view();
    View::animate(kArrowAnimation, [button, root] {
        button->setOrigin({root->bounds().size.width, button->frame().origin.y});
        slidOutOfSight(*button);
    });
}

void ComicReaderViewController::showToast(const std::string& text, const std::string& position,
                                          bool needNavigationView) {
    auto* nav = navigationController();
    auto host = needNavigationView && nav ? nav->view() : view();
    const ToastPosition where = position == "top"      ? ToastPosition::Top
                                : position == "bottom" ? ToastPosition::Bottom
                                                       : ToastPosition::Center;
    presentToast(
        *host, text, kToastDuration, where,
        Font::boldSystem(ReaderChapterMoves::toastFontSize(characterCount(text), Device::current().isPad())));
}

void ComicReaderViewController::preperGoingToVolume() {
    m_isVolumeIndicatorButtonClicked = true;
    willGoToShelfView();
    if (auto* nav = navigationController()) nav->popViewController(false);
}

void ComicReaderViewController::volumeNextButtonClicked() {
    auto keep = shared_from_this();
    const auto move = ReaderChapterMoves::next(positionOf(shownChapter()));
    if (move == ReaderChapterMoves::Move::AtEnd)
        return showToast(platform::localizedString(kAlreadyLastVolumeKey), "center", false);
    if (move != ReaderChapterMoves::Move::Exists) return;
    auto delegate = comicReaderViewControllerDelegate();
    const ComicReaderOpening shown = shownChapter();
    preperGoingToVolume();
    if (!delegate) return;
    if (shown.isFromDownloader)
        delegate->goToNextVol();
    else
        delegate->goToVolume(shown.volumeId + 1);
}

void ComicReaderViewController::volumePreviousButtonClicked(bool fromButton) {
    auto keep = shared_from_this();
    const auto move = ReaderChapterMoves::previous(positionOf(shownChapter()));
    if (move == ReaderChapterMoves::Move::AtEnd)
        return showToast(platform::localizedString(kAlreadyFirstVolumeKey), "center", false);
    if (move != ReaderChapterMoves::Move::Exists) return;
    auto delegate = comicReaderViewControllerDelegate();
    const ComicReaderOpening shown = shownChapter();
    preperGoingToVolume();
    if (!delegate) return;
    if (shown.isFromDownloader) {
        if (fromButton)
            delegate->goToPreviousVol();
        else
            delegate->slideToPreVol(std::nullopt);
    } else if (fromButton) {
        delegate->goToVolume(shown.volumeId - 1);
    } else {
        delegate->slideToPreVol(shown.volumeId - 1);
    }
}

void ComicReaderViewController::nextChaper() {
    showFullScreenAds();
    volumeNextButtonClicked();
}

void ComicReaderViewController::previousChapter() {
    volumePreviousButtonClicked(false);
}

void ComicReaderViewController::nextChaperWithoutQuit() {
    showFullScreenAds();
    if (m_inPlaceRollback) return giveContainerTouchesBack(); // one move at a time
    const auto move = ReaderChapterMoves::next(positionOf(m_opening));
    if (move != ReaderChapterMoves::Move::Exists) {
        giveContainerTouchesBack();
        if (move == ReaderChapterMoves::Move::AtEnd)
            showToast(platform::localizedString(kAlreadyLastVolumeKey), "center", false);
        return;
    }
    beginInPlaceMove();
    setIsSlideToPre(false);
    setToPageNum(0);
    if (isFromDownloader()) {
        if (auto delegate = comicReaderViewControllerDelegate())
            delegate->preperJumpChapterInDownload(*this, true);
    } else {
        setVolumeId(volumeId() + 1);
    }
    gotoChapterWithoutQuit(volumeId());
}

void ComicReaderViewController::preChaperWithoutQuit() {
    if (m_inPlaceRollback) return giveContainerTouchesBack();
    const auto move = ReaderChapterMoves::previous(positionOf(m_opening));
    if (move != ReaderChapterMoves::Move::Exists) {
        giveContainerTouchesBack();
        if (move == ReaderChapterMoves::Move::AtEnd)
            showToast(platform::localizedString(kAlreadyFirstVolumeKey), "center", false);
        return;
    }
    beginInPlaceMove();
    if (isFromDownloader()) {
        if (auto delegate = comicReaderViewControllerDelegate())
            delegate->preperJumpChapterInDownload(*this, false);
    } else {
        setVolumeId(volumeId() - 1);
    }
    setIsSlideToPre(true);
    setToPageNum(pagesCount() - 1);
    gotoChapterWithoutQuit(volumeId());
}

void ComicReaderViewController::gotoChapterWithoutQuit(int64_t chapter) {
    m_stopLoadThumbs = true;
    setAdsClicked(false);
    if (auto delegate = comicReaderViewControllerDelegate()) {
        if (delegate->respondsToGetJlink())
            if (auto link = delegate->getJlink(chapter)) setJLink(*link);
        if (delegate->respondsToGetChName())
            if (auto name = delegate->getChName(chapter)) setChapterName(*name);
    }
    getChapterJson(false);
}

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
    auto toolbar = m_toolBar;
    auto label = m_pageIndicatorLabel;
    const double height = view()->bounds().size.height;
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    View::animate(
        kFullScreenAnimation,
        [toolbar, label, height] {
            toolbar->setOrigin({toolbar->frame().origin.x, height});
            slidOutOfSight(*toolbar);
            label->setAlpha(0);
        },
        [weak, toolbar, label](bool) {
            auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
            // A tap that brought the bars back while they slid away keeps them.
            if (self && !self->navigationBarIsInvisible()) return;
            label->setHidden(true);
            if (self) self->bringAdsToFront();
        });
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
    auto toolbar = m_toolBar;
    auto label = m_pageIndicatorLabel;
    const double height = view()->bounds().size.height;
    std::weak_ptr<ViewController> weak = weak_from_this();
    View::animate(
        needSplashNav() ? kSplashFullScreenAnimation : 0,
        [toolbar, label, height] {
            toolbar->setOrigin({toolbar->frame().origin.x, height});
            slidOutOfSight(*toolbar);
            label->setAlpha(0);
        },
        [weak, toolbar, label](bool) {
            auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
            // A tap that brought the bars back while they slid away keeps them.
            if (self && !self->navigationBarIsInvisible()) return;
            label->setHidden(true);
        });
    layoutAdsViewAnimated(true);
    placeStatusStrip();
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

// ---- Night mode, one-page reload, settings ---------------------------------------------------------------

void ComicReaderViewController::nightMode() {
    if (m_dimView) m_dimView->removeFromSuperview();
    m_dimView = std::make_shared<View>(chromeFrames().nightLayer);
    m_dimView->setBackgroundColor(Color::rgb255(49, 49, 49));
    auto stored = prefs().objectForKey(kNightModeAlphaKey);
    const double alpha = stored ? std::min(prefs().doubleForKey(kNightModeAlphaKey), kNightModeMaxAlpha)
                                : kNightModeDefaultAlpha;
    m_dimView->setAlpha(static_cast<float>(alpha));
    m_dimView->setUserInteractionEnabled(false);
    m_dimView->setAccessibilityIdentifier("readerNightLayer");
    view()->addSubview(m_dimView);
    for (const auto& above : std::initializer_list<std::shared_ptr<View>>{
             m_toolBar, m_pageIndicatorLabel, m_volumeNextButton, m_volumePreviousButton})
        if (above) view()->bringSubviewToFront(above.get());
}

void ComicReaderViewController::switchToNightModeOrNot() {
    if (pref(kNightModeEnabled)) return nightMode();
    if (m_dimView) m_dimView->removeFromSuperview();
    m_dimView.reset();
}

void ComicReaderViewController::adjustDimInNightMode(double alpha) {
    if (m_dimView) m_dimView->setAlpha(std::min(alpha, kNightModeMaxAlpha));
}

void ComicReaderViewController::checkNightMode() {
    if (!pref(kNightModeEnabled) || !m_dimView) return;
    for (const auto& above : std::initializer_list<std::shared_ptr<View>>{
             m_dimView, m_pageIndicatorLabel, m_toolBar, m_volumeNextButton, m_volumePreviousButton})
        if (above) view()->bringSubviewToFront(above.get());
}

void ComicReaderViewController::reloadClicked() {
    dismissSharePopOver();
    auto volume = comicVolume();
    // 2., 3. The page, taken now, with the chapter it belongs to.
    const int64_t image = pageRecord();
    m_failedPageSet.erase(image);
    const uint64_t generation = m_generation;
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto fail = [weak, generation, image] {
        auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
        if (self && self->m_generation == generation) self->m_failedPageSet.insert(image);
    };
    if (!volume || image < 0 || image >= volume->countOfPages()) return fail();
    auto url = volume->pagePicUrl(image);
    auto name = ComicFileManager::getImageNameByChapter(chapterName(), volume->pageId(image));
    auto path = ComicFileManager::getMangaImageSavePathByWebsite(comicWebsite(), comicName(), name);
    if (!url || url->empty() || !path) return fail();
    // 5. Its own request, with the fixed browser identity.
    // The host that wants a browser's headers gets them here too: without them no reload there could succeed.
    auto request = PageRequest::pageRequest(*url, volume->pagePicRef(image).value_or(""), kReloadUserAgent,
                                            comicWebsite());
    auto lastTenths = std::make_shared<std::atomic<int>>(-1);
    request.onProgress = [weak, generation, image, lastTenths](int64_t received, int64_t expected) {
        const int tenths = ReaderPageRules::progressTenths(received, expected);
        if (lastTenths->exchange(tenths) == tenths) return;
        platform::dispatchMain([weak, generation, image, tenths] {
            auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
            if (self && self->m_generation == generation && self->m_pageViewController)
                self->m_pageViewController->pageProgress(image, tenths);
            if (self && self->m_generation == generation && self->m_strip)
                self->m_strip->pageProgress(image, tenths);
        });
    };
    // 6.
    if (m_pageViewController) m_pageViewController->reloadImageIndex(image);
    if (m_strip) m_strip->pageProgress(image, 0);
    // 7., 9., 10. Started at once, beside the chapter's batch; the file is written whole or not at all.
    const double scale = Screen::main().scale();
    platform::dispatchGlobal([weak, generation, image, request, path = *path, scale, fail] {
        auto result = PageRequest::perform(*platform::HttpClient::shared(), request, scale);
        bool written = false;
        if (result.outcome == PageRequest::Outcome::Body) {
            auto outcome = PageFileWriter::writePage(std::move(result), path);
            written = static_cast<bool>(outcome);
            if (!written)
                platform::log("cannot write the reloaded page %s: %s", path.c_str(), outcome.error.c_str());
        }
        platform::dispatchMain([weak, generation, image, written, fail] {
            auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
            if (!self || self->m_generation != generation) return;
            if (!written) return fail();
            if (self->m_pageViewController) self->m_pageViewController->pageImageArrived(image);
            if (self->m_strip) self->m_strip->pageImageArrived(image);
            self->displayThumbnailOfBigImage(image);
        });
    });
}

void ComicReaderViewController::moreSetting() {
    dismissSharePopOver();
    const bool pad = Device::current().isPad();
    auto board = Storyboard::named(pad ? "Main_iPad" : "Main_iPhone");
    auto settings = board ? board->instantiateViewController(kSettingsScene) : nullptr;
    if (!settings) return;
    if (auto holder = std::dynamic_pointer_cast<SettingsDelegateHolder>(settings))
        holder->setSettingsDelegate(sharedAs<SettingsDelegate>());
    auto navigation = std::make_shared<NavigationController>(settings);
    navigation->setModalPresentationStyle(pad ? ModalPresentationStyle::FormSheet
                                              : ModalPresentationStyle::FullScreen);
    presentViewController(navigation, true);
    enterFullScreen();
}

void ComicReaderViewController::showTimeInfo(bool on) {
    if (m_statusLabel) m_statusLabel->setHidden(!on);
}

void ComicReaderViewController::blackGround(bool on) {
    setBgColor(on);
    if (!m_pageViewController) return;
    for (const auto& c : m_pageViewController->viewControllers())
        if (auto page = std::dynamic_pointer_cast<ImageViewController>(c)) page->changeBgColor(on);
}

void ComicReaderViewController::doubleTapZoom(bool on) {
    if (m_pageViewController) m_pageViewController->setDoubleTapZoomIsOn(on);
}

void ComicReaderViewController::showOrHideChButton(bool on) {
    // Shown where they belong: an arrow slid away earlier is still past the edge.
    const auto f = chromeFrames();
    if (m_volumeNextButton) {
        m_volumeNextButton->setHidden(on);
        m_volumeNextButton->setFrame(on ? f.nextArrowAway : f.nextArrow);
    }
    if (m_volumePreviousButton) {
        m_volumePreviousButton->setHidden(on);
        m_volumePreviousButton->setFrame(on ? f.previousArrowAway : f.previousArrow);
    }
}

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
        const Size portrait = Device::current().portraitScreenSize();
        const double longer = std::max(portrait.width, portrait.height);
        const Rect bounds = view()->bounds();
        if (!Device::current().isPad() && (longer == 812 || longer == 896))
            m_strip->collectionView()->setFrame(
                isLandscape(to) ? Rect{44, 0, bounds.size.width - 88, bounds.size.height} : view()->frame());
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

void ComicReaderViewController::didRotateFromInterfaceOrientation(Orientation /*from*/) {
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
}
