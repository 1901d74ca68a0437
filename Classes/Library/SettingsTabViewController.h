/*
 * Declares the settings screen's controller: a library sheet that is also the table's data source
 * and delegate, and holds an optional weak settings delegate. The constants fix the table's shape
 * and the preference keys, and must agree with kSettingsSwitches and the two chooser positions.
 * The per-switch handlers all forward to switchValueChanged with their row's enum value. The
 * accessors hand out references to the controller's own members, so they are valid only while the
 * controller lives.
 */
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/App/SettingsDelegate.h"
#include "Classes/Library/LibrarySheetController.h"
#include "Classes/Library/SettingsSwitchTable.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class BarButtonItem;
class GestureRecognizer;
class GridMenu;
class Label;
class Switch;
} // namespace platform::ui

// The settings: a grouped table of switches, each bound to one preference and written at once, and the
// row that chooses the tab shown at launch. Pushed from More (no delegate) or presented by the reader in
// a navigation controller of its own, with the reader as delegate for the switches it shows at once.
class SettingsTabViewController final : public LibrarySheetController,
                                        public SettingsDelegateHolder,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kSceneIdentifier = "settings";
    static constexpr const char* kSegueFromMore = "settingsTabViewController";
    // Stores an index into the titles built from AppDelegate::kLauchVcKeys, in that order.
    static constexpr const char* kFirstInterfaceNumKey = "firstInterfaceNum";
    static constexpr const char* kSectionHeaderKeys[3] = {"general", "networksetting", "aboutReadingSetting"};
    // Section 0 has five rows, the start-screen row being its fifth; section 2 has seven, with the
    // split-page chooser at row 5. Every other row must be claimed by a kSettingsSwitches entry,
    // or it shows blank.
    static constexpr int kRowsInSection[3] = {5, 2, 7};
    // The split-page mode of the reader: a chooser row among the reading settings.
    static constexpr const char* kCutTypeIndexKey = "cut_type_index";
    static constexpr const char* kCutTypeKeys[3] = {"cutAuto", "noCut", "forceCut"};
    static constexpr const char* kCutTypeRowKey = "halfCut";
    static constexpr int kCutTypeSection = 2;
    static constexpr int kCutTypeRow = 5;
    static constexpr int kStartScreenSection = 0;
    static constexpr int kStartScreenRow = 4;
    static constexpr double kMenuItemWidth = 200;
    static constexpr double kMenuItemHeight = 44;
    static constexpr double kMenuBlurLevel = 0.7;
    // Posted by phones when a rotation to landscape or portrait begins.
    static constexpr const char* kToLandscapeNotification = "oritation_to_landscape";
    static constexpr const char* kToPortraitNotification = "oritation_to_portrit";

    SettingsTabViewController();
    ~SettingsTabViewController() override;

    // The scene "settings" in "Main_iPhone" and "Main_iPad".
    static void registerScenes();

    // Set only by the reader that opens the screen.
    std::shared_ptr<SettingsDelegate> settingsDelegate() const { return m_settingsDelegate.lock(); }
    // Held weakly, so the screen never keeps its reader alive; settingsDelegate() returns null
    // once the reader is gone.
    void setSettingsDelegate(std::weak_ptr<SettingsDelegate> delegate) override {
        m_settingsDelegate = std::move(delegate);
    }

    // Outlets.
    const std::shared_ptr<platform::ui::Switch>& switchFor(SettingsSwitch which) const;
    const std::shared_ptr<platform::ui::Label>& labelFor(SettingsSwitch which) const;
    // Each returns a reference to the member, which stays null until loadView, or for the menus
    // until first shown.
    const std::shared_ptr<platform::ui::Label>& firstLaunchLabel() const { return m_firstLaunchLabel; }
    const std::shared_ptr<platform::ui::BarButtonItem>& closeBtn() const { return m_closeBtn; }
    const std::vector<std::string>& lauchVcs() const { return m_lauchVcs; }
    const std::shared_ptr<platform::ui::GridMenu>& gridMenu() const { return m_gridMenu; }
    const std::shared_ptr<platform::ui::Label>& cutTypeLabel() const { return m_cutTypeLabel; }
    const std::shared_ptr<platform::ui::GridMenu>& cutTypeMenu() const { return m_cutTypeMenu; }
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return m_table; }

    // Screen.
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void traitCollectionDidChange() override;
    void viewWillTransitionToSize(platform::ui::Size size) override;
    unsigned supportedInterfaceOrientations() const override;

    void initSwith();
    // A switch changed: stores its key (negated for inverted ones), then its immediate effect.
    void switchValueChanged(SettingsSwitch which);
    // Each handler ignores its argument and forwards the fixed row it belongs to.
    void switchBackgroundUpdateValueChanged(platform::ui::Switch&) {
        switchValueChanged(SettingsSwitch::BackgroundUpdate);
    }
    void icloudSwitchValueChanged(platform::ui::Switch&) { switchValueChanged(SettingsSwitch::ICloud); }
    void switchAutoClearCacheValueChanged(platform::ui::Switch&) {
        switchValueChanged(SettingsSwitch::AutoClearCaches);
    }
    void muteUpdateSwitchValueChanged(platform::ui::Switch&) {
        switchValueChanged(SettingsSwitch::MuteUpdateNotification);
    }
    void switchReadInMobileValueChanged(platform::ui::Switch&) {
        switchValueChanged(SettingsSwitch::ReadInMobileNet);
    }
    void switchDownloadInMobileValueChanged(platform::ui::Switch&) {
        switchValueChanged(SettingsSwitch::DownloadInMobile);
    }
    void backgroundColorSettingChanged(platform::ui::Switch&) {
        switchValueChanged(SettingsSwitch::BackgroundColor);
    }
    void showTimeInfoSettingChanged(platform::ui::Switch&) { switchValueChanged(SettingsSwitch::TimeInfo); }
    void doubleTapSettingChanged(platform::ui::Switch&) { switchValueChanged(SettingsSwitch::DoubleTap); }
    void hideChbuttonSwitch(platform::ui::Switch&) { switchValueChanged(SettingsSwitch::HideChButton); }
    void tapToTurnValueChanged(platform::ui::Switch&) { switchValueChanged(SettingsSwitch::TapToTurnPage); }
    void switchOrderAfterCutValueChanged(platform::ui::Switch&) {
        switchValueChanged(SettingsSwitch::SwitchLR);
    }

    // The split-page mode: the row shows the stored choice; a tap offers the three.
    void setCutTypeLabelByIndex(int64_t index);
    void showCutTypeMenu();
    void cutTypeMenuWillDismissWithSelectedItem(std::optional<int> index);

    void setLaunchLabelByIndex(int64_t index);
    std::string launchLabelText(const std::string& title) const;
    void showPopUpMenu();
    void gridMenuWillDismissWithSelectedItem(platform::ui::GridMenu& menu, std::optional<int> index);
    void closeButtonClicked();
    void changeLabelColorInDarkMode();

    // Table.
    int numberOfSections(platform::ui::TableView& table) override;
    int numberOfRows(platform::ui::TableView& table, int section) override;
    std::optional<std::string> titleForHeader(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

private:
    void placeCloseButton();

    // Empty when pushed from More; the reader-only effects and the opening scroll then stay off.
    std::weak_ptr<SettingsDelegate> m_settingsDelegate;
    std::shared_ptr<platform::ui::TableView> m_table;
    // m_switches, m_labels and m_switchCells share kSettingsSwitches' indices.
    std::array<std::shared_ptr<platform::ui::Switch>, kSettingsSwitchCount> m_switches;
    std::array<std::shared_ptr<platform::ui::Label>, kSettingsSwitchCount> m_labels;
    std::array<std::shared_ptr<platform::ui::TableViewCell>, kSettingsSwitchCount> m_switchCells;
    std::shared_ptr<platform::ui::TableViewCell> m_startScreenCell;
    std::shared_ptr<platform::ui::Label> m_firstLaunchLabel;
    std::shared_ptr<platform::ui::TableViewCell> m_cutTypeCell;
    std::shared_ptr<platform::ui::Label> m_cutTypeLabel;
    std::shared_ptr<platform::ui::GridMenu> m_cutTypeMenu;
    std::shared_ptr<platform::ui::BarButtonItem> m_closeBtn;
    std::vector<std::string> m_lauchVcs;
    // Kept so a tap while the menu is open can see that it is still showing.
    std::shared_ptr<platform::ui::GridMenu> m_gridMenu;
};
