/*
 * Builds the More menu as a grouped table of two sections whose rows come from kRows. Each row
 * leads to a segue, the feedback mail composer or the backup screen. registerScenes declares the
 * scene and its segues in both storyboards, choosing tablet or phone destinations. The screen
 * inherits the sheet gestures, with both the swipe and the close button dismissing the navigation
 * container. It recolours its table when the trait collection changes.
 */
#include "Classes/Library/More.h"

#include "Classes/Library/StorageScreenOpener.h"

#include "Classes/App/DarkModel.h"
#include "Classes/App/SupportAddress.h"
#include "Classes/Library/SearchPresenting.h"
#include "Classes/Library/SenderEmailPicker.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TapBehindDismissal.h"

using namespace platform::ui;

namespace {

struct MenuRow {
    const char* glyph;
    const char* titleKey;
};
// Section 0, then section 1.
constexpr MenuRow kRows[2][5] = {
    {{"fa-cog", "setting"},
     {"fa-globe", "sources"},
     {"ion-ios-download-outline", "storageManagement"},
     {"ion-ios-flag-outline", "feedback"},
     {"ion-ios-list-outline", "aboutsetting"}},
    {{"ion-ios-cloud-download-outline", "dataBackupAndRestore"}},
};
// These counts must agree with the rows filled in kRows: five in section 0 and one in section 1.
// The other four slots of section 1 are zero-filled and never read, because cellForRow checks
// against these counts.
constexpr int kRowCounts[2] = {5, 1};
constexpr double kIconFontSize = 30;
constexpr double kIconSize = 24;
constexpr const char* kSearchGlyph = "ion-ios-search";

Color iconGrey() {
    return Color::white(0.35);
}

Color lightBackground() {
    return Color::rgb255(255, 248, 250);
}

} // namespace

More::More() = default;
More::~More() = default;

void More::registerScenes() {
    for (const char* storyboard : {"Main_iPhone", "Main_iPad"}) {
        // pad picks the tablet-only destinations: "sourceVC2" for sources and a custom presenting
        // segue for storage.
        const bool pad = std::string(storyboard) == "Main_iPad";
        Storyboard::registerScene(storyboard, kSceneIdentifier, [] { return std::make_shared<More>(); });
        Storyboard::registerSegue(storyboard, kSceneIdentifier, kSettingsSegue, "settings");
        Storyboard::registerSegue(storyboard, kSceneIdentifier, kSourcesSegue,
                                  pad ? "sourceVC2" : "sourceVC");
        // A tablet shows the storage screen as a sheet of its own (it has a close button there); a phone
        // pushes it.
        if (pad)
            Storyboard::registerCustomSegue(
                storyboard, kSceneIdentifier, kStorageSegue, "storageVC", [](const StoryboardSegue& segue) {
                    // A segue without a source does nothing.
                    if (segue.source) StorageScreenOpener::present(*segue.source, segue.destination);
                });
        else
            Storyboard::registerSegue(storyboard, kSceneIdentifier, kStorageSegue, "storageVC");
        Storyboard::registerSegue(storyboard, kSceneIdentifier, kAboutSegue, "aboutVC");
    }
}

void More::loadView() {
    ViewController::loadView();
    // The table is sized to the root view's bounds at this point, and viewDidLayoutSubviews keeps
    // it matched after later size changes.
    m_table = std::make_shared<TableView>(view()->bounds(), TableViewStyle::Grouped);
    view()->addSubview(m_table);
}

