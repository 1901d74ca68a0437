/*
 * Shows the settings screen as a grouped table of three sections, built from cells made once in
 * loadView rather than dequeued. Each switch row is described by an entry of kSettingsSwitches
 * (preference key, inversion, effect, section and row), and the switch, label and cell arrays
 * share that entry's index. initSwith copies stored preferences into the switches.
 * switchValueChanged writes a change back at once and, when a reader delegate is set, applies it
 * live. The start-screen and split-page rows each open a GridMenu and store the chosen index.
 * loadView must run before viewDidLoad, which fills the texts, reads the preferences and then
 * reloads the table.
 */
#include "Classes/Library/SettingsTabViewController.h"

#include "Classes/App/AppDelegate.h"
#include "Classes/App/DarkModel.h"
#include "Classes/App/ScreenClosing.h"
#include "Classes/App/SettingsDelegate.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/services/BackgroundFetch.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/GridMenu.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TapBehindDismissal.h"

using namespace platform::ui;

namespace {

constexpr const char* kSettingTitleKey = "setting";
constexpr const char* kCloseKey = "close";
constexpr const char* kStartInterfaceKey = "startInterface";
// What the start-screen row reads before a stored choice names a title.
constexpr const char* kStartInterfaceRowKey = "startInterfaceRow";
// Passed to background fetch as the minimum interval while its switch is on; off passes the
// library's never value instead.
constexpr double kBackgroundFetchInterval = 7200;
// Left inset of a row's label; layoutSubviews also keeps 8 free on the right.
constexpr double kLabelX = 15;
constexpr double kSwitchWidth = 51;
constexpr double kSwitchHeight = 31;

// The background in light mode, and the light half of the adaptive colour used after a trait
// change.
Color lightBackground() {
    return Color::rgb255(255, 248, 250);
}

platform::Preferences& preferences() {
    return platform::Preferences::standard();
}

// A static row: its label on the left, the switch (when it has one) as the accessory.
class SettingsCell final : public TableViewCell {
public:
    explicit SettingsCell(std::shared_ptr<Label> label) : m_label(std::move(label)) {
        m_label->setFont(Font::system(16));
        contentView().addSubview(m_label);
    }
    // The label spans the content view less 15 on the left and 8 on the right, never below zero: a
    // width of 300 gives {15, 0, 277, height}, and a width of 20 gives a width of 0.
    void layoutSubviews() override {
        TableViewCell::layoutSubviews();
        const Rect area = contentView().bounds();
        m_label->setFrame({kLabelX, 0, std::max(0.0, area.width() - kLabelX - 8), area.height()});
    }
    std::string typeName() const override { return "SettingsCell"; }

private:
    std::shared_ptr<Label> m_label;
};

} // namespace

SettingsTabViewController::SettingsTabViewController() = default;
SettingsTabViewController::~SettingsTabViewController() = default;

// Both storyboards get the same factory, so each scene instantiation makes a fresh controller.
void SettingsTabViewController::registerScenes() {
    for (const char* storyboard : {"Main_iPhone", "Main_iPad"})
        Storyboard::registerScene(storyboard, kSceneIdentifier,
                                  [] { return std::make_shared<SettingsTabViewController>(); });
}

// The enum's value is the array index, so it must lie below kSettingsSwitchCount.
const std::shared_ptr<Switch>& SettingsTabViewController::switchFor(SettingsSwitch which) const {
    return m_switches[static_cast<size_t>(which)];
}

const std::shared_ptr<Label>& SettingsTabViewController::labelFor(SettingsSwitch which) const {
    return m_labels[static_cast<size_t>(which)];
}

// ---- Screen ----------------------------------------------------------------------------------

