#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Library/HisCellViewDelegate.h"
#include "Classes/Model/ComicBooksManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/HintOverlay.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class ComicHistroyManager;
namespace platform::ui {
class AlertController;
class BarButtonItem;
class GestureRecognizer;
class Label;
} // namespace platform::ui

// The reading-history tab: the history store's comics, most recently read first. A row continues
// reading, its cover opens the detail only; edit mode deletes chosen rows, the whole history or all
// but the last 3, 7 or 30 days. The rows are a copy of the store's list taken under its lock on the
// main thread (the reader's progress save changes the list from another thread); deletions go to the
// store and to the copy together, on the main thread.
class MyComicHistoryViewController final : public platform::ui::ViewController,
                                           public platform::ui::TableViewDataSource,
                                           public platform::ui::TableViewDelegate,
                                           public HisCellViewDelegate,
                                           public platform::ui::HintOverlayDelegate {
public:
    static constexpr const char* kSceneIdentifier = "MyComicHistoryViewController";
    static constexpr const char* kUpdateHisVcNotification = "update_his_vc";
    static constexpr const char* kGuideHisKey = "guideHis";
    static constexpr const char* kGuideHisEditKey = "guideHisEdit";
    static constexpr const char* kGuideHisMessageKey = "guide_his";
    static constexpr const char* kGuideHisEditMessageKey = "long_press_edit";
    static constexpr int kPruneDays[3] = {3, 7, 30};
    static constexpr int kDeleteAllButtonIndex = 4;

    MyComicHistoryViewController();
    ~MyComicHistoryViewController() override;

    // The scene in "Main_iPhone" and "Main_iPad" (the history tab's root).
    static void registerScenes();

    // Fields.
    const ComicBooksManager::Items& comicsArrayInHistroy() const { return m_rows; }
    const std::shared_ptr<ComicHistroyManager>& histroyManager() const { return m_histroyManager; }
    bool editing() const { return m_editing; }
    const std::shared_ptr<platform::ui::BarButtonItem>& edit() const { return m_edit; }
    const std::shared_ptr<platform::ui::BarButtonItem>& searchItem() const { return m_searchItem; }
    const std::shared_ptr<platform::ui::Label>& emptyInfoLabel() const { return m_emptyInfoLabel; }
    const std::string& currentDate() const { return m_currentDate; }
    const std::string& thisYear() const { return m_thisYear; }
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return m_table; }
    // The delete alert while it is open (or the last one).
    const std::shared_ptr<platform::ui::AlertController>& deleteAlert() const { return m_deleteAlert; }

    // Screen.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void traitCollectionDidChange() override;
    bool shouldAutorotate() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::Orientation orientation) const;

    // Re-reads the store and reloads the table (main thread; a call from another thread, such as the
    // "update_his_vc" of a restore, goes over to the main queue).
    void reloadView();
    void gotoDetail(bool continueReading, int64_t index);
    void gotoComicDetail(int64_t row) override;
    void lastestReadClicked(platform::ui::GestureRecognizer& sender);
    void customBackbutton();
    void searchClicked();
    void edit(bool);
    void onLongPress(platform::ui::GestureRecognizer& sender);
    void deleteClicked();
    void deleteHisRecords();
    void alertViewClickedButtonAtIndex(platform::ui::AlertController& alert, int buttonIndex);
    void showEmptyInfoIfNeeded();
    // "today" for today's date string, the string without its year for one of this year, else as it is.
    std::string readHistroyDate(const std::string& date) const;

    // The guidance hint this screen instance would show now, as {message key, preference key}: none
    // without favourites, once a hint was shown by this instance, or when both were shown before.
    struct Guide {
        std::string messageKey;
        std::string preferenceKey;
    };
    std::optional<Guide> guideToShow() const;
    // Marks the guide as shown (its preference YES, synchronised; this instance shows no other).
    void guideShown(const Guide& guide);
    // The hint this instance made (kept after it closed, so the instance shows no other).
    const std::shared_ptr<platform::ui::HintOverlay>& hint() const { return m_hint; }
    std::vector<platform::ui::Rect> hintOverlaySpotlights(platform::ui::HintOverlay& overlay,
                                                          int index) override;
    void hintOverlayDidClose(platform::ui::HintOverlay& overlay) override;

    // Table.
    int numberOfRows(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    void didDeselectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    static constexpr double kEmptyLabelFontPad = 30;
    static constexpr double kEmptyLabelFontPhone = 17;
    static constexpr double kEmptyLabelPadInset = 20;
    static constexpr double kSearchGlyphSize = 22;

private:
    void showGuideIfNeeded();
    void readStore();
    void retitleDeleteButton();
    std::vector<int64_t> selectedRows() const;
    void layoutEmptyLabel();

    std::shared_ptr<platform::ui::TableView> m_table;
    ComicBooksManager::Items m_rows;
    std::shared_ptr<ComicHistroyManager> m_histroyManager;
    bool m_editing = false;
    std::shared_ptr<platform::ui::BarButtonItem> m_edit;
    std::shared_ptr<platform::ui::BarButtonItem> m_searchItem;
    std::shared_ptr<platform::ui::BarButtonItem> m_deleteItem;
    std::shared_ptr<platform::ui::Label> m_emptyInfoLabel;
    std::string m_currentDate;
    std::string m_thisYear;
    std::shared_ptr<platform::ui::AlertController> m_deleteAlert;
    bool m_guideShownByThisInstance = false;
    std::shared_ptr<platform::ui::HintOverlay> m_hint;
    platform::ObserverToken m_updateObserver;
};
