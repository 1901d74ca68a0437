/*
 * Declares the per-website storage screen. Its table reads a size record that it does not own, and
 * each delete task updates that same record in place. The record is fetched through a weak pointer
 * on every use, so each reader handles its absence.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Classes/Library/StorageSizes.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class AlertController;
class BarButtonItem;
class GestureRecognizer;
class ProgressHud;
class TapBehindDismissal;
} // namespace platform::ui

// One website's comics with the size of their page images; a row deletes one comic's images (and its
// offline-download records). Edits the very record the storage screen lists.
class DetailStorageViewController final : public platform::ui::ViewController,
                                          public platform::ui::TableViewDataSource,
                                          public platform::ui::TableViewDelegate {
public:
    // Marks the delete confirmation; the button handler ignores alerts with any other tag.
    static constexpr int kDeleteAlertTag = 1;

    DetailStorageViewController();
    ~DetailStorageViewController() override;

    // Not owned: the storage screen's record, which outlives this screen.
    void setWebsiteDic(std::weak_ptr<WebsiteSizeRecord> record) { m_websiteDic = std::move(record); }
    // Null once the storage screen has dropped the record; rows, cells and deletes then treat the
    // list as empty.
    std::shared_ptr<WebsiteSizeRecord> websiteDic() const { return m_websiteDic.lock(); }
    // Copied from the record in viewDidLoad. If it is empty, deletes are refused.
    const std::string& websiteName() const { return m_websiteName; }
    // Set when the confirmation alert is shown and cleared when a delete completes.
    const std::optional<platform::ui::IndexPath>& selectedIndexPath() const { return m_selectedIndexPath; }
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return m_table; }
    const std::shared_ptr<platform::ui::AlertController>& lastAlert() const { return m_alert; }
    // Goes up when a delete starts and down after its done overlay is hidden, a delay after the
    // files are removed.
    int tasksRunning() const { return m_tasksRunning; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override;

    // Resolves section 0 rows to the comic folder name; the same name is what gets deleted.
    std::optional<std::string> getComicNameByIndexPath(platform::ui::IndexPath indexPath) const;
    void deleteTaskByIndexPath(platform::ui::IndexPath indexPath);
    void alertViewClickedButtonAtIndex(platform::ui::AlertController& alert, int buttonIndex);
    void closeClicked();
    void handleSwipeFrom(platform::ui::GestureRecognizer& sender);
    void tapBehindDetected(platform::ui::GestureRecognizer& sender);

    int numberOfRows(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

private:
    // The navigation controller's view when there is one, otherwise this screen's own view.
    platform::ui::View& overlayHost();

    std::weak_ptr<WebsiteSizeRecord> m_websiteDic;
    std::string m_websiteName;
    std::optional<platform::ui::IndexPath> m_selectedIndexPath;
    std::shared_ptr<platform::ui::TableView> m_table;
    std::shared_ptr<platform::ui::BarButtonItem> m_closeBtn;
    std::shared_ptr<platform::ui::AlertController> m_alert;
    // The most recently shown overlay; each completed task hides the one current at that moment.
    std::shared_ptr<platform::ui::ProgressHud> m_hud;
    std::unique_ptr<platform::ui::TapBehindDismissal> m_tapBehind;
    int m_tasksRunning = 0;
};
