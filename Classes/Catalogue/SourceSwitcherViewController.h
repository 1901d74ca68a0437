#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Classes/App/SourceListOpening.h"
#include "Classes/Catalogue/MangaSourceCellDelegate.h"
#include "Classes/Catalogue/SourceSwitch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ExpandableTableView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

class AppEntrance;
class MangaSourceCell;
namespace platform::ui {
class AlertController;
class BarButtonItem;
class GestureRecognizer;
class ProgressHud;
class TextView;
} // namespace platform::ui

// The source list: every website of the configuration, one section per language. Choosing a website
// switches the website in use (only when its tag list offers at least one recommended tag); the boxes
// of the in-use language choose which other websites search covers; an open row shows the website's
// introduction and a button that deletes its index. Screen state lives on the main thread; the switch
// itself runs on a high-priority global queue.
class SourceSwitcherViewController final : public platform::ui::ViewController,
                                           public platform::ui::ExpandableTableViewDelegate,
                                           public MangaSourceCellDelegate,
                                           public SourceListOpening {
public:
    SourceSwitcherViewController();

    // The scene "sourceVC" of "Main_iPhone", "sourceVC2" of "Main_iPad", and the cell's nib.
    static void registerScenes();

    static constexpr const char* kPhoneSceneIdentifier = "sourceVC";
    static constexpr const char* kPadSceneIdentifier = "sourceVC2";
    static constexpr const char* kPhoneStoryboard = "Main_iPhone";
    static constexpr const char* kPadStoryboard = "Main_iPad";
    static constexpr const char* kFilterSourcesKey = "filterSources";
    static constexpr const char* kAlertShownInSourceKey = "alertShownInSource";
    static constexpr const char* kSwitchWebsiteNotification = SourceSwitch::kSwitchWebsiteNotification;
    static constexpr const char* kFromSearchVCKey = SourceSwitch::kFromSearchVCKey;
    static constexpr const char* kLanKey = SourceSwitch::kLanKey;
    static constexpr const char* kTagsJlinkKey = SourceSwitch::kTagsJlinkKey;
    static constexpr const char* kCheckmarkImage = "Checkmark";
    static constexpr int kDeleteWebsiteAlertTag = 1;

    // Fields.
    const std::set<std::string>& initialedWebsites() const { return m_initialedWebsites; }
    const std::optional<std::string>& websiteWillBeRemoved() const { return m_websiteWillBeRemoved; }
    const std::optional<platform::ui::Image>& trashImageValue() const { return m_trashImage; }
    platform::ui::IndexPath checkedIndexPath() const { return m_checkedIndexPath; }
    const std::shared_ptr<platform::ui::BarButtonItem>& closeBtn() const { return m_closeBtn; }
    const std::shared_ptr<platform::ui::GestureRecognizer>& tapBehindGesture() const {
        return m_tapBehindGesture;
    }
    const std::shared_ptr<const AppEntrance>& appEntranceJson() const { return m_appEntranceJson; }
    const std::shared_ptr<platform::ui::ExpandableTableView>& table() const { return m_table; }
    bool isFromSearchVC() const { return m_isFromSearchVC; }
    void setIsFromSearchVC(bool fromSearch) override { m_isFromSearchVC = fromSearch; }
    // The overlay of the switch in progress (or the last one).
    const std::shared_ptr<platform::ui::ProgressHud>& progressHud() const { return m_hud; }

    // Screen.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::ui::Orientation orientation) const;
    unsigned supportedInterfaceOrientations() const override;
    void traitCollectionDidChange() override;

    // Actions.
    void tapBehindDetected(platform::ui::GestureRecognizer& sender);
    void closeBtnClicked();
    void handleSwipeFrom(platform::ui::GestureRecognizer& sender);
    void infoClicked();
    void dissmissVC();

    // The built-index check (background) and its per-website question.
    void checkInitialedWebsites();
    static bool IsDBCreated(const std::string& website);

    // The search filter ("filterSources").
    static bool isInFilterSources(const std::string& website);
    static void addIntoFilterSources(const std::string& website);
    static void removeFromFilterSources(const std::string& website);

    // Switching.
    void choseIndex(platform::ui::IndexPath indexPath);
    // The switch (SourceSwitch) and its overlay; off the main thread only (it waits for the main thread).
    void handleSwitchSource(platform::ui::IndexPath indexPath);
    // The switch this list runs; set its onStep to follow the steps.
    SourceSwitch& sourceSwitch() { return m_switch; }

    void addIntroView(MangaSourceCell& cell, platform::ui::IndexPath indexPath);
    // The age gate; true when it was shown (the tap that asked is dropped).
    bool showAgeWarningAlertIfNeeded();
    void showAgeNote();
    platform::ui::Image trashImage() const;

    // Alerts of this screen, by tag.
    void alertViewClickedButtonAtIndex(platform::ui::AlertController& alert, int buttonIndex);

    // MangaSourceCellDelegate.
    void expandButtonClicked(platform::ui::IndexPath indexPath) override;
    void checkboxValueChanged(platform::ui::IndexPath indexPath) override;
    void deleteBtnClicked(platform::ui::IndexPath indexPath) override;

    // Table.
    int numberOfSections(platform::ui::TableView& table) override;
    int numberOfRows(platform::ui::TableView& table, int section) override;
    std::optional<std::string> titleForHeader(platform::ui::TableView& table, int section) override;
    double heightForHeader(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::ExpandableTableView& table,
                                                            platform::ui::IndexPath indexPath,
                                                            bool expanded) override;
    double heightForRow(platform::ui::ExpandableTableView& table, platform::ui::IndexPath indexPath,
                        bool expanded) override;
    void expandCell(platform::ui::ExpandableTableView& table, platform::ui::TableViewCell& cell,
                    platform::ui::IndexPath indexPath) override;
    void collapseCell(platform::ui::ExpandableTableView& table, platform::ui::TableViewCell& cell,
                      platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

    static constexpr double kHeaderHeight = 34;
    static constexpr double kClosedRowHeight = 44;
    static constexpr double kOpenRowHeightPad = 200;
    static constexpr double kOpenRowHeightPhone = 300;
    static constexpr double kExpandedRotation = 3.14;
    static constexpr double kExpandAnimationSeconds = 0.5;
    static constexpr double kDismissDelaySeconds = 1.0;
    static constexpr double kHudHideDelaySeconds = 1.0;

private:
    platform::ObserverToken m_indexBuiltObserver;
    std::optional<std::string> websiteName(platform::ui::IndexPath indexPath) const;
    std::shared_ptr<MangaSourceCell> sourceCellAt(platform::ui::IndexPath indexPath) const;
    void updateCloseButton();
    platform::ui::Rect tableFrame() const;
    platform::ui::View& overlayHost();
    void switchSucceeded(platform::ui::IndexPath indexPath);
    void switchFailed();

    std::shared_ptr<platform::ui::ExpandableTableView> m_table;
    std::set<std::string> m_initialedWebsites;
    std::optional<std::string> m_websiteWillBeRemoved;
    std::optional<platform::ui::Image> m_trashImage;
    platform::ui::IndexPath m_checkedIndexPath;
    std::shared_ptr<platform::ui::BarButtonItem> m_closeBtn;
    std::shared_ptr<platform::ui::GestureRecognizer> m_tapBehindGesture;
    std::weak_ptr<platform::ui::View> m_tapBehindWindow;
    std::shared_ptr<const AppEntrance> m_appEntranceJson;
    bool m_isFromSearchVC = false;
    // The list has yet to scroll to the language in use, which it does when it first appears.
    bool m_scrollToLanguageInUse = false;
    std::shared_ptr<platform::ui::ProgressHud> m_hud;
    SourceSwitch m_switch;
};
