#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Detail/ComicDownloaderDelegate.h"
#include "Classes/Detail/DownalodCellDelegate.h"
#include "Classes/Detail/SectionHeaderViewDelegate.h"
#include "Classes/Detail/SectionInfo.h"
#include "Classes/Reader/ComicReaderViewControllerDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/HintOverlay.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class ComicBookItem;
class ComicDownloadedManager;
class ComicDownloader;
class ComicReaderViewController;
class SectionHeaderView;
namespace platform::ui {
class AlertController;
class BarButtonItem;
class GestureRecognizer;
class Label;
class ProgressHud;
} // namespace platform::ui

// The downloads tab: one section per comic of the downloads store (store order), one row per queued or
// stored chapter, at most one section open. While on screen it is the download engine's delegate and
// follows its progress; it pauses and resumes downloads, sets the engine's parallel requests, deletes
// chapters, comics or everything (with or without their page images) and opens a stored chapter in the
// reader, whose chapter moves, progress and bookmarks it answers. Everything runs on the main thread;
// only the removal of page files runs on a background queue, with the paths taken on the main thread.
class MyComicDownloadedViewController final : public platform::ui::ViewController,
                                              public platform::ui::TableViewDataSource,
                                              public platform::ui::TableViewDelegate,
                                              public SectionHeaderViewDelegate,
                                              public ComicDownloaderDelegate,
                                              public ComicReaderViewControllerDelegate,
                                              public DownalodCellDelegate,
                                              public platform::ui::PickerViewDataSource,
                                              public platform::ui::PickerViewDelegate,
                                              public platform::ui::HintOverlayDelegate {
public:
    static constexpr const char* kSceneIdentifier = "MyComicDownloadedViewController";
    // No section open; no comic chosen for deletion.
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();

    static constexpr const char* kDataChangedNotification = "download_manager_data_changed";
    static constexpr const char* kToLandscapeNotification = "oritation_to_landscape";
    static constexpr const char* kToPortraitNotification = "oritation_to_portrit";
    static constexpr const char* kOverallPausedKey = "download_overall_paused";
    static constexpr const char* kDownloadThreadKey = "downloadThread";
    static constexpr const char* kHistoryChangedKey = "historyChanged";
    static constexpr const char* kFavoritesChangedKey = "favoritesChanged";
    static constexpr const char* kCutTypeIndexKey = "cut_type_index";
    static constexpr const char* kSearchScene = "searchvc";
    static constexpr const char* kReaderScene = "comicReader";
    static constexpr const char* kThreadPickerTitle = "Select download thread";
    static constexpr const char* kThreadPickerMessage =
        "Downloading multiple manga pictures at the same time.";
    static constexpr const char* kSpeedImage = "Speed";
    static constexpr const char* kCheckmarkImage = "Checkmark";
    static constexpr const char* kGuideDownloadKey = "guideDownload";
    static constexpr const char* kGuideDownloadEditKey = "guideDownloadEdit";
    static constexpr const char* kGuideDownloadMessageKey = "guide_download";
    static constexpr const char* kGuideDownloadEditMessageKey = "long_press_edit";
    static constexpr int kDeleteAllAlertTag = 0;
    static constexpr int kDeleteComicAlertTag = 1;
    static constexpr double kRowHeight = 50;
    static constexpr double kHeaderHeightPad = 120;
    static constexpr double kHeaderHeightPhone = 74;
    static constexpr int kThreadRows = 6;

    // The scene in "Main_iPhone" and "Main_iPad", and the header's nib.
    static void registerScenes();

    MyComicDownloadedViewController();
    ~MyComicDownloadedViewController() override;

    // The engine this screen drives (the shared one unless set before the view loads).
    void setDownloader(std::shared_ptr<ComicDownloader> engine) { m_engine = std::move(engine); }
    const std::shared_ptr<ComicDownloader>& downloader() const { return m_engine; }

    // Fields.
    const std::shared_ptr<ComicDownloadedManager>& downloadedManager() const { return m_downloadedManager; }
    const std::vector<std::shared_ptr<SectionInfo>>& sectionInfoArray() const { return m_sectionInfoArray; }
    int64_t openSectionIndex() const { return m_openSectionIndex; }
    bool editing() const { return m_editing; }
    int64_t deleteComicItemIndex() const { return m_deleteComicItemIndex; }
    std::optional<platform::ui::IndexPath> currentReadingIndexPath() const {
        return m_currentReadingIndexPath;
    }
    const std::shared_ptr<ComicBookItem>& readingItem() const { return m_readingItem; }
    const std::shared_ptr<platform::ui::BarButtonItem>& downloadOverallControll() const { return m_overall; }
    const std::shared_ptr<platform::ui::BarButtonItem>& editItem() const { return m_edit; }
    const std::shared_ptr<platform::ui::BarButtonItem>& searchItem() const { return m_searchItem; }
    const std::shared_ptr<platform::ui::BarButtonItem>& speedUpItem() const { return m_speedUpItem; }
    std::shared_ptr<platform::ui::PickerView> threadPickerView() const { return m_threadPickerView.lock(); }
    const std::shared_ptr<platform::ui::Label>& emptyInfoLabel() const { return m_emptyInfoLabel; }
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return m_table; }
    // Page-file removals handed to the background queue and not yet finished.
    int busyTasksInFlight() const { return m_busyTasks; }

    // Screen.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewWillTransitionToSize(platform::ui::Size size) override;
    void traitCollectionDidChange() override;
    bool shouldAutorotate() const override;
    void forcePortraitIfNeeded();

    // Loading.
    void reloadView();
    void downloadManagerDataChanged();
    void initSectionInfo();
    void showEmptyInfoIfNeeded();
    void reInitSectionValueInHeaderView();
    void customBackbutton();

    // Table.
    int numberOfSections(platform::ui::TableView& table) override;
    int numberOfRows(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    double heightForHeader(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView& table, int section) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    // A row picked in the thread picker does nothing until Confirm.
    using platform::ui::PickerViewDelegate::didSelectRow;
    void didDeselectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    platform::ui::TableViewCellEditingStyle editingStyleForRow(platform::ui::TableView& table,
                                                               platform::ui::IndexPath indexPath) override;

    // Sections.
    void sectionHeaderViewdidTaped(int64_t section) override;
    void sectionHeaderViewSectionOpened(int64_t section);
    void sectionHeaderViewSectionClosed(int64_t section);
    void progressBarTaped(int64_t section) override;
    void deleteComicItem(int64_t section) override;
    void gotoComicDetail(int64_t section) override;

    // Engine.
    void progressRefreshByVol(const std::shared_ptr<DownloadedVolume>& volume, int64_t comicItemIndex,
                              int64_t volIndex) override;

    // Actions.
    void overallControllPauseClicked();
    void overallControllPlayClicked();
    void speedUpClicked();
    void searchClicked();
    void edit();
    void onLongPress(platform::ui::GestureRecognizer& press);
    void deleteClicked();
    void restoreBtnClicked(ButtonInCell& button, platform::ui::IndexPath indexPath) override;
    void alertViewClickedButtonAtIndex(platform::ui::AlertController& alert, int buttonIndex);
    // The thread alert showing now, if any.
    std::shared_ptr<platform::ui::AlertController> threadAlert() const { return m_threadAlert.lock(); }

    // Offline reading.
    void gotoReaderFromOffLineDownloader(platform::ui::IndexPath indexPath, bool isSlideToPre, bool animated);
    // Fills the reader's opening contract for another stored chapter; false when there is none there.
    bool reInitReader(ComicReaderViewController& reader, platform::ui::IndexPath indexPath);

    // ComicReaderViewControllerDelegate.
    void goToVolume(int64_t volumeId) override;
    void goToNextVol() override;
    void goToPreviousVol() override;
    void slideToPreVol(std::optional<int64_t> volumeId) override;
    void preperJumpChapterInDownload(ComicReaderViewController& reader, bool nextChapter) override;
    bool comicReaderIsBookmarkByPageIdByPageId(int64_t page, const std::string& chapterName) override;
    bool respondsToComicReaderByPageId() const override { return true; }
    // From any thread: applied on the main queue in arrival order, with the values given here.
    void comicReaderByPageId(int64_t pageId, int64_t chapterId, const std::string& chapterName,
                             uint64_t type) override;
    bool respondsToAddToShelf() const override { return true; }
    void addToShelf() override;

    // First-use hints: the hint this instance made (cleared when it closes; an instance shows one).
    const std::shared_ptr<platform::ui::HintOverlay>& hint() const { return m_hint; }
    std::vector<platform::ui::Rect> hintOverlaySpotlights(platform::ui::HintOverlay& overlay,
                                                          int index) override;
    void hintOverlayDidClose(platform::ui::HintOverlay& overlay) override;

    // Thread picker.
    int numberOfComponentsInPickerView(platform::ui::PickerView&) override { return 1; }
    int numberOfRowsInComponent(platform::ui::PickerView&, int component) override;
    std::optional<std::string> titleForRow(platform::ui::PickerView&, int row, int component) override;
    std::shared_ptr<platform::ui::View> viewForRow(platform::ui::PickerView&, int row, int component,
                                                   std::shared_ptr<platform::ui::View> reusing) override;

private:
    void showGuideIfNeeded();
    std::shared_ptr<ComicDownloader> engine();
    std::shared_ptr<SectionHeaderView> visibleHeader(int64_t section) const;
    void fillHeader(SectionHeaderView& header, int64_t section);
    void updateDeleteTitle(int64_t section, bool afterSelection);
    void makeOverallItem(bool paused);
    void setLeftItems();
    void applyReportOnMain(int64_t pageId, int64_t chapterId, const std::string& chapterName, uint64_t type);
    // Cancels the engine's chapter when a deletion takes it or moves it (a comic above it, a chapter
    // before it in its comic), so its pages never land in a removed folder or on another record.
    void stopEngineBeforeDeleting(int64_t comicIndex, const std::vector<int64_t>& volIndexes,
                                  bool wholeComic);
    void deleteWholeComic(int64_t comicIndex, bool withImages);
    void deleteChapters(int64_t comicIndex, const std::vector<int64_t>& rows, bool withImages);
    void deleteEverything(bool withImages);
    // The busy overlay around a removal of files on the high-priority queue.
    void showWithGradient(const std::string& text, std::function<void()> task);
    void deleteDone();
    platform::ui::View* overlayHost();
    std::shared_ptr<ComicBookItem> comicAt(int64_t section) const;
    int64_t chapterCount(int64_t section) const;
    std::optional<int64_t> open() const;

    std::shared_ptr<ComicDownloader> m_engine;
    std::shared_ptr<ComicDownloadedManager> m_downloadedManager;
    std::vector<std::shared_ptr<SectionInfo>> m_sectionInfoArray;
    int64_t m_openSectionIndex = kNone;
    std::shared_ptr<platform::ui::BarButtonItem> m_overall, m_edit, m_searchItem, m_speedUpItem,
        m_deleteAllItem;
    bool m_editing = false;
    int64_t m_deleteComicItemIndex = kNone;
    std::optional<platform::ui::IndexPath> m_currentReadingIndexPath;
    std::shared_ptr<ComicBookItem> m_readingItem;
    std::weak_ptr<platform::ui::PickerView> m_threadPickerView;
    std::weak_ptr<platform::ui::AlertController> m_threadAlert;
    std::shared_ptr<platform::ui::Label> m_emptyInfoLabel;
    std::shared_ptr<platform::ui::TableView> m_table;
    std::shared_ptr<platform::ui::GestureRecognizer> m_longPress;
    std::shared_ptr<platform::ui::ProgressHud> m_hud;
    platform::ObserverToken m_dataChangedToken;
    int m_busyTasks = 0;
    bool m_onScreen = false;
    std::shared_ptr<platform::ui::HintOverlay> m_hint;
    bool m_hintMade = false;
};
