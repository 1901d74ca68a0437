/*
 * Declares the sort popover controller, which is its own table's data source and delegate,
 * together with the keys and sizes it shares with the shelf: the preference keys for the sort type
 * and for the inverted sticky flag, and the popover's 230 by 176 size. The delegate is held weakly
 * and locked again on each use, so an owner that has gone away is simply not told.
 */
#pragma once

#include <memory>

#include "Classes/Library/SortPopDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {
class Switch;
}

// The shelf's sort popover: the sticky-updates switch and the three orders, the chosen one ticked.
class ShelfSortSettingVC final : public platform::ui::ViewController,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "shelfSortCell";
    static constexpr const char* kSortTypeKey = "shelfSortType";
    // Stores the opposite of the switch, so that a missing key reads as sticky.
    static constexpr const char* kNotStickyKey = "shelfNotStickyUpdates";
    static constexpr double kWidth = 230;
    static constexpr double kHeight = 176;
    // The switch's state reaches the shelf this much later.
    static constexpr double kSwitchReportDelay = 0.2;

    ~ShelfSortSettingVC() override;

    int sortType() const { return m_sortType; }
    bool stickyUpdates() const { return m_stickyUpdates; }
    std::shared_ptr<SortPopDelegate> sortDelegate() const { return m_sortDelegate.lock(); }
    void setSortDelegate(std::weak_ptr<SortPopDelegate> d) { m_sortDelegate = std::move(d); }
    const std::shared_ptr<platform::ui::TableView>& tableView() const { return m_table; }
    const std::shared_ptr<platform::ui::Switch>& stickySwitch() const { return m_switch; }

    void loadView() override;
    void viewDidLoad() override;
    void traitCollectionDidChange() override;

    void switchValueChanged(platform::ui::Switch& sender);
    void stickySwitchValueChanged();

    // Fixed at four, the same count as kRowKeys in the source file: the switch row and three
    // orders.
    int numberOfRows(platform::ui::TableView&, int) override { return 4; }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                            platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath indexPath) override;

private:
    std::shared_ptr<platform::ui::TableView> m_table;
    std::shared_ptr<platform::ui::Switch> m_switch;
    // The ticked order, 0 to 2, which is shown on rows 1 to 3.
    int m_sortType = 0;
    // On by default, the same as an unset kNotStickyKey.
    bool m_stickyUpdates = true;
    std::weak_ptr<SortPopDelegate> m_sortDelegate;
};