void SettingsTabViewController::loadView() {
    // The table is the only subview and fills the root's bounds; viewDidLayoutSubviews keeps it
    // that way.
    ViewController::loadView();
    m_table = std::make_shared<TableView>(view()->bounds(), TableViewStyle::Grouped);
    view()->addSubview(m_table);

    // The storyboard's static cells, made once.
    std::weak_ptr<SettingsTabViewController> weakSelf =
        std::static_pointer_cast<SettingsTabViewController>(shared_from_this());
    // Each switch holds a closure with only a weak reference, because the controller owns the
    // switch. A strong capture would make a cycle, and a switch firing after the controller is
    // gone does nothing. The index is captured by value so each closure reports its own row.
    for (size_t i = 0; i < kSettingsSwitchCount; ++i) {
        const auto& row = kSettingsSwitches[i];
        m_labels[i] = std::make_shared<Label>();
        m_switches[i] = std::make_shared<Switch>(Rect{0, 0, kSwitchWidth, kSwitchHeight});
        m_switches[i]->setAccessibilityIdentifier(row.name);
        m_switches[i]->addAction(ControlEvent::ValueChanged, row.actionName, [weakSelf, i](Control&) {
            if (auto self = weakSelf.lock()) self->switchValueChanged(static_cast<SettingsSwitch>(i));
        });
        auto cell = std::make_shared<SettingsCell>(m_labels[i]);
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        cell->setAccessoryView(m_switches[i]);
        m_switchCells[i] = std::move(cell);
    }
    // Until initSwith finds a valid stored index, this row keeps the placeholder text set here.
    m_firstLaunchLabel = std::make_shared<Label>();
    m_firstLaunchLabel->setText(platform::localizedString(kStartInterfaceRowKey));
    m_firstLaunchLabel->setAccessibilityIdentifier("firstLaunchLabel");
    m_startScreenCell = std::make_shared<SettingsCell>(m_firstLaunchLabel);
    m_startScreenCell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    // The split-page label gets no text yet; setCutTypeLabelByIndex fills it during viewDidLoad.
    m_cutTypeLabel = std::make_shared<Label>();
    m_cutTypeLabel->setAccessibilityIdentifier("cutTypeLabel");
    m_cutTypeCell = std::make_shared<SettingsCell>(m_cutTypeLabel);
    m_cutTypeCell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
}

// The order matters: the launch titles must exist before initSwith checks the stored index against
// them, and reloadData comes last so the table reads finished cells.
void SettingsTabViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    std::weak_ptr<SettingsTabViewController> weakSelf =
        std::static_pointer_cast<SettingsTabViewController>(shared_from_this());

    m_table->setDataSource(sharedAs<TableViewDataSource>());
    m_table->setDelegate(sharedAs<TableViewDelegate>());
    setTitle(platform::localizedString(kSettingTitleKey));
    // The button captures a weak reference for the same reason the switches do: the controller
    // keeps m_closeBtn.
    m_closeBtn = BarButtonItem::withTitle(platform::localizedString(kCloseKey), BarButtonStyle::Plain,
                                          "closeButtonClicked:", [weakSelf](BarButtonItem&) {
                                              if (auto self = weakSelf.lock()) self->closeButtonClicked();
                                          });
    // Cleared first so a second viewDidLoad does not append the titles twice.
    m_lauchVcs.clear();
    for (const char* key : AppDelegate::kLauchVcKeys)
        m_lauchVcs.push_back(platform::localizedString(key));
    initSwith();
    for (size_t i = 0; i < kSettingsSwitchCount; ++i)
        m_labels[i]->setText(platform::localizedString(kSettingsSwitches[i].labelKey));
    installSheetGestures(Sheet::Container, [](LibrarySheetController& self) { self.dismissSheet(); });
    // The colour is picked once here. traitCollectionDidChange switches to an adaptive colour on
    // later changes.
    const bool dark = DarkModel::isDarkMode() && Device::current().systemMajorVersion() >= 13;
    m_table->setBackgroundColor(dark ? Color::system(SystemColor::SystemBackground) : lightBackground());
    changeLabelColorInDarkMode();
    placeCloseButton();
    m_table->reloadData();
}

