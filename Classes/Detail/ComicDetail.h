#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Classes/App/ComicDetailOpening.h"
#include "Classes/App/SupportAddress.h"
#include "Classes/Catalogue/RelatedMangasDelgate.h"
#include "Classes/Reader/BookMarkDelegate.h"
#include "Classes/Reader/ComicReaderViewControllerDelegate.h"
#include "platform/ui/AutoresizingView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/HintOverlay.h"
#include "platform/ui/Image.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/ViewController.h"

class BookMarkListOpening;
class ComicBookItem;
class DetailJson;
class DownloadedVolume;
class RelatedMangasVC;
class SearchItem;

namespace platform::ui {
class ActivityIndicator;
class AlertController;
class ProgressHud;
class BarButtonItem;
class Button;
class GestureRecognizer;
class ImageView;
class Label;
class TextView;
class Toolbar;
class VerticalScrollBar;
} // namespace platform::ui

// A chapter jump: the sender of the reader segues.
struct ToChInfo {
    int64_t volIndex = 0; // "chs" index of the chapter to open
    int64_t pageId = 0;   // page to open at
    bool isSlideToPre = false;
    bool needContinue = false; // continue, chapter tap and bookmark openings; reader moves clear it
};

// The screen of one comic (scene "comicDetailVC"): its detail document from the feed cache and the
// network, the chapter grid with its select and search modes, favourites, continue reading, the hand-over
// to the chapter reader and the reader's call-backs. Every store change runs on the main thread.
class ComicDetail : public platform::ui::ViewController,
                    public ComicDetailOpening,
                    public ComicReaderViewControllerDelegate,
                    public BookMarkDelegate,
                    public RelatedMangasDelgate,
                    public platform::ui::CollectionViewDataSource,
                    public platform::ui::CollectionViewDelegate,
                    public platform::ui::SearchBarDelegate,
                    public platform::ui::HintOverlayDelegate {
public:
    static constexpr const char* kSceneIdentifier = "comicDetailVC";
    static constexpr const char* kReaderSegue = "comicReader";
    static constexpr const char* kReaderNoAnimationSegue = "comicReaderNoAnimation";
    static constexpr const char* kBookMarkSegue = "bookMark";
    static constexpr const char* kRelatedMangaSegue = "relatedmanga";
    static constexpr const char* kReaderScene = "comicReader";
    static constexpr const char* kBookmarkScene = "bookmark";
    static constexpr const char* kRelatedMangaScene = "relatedmanga";
    static constexpr const char* kMessageBarStyle = "SBStyle";
    static constexpr const char* kGridCellIdentifier = "GridCellIdentifier";
    static constexpr const char* kHeaderIdentifier = "ComicIntroViewIdentifier";

    // Preference keys.
    static constexpr const char* kShowFullChNameKey = "showFullChName";
    static constexpr const char* kCutTypeIndexKey = "cut_type_index";
    static constexpr const char* kFavoritesChangedKey = "favoritesChanged";
    static constexpr const char* kHistoryChangedKey = "historyChanged";
    static constexpr const char* kUpdatedLatestNotification = "updated_latest_in_my_comics";

    // Localisation keys.
    static constexpr const char* kNetWorkFailedInfoKey = "netWorkFailedInfo";
    static constexpr const char* kNotAvailableKey = "notAvailable";
    static constexpr const char* kDataNotReadyKey = "dataNoteReadyNote";
    static constexpr const char* kFavoritedKey = "favorited";
    static constexpr const char* kFavoriteKey = "favorite";
    static constexpr const char* kAddToFavKey = "addToFav";
    static constexpr const char* kContinueReadKey = "continueRead";
    static constexpr const char* kMarkAsReadKey = "markAsRead";
    static constexpr const char* kMarkAsUnReadKey = "markAsUnRead";
    static constexpr const char* kRangeSelectGuideKey = "rangeSelectGuide";
    static constexpr const char* kSelectNavTitleKey = "selectNavTitle";
    static constexpr const char* kComicDetailTitleKey = "comicDetail";
    static constexpr const char* kComicDetailPhoneTitleKey = "comicDetailTitle4phone";
    static constexpr const char* kCancelKey = "cancel";
    static constexpr const char* kCancelButtonKey = "Cancel";
    static constexpr const char* kAuthorKey = "author";
    static constexpr const char* kStatusKey = "statusLabelTxt";
    static constexpr const char* kIsOnKey = "isOn";
    static constexpr const char* kIsEndKey = "isEnd";
    static constexpr const char* kSearchPlaceholderKey = "searchChapterPlaceholder";

    // Registers the scene and its segues in "Main_iPhone" and "Main_iPad".
    static void registerScenes();

    ComicDetail();
    ~ComicDetail() override;

    // ---- Opening inputs (ComicDetailOpening) ----
    void setComicCoverUrl(const std::string& url) override { m_comicCoverUrl = url; }
    void setComicName(const std::string& name) override { m_comicName = name; }
    void setComicDetailUrl(const std::string& url) override { m_comicDetailUrl = url; }
    void setLatestUpdateVolumeName(const std::string& name) override { m_latestUpdateVolumeName = name; }
    void setComicWebsite(const std::string& website) override { m_comicWebsite = website; }
    void setIsFromComicShelf(bool fromShelf) override { m_isFromComicShelf = fromShelf; }
    void setComicItem(const std::shared_ptr<ComicBookItem>& item) override { m_comicItem = item; }
    const std::string& comicDetailUrl() const { return m_comicDetailUrl; }
    const std::string& comicName() const { return m_comicName; }
    const std::string& comicWebsite() const { return m_comicWebsite; }
    const std::string& comicCoverUrl() const { return m_comicCoverUrl; }
    const std::optional<std::string>& latestUpdateVolumeName() const { return m_latestUpdateVolumeName; }
    bool isFromComicShelf() const { return m_isFromComicShelf; }
    const std::shared_ptr<ComicBookItem>& comicItem() const { return m_comicItem; }

    // ---- Lifecycle ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void keepGridBelowStatusBar();
    void keepToolbarsAboveTabBar();
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void prepareForSegue(platform::ui::StoryboardSegue& segue, const std::any& sender) override;

    // ---- Detail data ----
    void initModel();
    // Shows the cached document and starts the refresh on a background queue.
    void loadDetailData();
    void refreshClicked();
    void initdownloadedIndexsArray();
    std::shared_ptr<DownloadedVolume> findDownloadedVolWithVolId(int64_t volumeId) const;
    static std::set<std::string> getNewChsWithOld(const DetailJson* oldDocument,
                                                  const DetailJson& newDocument);
    void favoriteBtnClicked();
    void deleteImageCache();
    void continueReadClicked();
    void goToVolume(int64_t volIndex, int64_t pageId);
    void checkIfLisensed();
    void showLisenedInfo();
    void showInfoAfterRequestFailed();
    void addSpinner();
    void goToMangaDetail(const SearchItem& item) override;

    // ---- Reader call-backs (ComicReaderViewControllerDelegate) ----
    void goToVolume(int64_t volumeId) override;
    void slideToPreVol(std::optional<int64_t> volumeId) override;
    bool respondsToComicReaderByPageId() const override { return true; }
    // Type 1 may arrive on any thread; its values are taken now and applied on the main queue, in order.
    void comicReaderByPageId(int64_t pageId, int64_t chapterId, const std::string& chapterName,
                             uint64_t type) override;
    bool comicReaderIsBookmarkByPageIdByPageId(int64_t page, const std::string& chapterName) override;
    bool respondsToUpdateHistoryItemByPageId() const override { return true; }
    void updateHistoryItemByPageId(int64_t page, const std::string& chapterName) override;
    bool respondsToAddToShelf() const override { return true; }
    void addToShelf() override;
    bool respondsToGetChName() const override { return true; }
    std::optional<std::string> getChName(int64_t volumeId) override;
    bool respondsToGetJlink() const override { return true; }
    std::optional<std::string> getJlink(int64_t volumeId) override;

    // ---- Bookmark list call-back ----
    void didSelectBookMarkRowWithChName(const std::string& chapterName, int64_t pageId) override;

    // ---- Chapter grid ----
    int64_t countOfVols() const;
    int64_t numberOfVolsInSection() const;
    int64_t getVolJsonIndexFromItemPositionInView(int64_t position) const;
    int64_t getItemPositionFromVolJsonIndex(int64_t index) const;
    void cellButtonClicked(platform::ui::Button& button);
    void multiSelectBtnClicked();
    void cancelMutiSelectBtnClicked();
    void backToNormalMode();
    void markAsReadOrUnRead();
    void markAsRead();
    void markAsUnRead();
    void rangeSelect();
    void doSearch(const std::string& text);
    void sortComicVols();
    void updateGrid();
    void categorySegmentValueChanged();
    void createGridView();
    platform::ui::Rect gridViewFrame() const;
    platform::ui::Size headerSize() const;
    void initScrollBar();
    void tapOnSearchView(platform::ui::Point pointInView);

    // CollectionView data source and delegate.
    int numberOfItems(platform::ui::CollectionView&, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&,
                                                                  platform::ui::IndexPath ip) override;
    std::shared_ptr<platform::ui::CollectionReusableView>
    viewForSupplementaryElement(platform::ui::CollectionView&, const std::string& kind,
                                platform::ui::IndexPath ip) override;
    std::optional<platform::ui::Size> sizeForItem(platform::ui::CollectionView&,
                                                  platform::ui::IndexPath) override;
    std::optional<platform::ui::EdgeInsets> insetForSection(platform::ui::CollectionView&, int) override;
    std::optional<platform::ui::Size> referenceSizeForHeader(platform::ui::CollectionView&, int) override;
    void scrollViewDidScroll(platform::ui::ScrollView&) override;

    // SearchBar delegate.
    void searchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) override;
    void searchBarCancelButtonClicked(platform::ui::SearchBar&) override;
    void searchBarTextDidEndEditing(platform::ui::SearchBar&) override;
    void searchBarSearchButtonClicked(platform::ui::SearchBar&) override;

    // ---- Header and bars ----
    void initNavigation();
    void createToolBar();
    void setBarItemsColor();
    void createComicIntroContentView();
    void updateComicIntroView();
    void setFavoriteButtonFavorited(bool favorited);
    void updateContinueReadBtn();
    void exposeComicIntro();
    void collapseComicIntro();
    bool comicIntroCanExpand() const;
    platform::ui::Size getTextViewContentSize4Ios7(const platform::ui::TextView& textView) const;
    void hideArrowIfNeeded();
    // How long the genres line takes to scroll by: phones 1 s up to 49 characters, 4 s from 61, else 3 s.
    static double genresScrollDuration(const std::string& genres);

    // ---- Download selection ----
    void selectAllClicked();
    void sortBtn4DownloadClicked();
    void beginDownloadClicked();
    void caculatingDownloadImagesSize();
    // The estimate's end on the main queue: the page total of the chapters it was started with.
    void estimateFinished(int64_t pageTotal, const std::vector<int64_t>& selection);
    void prepareForOfflineDownlodingTaskNew(const std::string& message,
                                            const std::vector<int64_t>& selection);
    void prepareForOfflineDownloding(const std::vector<int64_t>& selection);
    void deleteSelectedVolsBtnClicked();
    void alertViewClicked(platform::ui::AlertController& alert, int buttonIndex);
    // Runs on a background queue; calls `done` once the deletion is shown as done.
    void deleteVolsTask(std::function<void()> done);
    void deleteVolImagesWithVolIndexInJson(int64_t index);
    // The progress overlay over the navigation controller while the task runs; it hides 1 s after the
    // task calls its `done`.
    void showWithGradient(const std::string& text, std::function<void(std::function<void()>)> task);
    const std::shared_ptr<platform::ui::ProgressHud>& progressHud() const { return m_progressHud; }

    // ---- Bars' other actions ----
    void bookMarkClicked();
    void reportClicked();
    void actionSheetDidDismissWithButtonIndex(int index);
    void shareThisManga();
    void reportByEmail();
    void relatedMoreBarItemClicked();

    // ---- Shell: rotation, gestures, appearance, age gate ----
    bool shouldAutorotate() const override;
    void forcePortraitIfNeeded();
    void preperRotate();
    void viewWillTransitionToSize(platform::ui::Size size) override;
    void willRotateToInterfaceOrientation();
    void addSwipeToBackGesture();
    void handleSwipeFrom();
    void handleDoubleTapGesture();
    void traitCollectionDidChange() override;
    void showAgeWarningAlertIfNeeded();
    const std::shared_ptr<platform::ui::GestureRecognizer>& doubleTapGesture() const {
        return m_doubleTapGesture;
    }
    const std::shared_ptr<platform::ui::VerticalScrollBar>& verticalScrollBar() const {
        return m_verticalScrollBar;
    }
    const std::shared_ptr<platform::ui::View>& coverContainer() const { return m_coverContainer; }

    // The report mail's recipient and the store page in the share items: settings, with these defaults.
    static constexpr const char* kSupportAddressSetting = SupportAddress::kSetting;
    static constexpr const char* kDefaultSupportAddress = SupportAddress::kDefault;
    static constexpr const char* kStoreLinkSetting = "INKSHELF_STORE_LINK";
    static constexpr const char* kDefaultStoreLink = "https://inkshelf.invalid/app";
    static std::string supportAddress();
    static std::string storePageLink();

    // ---- State, for the screen's own parts and tests ----
    const std::shared_ptr<DetailJson>& detailJsonDataSource() const { return m_detailJsonDataSource; }
    const std::vector<int64_t>& downloadedVolumesInJsonIndexsArray() const { return m_downloadedIndexes; }
    std::shared_ptr<ComicBookItem> itemInDownloadQueue() const { return m_itemInDownloadQueue.lock(); }
    const std::shared_ptr<ComicBookItem>& comicItemForContinueRead() const {
        return m_comicItemForContinueRead;
    }
    std::shared_ptr<ComicBookItem> comicItemInShelf() const { return m_comicItemInShelf.lock(); }
    const std::set<std::string>& newChNames() const { return m_newChNames; }
    bool hasNewCh() const { return m_hasNewCh; }
    bool isDescendingOrder() const { return m_isDescendingOrder; }
    bool isLisened() const { return m_isLisened; }
    bool isDissmissing() const { return m_isDissmissing; }
    bool searchMode() const { return m_searchMode; }
    bool selectDownloadMode() const { return m_selectDownloadMode; }
    bool fullChapterNameMode() const { return m_fullChapterNameMode; }
    const std::vector<int64_t>& comicVolumeNumArrayBySearch() const { return m_searchResults; }
    std::vector<int64_t>& selectedItemsArray() { return m_selectedItems; }
    std::vector<int64_t>& selectedItems4DeleteArray() { return m_selectedItems4Delete; }
    // The refresh is under way (between the start of a load and its answer on the main queue).
    bool isLoading() const { return m_loading; }
    // The network activity indicator this screen has turned on.
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivity; }
    const std::shared_ptr<platform::ui::ActivityIndicator>& spinner() const { return m_spinner; }
    const std::shared_ptr<platform::ui::Label>& failedInfo() const { return m_failedInfo; }
    const std::shared_ptr<platform::ui::Button>& refreshButton() const { return m_refreshButton; }
    const std::shared_ptr<platform::ui::CollectionView>& gridView() const { return m_gridView; }
    const std::shared_ptr<platform::ui::SearchBar>& searchBar() const { return m_searchBar; }
    const std::shared_ptr<platform::ui::View>& comicInfoContentView() const { return m_comicInfoContentView; }
    const std::shared_ptr<platform::ui::Button>& favoriteButton() const { return m_favoriteButton; }
    const std::shared_ptr<platform::ui::Button>& continueReadBtn() const { return m_continueReadBtn; }
    const std::shared_ptr<platform::ui::TextView>& comicIntroTextView() const { return m_comicIntroTextView; }
    const std::shared_ptr<platform::ui::Toolbar>& toolBar() const { return m_toolBar; }
    const std::shared_ptr<platform::ui::Toolbar>& toolBar4Download() const { return m_toolBar4Download; }
    const std::shared_ptr<platform::ui::BarButtonItem>& mutiSelectBtn() const { return m_mutiSelectBtn; }
    const std::shared_ptr<platform::ui::BarButtonItem>& listOrGridItem() const { return m_listOrGridItem; }
    const std::shared_ptr<platform::ui::BarButtonItem>& bookMarkBtn() const { return m_bookMarkBtn; }
    const std::shared_ptr<platform::ui::BarButtonItem>& relatedMoreBarItem() const {
        return m_relatedMoreBarItem;
    }
    // The button of the chapter at grid position p, when its cell is on screen.
    std::shared_ptr<platform::ui::Button> buttonAtPosition(int64_t position) const;
    // Pending type-1 reports not yet applied on the main queue.
    int pendingProgressReports() const { return m_pendingReports.load(); }
    // Read as the grid shows it: in the record's read set, or opened and waiting for a page to show.
    bool isMarkedRead(const std::string& chapterName) const;

    // One-time guides: the swipe-back hint on load ("sliddingGuide") and the tour of the screen's items on
    // first appearance ("guideDtail"); each preference is set as its guide starts.
    static constexpr const char* kSliddingGuideKey = "sliddingGuide";
    static constexpr const char* kGuideDetailKey = "guideDtail";
    static constexpr double kGestureHintDuration = 2;
    static constexpr double kSpotlightMaxRadius = 100;
    void showGuidIfNeeded();
    void showTourIfNeeded();
    // The screen going off screen: its guides lie over the navigation's view and go with it.
    void closeGuides();
    std::vector<platform::ui::Rect> hintOverlaySpotlights(platform::ui::HintOverlay& overlay,
                                                          int index) override;
    void hintOverlayDidClose(platform::ui::HintOverlay& overlay) override;
    const std::shared_ptr<platform::ui::HintOverlay>& hint() const { return m_hint; }
    const std::shared_ptr<platform::ui::View>& gestureHint() const { return m_gestureHint; }
    int hintViewCount() const { return m_hintViewCount; }

