#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Catalogue/TagCellDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"
#include "platform/ui/ReorderTableView.h"
#include "platform/ui/SwipeTableViewCell.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Timer.h"
#include "platform/ui/ViewController.h"

class TagsJson;
class TagTabViewCell;
namespace platform::ui {
class TabBarController;
}

// The tag drawer: the website's favourite tags (reordered by dragging, removed by swiping) over all of
// its tags (each with an add button); a tap presents that tag's feed. Favourites are positions in the
// tag list's "allTags"; positions outside the list are never shown and stay in the list untouched. The
// list changes in memory and is stored for the website in use by saveFavoriteTags (when the popover
// closes).
class MMRightSideDrawer : public platform::ui::ViewController,
                          public platform::ui::TableViewDataSource,
                          public platform::ui::TableViewDelegate,
                          public platform::ui::ReorderTableViewDelegate,
                          public platform::ui::SwipeTableViewCellDelegate,
                          public TagCellDelegate {
public:
    static constexpr const char* kCellIdentifier = "TableViewCell";
    static constexpr const char* kAddNoteKey = "clickAddNote";
    static constexpr const char* kFavTagsKey = "favTags";
    static constexpr const char* kAllTagsKey = "allTags";
    static constexpr const char* kArchiveTitle = "Archive";
    static constexpr const char* kArchiveLog = "Right Button: Archive Pressed";
    static constexpr double kPollInterval = 0.5;

    MMRightSideDrawer() = default;

    static platform::ui::Image drawerButtonItemImage();
    static platform::ui::Image drawerAddItemImage();
    static platform::ui::Size popViewSize();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void traitCollectionDidChange() override;
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;

    // Stores the favourites for the website in use and returns them.
    platform::Value::Array saveFavoriteTags();
    void reloadTableViewWhenDataReady();
    void handleSwitchSource();
    void didAddToFavoritsTagIndex(int64_t index) override;
    std::vector<platform::ui::SwipeAction> rightButtons() const;
    // The "Archive" action on favourites row `row`: removes that favourite.
    void removeFavoriteAtRow(int row);

    void setTabController(const std::shared_ptr<platform::ui::ViewController>& tabs) {
        m_tabController = tabs;
    }
    const std::vector<std::vector<std::string>>& datasource() const { return m_datasource; }
    const std::vector<int64_t>& favoriteTags() const { return m_favoriteTags; }
    const std::shared_ptr<TagsJson>& tagsData() const { return m_tagsData; }
    const std::shared_ptr<platform::ui::ReorderTableView>& tableView() const { return m_tableView; }
    const std::string& addNote() const { return m_addNote; }
    bool isPolling() const { return m_dataCheckTimer && m_dataCheckTimer->isValid(); }

    // Table.
    int numberOfSections(platform::ui::TableView&) override { return static_cast<int>(m_datasource.size()); }
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            platform::ui::IndexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
    double heightForHeader(platform::ui::TableView&, int) override { return 34; }
    std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath ip) override;
    void scrollViewDidScroll(platform::ui::ScrollView&) override;

    // Reordering, by dragging only. The data source's calls of the same names (a table's edit-mode move,
    // which stays refused) are brought in so that the drag's do not hide them.
    using platform::ui::TableViewDataSource::canMoveRow;
    using platform::ui::TableViewDataSource::moveRow;
    bool canMoveRow(platform::ui::ReorderTableView&, platform::ui::IndexPath ip) override;
    platform::ui::IndexPath targetForMove(platform::ui::ReorderTableView&, platform::ui::IndexPath from,
                                          platform::ui::IndexPath proposed) override;
    void moveRow(platform::ui::ReorderTableView&, platform::ui::IndexPath from,
                 platform::ui::IndexPath to) override;
    void dragEnded(platform::ui::ReorderTableView&) override;
    bool mayCreateSection(platform::ui::ReorderTableView&) override { return true; }

    // Swiping.
    void swipeStarted(platform::ui::SwipeTableViewCell& cell, platform::ui::SwipeDirection) override;
    void rightActionDone(platform::ui::SwipeTableViewCell& cell, int index) override;

private:
    // Indexes into m_favoriteTags of the favourites shown, in row order.
    std::vector<size_t> shownFavorites() const;
    bool showsPlaceholder() const;
    void rebuildDatasource();
    void applyBackground();

    std::vector<std::vector<std::string>> m_datasource;
    std::shared_ptr<platform::ui::ReorderTableView> m_tableView;
    std::string m_addNote;
    std::shared_ptr<TagsJson> m_tagsData;
    std::vector<int64_t> m_favoriteTags;
    std::shared_ptr<platform::ui::Timer> m_dataCheckTimer;
    std::weak_ptr<platform::ui::ViewController> m_tabController; // the home page's tab bar
    platform::ObserverToken m_switchObserver;
};