// On a pad the button is always shown. On a phone it shows only when the screen was presented;
// with no presenter it is removed.
void SettingsTabViewController::placeCloseButton() {
    if (Device::current().isPad())
        navigationItem().setRightBarButtonItem(m_closeBtn);
    else if (presentingViewController())
        navigationItem().setRightBarButtonItems({m_closeBtn});
    else
        navigationItem().setRightBarButtonItem(nullptr);
}

void SettingsTabViewController::viewDidAppear(bool animated) {
    LibrarySheetController::viewDidAppear(animated);
    // Only the reader sets a delegate, so a screen pushed from More keeps its top position.
    if (!settingsDelegate()) return;
    // From the reader the reading rows come first, the first of them just below the title bar, where the
    // list is long enough to bring them there. Where it is not (a pad's sheet, a phone upright) the scroll
    // would stop at the list's end with "General" and its first rows above the bar, so the list shows
    // from its top.
    const double top = m_table->adjustedContentInset().top;
    // wanted is the offset that puts section 2's first row just under the top inset, and furthest
    // is the largest offset the content allows. With content 900 high, bottom inset 34 and bounds
    // 700, furthest is 234. A row at y 400 with a top inset of 100 wants 300, which is more than
    // 234, so the list stays at its top.
    const double wanted = m_table->rectForRow({2, 0}).y() - top;
    const double furthest =
        m_table->contentSize().height + m_table->adjustedContentInset().bottom - m_table->bounds().height();
    if (wanted <= furthest) m_table->scrollToRow({2, 0}, TableViewScrollPosition::Top, false);
}

void SettingsTabViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    auto root = viewIfLoaded();
    // Comparing the frames first avoids setting an unchanged frame on every layout pass.
    if (root && m_table && m_table->frame() != root->bounds()) m_table->setFrame(root->bounds());
}

void SettingsTabViewController::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    // Before system version 13 there is no dark mode to follow. With no table yet, loadView has
    // not run.
    if (Device::current().systemMajorVersion() < 13 || !m_table) return;
    m_table->setBackgroundColor(
        DarkModel::adaptColor(lightBackground(), Color::system(SystemColor::SystemBackground)));
    changeLabelColorInDarkMode();
}

// Acts only in dark mode on system version 13 or later. The null checks let it run before loadView
// has made the labels.
void SettingsTabViewController::changeLabelColorInDarkMode() {
    if (!DarkModel::isDarkMode() || Device::current().systemMajorVersion() < 13) return;
    for (auto& label : m_labels)
        if (label) label->setTextColor(Color::system(SystemColor::Label));
    if (m_firstLaunchLabel) m_firstLaunchLabel->setTextColor(Color::system(SystemColor::Label));
    if (m_cutTypeLabel) m_cutTypeLabel->setTextColor(Color::system(SystemColor::Label));
}

unsigned SettingsTabViewController::supportedInterfaceOrientations() const {
    // From the reader the screen is the root of its own navigation; pushed from More it stays upright.
    return sheetOrientations(RotatesAlone::Yes);
}

void SettingsTabViewController::viewWillTransitionToSize(Size size) {
    // Only phones post the notification, before the base class handles the size. A square size
    // (width equal to height) counts as portrait.
    if (!Device::current().isPad())
        platform::NotificationCenter::defaultCenter().post(
            size.width > size.height ? kToLandscapeNotification : kToPortraitNotification);
    ViewController::viewWillTransitionToSize(size);
}

// ---- Switches --------------------------------------------------------------------------------