void More::viewDidLoad() {
    ViewController::viewDidLoad();
    // shared_from_this requires the screen to be held by a shared_ptr before viewDidLoad. The
    // button closures keep only this weak pointer.
    std::weak_ptr<More> weakSelf = std::static_pointer_cast<More>(shared_from_this());
    m_table->setDataSource(sharedAs<TableViewDataSource>());
    m_table->setDelegate(sharedAs<TableViewDelegate>());
    m_closeButton = BarButtonItem::withTitle(platform::localizedString("close"), BarButtonStyle::Plain,
                                             "closeButtonClicked:", [weakSelf](BarButtonItem&) {
                                                 if (auto self = weakSelf.lock()) self->closeButtonClicked();
                                             });
    // Dark mode uses the system background, otherwise the fixed light tint from lightBackground.
    m_table->setBackgroundColor(DarkModel::isDarkMode() ? Color::system(SystemColor::SystemBackground)
                                                        : lightBackground());
    setTitle(platform::localizedString("more"));
    // OwnView means a tap outside is measured against this screen's own view and dismisses this
    // screen rather than its container.
    installSheetGestures(Sheet::OwnView,
                         [](LibrarySheetController& self) { self.dismissViewController(true); });
    auto searchAction = [weakSelf](BarButtonItem&) {
        if (auto self = weakSelf.lock()) self->searchClicked();
    };
    // Falls back to a localized text button when the icon font gives no image for the glyph.
    if (auto glyph = IconFont::image(kSearchGlyph, 22, Color::white(1), {22, 22}))
        m_searchButton =
            BarButtonItem::withImage(*glyph, BarButtonStyle::Plain, "searchClicked:", searchAction);
    else
        m_searchButton = BarButtonItem::withTitle(platform::localizedString("searchvc"),
                                                  BarButtonStyle::Plain, "searchClicked:", searchAction);
    navigationItem().setRightBarButtonItem(m_searchButton);
    setAutomaticallyAdjustsScrollViewInsets(true);
    m_table->reloadData();
}

// The backup screen empties this item's title as it is pushed, so that its back button has no words;
// the title comes back whenever the menu shows again.
void More::viewWillAppear(bool animated) {
    LibrarySheetController::viewWillAppear(animated);
    setTitle(platform::localizedString("more"));
}

void More::viewDidAppear(bool animated) {
    LibrarySheetController::viewDidAppear(animated);
    // Clears the highlight left on the row that led to a segue, once the menu is back on screen.
    if (auto selected = m_table->indexPathForSelectedRow()) m_table->deselectRow(*selected, animated);
}

void More::viewDidLayoutSubviews() {
    LibrarySheetController::viewDidLayoutSubviews();
    auto root = viewIfLoaded();
    // viewIfLoaded avoids loading the view just to lay it out, and the frame is set only when it
    // differs.
    if (root && m_table && m_table->frame() != root->bounds()) m_table->setFrame(root->bounds());
}

void More::traitCollectionDidChange() {
    LibrarySheetController::traitCollectionDidChange();
    // Below system 13 nothing changes here; reloadData repaints cells whose label colour depends
    // on the mode.
    if (Device::current().systemMajorVersion() < 13 || !m_table) return;
    m_table->setBackgroundColor(
        DarkModel::adaptColor(lightBackground(), Color::system(SystemColor::SystemBackground)));
    m_table->reloadData();
}

unsigned More::supportedInterfaceOrientations() const {
    // With No, the menu stays portrait on a phone even as the only screen in its navigation; a
    // tablet allows every orientation.
    return sheetOrientations(RotatesAlone::No);
}

void More::prepareForSegue(StoryboardSegue& segue, const std::any&) {
    // Every destination reached through a segue from the menu hides the tab bar.
    if (segue.destination) segue.destination->setHidesBottomBarWhenPushed(true);
}

// ---- Actions ---------------------------------------------------------------------------------

void More::searchClicked() {
    presentSearchScreen(*this);
}

void More::closeButtonClicked() {
    // Does nothing when the menu has no navigation container.
    if (auto* navigation = navigationController()) navigation->dismissViewController(true);
}

void More::handleSwipeFrom(GestureRecognizer&) {
    closeButtonClicked();
}

