/*
 * Builds the shelf's sort popover as a four-row table: row 0 holds the sticky-updates switch, and
 * rows 1 to 3 are the sort orders, with sort type = row − 1. loadView must create the table before
 * viewDidLoad reads both settings from preferences and wires the table to this controller.
 * Choosing an order tells the delegate at once and then saves it. Flipping the switch updates the
 * flag and reports it to the delegate on the main run loop after kSwitchReportDelay.
 */
#include "Classes/Library/ShelfSortSettingVC.h"

#include "Classes/App/DarkModel.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Device.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewCell.h"

using namespace platform::ui;

namespace {

// Localized title keys, indexed by row.
constexpr const char* kRowKeys[4] = {"stickyUpdates", "favSortHistory", "favSortA2Z", "favSortCustom"};
constexpr double kRowHeight = 44;
// Only x and size are kept; cellForRow sets y to centre the switch in its row.
const Rect kSwitchFrame{170, 0, 60, 30};

Color shelfBackground() {
    return Color::rgb(1.0, 248.0 / 255, 250.0 / 255);
}

Color cellBackground() {
    return DarkModel::isDarkMode() ? Color::system(SystemColor::SystemBackground) : shelfBackground();
}

} // namespace

ShelfSortSettingVC::~ShelfSortSettingVC() = default;

void ShelfSortSettingVC::loadView() {
    ViewController::loadView();
    view()->setFrame({0, 0, kWidth, kHeight});
    m_table = std::make_shared<TableView>(Rect{0, 0, kWidth, kHeight});
    m_table->setRowHeight(kRowHeight);
    m_table->registerCell(kCellIdentifier, [] { return std::make_shared<TableViewCell>(); });
    view()->addSubview(m_table);
}

void ShelfSortSettingVC::viewDidLoad() {
    ViewController::viewDidLoad();
    auto& preferences = platform::Preferences::standard();
    m_sortType = static_cast<int>(preferences.integerForKey(kSortTypeKey));
    // The stored key says "not sticky", so an unset key (false) means sticky updates are on.
    m_stickyUpdates = !preferences.boolForKey(kNotStickyKey);
    m_table->setBackgroundColor(shelfBackground());
    m_table->setDataSource(sharedAs<TableViewDataSource>());
    m_table->setDelegate(sharedAs<TableViewDelegate>());

    m_switch = std::make_shared<Switch>(kSwitchFrame);
    m_switch->setOn(m_stickyUpdates);
    // Weak, because the controller owns the switch that holds this action; a strong capture would
    // keep both alive.
    std::weak_ptr<ShelfSortSettingVC> weakSelf =
        std::static_pointer_cast<ShelfSortSettingVC>(shared_from_this());
    m_switch->addAction(ControlEvent::ValueChanged, "switchValueChanged:", [weakSelf](Control& c) {
        if (auto self = weakSelf.lock()) self->switchValueChanged(static_cast<Switch&>(c));
    });
}

void ShelfSortSettingVC::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    // Reloads only on system 13 or later and only when the new appearance is dark, so the cells
    // repaint with cellBackground's dark colour.
    if (Device::current().systemMajorVersion() >= 13 && DarkModel::isDarkMode() && m_table)
        m_table->reloadData();
}

std::shared_ptr<TableViewCell> ShelfSortSettingVC::cellForRow(TableView& table, IndexPath indexPath) {
    auto cell = table.dequeueReusableCell(kCellIdentifier, indexPath);
    const int row = indexPath.row;
    // Rows outside 0..3 get the dequeued cell unchanged.
    if (row < 0 || row >= 4) return cell;
    cell->textLabel().setText(platform::localizedString(kRowKeys[row]));
    cell->setBackgroundColor(cellBackground());
    if (row == 0) {
        Rect frame = kSwitchFrame;
        // Centres the switch: (44 − 30) / 2 = 7.
        frame.origin.y = (kRowHeight - frame.height()) / 2;
        m_switch->setFrame(frame);
        m_switch->setOn(m_stickyUpdates);
        // The one switch moves into whichever cell now shows row 0, and is added only when it
        // isn't already there.
        if (m_switch->superview() != &cell->contentView()) cell->contentView().addSubview(m_switch);
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        cell->setAccessoryType(TableViewCellAccessory::None);
    } else {
        // A reused row 0 still carries the switch.
        if (m_switch->superview() == &cell->contentView()) m_switch->removeFromSuperview();
        cell->setSelectionStyle(TableViewCellSelectionStyle::Default);
        // Sort type 0 ticks row 1, and type 2 ticks row 3.
        cell->setAccessoryType(m_sortType == row - 1 ? TableViewCellAccessory::Checkmark
                                                     : TableViewCellAccessory::None);
    }
    return cell;
}

void ShelfSortSettingVC::didSelectRow(TableView& table, IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    const int row = indexPath.row;
    // The switch row and any row past 3 change nothing.
    if (row < 1 || row > 3) return;
    if (auto d = sortDelegate()) d->shelfSortTypeChanged(row - 1);
    auto& preferences = platform::Preferences::standard();
    preferences.setInteger(kSortTypeKey, row - 1);
    preferences.synchronize();
}

void ShelfSortSettingVC::switchValueChanged(Switch& sender) {
    m_stickyUpdates = sender.isOn();
    std::weak_ptr<ShelfSortSettingVC> weakSelf =
        std::static_pointer_cast<ShelfSortSettingVC>(shared_from_this());
    // Each toggle schedules its own report, and each report sends m_stickyUpdates as it stands
    // when the report fires; a popover that is gone by then reports nothing.
    platform::RunLoop::main().schedule(kSwitchReportDelay, [weakSelf] {
        if (auto self = weakSelf.lock()) self->stickySwitchValueChanged();
    });
}

void ShelfSortSettingVC::stickySwitchValueChanged() {
    if (auto d = sortDelegate()) d->stickySwitchValueChanged(m_stickyUpdates);
}
