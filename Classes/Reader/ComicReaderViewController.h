#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "Classes/App/SettingsDelegate.h"
#include "Classes/App/SupportAddress.h"
#include "Classes/Reader/ComicPageViewControllerDelegate.h"
#include "Classes/Reader/ComicReaderOpening.h"
#include "Classes/Reader/ComicReaderViewControllerDelegate.h"
#include "Classes/Reader/ImageViewController.h"
#include "Classes/Reader/PopViewDelegate.h"
#include "Classes/Reader/ReaderChromeLayout.h"
#include "Classes/Reader/ReaderPageBatch.h"
#include "Classes/Reader/ReaderThumbnails.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ProcessMemory.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ThumbnailStripView.h"
#include "platform/ui/Toast.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class ActivityIndicator;
class Button;
class GestureRecognizer;
class ImageView;
class Label;
class ProgressView;
class Toolbar;
class View;
} // namespace platform::ui

class ComicPageViewController;
class TagedOperationQueue;
class ReaderBannerDelegate;
class ReaderCropDelegate;
namespace platform {
class BannerAdView;
}
namespace platform::ui {
class CropViewController;
}

// The chapter reader: storyboard scene "comicReader" of both main storyboards, pushed by the comic
// detail screen (segues "comicReader" and "comicReaderNoAnimation") and by the downloads screen. The
// opener fills the opening contract below before the view loads and makes itself the delegate.
//
// It shows the cached page list of the chapter at once and asks for it again, fetches the page images
// that are not on disk into the page files the offline downloads share (its own queue of 1 to 6
// requests, a new round 1 s after a round that met a server error or a time-out), and tells its opener
// the reading progress when it loads and when it is left.
class ReaderStrip;