void More::sendFeedback() {
    auto picker = SenderEmailPicker::senderEmailPickerInstance();
    picker->setIsFeedBack(true);
    auto composer = picker->sendMailController();
    // Without a composer the feedback row does nothing visible.
    if (!composer) return;
    composer->setSubject(platform::localizedString("userAdvice"));
    composer->setToRecipients({SupportAddress::value()});
    // The blind-copy list is empty, so the support address is the only recipient.
    composer->setBccRecipients({});
    composer->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    presentViewController(composer, true);
}

void More::showBackup() {
    // Falls back to the main storyboard when this screen did not come from one. Without the backup
    // scene the row silently does nothing.
    auto storyboard = this->storyboard() ? this->storyboard() : Storyboard::main();
    if (!storyboard || !storyboard->hasScene(kBackupScene)) return;
    auto backup = storyboard->instantiateViewController(kBackupScene);
    if (!backup) return;
    // A tablet wraps the backup screen in a new navigation shown as a form sheet. A phone pushes
    // it, and nothing happens without a navigation container.
    if (Device::current().isPad()) {
        auto navigation = std::make_shared<NavigationController>(backup);
        navigation->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        presentViewController(navigation, true);
    } else if (auto* navigation = navigationController()) {
        backup->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(backup, true);
    }
}

// ---- Table -----------------------------------------------------------------------------------

int More::numberOfSections(TableView&) {
    return 2;
}

int More::numberOfRows(TableView&, int section) {
    // Any section other than 0 or 1 has no rows.
    return section >= 0 && section < 2 ? kRowCounts[section] : 0;
}

double More::heightForRow(TableView&, IndexPath) {
    return Device::current().isPad() ? kRowHeightPad : kRowHeightPhone;
}

std::shared_ptr<TableViewCell> More::cellForRow(TableView& table, IndexPath indexPath) {
    auto cell = table.dequeueReusableCell(kCellIdentifier);
    // Reuses a queued cell when the table has one, otherwise makes a Default-style cell under the
    // same identifier.
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
    // Out-of-range index paths get the cell back unconfigured.
    if (indexPath.section < 0 || indexPath.section > 1 || indexPath.row < 0 ||
        indexPath.row >= kRowCounts[indexPath.section])
        return cell;
    const MenuRow& row = kRows[indexPath.section][indexPath.row];
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    cell->textLabel().setText(platform::localizedString(row.titleKey));
    // Only a phone sets 17-point text; a tablet keeps the cell's default font.
    if (!Device::current().isPad()) cell->textLabel().setFont(Font::system(17));
    // A glyph the icon font cannot draw leaves the image view unset.
    if (auto icon = IconFont::image(row.glyph, kIconFontSize, iconGrey(), {kIconSize, kIconSize}))
        cell->imageView().setImage(*icon);
    // An explicit label colour is set only in dark mode on system 13 or later.
    if (DarkModel::isDarkMode() && Device::current().systemMajorVersion() >= 13)
        cell->textLabel().setTextColor(Color::system(SystemColor::Label));
    return cell;
}

void More::didSelectRow(TableView& table, IndexPath indexPath) {
    // Section 1 holds only the backup row, so any row there opens the backup screen.
    if (indexPath.section == 1) {
        table.deselectRow(indexPath, true);
        showBackup();
        return;
    }
    // Section 0 rows follow kRows order: settings, sources, storage, feedback, About. The segue
    // rows keep their highlight until viewDidAppear clears it, while feedback deselects at once
    // because its mail sheet opens over the menu.
    switch (indexPath.row) {
    case 0:
        performSegue(kSettingsSegue, this);
        break;
    case 1:
        performSegue(kSourcesSegue, this);
        break;
    case 2:
        performSegue(kStorageSegue, this);
        break;
    case 3:
        table.deselectRow(indexPath, true);
        sendFeedback();
        break;
    case 4:
        performSegue(kAboutSegue, this);
        break;
    default:
        break;
    }
}