private:
    struct Progress {
        int64_t pageId;
        int64_t chapterId;
        std::string chapterName;
    };
    void applyRefresh(const std::shared_ptr<DetailJson>& document, bool answered);
    void applyProgress(const Progress& progress);
    void applyBookmark(int64_t pageId, int64_t chapterId, const std::string& chapterName, uint64_t type);
    void showToast(const std::string& text, double duration, bool bottom, double phoneSize, double padSize);
    void showGreyLabel(const std::string& text, bool withRefresh);
    void placeFailureViews();
    void removeFailureViews();
    void setCellButton(platform::ui::Button& button, bool selected, bool downloaded, bool readed,
                       bool isLastRead);
    bool isDownloadedIndex(int64_t index) const;
    bool isSelectedIndex(int64_t index) const;
    void openReader(const std::string& segue, const ToChInfo& info);
    void reloadGrid();
    // Every chapter button on screen as wide as the grid's width now gives it.
    void fitRowsToGridWidth();
    void applyNormalNavigationItems();
    void applyListOrGridFace();
    // The bookmark list in the scene (its top screen when it is a navigation controller), if any.
    static BookMarkListOpening* bookMarkListOf(platform::ui::ViewController& scene);
    // The related-comics list in a scene, itself or the top of its navigation controller.
    static RelatedMangasVC* relatedListOf(platform::ui::ViewController& scene);
    // Lets the subview follow the root view's size changes.
    void setAutoresizing(const platform::ui::View& subview, platform::ui::Autoresizing mask);

    // Inputs.
    std::string m_comicDetailUrl;
    std::string m_comicName;
    std::string m_comicWebsite;
    std::string m_comicCoverUrl;
    std::optional<std::string> m_latestUpdateVolumeName;
    bool m_isFromComicShelf = false;
    std::shared_ptr<ComicBookItem> m_comicItem;

    // Data.
    std::shared_ptr<DetailJson> m_detailJsonDataSource;
    std::vector<int64_t> m_downloadedIndexes;
    std::weak_ptr<ComicBookItem> m_itemInDownloadQueue;
    std::shared_ptr<ComicBookItem> m_comicItemForContinueRead = nullptr;
    // The chapter a reader's opening (or a move into it) has just marked read, not read before, while no page
    // of it has shown: a reader that leaves it, or moves on, with none shown takes the mark back. Until a
    // page shows the mark lives here only, not in the history's record.
    std::optional<std::string> m_readMarkOfUnshownChapter;
    void markReadOnOpening(const std::string& chapterName);
    void dropReadMarkOfUnshownChapter();
    std::weak_ptr<ComicBookItem> m_comicItemInShelf;
    std::set<std::string> m_newChNames;
    bool m_hasNewCh = false;
    bool m_isDescendingOrder = true;
    bool m_isLisened = false;
    bool m_isDissmissing = false;
    bool m_loading = false;
    bool m_networkActivity = false;
    std::atomic<int> m_pendingReports{0};

    // Grid.
    bool m_searchMode = false;
    bool m_selectDownloadMode = false;
    bool m_fullChapterNameMode = false;
    bool m_introTextExposed = false;
    double m_changedHeaderHeight = 0;
    // How much of this page's bottom the tab bar covers (opened from Topics, which keeps it): the toolbars
    // and the grid end above it.
    double m_tabBarCover = 0;
    bool m_isNotManga = false;
    bool m_needSafeArea = false;
    std::vector<int64_t> m_searchResults;
    std::vector<int64_t> m_selectedItems;
    std::vector<int64_t> m_selectedItems4Delete;
    platform::ui::Size m_iphoneGridSize;

    // Views.
    std::shared_ptr<platform::ui::CollectionView> m_gridView;
    std::shared_ptr<platform::ui::CollectionViewFlowLayout> m_collectionViewLayout;
    std::shared_ptr<platform::ui::SearchBar> m_searchBar;
    std::shared_ptr<platform::ui::ActivityIndicator> m_spinner;
    std::shared_ptr<platform::ui::ProgressHud> m_progressHud;
    std::shared_ptr<platform::ui::GestureRecognizer> m_doubleTapGesture;
    std::shared_ptr<platform::ui::VerticalScrollBar> m_verticalScrollBar;
    std::shared_ptr<platform::ui::Label> m_failedInfo;
    std::shared_ptr<platform::ui::Button> m_refreshButton;
    std::shared_ptr<platform::ui::View> m_comicInfoContentView;
    std::shared_ptr<platform::ui::View> m_coverContainer;
    std::shared_ptr<platform::ui::ImageView> m_coverImageView;
    std::shared_ptr<platform::ui::Label> m_comicNameLable;
    std::shared_ptr<platform::ui::Label> m_comicAuthorLable;
    std::shared_ptr<platform::ui::Label> m_genresLabel;
    std::shared_ptr<platform::ui::Label> m_isOnGoingLabel;
    std::shared_ptr<platform::ui::Button> m_favoriteButton;
    std::shared_ptr<platform::ui::Button> m_continueReadBtn;
    std::shared_ptr<platform::ui::TextView> m_comicIntroTextView;
    std::shared_ptr<platform::ui::ImageView> m_arrow;
    std::optional<platform::ui::Image> m_arrowDownImage, m_arrowUpImage, m_gridImage, m_listImage;
    std::shared_ptr<platform::ui::Button> m_listOrGridBtn, m_selectAllNoneBtn;
    std::shared_ptr<platform::ui::Toolbar> m_toolBar;
    std::shared_ptr<platform::ui::Toolbar> m_toolBar4Download;
    std::shared_ptr<platform::ui::BarButtonItem> m_bookMarkBtn, m_listOrGridItem, m_moreButtonItem;
    std::shared_ptr<platform::ui::BarButtonItem> m_selectAllBtn, m_beginDownloadBtn, m_deleteSelectedVolsBtn;
    std::shared_ptr<platform::ui::BarButtonItem> m_mutiSelectBtn, m_sortBtn4Download, m_cancelMutiSelectBtn;
    // The bar items' buttons, named for front ends (the bars hold them only weakly until laid out).
    std::vector<std::shared_ptr<platform::ui::View>> m_barItemViews;
    std::shared_ptr<platform::ui::BarButtonItem> m_markAsReadBarbutton, m_rangeSelectBarbutton,
        m_relatedMoreBarItem;
    std::shared_ptr<platform::ui::HintOverlay> m_hint;
    std::shared_ptr<platform::ui::View> m_gestureHint;
    int m_hintViewCount = 0;
};