class ComicReaderViewController : public platform::ui::ViewController,
                                  public PopViewDelegate,
                                  public ComicPageViewControllerDelegate,
                                  public ImageVCDelegate,
                                  public SettingsDelegate {
public:
    static constexpr const char* kSceneIdentifier = "comicReader";
    // The detail screen's segues to the reader; their sender may be the chapter jump it opens.
    static constexpr const char* kSegueAnimated = "comicReader";
    static constexpr const char* kSegueNoAnimation = "comicReaderNoAnimation";
    static constexpr const char* kDetailSceneIdentifier = "comicDetailVC";
    // Registers the scene in "Main_iPhone" and "Main_iPad", and the detail screen's segues to it.
    static void registerScenes();

    ComicReaderViewController();
    ~ComicReaderViewController() override;

    // ---- Opening contract ----
    const ComicReaderOpening& opening() const { return m_opening; }

    const std::string& jLink() const { return m_opening.jLink; }
    void setJLink(std::string v) { m_opening.jLink = std::move(v); }
    const std::string& chapterName() const { return m_opening.chapterName; }
    void setChapterName(std::string v) { m_opening.chapterName = std::move(v); }
    int64_t volumeId() const { return m_opening.volumeId; }
    void setVolumeId(int64_t v) { m_opening.volumeId = v; }
    int64_t toPageNum() const { return m_opening.toPageNum; }
    void setToPageNum(int64_t v) { m_opening.toPageNum = v; }
    bool isSlideToPre() const { return m_opening.isSlideToPre; }
    void setIsSlideToPre(bool v) { m_opening.isSlideToPre = v; }
    int64_t countOfVlolumes() const { return m_opening.countOfVlolumes; }
    void setCountOfVlolumes(int64_t v) { m_opening.countOfVlolumes = v; }
    bool isDescendingOrder() const { return m_opening.isDescendingOrder; }
    void setIsDescendingOrder(bool v) { m_opening.isDescendingOrder = v; }
    bool isFavorited() const { return m_opening.isFavorited; }
    void setIsFavorited(bool v) { m_opening.isFavorited = v; }
    bool isLandscapeVol() const { return m_opening.isLandscapeVol; }
    void setIsLandscapeVol(bool v) { m_opening.isLandscapeVol = v; }
    std::shared_ptr<DownloadedVolume> downloadedVol() const { return m_opening.downloadedVol.lock(); }
    void setDownloadedVol(const std::shared_ptr<DownloadedVolume>& v) { m_opening.downloadedVol = v; }
    bool needSplashNav() const { return m_opening.needSplashNav; }
    void setNeedSplashNav(bool v) { m_opening.needSplashNav = v; }
    std::shared_ptr<DetailJson> detailJson() const { return m_opening.detailJson.lock(); }
    void setDetailJson(const std::shared_ptr<DetailJson>& v) { m_opening.detailJson = v; }
    const std::string& comicName() const { return m_opening.comicName; }
    void setComicName(std::string v) { m_opening.comicName = std::move(v); }
    const std::string& comicWebsite() const { return m_opening.comicWebsite; }
    void setComicWebsite(std::string v) { m_opening.comicWebsite = std::move(v); }
    const std::shared_ptr<ChapterJson>& comicVolume() const { return m_opening.comicVolume; }
    void setComicVolume(std::shared_ptr<ChapterJson> v) { m_opening.comicVolume = std::move(v); }
    bool isFromDownloader() const { return m_opening.isFromDownloader; }
    void setIsFromDownloader(bool v) { m_opening.isFromDownloader = v; }
    int64_t volIndexInDownloadedComicItem() const { return m_opening.volIndexInDownloadedComicItem; }
    void setVolIndexInDownloadedComicItem(int64_t v) { m_opening.volIndexInDownloadedComicItem = v; }
    std::shared_ptr<ComicReaderViewControllerDelegate> comicReaderViewControllerDelegate() const {
        return m_opening.comicReaderViewControllerDelegate.lock();
    }
    void setComicReaderViewControllerDelegate(const std::shared_ptr<ComicReaderViewControllerDelegate>& v) {
        m_opening.comicReaderViewControllerDelegate = v;
    }
    // Always NO: handed to the page container's factory.
    bool isFromBookMark() const { return false; }

    // ---- Class-wide values ----
    // Set when the reader's banner was tapped; every load, leave and in-place chapter change clears it.
    static bool isAdsClicked();
    static void setAdsClicked(bool clicked);
    // The configuration's banner switch as read at the last load; the page views read it for layout.
    static bool isBannerOn();
    // Blocks until every received page handed to the page writers is written (or refused). Off the main
    // thread: a writer reports back to it.
    static void waitForPageWriters();
    // The page work of every reader (requests and their writers), counted while it is in flight: the
    // memory it frees after its reader has gone goes back once the last of it ends.
    static platform::FreedMemoryAfterWork& pageWorkMemory();

    // ---- Lifecycle ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Leaving steps: run once, by the pop or by a chapter move before it pops.
    void willGoToShelfView();
    void backViewClicked();
    void setBgColor(bool black);
    // The pages shown take the background for this setting and the appearance now.
    void changePagesBgColor(bool black);
    void addBgForStatus();
    void checkIfLisensed();

    // ---- Current page ----
    int64_t pagesCount() const override;
    int64_t currentPageId() const;
    int64_t currentPageId4PageMode() const;
    int64_t currentPageId4ScrollMode() const;
    int64_t currentPageId2() const;
    // The current page as history and bookmarks store it: an image index.
    int64_t pageRecord() const;
    // Type 1 report: page, chapter and name taken now; sent from a global queue, one report at a time.
    void saveReadHistory();
    void updateHisItem(int64_t page);
    void showBookMark();
    void hideBookMark();

    // ---- Answers to the page container ----
    std::shared_ptr<platform::ui::ViewController> viewControllerForPage(int64_t page) override;
    void bookControllerDidTurnToPage(int64_t page) override;
    bool isTwoPageModeInLandscape4Pad() const override { return m_isTwoPageMode; }

    // ---- Reading modes ----
    // Page-curl steps asked by a page view (an edge drag): one page (a spread) on, or a chapter change in
    // place at either end. The reading direction comes from the preference, as everywhere else.
    void nextPage4PageCurl() override;
    void previousPage4PageCurl() override;
    // Rebuilds the page container: mode 0 curls, any other slides; the page shown stays (mirrored when the
    // reading direction has just flipped).
    void switchPageMode(int64_t mode, bool isTwoPage, bool isScrollDirectionChanged) override;
    void switchPageScrollDirection() override;
    void switchToOneOrTwoPagesInLandscapIpad() override;
    void switchThumbnailViewDirection();
    void switchToContinualReadMode() override;
    void removeCollectionView() override;
    // A tablet in landscape without "singlePageInLandscape".
    bool isTwoPageRequired() const;
    void relayoutAfterCreatingBookController();
    void moveToPageInScrollMode(int64_t page);
    void moveToPageInPageCurlMode(int64_t page);
    void showLastPageNote() {}
    bool isLandscapeUpsideDown() const { return m_isLandscapeUpsideDown; }
    const std::shared_ptr<platform::ui::ImageView>& readerCover() const { return m_readerCover; }

    // ---- Chrome ----
    // Lays the toolbar, its strip and buttons, the progress bar, the page label, the arrows, the night
    // layer, the back button, the red bookmark and the status strip out for the view's size now.
    void layoutChrome();
    void viewDidLayoutSubviews() override;
    // Side bands turn pages (or change chapter past either end), the middle shows or hides the bars.
    void handleSingleTap(platform::ui::GestureRecognizer& recognizer);
    void handleSingleTapAt(platform::ui::Point point);
    void enterOrQuitFullscreen();
    void enterFullScreen();
    void exitFullScreen();
    void enterFullScreenWithoutAnimation() override;
    void exitFullScreenWithoutAnimation();
    void enterFullScreenWhenEnter();
    void slideToolbarAway(double duration, bool adsToFront);
    bool navigationBarIsInvisible() const;
    bool prefersStatusBarHidden() const override { return m_hideStatusBar; }
    // The status line at the bottom edge lies where the home indicator is drawn: it fades while reading.
    bool prefersHomeIndicatorAutoHidden() const override { return true; }
    // Light content, over the reader's dark translucent bar.
    std::optional<platform::ui::StatusBarContent> preferredStatusBarStyle() const override {
        return platform::ui::StatusBarContent::LightContent;
    }
    // After the platform's handling, the view's background follows the appearance (the system's, or the one
    // night mode forces on the window).
    void traitCollectionDidChange() override;
    void setStatusBarHidden(bool hidden);
    void initPageIndicatorLabel();
    void pageIndicatorLabelValueChanged(int64_t display);
    void bookPageSettingsPressed() { showPageSettingPopOver(); }
    void bookPageSharePressed() { cropImage(); }
    // A bookmark needs a favourite: a comic that is none is first offered to the shelf.
    void bookPageMarkPressed();
    void bookPageMarkRedPressed();
    void addBookMark();
    // The settings panel in a popover pointing up at the settings button.
    void showPageSettingPopOver();
    // The panel's popover while it is shown.
    std::shared_ptr<platform::ui::ViewController> sharePopOver() const;
    void dismissSharePopOver();
    bool respondsToReloadClicked() const override { return true; }

private:
    std::weak_ptr<platform::ui::ViewController> m_sharePopOver;

public:
    void cropImage();
    static constexpr double kFullScreenAnimation = 0.3;
    static constexpr double kSplashFullScreenAnimation = 0.8;
    static constexpr const char* kAddBookmarkNoteKey = "addBookmarkNote";
    static constexpr const char* kCancelKey = "cancel";
    static constexpr const char* kConfirmKey = "confirm";

    // ---- Night mode, one-page reload, settings ----
    // One translucent dark layer over the pages and under the controls.
    void nightMode();
    void switchToNightModeOrNot() override;
    void adjustDimInNightMode(double alpha) override;
    void checkNightMode();
    // The current page requested again on its own; its file rewritten and shown when it comes.
    void reloadClicked() override;
    void errorBtnClicked() override { reloadClicked(); }
    void moreSetting() override;
    void lockTypeClicked() override {}
    void showTimeInfo(bool on) override;
    void blackGround(bool on) override;
    void doubleTapZoom(bool on) override;
    void showOrHideChButton(bool on) override;
    static constexpr const char* kNightModeAlphaKey = "night_mode_ALPHA";
    static constexpr double kNightModeDefaultAlpha = 0.5;
    static constexpr double kNightModeMaxAlpha = 0.9;
    static constexpr const char* kReloadUserAgent =
        "Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.17 (KHTML, like "
        "Gecko) Chrome/24.0.1312.52 Safari/537.17";
    static constexpr const char* kSettingsScene = "settings";

    // ---- Orientation lock and rotation ----
    bool shouldAutorotate() const override { return shouldRotate(); }
    // The lock: a locked reader turns only towards its locked orientation.
    bool shouldRotate() const;
    void rotateIfNeeded();
    void forcePotrait();
    void forceLandscape();
    void preperRotate();
    // The platform's turn: the will-rotate step now, the layout steps once the interface has turned.
    void viewWillTransitionToSize(platform::ui::Size size) override;
    void willRotateToInterfaceOrientation(platform::ui::Orientation to);
    void willAnimateRotationToInterfaceOrientation(platform::ui::Orientation to);
    void didRotateFromInterfaceOrientation(platform::ui::Orientation from);
    static constexpr const char* kLockOrientationKey = "lockSrcreenOritation";
    static constexpr const char* kLockLandscapeKey = "lockLandscape";
    static constexpr const char* kToLandscapeNotification = "oritation_to_landscape";
    static constexpr const char* kToPortraitNotification = "oritation_to_portrit";

    // ---- Chapter moves ----
    // Builds the two arrow buttons once.
    void addVolumeIndicatorButtons();
    void showVolumeNext();
    void showVolumePrevious();
    void hideVolumeNext();
    void hideVolumePrevious();
    // By leaving: the reader pops itself, then asks its opener for the neighbouring chapter.
    void volumeNextButtonClicked();
    // fromButton: the arrow was tapped (the chapter opens at its first page); otherwise at its last page.
    void volumePreviousButtonClicked(bool fromButton);
    void preperGoingToVolume();
    // In place: the neighbouring chapter's page list is loaded into this reader and container. The move
    // counts only once the new pages are shown; a list that never comes, or one without pages, leaves the
    // reader on the chapter it shows.
    void nextChaperWithoutQuit() override;
    void preChaperWithoutQuit() override;
    void gotoChapterWithoutQuit(int64_t volumeId);
    // The page container's chapter ends in the scroll style: by leaving.
    void nextChaper() override;
    void previousChapter() override;
    void showToast(const std::string& text, const std::string& position, bool needNavigationView);
    void showFullScreenAds();
    bool isInPlaceMovePending() const { return m_inPlaceRollback.has_value(); }
    const std::shared_ptr<platform::ui::Button>& volumeNextButton() const { return m_volumeNextButton; }
    const std::shared_ptr<platform::ui::Button>& volumePreviousButton() const {
        return m_volumePreviousButton;
    }
    static constexpr const char* kAlreadyLastVolumeKey = "alreadyLastVolume";
    static constexpr const char* kAlreadyFirstVolumeKey = "alreadyFirstVolume";
    static constexpr const char* kHideChButton = "hide_ch_button";
    static constexpr double kArrowAnimation = 0.2;
    static constexpr double kToastDuration = 1.5;

    // ---- Page list and page batches ----
    // Loads the page list of jLink: the cached copy at once, then the network's. fullSetUp NO: an in-place
    // chapter change. A cached copy longer than any real chapter's is read and parsed on a worker first.
    void getChapterJson(bool fullSetUp);
    // Shows the cached list (null: none); whether it was shown.
    bool showCachedList(std::shared_ptr<ChapterJson> cached, bool fullSetUp);
    // Asks the network for the list; request `request` of m_pageListRequest.
    void fetchChapterJson(const std::string& link, bool shown, bool fullSetUp, uint64_t request);
    void afterDataReady();
    void afterDataReadyWithoutQuit();
    // Builds and starts one batch for the pages of the list not on disk; returns its queue (null when every
    // page is on disk already).
    std::shared_ptr<TagedOperationQueue> loadComicPagesWithVolume(const std::shared_ptr<ChapterJson>& volume);
    void retryDownloadQueueIfNeeded(int64_t onDisk);
    void loadComicCompleted();
    int maxCurrentThreadCount() const;
    void addSpinner();
    void customGestureOfPageView() {}
    bool failedYet(int64_t page) const override { return m_failedPageSet.count(page) > 0; }

    // ---- Seams the other reader parts fill ----
    // ---- Thumbnail strip ----
    // One thumbnail per image of the page list, a transparent placeholder until rendered from its page file
    // off the main thread; strip index i is image i, or image count − 1 − i when reading right to left. The
    // rendered ones are kept up to a byte budget: the loader renders as many as the budget holds from the
    // chapter's start, and a thumbnail the strip shows that is not kept is rendered when it is shown.
    platform::ui::Size thumbnailSize() const;
    std::optional<platform::ui::Image>
    thumbnailWithImage(const std::shared_ptr<const platform::media::Image>& image,
                       platform::ui::Size size) const;
    void initThumbImages();
    // A placeholder per page of the chapter shown and the strip reloaded to that count; nothing is read.
    void resetThumbImages();
    void loadThumbnailConcurrently();
    // The page file of strip index i, decoded; nothing when it is missing or unreadable.
    std::shared_ptr<const platform::media::Image> imageAtIndex(int64_t index) const;
    std::optional<std::string> localImagePath(int64_t index) const;
    void displayThumbnailImage(const std::optional<platform::ui::Image>& image, int64_t index);
    // Image `page` of the chapter was written to its file: its thumbnail is rendered again from it (when
    // the strip shows it or the budget has room; otherwise it is rendered once shown).
    void displayThumbnailOfBigImage(int64_t page);
    size_t numberOfImagesForThumbStripView() const;
    // The kept thumbnail of strip index `index`, or the placeholder; a placeholder the strip shows is
    // rendered from its page file, if there is one.
    std::optional<platform::ui::Image> thumbStripViewImageAtIndex(size_t index);
    void thumbStripViewDidSelectImageWithIndex(size_t index);
    // The thumbnail of display page `page` follows the page turns.
    void selectThumbnailOfDisplayPage(int64_t page);
    // The strip of the toolbar (null before the view loads).
    std::shared_ptr<platform::ui::ThumbnailStripView> thumbnailStrip() const;
    const ReaderThumbnails::ThumbnailSet& thumbnails() const { return *m_thumbnails; }
    // Loads started and not yet finished (for tests).
    int thumbnailLoadsInFlight() const { return m_thumbLoadsInFlight ? m_thumbLoadsInFlight->load() : 0; }
    static constexpr double kThumbnailReloadDelay = 2.0;

private:
    struct ThumbnailStripHooks;
    void reverseThumbImages();
    // Renders the strip's asked-for placeholders one at a time, skipping those scrolled out of view.
    void renderNextShownThumbnail();
    std::shared_ptr<ThumbnailStripHooks> m_thumbHooks;
    std::unique_ptr<ReaderThumbnails::ThumbnailSet> m_thumbnails =
        std::make_unique<ReaderThumbnails::ThumbnailSet>();
    platform::ui::Size m_thumbnailSize;
    // Strip indexes shown as placeholders, waiting for renderNextShownThumbnail (each once).
    std::deque<int64_t> m_thumbsAsked;
    std::unordered_set<int64_t> m_thumbsAskedSet;
    bool m_thumbRendering = false;
    // Counts the thumbnail sets made: a render asked for an earlier set is not kept in this one.
    uint64_t m_thumbSet = 0;
    std::shared_ptr<std::atomic<int>> m_thumbLoadsInFlight = std::make_shared<std::atomic<int>>(0);

public:
    // The continual strip over the reader's view, opened at toPageNum.
    void initCollectionView();
    void buildStrip(int64_t startRow);
    // Puts the row that was in the middle before a rotation at the top.
    void rotateCollectionView();
    // The strip's centre row (see ReaderStrip); 0 without a strip.
    int64_t indexPathForCenterItem() const;
    const std::shared_ptr<ReaderStrip>& strip() const { return m_strip; }
    // The backdrop behind a tablet's spread.
    void addReaderCover();
    void loadMopubBanner();
    void loadInterstitial();
    void removeADS();
    void enterForeground(bool fromNotification);
    void showLandscapeReadingTip4SmallPhone();

    // ---- Banner and full-screen ads ----
    // The banner sits centred at the bottom once loaded, just below the screen until then.
    void layoutAdsViewAnimated(bool animated);
    // Banner, dim layer, close mark, toolbar: the toolbar ends on top.
    void bringAdsToFront();
    void removeADsAfterClicking();
    void showAdsNotClearedAlert();
    platform::ui::ViewController* viewControllerForPresentingModalView() { return this; }
    // The banner's call-backs.
    void adViewDidLoadAd();
    void adViewDidFailToLoadAd();
    void willPresentModalViewForAd();
    void willLeaveApplicationFromAd();
    void didDismissModalViewForAd();
    const std::shared_ptr<platform::BannerAdView>& adView() const { return m_adView; }
    const std::shared_ptr<platform::ui::ImageView>& deleteADButton() const { return m_deleteADButton; }
    bool isBannerLoaded() const { return m_isBannerLoaded; }
    double adsClickedTime() const { return m_adsClickedTime; }
    static constexpr const char* kBannerAdUnitSetting = "INKSHELF_READER_BANNER_UNIT";
    static constexpr const char* kCloseMarkImage = "btn_delete";
    static constexpr const char* kAdsNotClearedTitleKey = "adsNotClearedNote";
    static constexpr const char* kAdsNotClearedMessageKey = "adsNotClearedMsg";
    static constexpr const char* kGotItKey = "gotIt";
    static constexpr const char* kBannerLoadedLog = "%s [Line %d] Received ad successfully";
    static constexpr double kBannerAnimation = 0.3;
    static constexpr double kEnterFullScreenAfterReturn = 0.5;

    // ---- Crop, share and report ----
    // The crop screen's finished crop: the share sheet takes it from there.
    void cropViewControllerDidFinish() {}
    void reportByEmail();
    void saveCropedImagedToRoll(const std::optional<platform::ui::Image>& image);
    // The image the share button crops: the strip's centre cell, else the first page of the container
    // that has one.
    std::optional<platform::ui::Image> currentPageImage() const;
    std::shared_ptr<platform::ui::CropViewController> cropViewController() const {
        return m_cropViewController.lock();
    }
    static constexpr const char* kNoContentNoteKey = "noContentNote";
    static constexpr const char* kAddToCameraNoteKey = "addToCameraNote";
    static constexpr const char* kSaveFailedNoteKey = "saveToAlbumFailedNote";
    static constexpr const char* kReportButtonKey = "reportPage";
    static constexpr const char* kReportSubjectKey = "reportEmailTitle2";
    static constexpr const char* kReportBodyKey = "reportEmailMsg2";
    static constexpr const char* kSupportAddressSetting = SupportAddress::kSetting;
    static constexpr const char* kDefaultSupportAddress = SupportAddress::kDefault;
    static constexpr const char* kLandscapeTipText =
        "Your iPhone's screen is small, reading manga in landscape would be much better.";

    // ---- State, for the reader's other parts and for tests ----
    bool hasRetried() const { return m_hasRetried; }
    const std::set<int64_t>& failedPageSet() const { return m_failedPageSet; }
    void removeFailedPage(int64_t page) { m_failedPageSet.erase(page); }
    std::shared_ptr<TagedOperationQueue> downloadQueue() const { return m_downloadQueue.lock(); }
    bool isScrollLeft() const { return m_isScrollLeft; }
    bool isTwoPageMode() const { return m_isTwoPageMode; }
    bool shouldAddSafeArea() const { return m_shouldAddSafeArea; }
    bool stopLoadThumbs() const { return m_stopLoadThumbs; }
    bool isVolumeIndicatorButtonClicked() const { return m_isVolumeIndicatorButtonClicked; }
    void setIsVolumeIndicatorButtonClicked(bool v) { m_isVolumeIndicatorButtonClicked = v; }
    // Bumped at every chapter set-up, in-place change and leave: work started for an earlier value
    // reaches nothing on screen.
    uint64_t chapterGeneration() const { return m_generation; }
    // Set-ups run so far (full and in place), to tell a second one from the first.
    int setUpCount() const { return m_setUpCount; }
    bool hasLeft() const { return m_hasLeft; }
    // Page requests and page writes of this reader whose results have not been handled yet (cancelled
    // requests stay counted).
    int64_t pendingPageWork() const { return m_pendingPageWork; }
    // Delayed calls aimed at the reader and not yet run or cancelled.
    size_t pendingDelayedCallCount() const;

    const std::shared_ptr<ComicPageViewController>& pageViewController() const {
        return m_pageViewController;
    }
    const std::shared_ptr<platform::ui::ProgressView>& dlProgressView() const { return m_dlProgressView; }
    const std::shared_ptr<platform::ui::Toolbar>& toolBar() const { return m_toolBar; }
    const std::shared_ptr<platform::ui::Button>& bookPageSettings() const { return m_bookPageSettings; }
    const std::shared_ptr<platform::ui::Button>& bookPageShare() const { return m_bookPageShare; }
    const std::shared_ptr<platform::ui::Button>& bookPageMark() const { return m_bookPageMark; }
    const std::shared_ptr<platform::ui::Button>& bookPageMarkRed() const { return m_bookPageMarkRed; }
    const std::shared_ptr<platform::ui::Label>& pageIndicatorLabel() const { return m_pageIndicatorLabel; }
    const std::shared_ptr<platform::ui::View>& dimView() const { return m_dimView; }
    const std::shared_ptr<platform::ui::Label>& statusLabel() const { return m_statusLabel; }
    const std::shared_ptr<platform::ui::Button>& backBtn() const { return m_backBtn; }
    const std::shared_ptr<platform::ui::View>& thumbStripView() const { return m_thumbStripView; }
    const std::shared_ptr<platform::ui::ActivityIndicator>& spinner() const { return m_spinner; }
    // The note and refresh button shown in place of the spinner when the page list could not be had.
    const std::shared_ptr<platform::ui::Label>& pageListFailedInfo() const { return m_pageListFailedInfo; }
    const std::shared_ptr<platform::ui::Button>& pageListRefreshButton() const { return m_pageListRefresh; }
    const std::shared_ptr<platform::ui::GestureRecognizer>& singleTap() const { return m_singleTap; }

    // Texts and keys.
    static constexpr const char* kLoadingKey = "loading";
    static constexpr const char* kNoVolumeJsonDataKey = "noVolumeJsonData";
    static constexpr const char* kNoDownloadInCellularKey = "noDownloadInCellular";
    static constexpr const char* kDiskFullTitleKey = "diskFullTitleMsg";
    static constexpr const char* kDiskFullMessageKey = "diskFullMsg";
    static constexpr const char* kOkButton = "OK";
    static constexpr const char* kChapterJsonErrorLog = "error in getting chapter json: %s";
    static constexpr const char* kLicensedTitle = "Licensed manga";
    static constexpr const char* kLicensedMessage = "Sorry, this manga is not available";
    static constexpr const char* kCloseCornerImage = "close_corner";

    // Delays, in seconds.
    static constexpr double kSplashFullScreenDelay = 1.8;
    static constexpr double kFirstSaveDelay = 2.0;
    static constexpr double kLandscapeTipDelay = 4.0;
    static constexpr double kThumbnailStartDelay = 0.3;
    static constexpr double kBannerDelay = 3.0;
    static constexpr double kInterstitialDelay = 5.0;
    static constexpr double kFlagAnimation = 0.2;

protected:
    ComicReaderOpening m_opening;

private:
    struct PageJob;

    // A one-shot call on the main loop, cancelled with every other one when the reader is left.
    void afterDelay(double seconds, std::function<void(ComicReaderViewController&)> call);
    void cancelDelayedCalls();
    void showAlert(const std::optional<std::string>& title, const std::string& message,
                   std::function<void()> onOk = {});
    void showNoPagesNote();
    // The navigation bar's bottom edge in the reader's view while the bars show.
    std::optional<double> barsBottom();
    // The status strip's frame for its text and for whether the bars show; the red bookmark and the back
    // button follow.
    void placeStatusStrip();
    ReaderChromeLayout::Frames chromeFrames();
    platform::ui::Size m_chromeLaidOutFor;
    // Where the settings panel points from: the settings button, stretched up over the page label.
    platform::ui::Rect popoverAnchor() const;
    static bool isInsideItsWindow(const platform::ui::View& v);
    bool coversReadersInfo(const platform::ui::View& v) const;
    // Every toast of the reader goes through here: a new one replaces the one still showing, so quick
    // changes (a few settings in a row) never pile their toasts on each other.
    void presentToast(platform::ui::View& host, const std::string& text, double duration,
                      platform::ui::ToastPosition position, platform::ui::Font font);
    void copyChapterIntoPageList();
    // The page list of a chapter with nothing shown yet could not be had: the spinner gives way to a note
    // and a refresh button that asks again.
    void showPageListFailure();
    void layoutPageListFailure();
    void applyMobileDataRule(bool resetProgress);
    void buildPageContainer(int64_t startPage);
    // The chapter the reader shows: during an in-place move, the one it came from until the new one shows.
    const ComicReaderOpening& shownChapter() const {
        return m_inPlaceRollback ? *m_inPlaceRollback : m_opening;
    }
    void beginInPlaceMove();
    void commitInPlaceMove(std::shared_ptr<ChapterJson> list);
    void rollBackInPlaceMove();
    void giveContainerTouchesBack();
    void dropPageContainer();
    void layoutBars();

    // Page batch handlers, on the main thread.
    void feedPageBatch(const std::shared_ptr<ReaderPageBatch>& batch);
    void pageSucceeded(const std::shared_ptr<ReaderPageBatch>& batch, int64_t page,
                       const std::shared_ptr<PageJob>& job);
    // Hands a received page to the page writers; what they report goes to the reader while it is there, and
    // to the chapter's offline record whether it is or not.
    static void writeReceivedPage(std::weak_ptr<platform::ui::ViewController> reader,
                                  std::shared_ptr<ReaderPageBatch> batch, int64_t page,
                                  std::shared_ptr<PageJob> job);
    void pageProcessed(const std::shared_ptr<ReaderPageBatch>& batch, int64_t page, bool written);
    void pageFailed(const std::shared_ptr<ReaderPageBatch>& batch, int64_t page, std::optional<int> status);
    void pageProgress(const std::shared_ptr<ReaderPageBatch>& batch, int64_t page, int tenths);
    // Counts a page on disk for the batch and for the chapter's offline record.
    static void countPageOnDisk(ReaderPageBatch& batch, PageOnDisk how);
    void endOfBatchCheck(const std::shared_ptr<ReaderPageBatch>& batch);
    bool isCurrent(const ReaderPageBatch& batch) const {
        return batch.generation == m_generation && !m_hasLeft;
    }

    // Views.
    std::shared_ptr<platform::ui::Toolbar> m_toolBar;
    std::shared_ptr<platform::ui::Button> m_bookPageSettings, m_bookPageShare, m_bookPageMark,
        m_bookPageMarkRed;
    std::shared_ptr<platform::ui::Label> m_pageIndicatorLabel;
    std::shared_ptr<platform::ui::ProgressView> m_dlProgressView;
    std::shared_ptr<platform::ui::View> m_dimView;
    std::shared_ptr<platform::ui::Label> m_statusLabel;
    std::shared_ptr<platform::ui::Button> m_backBtn;
    std::shared_ptr<platform::ui::View> m_thumbStripView;
    std::shared_ptr<platform::ui::ActivityIndicator> m_spinner;
    std::shared_ptr<platform::ui::Label> m_pageListFailedInfo;
    std::shared_ptr<platform::ui::Button> m_pageListRefresh;
    std::shared_ptr<platform::ui::GestureRecognizer> m_singleTap;
    std::shared_ptr<ComicPageViewController> m_pageViewController;
    std::shared_ptr<ReaderStrip> m_strip;
    std::optional<int64_t> m_indexPathOfFirstCell;
    std::shared_ptr<platform::ui::ImageView> m_readerCover;
    std::shared_ptr<platform::ui::Button> m_volumeNextButton, m_volumePreviousButton;
    std::weak_ptr<platform::ui::Toast> m_toast;
    std::optional<ComicReaderOpening> m_inPlaceRollback;
    bool m_isLandscapeUpsideDown = false;

    // State.
    std::weak_ptr<TagedOperationQueue> m_downloadQueue;
    std::set<int64_t> m_failedPageSet;
    bool m_hasRetried = false;
    bool m_isScrollLeft = false;
    bool m_isTwoPageMode = false;
    bool m_shouldAddSafeArea = false;
    ReaderThumbnails::StopFlag m_stopLoadThumbs;
    bool m_isVolumeIndicatorButtonClicked = false;
    bool m_rotateOnce = false;
    bool m_hideStatusBar = false;
    bool m_hasLeft = false;
    bool m_backButtonAdded = false;
    int64_t m_thumbImageDisplayTimes = 0;
    int64_t m_detectedLandImageNum = 0;
    uint64_t m_generation = 0;
    int m_setUpCount = 0;
    int64_t m_pendingPageWork = 0;
    uint64_t m_pageListRequest = 0;
    std::vector<platform::RunLoop::TimerId> m_delayedCalls;
    // Middle taps so far; a delayed slide into full screen made stale by one does not run.
    uint64_t m_barToggles = 0;
    // Orders the type 1 reports of this reader; outlives the reader while a report is on its way.
    std::shared_ptr<std::mutex> m_saveMutex = std::make_shared<std::mutex>();

    // Advertising, crop and share.
    void applyClickRule(double threshold);
    std::shared_ptr<platform::BannerAdView> m_adView;
    std::shared_ptr<ReaderBannerDelegate> m_bannerDelegate;
    std::shared_ptr<platform::ui::ImageView> m_deleteADButton;
    platform::ObserverToken m_foregroundObserver;
    bool m_isBannerLoaded = false;
    // The banner's landing screen is open: its closing, not a foreground return, ends that visit.
    bool m_bannerModalOpen = false;
    double m_adsClickedTime = 0;
    std::weak_ptr<platform::ui::CropViewController> m_cropViewController;
    std::shared_ptr<ReaderCropDelegate> m_cropDelegate;
};