void SettingsTabViewController::initSwith() {
    auto& prefs = preferences();
    for (size_t i = 0; i < kSettingsSwitchCount; ++i) {
        const auto& row = kSettingsSwitches[i];
        // On an inverted row a stored true shows the switch off, and a stored false shows it on.
        const bool stored = prefs.boolForKey(row.key);
        m_switches[i]->setOn(row.inverted ? !stored : stored);
    }
    // Both stored indices are range-checked downstream: an invalid launch index leaves the
    // placeholder, and an invalid split-page index reads as the first choice.
    setLaunchLabelByIndex(prefs.integerForKey(kFirstInterfaceNumKey));
    setCutTypeLabelByIndex(prefs.integerForKey(kCutTypeIndexKey));
}

void SettingsTabViewController::switchValueChanged(SettingsSwitch which) {
    const auto index = static_cast<size_t>(which);
    const auto& row = kSettingsSwitches[index];
    // The switch's own state, not the stored (possibly inverted) value, drives the effects below.
    const bool on = m_switches[index]->isOn();
    // The preference is written before any effect, so it is kept even when no delegate is there to
    // apply it live.
    preferences().setBool(row.key, row.inverted ? !on : on);
    auto delegate = settingsDelegate();
    switch (row.effect) {
    case SettingsEffect::None:
        break;
    case SettingsEffect::BackgroundFetchInterval:
        platform::BackgroundFetch::shared().setMinimumBackgroundFetchInterval(
            on ? kBackgroundFetchInterval : platform::BackgroundFetch::kMinimumIntervalNever);
        break;
    case SettingsEffect::BlackGround:
        if (delegate) delegate->blackGround(on);
        break;
    case SettingsEffect::ShowTimeInfo:
        if (delegate) delegate->showTimeInfo(on);
        break;
    case SettingsEffect::DoubleTapZoom:
        if (delegate) delegate->doubleTapZoom(on);
        break;
    case SettingsEffect::ShowOrHideChButton:
        // The delegate may not implement this call, so it is asked first.
        if (delegate && delegate->respondsToShowOrHideChButton()) delegate->showOrHideChButton(on);
        break;
    }
}

// ---- Start screen ----------------------------------------------------------------------------

std::string SettingsTabViewController::launchLabelText(const std::string& title) const {
    return platform::localizedFormat(kStartInterfaceKey, title);
}

void SettingsTabViewController::setLaunchLabelByIndex(int64_t index) {
    // An index outside the titles, or a call before loadView, leaves the label as it is.
    if (index < 0 || index >= static_cast<int64_t>(m_lauchVcs.size()) || !m_firstLaunchLabel) return;
    m_firstLaunchLabel->setText(launchLabelText(m_lauchVcs[index]));
}

void SettingsTabViewController::showPopUpMenu() {
    // A second tap while the menu is open does nothing. Otherwise a new menu is built each time
    // from the current titles.
    if (m_gridMenu && m_gridMenu->isShowing()) return;
    m_gridMenu = std::make_shared<GridMenu>(m_lauchVcs);
    m_gridMenu->setItemSize({kMenuItemWidth, kMenuItemHeight});
    m_gridMenu->setBlurLevel(kMenuBlurLevel);
    std::weak_ptr<SettingsTabViewController> weakSelf =
        std::static_pointer_cast<SettingsTabViewController>(shared_from_this());
    m_gridMenu->willDismiss = [weakSelf](GridMenu& menu, std::optional<int> index) {
        if (auto self = weakSelf.lock()) self->gridMenuWillDismissWithSelectedItem(menu, index);
    };
    auto root = view();
    // The menu is centred in the root view.
    m_gridMenu->showInView(*root, {root->bounds().width() / 2, root->bounds().height() / 2});
}

void SettingsTabViewController::gridMenuWillDismissWithSelectedItem(GridMenu&, std::optional<int> index) {
    // An empty index means the menu closed with no choice, so nothing is stored. A choice updates
    // the label, then writes and synchronises the preference.
    if (!index) return;
    setLaunchLabelByIndex(*index);
    preferences().setInteger(kFirstInterfaceNumKey, *index);
    preferences().synchronize();
}

