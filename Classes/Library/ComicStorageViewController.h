#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Library/StorageSizes.h"
#include "platform/ui/HintOverlay.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class AlertController;
class BarButtonItem;
class GestureRecognizer;
class ProgressHud;
class TapBehindDismissal;
} // namespace platform::ui

// The storage screen: the estimated size of each website's page images, the feed cache, the cover cache
// and the files of the cloud container, each deletable; a trash button clears the reading cache or
// everything. Measuring and deleting run on global queues from copies of the records; the records, the
// table and the download records change on the main queue only.
class ComicStorageViewController final : public platform::ui::ViewController,
                                         public platform::ui::TableViewDataSource,
                                         public platform::ui::TableViewDelegate,
                                         public platform::ui::HintOverlayDelegate {
public:
    static constexpr const char* kSceneIdentifier = "storageVC";
    static constexpr const char* kPerComicSegue = "storagebycomic";
    static constexpr const char* kPerComicScene = "storageByComicVC";
    static constexpr const char* kDownloadDataChangedNotification = "download_manager_data_changed";
    static constexpr const char* kGuideStorageKey = "guideStorage";
    static constexpr const char* kGuideStorageMessageKey = "guide_storage";
    // The spotlight sits this far right of the first website's size, on its detail button.
    static constexpr double kSpotlightOffset = 22;
    static constexpr double kPadSpotlightRadius = 44;
    static constexpr double kHeaderHeight = 34;
    static constexpr double kNoteDismissDelay = 0.5;
    static constexpr double kHudHideDelay = 1.0;
    static constexpr int kRowAlertTag = 0;
    static constexpr int kTrashAlertTag = 1;
    static constexpr const char* kLibraryArchives[3] = {"comicBooks.dat", "comicDownloaded.dat",
                                                        "comicHistroy.dat"};

    ComicStorageViewController();
    ~ComicStorageViewController() override;
    static void registerScenes();

    // The reading-cache cleanup of the launch housekeeping: every comic folder of the configuration's
    // websites that belongs to no offline download goes.
    static void autoClearCaches();

    // Fields.
    const std::vector<std::shared_ptr<WebsiteSizeRecord>>& sizeDataArray() const { return m_sizeDataArray; }
    const std::vector<std::string>& websites() const { return m_websites; }
    float jsonIndexsSize() const { return m_jsonIndexsSize; }
    float cacheSize() const { return m_cacheSize; }
    int64_t iCloudFileCount() const { return m_iCloudFileCount; }
    const std::optional<platform::ui::IndexPath>& selectedIndexPath() const { return m_selectedIndexPath; }
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return m_table; }
    const std::shared_ptr<platform::ui::BarButtonItem>& trashButton() const { return m_trashButton; }
    const std::shared_ptr<platform::ui::AlertController>& lastAlert() const { return m_alert; }
    // Whether the size computation has handed its records over.
    bool sizesReady() const { return m_sizesReady; }
    // Delete tasks started and not yet finished (their overlay still up).
    int tasksRunning() const { return m_tasksRunning; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void traitCollectionDidChange() override;
    bool shouldAutorotate() const override;
    void prepareForSegue(platform::ui::StoryboardSegue& segue, const std::any& sender) override;

    void getSizeData();
    void dissmissNote();
    void calulateiCloudFileCount();
    // "index", "coverCache" or "Files in iCloud" (localised) for section 1, the website for section 0.
    std::optional<std::string> getWebsiteNameBy(platform::ui::IndexPath indexPath) const;
    void accessoryButtonTapped(platform::ui::IndexPath indexPath);
    void trashClicked();
    void alertViewClickedButtonAtIndex(platform::ui::AlertController& alert, int buttonIndex);
    void closeClicked();
    void handleSwipeFrom(platform::ui::GestureRecognizer& sender);
    void tapBehindDetected(platform::ui::GestureRecognizer& sender);

    // The delete tasks, each under the progress overlay (showWithGradient).
    void showWithGradient(const std::string& text, std::function<void()> task);
    void deleteTaskByIndexPath(platform::ui::IndexPath indexPath);
    void deleteAllTask();
    void deleteAllReadingCache();
    // The task steps (the worker's thread).
    static void deleteIndex();
    static void deleteCoverCache();
    static void deleteWebsite(const std::string& website);
    static void deleteFilesIniCloud();
    // Deletes the website's download records on the main queue (the caller pauses the engine first).
    static void deleteRecordsInDownloadMangaerByWebsite(const std::string& website);
    void deleteDone();

    int numberOfSections(platform::ui::TableView& table) override;
    int numberOfRows(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath indexPath) override;
    double heightForHeader(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView& table, int section) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    // The guidance hint this screen made; cleared when it closes, never made twice.
    const std::shared_ptr<platform::ui::HintOverlay>& hint() const { return m_hint; }
    std::vector<platform::ui::Rect> hintOverlaySpotlights(platform::ui::HintOverlay& overlay,
                                                          int index) override;
    void hintOverlayDidClose(platform::ui::HintOverlay& overlay) override;

private:
    void showGuideIfNeeded();
    void finishTask();
    platform::ui::View& overlayHost();

    std::shared_ptr<platform::ui::TableView> m_table;
    std::vector<std::shared_ptr<WebsiteSizeRecord>> m_sizeDataArray;
    std::vector<std::string> m_websites;
    float m_jsonIndexsSize = 0;
    float m_cacheSize = 0;
    int64_t m_iCloudFileCount = 0;
    std::optional<platform::ui::IndexPath> m_selectedIndexPath;
    std::shared_ptr<platform::ui::BarButtonItem> m_closeBtn;
    std::shared_ptr<platform::ui::BarButtonItem> m_trashButton;
    std::shared_ptr<platform::ui::AlertController> m_alert;
    std::shared_ptr<platform::ui::ProgressHud> m_hud;
    std::unique_ptr<platform::ui::TapBehindDismissal> m_tapBehind;
    bool m_sizesReady = false;
    std::shared_ptr<platform::ui::HintOverlay> m_hint;
    bool m_hintMade = false;
    int m_tasksRunning = 0;
};

// Runs engine and store work on the main queue from a worker and waits for it.
void runOnMainAndWait(const std::function<void()>& work);
// Pauses the download engine when it is busy; returns whether it was.
bool pauseDownloadsIfBusy();
void resumeDownloads();
