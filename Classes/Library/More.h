#pragma once

#include <memory>
#include <string>

#include "Classes/Library/LibrarySheetController.h"
#include "platform/ui/TableView.h"

namespace platform::ui {
class BarButtonItem;
class GestureRecognizer;
class Label;
} // namespace platform::ui

// The More tab: settings, sources, storage, feedback mail, About, and cloud backup and restore.
class More final : public LibrarySheetController,
                   public platform::ui::TableViewDataSource,
                   public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kSceneIdentifier = "More";
    static constexpr const char* kCellIdentifier = "SettingsCell";
    static constexpr const char* kSettingsSegue = "settingsTabViewController";
    static constexpr const char* kSourcesSegue = "sourcecontrol";
    static constexpr const char* kStorageSegue = "comicstorage";
    static constexpr const char* kAboutSegue = "aboutViewController";
    // The backup screen's scene, made in code; the row does nothing until it is part of the application.
    static constexpr const char* kBackupScene = "BackupAndRestoreViewController";
    static constexpr double kRowHeightPad = 60;
    static constexpr double kRowHeightPhone = 44;

    More();
    ~More() override;

    // The scene "More" and its segues in "Main_iPhone" and "Main_iPad" (the source-list segue too, so it
    // exists whichever screen registers first; registering it twice is harmless).
    static void registerScenes();

    const std::shared_ptr<platform::ui::BarButtonItem>& closeButton() const { return m_closeButton; }
    const std::shared_ptr<platform::ui::BarButtonItem>& searchButton() const { return m_searchButton; }
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return m_table; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void traitCollectionDidChange() override;
    unsigned supportedInterfaceOrientations() const override;
    void prepareForSegue(platform::ui::StoryboardSegue& segue, const std::any& sender) override;

    void searchClicked();
    void closeButtonClicked();
    // A swipe closes the menu rather than going back.
    void handleSwipeFrom(platform::ui::GestureRecognizer& sender) override;
    // The feedback row.
    void sendFeedback();
    // The backup row.
    void showBackup();

    int numberOfSections(platform::ui::TableView& table) override;
    int numberOfRows(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

private:
    std::shared_ptr<platform::ui::TableView> m_table;
    std::shared_ptr<platform::ui::BarButtonItem> m_closeButton;
    std::shared_ptr<platform::ui::BarButtonItem> m_searchButton;
};