// ---- Split pages -----------------------------------------------------------------------------

void SettingsTabViewController::setCutTypeLabelByIndex(int64_t index) {
    if (!m_cutTypeLabel) return;
    // A value outside the three choices reads as the automatic one, as the reader treats it.
    if (index < 0 || index > 2) index = 0;
    m_cutTypeLabel->setText(platform::localizedString(kCutTypeRowKey) + ": " +
                            platform::localizedString(kCutTypeKeys[index]));
}

void SettingsTabViewController::showCutTypeMenu() {
    if (m_cutTypeMenu && m_cutTypeMenu->isShowing()) return;
    std::vector<std::string> choices;
    // The choices follow kCutTypeKeys' order, so a menu index is also the stored index.
    for (const char* key : kCutTypeKeys)
        choices.push_back(platform::localizedString(key));
    m_cutTypeMenu = std::make_shared<GridMenu>(choices);
    m_cutTypeMenu->setItemSize({kMenuItemWidth, kMenuItemHeight});
    m_cutTypeMenu->setBlurLevel(kMenuBlurLevel);
    std::weak_ptr<SettingsTabViewController> weakSelf =
        std::static_pointer_cast<SettingsTabViewController>(shared_from_this());
    m_cutTypeMenu->willDismiss = [weakSelf](GridMenu&, std::optional<int> index) {
        if (auto self = weakSelf.lock()) self->cutTypeMenuWillDismissWithSelectedItem(index);
    };
    auto root = view();
    m_cutTypeMenu->showInView(*root, {root->bounds().width() / 2, root->bounds().height() / 2});
}

void SettingsTabViewController::cutTypeMenuWillDismissWithSelectedItem(std::optional<int> index) {
    // Like the launch menu, closing with no choice changes nothing.
    if (!index) return;
    setCutTypeLabelByIndex(*index);
    preferences().setInteger(kCutTypeIndexKey, *index);
    preferences().synchronize();
}

// ---- Closing ---------------------------------------------------------------------------------

void SettingsTabViewController::closeButtonClicked() {
    closeScreen(*this);
}

// ---- Table -----------------------------------------------------------------------------------

int SettingsTabViewController::numberOfSections(TableView&) {
    // Three sections, matching kRowsInSection and kSectionHeaderKeys.
    return 3;
}

int SettingsTabViewController::numberOfRows(TableView&, int section) {
    // Out-of-range sections get no rows rather than reading past the array.
    return section >= 0 && section < 3 ? kRowsInSection[section] : 0;
}

std::optional<std::string> SettingsTabViewController::titleForHeader(TableView&, int section) {
    if (section < 0 || section >= 3) return std::nullopt;
    return platform::localizedString(kSectionHeaderKeys[section]);
}

// The same cell objects are returned on every call, so each row keeps its switch and its state
// across reloads.
std::shared_ptr<TableViewCell> SettingsTabViewController::cellForRow(TableView&, IndexPath indexPath) {
    if (indexPath.section == kStartScreenSection && indexPath.row == kStartScreenRow)
        return m_startScreenCell;
    if (indexPath.section == kCutTypeSection && indexPath.row == kCutTypeRow) return m_cutTypeCell;
    for (size_t i = 0; i < kSettingsSwitchCount; ++i)
        if (kSettingsSwitches[i].section == indexPath.section && kSettingsSwitches[i].row == indexPath.row)
            return m_switchCells[i];
    // A position that neither chooser row nor any switch entry claims gets a blank cell.
    return std::make_shared<TableViewCell>();
}

void SettingsTabViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    // Only the two chooser rows react to a tap; a switch row responds only through its switch.
    table.deselectRow(indexPath, true);
    if (indexPath.section == kStartScreenSection && indexPath.row == kStartScreenRow) showPopUpMenu();
    if (indexPath.section == kCutTypeSection && indexPath.row == kCutTypeRow) showCutTypeMenu();
}
