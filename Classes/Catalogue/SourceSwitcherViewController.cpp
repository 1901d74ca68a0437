/*
 * Runs the website list screen: each language is a section, and each website is an expandable row
 * with a check box, a name, an intro and a delete button. Two pieces of state drive every cell
 * through SourceRowState: m_checkedIndexPath, the row of the website in use, and
 * m_initialedWebsites, the names in that language whose index has a table. Tapping a row, or a box
 * in another language, first passes the age gate; choseIndex then runs SourceSwitch on a
 * background queue and comes back to the main queue to show success or failure. Boxes within the
 * in-use language edit a search filter kept in preferences. The delete button, after confirmation,
 * removes a website's index file or rebuilds it.
 */
#include "Classes/Catalogue/SourceSwitcherViewController.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/App/DarkModel.h"
#include "Classes/App/IndexNotifications.h"
#include "Classes/App/ScreenClosing.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Catalogue/AgeGate.h"
#include "Classes/Catalogue/MangaSourceCell.h"
#include "Classes/Catalogue/SourceRowState.h"
#include "Classes/Model/IndexStore.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

using namespace platform::ui;
using platform::Value;

namespace {

constexpr const char* kCloseKey = "close";
constexpr const char* kSourcesKey = "sources";
constexpr const char* kSourceGuideTitleKey = "source_guide_title";
constexpr const char* kSourceGuideMsgKey = "source_guide_msg";
constexpr const char* kGotItKey = "gotIt";
constexpr const char* kSwitchingKey = "switching";
constexpr const char* kDoneKey = "done";
constexpr const char* kSwitchFailedKey = "switchFailed";
constexpr const char* kDeleteWebsiteKey = "deleteWebsite";
constexpr const char* kDeleteWebsiteMsgKey = "deletewebsiteMsg";
constexpr const char* kCancelKey = "cancel";
constexpr const char* kConfirmKey = "confirm";
constexpr const char* kTrashGlyph = "ion-ios-trash-outline";

constexpr double kHeaderLabelX = 10;
constexpr double kHeaderLabelY = 8;
constexpr double kHeaderFontSize = 15;
constexpr double kIntroFontSize = 15;
constexpr Size kHudMinSize{150, 100};
constexpr int kConfirmButtonIndex = 1;

// How much of a pad's screen the list leaves to the form sheet's bars, by the screen's long side.
double padHeightReduction(double longSide) {
    if (longSide == 1366) return 800;
    if (longSide == 1194) return 630;
    if (longSide == 1112) return 544;
    return 464;
}

Color listBackground() {
    return DarkModel::adaptColor(Color::rgb(1.0, 248.0 / 255, 250.0 / 255),
                                 Color::system(SystemColor::SystemBackground));
}

// Copies the filter out of preferences; a missing value and a non-array value both read as no
// filter.
std::optional<Value::Array> storedFilter() {
    auto stored =
        platform::Preferences::standard().objectForKey(SourceSwitcherViewController::kFilterSourcesKey);
    if (!stored || !stored->asArray()) return std::nullopt;
    return *stored->asArray();
}

// Synchronizes at once, so the next read of preferences sees the new filter.
void storeFilter(Value::Array names) {
    auto& preferences = platform::Preferences::standard();
    preferences.setObject(SourceSwitcherViewController::kFilterSourcesKey, Value(std::move(names)));
    preferences.synchronize();
}

} // namespace

SourceSwitcherViewController::SourceSwitcherViewController() = default;

// The phone and pad storyboards make the same controller, and the cell nib is registered here too
// so cellForRow can load it.
void SourceSwitcherViewController::registerScenes() {
    Storyboard::registerScene(kPhoneStoryboard, kPhoneSceneIdentifier,
                              [] { return std::make_shared<SourceSwitcherViewController>(); });
    Storyboard::registerScene(kPadStoryboard, kPadSceneIdentifier,
                              [] { return std::make_shared<SourceSwitcherViewController>(); });
    MangaSourceCell::registerNib();
}

// ---- Screen ----------------------------------------------------------------------------------

void SourceSwitcherViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = viewIfLoaded();
    std::weak_ptr<SourceSwitcherViewController> weakSelf =
        std::static_pointer_cast<SourceSwitcherViewController>(shared_from_this());

    m_trashImage = trashImage();
    m_appEntranceJson = AppDelegate::sharedAppEntranceJson();
    m_closeBtn = BarButtonItem::withTitle(platform::localizedString(kCloseKey), BarButtonStyle::Plain,
                                          "closeBtnClicked:", [weakSelf](BarButtonItem&) {
                                              if (auto self = weakSelf.lock()) self->closeBtnClicked();
                                          });

    // The in-use row starts as {0, 0} when the configuration, language or website is missing, or
    // the website is not found in that language.
    std::optional<IndexPath> inUse;
    auto lan = StaticParameters::mangaLanguase();
    auto website = StaticParameters::websiteInUse();
    if (m_appEntranceJson && lan && website) inUse = m_appEntranceJson->findIndexPathByLan(*lan, *website);
    m_checkedIndexPath = inUse.value_or(IndexPath{0, 0});

    // The first frame comes from tableFrame; viewDidLayoutSubviews replaces it once the view has
    // its final size.
    m_table = std::make_shared<ExpandableTableView>(tableFrame());
    m_table->setAllowsMultipleExpanded(true);
    m_table->setExpandableDelegate(sharedAs<ExpandableTableViewDelegate>());
    m_table->reloadData();
    root->addSubview(m_table);

    root->addGestureRecognizer(
        GestureRecognizer::swipe(SwipeDirection::Right, "handleSwipeFrom:", [weakSelf](GestureRecognizer& g) {
            if (auto self = weakSelf.lock()) self->handleSwipeFrom(g);
        }));

    setTitle(platform::localizedString(kSourcesKey));
    m_table->setBackgroundColor(listBackground());

    updateCloseButton();

    // The guide alert is shown once ever, and never for a configuration that is not manga; the
    // flag is stored only after the alert has been shown.
    auto& preferences = platform::Preferences::standard();
    if (!preferences.boolForKey(kAlertShownInSourceKey) &&
        !(m_appEntranceJson && m_appEntranceJson->isNotManga())) {
        infoClicked();
        preferences.setBool(kAlertShownInSourceKey, true);
        preferences.synchronize();
    }

    checkInitialedWebsites();
    // A website's index built while the list shows (after a switch to it) turns its name blue at once.
    m_indexBuiltObserver = platform::NotificationCenter::defaultCenter().addObserver(
        kIndexStoreBuiltNotification, [weakSelf](const platform::Notification&) {
            // Observers run on the posting thread, and checkInitialedWebsites reads the
            // controller's members, so it is called on the main queue and only while the
            // controller still exists.
            platform::dispatchMain([weakSelf] {
                if (auto self = weakSelf.lock()) self->checkInitialedWebsites();
            });
        });

    // The scroll counts from the list's place under its bars, which a sheet has only once it has appeared.
    m_scrollToLanguageInUse = m_appEntranceJson && m_appEntranceJson->countOfLanguages() > 0;
}

void SourceSwitcherViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    updateCloseButton();
    auto& application = Application::shared();
    // The phone list is portrait only, so a phone in landscape is turned back before the view
    // appears.
    if (!Device::current().isPad() && isLandscape(application.statusBarOrientation())) {
        application.rotate(Orientation::Portrait);
        application.setStatusBarOrientation(Orientation::Portrait);
    }
}

// std::exchange clears the flag, so the scroll happens on the first appearance only, and a
// language with no rows is never scrolled to.
void SourceSwitcherViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // The language in use comes first, its first row just below the title bar.
    if (std::exchange(m_scrollToLanguageInUse, false) &&
        m_table->numberOfRows(m_checkedIndexPath.section) > 0)
        m_table->scrollToRow({m_checkedIndexPath.section, 0}, TableViewScrollPosition::Top, false);
    if (!Device::current().isPad()) return;
    std::weak_ptr<SourceSwitcherViewController> weakSelf =
        std::static_pointer_cast<SourceSwitcherViewController>(shared_from_this());
    // The tap-behind recognizer is made once and reused. It does not cancel touches, so taps
    // inside the list still reach the list, and it accepts every touch.
    if (!m_tapBehindGesture) {
        m_tapBehindGesture = GestureRecognizer::tap("tapBehindDetected:", [weakSelf](GestureRecognizer& g) {
            if (auto self = weakSelf.lock()) self->tapBehindDetected(g);
        });
        m_tapBehindGesture->setCancelsTouchesInView(false);
        m_tapBehindGesture->shouldBegin = [](GestureRecognizer&) { return true; };
        m_tapBehindGesture->shouldReceiveTouch = [](GestureRecognizer&, View&) { return true; };
    }
    auto root = viewIfLoaded();
    Window* window = root ? root->window() : nullptr;
    // The recognizer is attached to the window at most once. A live m_tapBehindWindow means it is
    // already attached, and viewWillDisappear clears that so the next appearance attaches it
    // again.
    if (!window || m_tapBehindWindow.lock()) return;
    m_tapBehindWindow = window->weak_from_this();
    window->addGestureRecognizer(m_tapBehindGesture);
}

void SourceSwitcherViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (auto window = m_tapBehindWindow.lock()) window->removeGestureRecognizer(m_tapBehindGesture.get());
    m_tapBehindWindow.reset();
}

void SourceSwitcherViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    // The table covers the view once it has its final size (a form sheet is smaller than the screen the
    // view was loaded at); the navigation controller insets it for the bars drawn over it.
    auto root = viewIfLoaded();
    if (!m_table || !root) return;
    const Rect frame{0, 0, root->bounds().width(), root->bounds().height()};
    if (frame != m_table->frame()) m_table->setFrame(frame);
}

// A pad always rotates. A phone rotates only while it is not in portrait, which, with portrait as
// its only supported orientation, lets it turn back to portrait but never away from it.
bool SourceSwitcherViewController::shouldAutorotate() const {
    return shouldAutorotateToInterfaceOrientation(Application::shared().statusBarOrientation());
}

bool SourceSwitcherViewController::shouldAutorotateToInterfaceOrientation(Orientation) const {
    if (Device::current().isPad()) return true;
    return !isPortrait(Application::shared().statusBarOrientation());
}

unsigned SourceSwitcherViewController::supportedInterfaceOrientations() const {
    return Device::current().isPad() ? OrientationMask::All : OrientationMask::Portrait;
}

// Appearance changes are redrawn only on system major version 13 and up: the background colour and
// every row, because cellForRow picks its colours from the current mode.
void SourceSwitcherViewController::traitCollectionDidChange() {
    ViewController::traitCollectionDidChange();
    if (Device::current().systemMajorVersion() < 13 || !m_table) return;
    m_table->setBackgroundColor(listBackground());
    m_table->reloadData();
}

// Before the view is loaded, the screen bounds are used. On a pad the base is the width in
// landscape and the height in portrait, less padHeightReduction, and a negative result is clamped
// to 0.
Rect SourceSwitcherViewController::tableFrame() const {
    auto root = viewIfLoaded();
    const Rect frame = root ? root->frame() : Screen::main().bounds();
    double height;
    if (!Device::current().isPad()) {
        // The view reaches under the status and navigation bars, and the navigation controller insets the
        // table for them: taking their 64 points off the height as well left a blank band at the bottom.
        height = frame.height();
    } else {
        const double base =
            isLandscape(Application::shared().statusBarOrientation()) ? frame.width() : frame.height();
        height = base - padHeightReduction(Screen::main().longSide());
    }
    return {0, 0, frame.width(), std::max(0.0, height)};
}

void SourceSwitcherViewController::updateCloseButton() {
    // A phone that pushed the list (the More menu) closes it with the back button or a swipe.
    const bool presented = presentingViewController() != nullptr;
    // A pad always gets the close button; a phone gets it only when the list was presented.
    navigationItem().setRightBarButtonItem(Device::current().isPad() || presented ? m_closeBtn : nullptr);
}

// Inside a navigation controller, the HUD and the tap-behind test use that controller's view,
// which includes the bars.
View& SourceSwitcherViewController::overlayHost() {
    if (auto* nav = navigationController()) return *nav->view();
    return *view();
}

// ---- Actions ---------------------------------------------------------------------------------

void SourceSwitcherViewController::tapBehindDetected(GestureRecognizer& sender) {
    if (sender.state() != GestureState::Ended) return;
    // Window points here already follow the interface orientation, so no landscape exchange is needed.
    const Point inWindow = sender.locationInView(nullptr);
    View& host = overlayHost();
    // Converts the window point into the host's coordinates; a tap outside the host dismisses the
    // list.
    if (!host.pointInside(host.convertPointFrom(inWindow, nullptr))) dissmissVC();
}

void SourceSwitcherViewController::closeBtnClicked() {
    closeScreen(*this);
}

void SourceSwitcherViewController::handleSwipeFrom(GestureRecognizer&) {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// The website in use, or an empty name when there is none, fills both places in the localized
// message.
void SourceSwitcherViewController::infoClicked() {
    const std::string name = StaticParameters::websiteInUse().value_or("");
    auto alert = AlertController::alertView(platform::localizedString(kSourceGuideTitleKey),
                                            platform::localizedFormat(kSourceGuideMsgKey, name, name),
                                            platform::localizedString(kGotItKey), {}, 0, nullptr);
    Presenter::shared().show(alert, this);
}

void SourceSwitcherViewController::dissmissVC() {
    if (auto* nav = navigationController())
        nav->dismissViewController(true);
    else
        dismissViewController(true);
}

// ---- Built indexes and the search filter -----------------------------------------------------

void SourceSwitcherViewController::checkInitialedWebsites() {
    // The configuration and the in-use section are copied before the work leaves the main queue,
    // so the background pass reads no controller member. Each website of that language is checked
    // read-only. The resulting set comes back on the main queue, and the table is reloaded only
    // when the set changed, so a repeated check causes no redraw.
    auto configuration = m_appEntranceJson;
    const int section = m_checkedIndexPath.section;
    std::weak_ptr<SourceSwitcherViewController> weakSelf =
        std::static_pointer_cast<SourceSwitcherViewController>(shared_from_this());
    platform::dispatchGlobal(platform::QueuePriority::High, [configuration, section, weakSelf] {
        std::set<std::string> built;
        auto lan = configuration ? configuration->languageByIndex(section) : std::nullopt;
        auto names = lan ? configuration->websiteNamesByLan(*lan) : std::nullopt;
        if (names)
            for (const auto& name : *names)
                if (IsDBCreated(name)) built.insert(name);
        platform::dispatchMain([weakSelf, built = std::move(built)] {
            auto self = weakSelf.lock();
            if (!self) return;
            const bool changed = self->m_initialedWebsites != built;
            self->m_initialedWebsites = built;
            if (changed && self->m_table) self->m_table->reloadData();
        });
    });
}

bool SourceSwitcherViewController::IsDBCreated(const std::string& website) {
    // Asking makes no file: a website never opened stays without one.
    return IndexStore::hasTable(IndexStore::openReadOnly(website));
}

// Reads preferences on every call, and cellForRow calls it for each row it draws.
bool SourceSwitcherViewController::isInFilterSources(const std::string& website) {
    auto names = storedFilter();
    return names && std::find(names->begin(), names->end(), Value(website)) != names->end();
}

// Empty names are ignored and a name already present is not added twice; the array is written back
// either way.
void SourceSwitcherViewController::addIntoFilterSources(const std::string& website) {
    if (website.empty()) return;
    Value::Array names = storedFilter().value_or(Value::Array{});
    if (std::find(names.begin(), names.end(), Value(website)) == names.end()) names.emplace_back(website);
    storeFilter(std::move(names));
}

// Nothing is written when no filter is stored or the stored filter is empty; std::erase drops
// every equal entry.
void SourceSwitcherViewController::removeFromFilterSources(const std::string& website) {
    if (website.empty()) return;
    auto names = storedFilter();
    if (!names || names->empty()) return;
    std::erase(*names, Value(website));
    storeFilter(std::move(*names));
}

// ---- Switching -------------------------------------------------------------------------------

void SourceSwitcherViewController::choseIndex(IndexPath indexPath) {
    // Tapping the row already in use only deselects it.
    if (m_table) m_table->deselectRow(indexPath, true);
    if (indexPath == m_checkedIndexPath) return;

    // The boxes change at once, before the switch is known to succeed. switchSucceeded and
    // switchFailed both reload the table, which redraws the boxes from m_checkedIndexPath.
    if (auto previous = sourceCellAt(m_checkedIndexPath)) {
        previous->checkbox()->setOn(false);
        previous->checkbox()->setEnabled(true);
    }
    if (auto tapped = sourceCellAt(indexPath)) {
        tapped->checkbox()->setOn(true);
        tapped->checkbox()->setEnabled(false);
    }
    // The chosen website leaves the search filter even if the switch later fails.
    if (auto name = websiteName(indexPath)) removeFromFilterSources(*name);

    auto hud = ProgressHud::show(overlayHost(), true);
    hud->setMode(ProgressHud::Mode::Indeterminate);
    hud->setLabelText(platform::localizedString(kSwitchingKey));
    // The box keeps its own dark colour: a box of faint black (alpha 0.1) left its white label unreadable
    // on the light list.
    hud->setMinSize(kHudMinSize);
    m_hud = hud;

    // The strong reference keeps the controller alive for the whole background switch.
    // handleSwitchSource returns only after its synchronous main-queue update, so by the time the
    // hide is scheduled kHudHideDelaySeconds later, the HUD already shows done or failed.
    auto self = std::static_pointer_cast<SourceSwitcherViewController>(shared_from_this());
    platform::dispatchGlobal(platform::QueuePriority::High, [self, indexPath, hud] {
        self->handleSwitchSource(indexPath);
        platform::DispatchQueue::main()->asyncAfter(kHudHideDelaySeconds, [hud] { hud->hide(true); });
    });
}

// Runs on the background queue. Each outcome's screen update runs synchronously on the main queue.
// finish comes only after the success update, so the image loader header changes after the screen
// has shown the switch.
void SourceSwitcherViewController::handleSwitchSource(IndexPath indexPath) {
    auto configuration = m_appEntranceJson;
    if (m_switch.switchTo(configuration, indexPath.section, indexPath.row, m_isFromSearchVC) !=
        SourceSwitch::Outcome::Switched) {
        std::this_thread::yield();
        platform::DispatchQueue::main()->sync([this] { switchFailed(); });
        return;
    }
    std::this_thread::yield();
    platform::DispatchQueue::main()->sync([this, indexPath] { switchSucceeded(indexPath); });
    m_switch.finish(configuration);
}

void SourceSwitcherViewController::switchSucceeded(IndexPath indexPath) {
    // Whether the language changed is read before m_checkedIndexPath is overwritten. Clearing the
    // built set leaves the new language's names grey after the reload below, until the background
    // check reports.
    const bool languageChanged = indexPath.section != m_checkedIndexPath.section;
    m_checkedIndexPath = indexPath;
    // Every row is drawn again from the new website in use: the former one is now searched, left out or
    // of another language, and must not keep the in-use look. Built indexes are known per language.
    if (languageChanged) m_initialedWebsites.clear();
    checkInitialedWebsites();
    if (m_table) m_table->reloadData();
    // The HUD that choseIndex showed becomes a checkmark with the done text. The list is dismissed
    // kDismissDelaySeconds later, and the captured reference keeps the controller alive until
    // then.
    if (m_hud) {
        m_hud->setMode(ProgressHud::Mode::CustomView);
        m_hud->setCustomImage(Image::named(kCheckmarkImage));
        m_hud->setLabelText(platform::localizedString(kDoneKey));
    }
    auto self = std::static_pointer_cast<SourceSwitcherViewController>(shared_from_this());
    platform::DispatchQueue::main()->asyncAfter(kDismissDelaySeconds, [self] { self->dissmissVC(); });
}

// The HUD changes to text showing the failure; choseIndex has already scheduled its hiding.
void SourceSwitcherViewController::switchFailed() {
    if (m_hud) {
        m_hud->setMode(ProgressHud::Mode::Text);
        m_hud->setLabelText(platform::localizedString(kSwitchFailedKey));
    }
    // Redraws every box from the unchanged website in use.
    if (m_table) m_table->reloadData();
}

// ---- Age gate, rows, deletion ----------------------------------------------------------------

bool SourceSwitcherViewController::showAgeWarningAlertIfNeeded() {
    // Callers take true as a reason to stop: didSelectRow and checkboxValueChanged do not switch
    // when it returns true.
    return AgeGate::showIfNeeded(m_appEntranceJson.get(), this, {});
}

void SourceSwitcherViewController::showAgeNote() {
    AgeGate::showAgeNote();
}

// Uses the icon-font glyph when there is one, otherwise the bundled image tinted the same grey.
// Pads get 26 points and phones 24, and dark mode gets a darker grey.
Image SourceSwitcherViewController::trashImage() const {
    const double size = Device::current().isPad() ? 26 : 24;
    const Color tint = Color::white(DarkModel::isDarkMode() ? 0.3 : 0.5);
    if (auto glyph = IconFont::image(kTrashGlyph, size, tint)) return *glyph;
    return Image::named("trash", {size, size}).tinted(tint);
}

// Pads get a fixed intro of 520 by 154; on a phone the intro spans the cell width less 10 points
// on each side. The intro is kept on the cell so that collapsing can remove it and expanding can
// reuse it.
void SourceSwitcherViewController::addIntroView(MangaSourceCell& cell, IndexPath indexPath) {
    const Rect frame =
        Device::current().isPad() ? Rect{20, 44, 520, 154} : Rect{10, 44, cell.bounds().width() - 20, 254};
    auto intro = std::make_shared<TextView>(frame);
    intro->setEditable(false);
    intro->setBackgroundColor(Color::clear());
    intro->setTextColor(Color::gray());
    intro->setFont(Font::system(kIntroFontSize));
    if (m_appEntranceJson)
        intro->setText(
            m_appEntranceJson->websiteIntroByLanIndex(indexPath.section, indexPath.row).value_or(""));
    intro->setAccessibilityIdentifier("intro");
    cell.addSubview(intro);
    cell.setIntro(intro);
}

void SourceSwitcherViewController::expandButtonClicked(IndexPath indexPath) {
    if (m_table) m_table->toggleRow(indexPath);
}

// A box in another language acts like a tap on its row. When the age gate stops it, the box is
// turned off again so it does not show as checked.
void SourceSwitcherViewController::checkboxValueChanged(IndexPath indexPath) {
    if (indexPath.section != m_checkedIndexPath.section) {
        // The box of another language switches, like its row, and asks the same age question first.
        if (showAgeWarningAlertIfNeeded()) {
            if (auto cell = sourceCellAt(indexPath)) cell->checkbox()->setOn(false);
            return;
        }
        choseIndex(indexPath);
        return;
    }
    // Within the in-use language the box edits the search filter: checked means searched, so the
    // website leaves the filter, and cleared adds it. A row whose cell or name cannot be found
    // changes nothing.
    auto cell = sourceCellAt(indexPath);
    auto name = websiteName(indexPath);
    if (!cell || !name) return;
    const bool checked = cell->checkbox()->isOn();
    SourceRowState::styleSearchedBox(*cell->checkbox(), checked);
    if (checked)
        removeFromFilterSources(*name);
    else
        addIntoFilterSources(*name);
}

// The name is kept on the controller because the alert callback receives only the alert and the
// button index.
void SourceSwitcherViewController::deleteBtnClicked(IndexPath indexPath) {
    m_websiteWillBeRemoved = websiteName(indexPath);
    std::weak_ptr<SourceSwitcherViewController> weakSelf =
        std::static_pointer_cast<SourceSwitcherViewController>(shared_from_this());
    auto alert = AlertController::alertView(
        platform::localizedString(kDeleteWebsiteKey), platform::localizedString(kDeleteWebsiteMsgKey),
        platform::localizedString(kCancelKey), {platform::localizedString(kConfirmKey)},
        kDeleteWebsiteAlertTag, [weakSelf](AlertController& alert, int index) {
            if (auto self = weakSelf.lock()) self->alertViewClickedButtonAtIndex(alert, index);
        });
    Presenter::shared().show(alert, this);
}

// The pending name is taken and reset first, so a cancelled alert or a later callback finds
// nothing to remove. Only the confirm button of this tagged alert acts.
void SourceSwitcherViewController::alertViewClickedButtonAtIndex(AlertController& alert, int buttonIndex) {
    auto name = std::move(m_websiteWillBeRemoved);
    m_websiteWillBeRemoved.reset();
    if (buttonIndex != kConfirmButtonIndex || alert.tag() != kDeleteWebsiteAlertTag || !name || name->empty())
        return;
    if (name == StaticParameters::websiteInUse()) {
        // The website in use cannot go without an index: its file goes behind the writes already queued
        // and a full build follows.
        AppDelegate::reCreateIndexStore(*name);
        return;
    }
    // Waits for the index queue's earlier writes, so not on the main thread.
    platform::dispatchGlobal([website = *name] { AppDelegate::removeIndexStoreFile(website); });
}

// ---- Table -----------------------------------------------------------------------------------

std::optional<std::string> SourceSwitcherViewController::websiteName(IndexPath indexPath) const {
    if (!m_appEntranceJson) return std::nullopt;
    return m_appEntranceJson->websiteByLanIndex(indexPath.section, indexPath.row);
}

// Returns nullptr when there is no table or the cell there is not a MangaSourceCell.
std::shared_ptr<MangaSourceCell> SourceSwitcherViewController::sourceCellAt(IndexPath indexPath) const {
    return m_table ? std::dynamic_pointer_cast<MangaSourceCell>(m_table->cellForRow(indexPath)) : nullptr;
}

// One section per language and one row per website in it; with no configuration the table is
// empty.
int SourceSwitcherViewController::numberOfSections(TableView&) {
    return m_appEntranceJson ? static_cast<int>(m_appEntranceJson->countOfLanguages()) : 0;
}

int SourceSwitcherViewController::numberOfRows(TableView&, int section) {
    return m_appEntranceJson ? static_cast<int>(m_appEntranceJson->countOfWebsitesInLanguageIndex(section))
                             : 0;
}

std::optional<std::string> SourceSwitcherViewController::titleForHeader(TableView&, int section) {
    return m_appEntranceJson ? m_appEntranceJson->languageByIndex(section) : std::nullopt;
}

double SourceSwitcherViewController::heightForHeader(TableView&, int) {
    return kHeaderHeight;
}

// Makes a new header view on every call, as wide as the table, with the language title placed at
// 10, 8 and sized to fit.
std::shared_ptr<View> SourceSwitcherViewController::viewForHeader(TableView& table, int section) {
    auto header = std::make_shared<View>(Rect{0, 0, table.bounds().width(), kHeaderHeight});
    header->setBackgroundColor(DarkModel::isDarkMode() ? Color::system(SystemColor::SecondarySystemBackground)
                                                       : Color::lightGray());
    auto label = std::make_shared<Label>(Rect{kHeaderLabelX, kHeaderLabelY, 0, 0});
    label->setText(titleForHeader(table, section).value_or(""));
    label->setFont(Font::system(kHeaderFontSize));
    label->setTextColor(Color::system(SystemColor::White));
    label->sizeToFit();
    header->addSubview(label);
    return header;
}

std::shared_ptr<TableViewCell> SourceSwitcherViewController::cellForRow(ExpandableTableView& table,
                                                                        IndexPath indexPath, bool expanded) {
    // A dequeued cell may come from another row, so every per-row part is reset below: the index
    // paths on the buttons for their callbacks, the name, and the expanded or collapsed parts,
    // which mirror expandCell and collapseCell.
    auto cell = std::dynamic_pointer_cast<MangaSourceCell>(
        table.dequeueReusableCell(MangaSourceCell::kReuseIdentifier));
    if (!cell) cell = MangaSourceCell::loadFromNib();

    cell->deleteBtn()->setImage(m_trashImage);
    cell->deleteBtn()->setIndexPath(indexPath);
    cell->checkbox()->setIndexPath(indexPath);
    const std::string name = websiteName(indexPath).value_or("");
    cell->mangaSourceLabel()->setText(name);

    if (expanded) {
        cell->expandButton()->setRotation(kExpandedRotation);
        if (auto intro = cell->intro()) {
            intro->setText(
                m_appEntranceJson
                    ? m_appEntranceJson->websiteIntroByLanIndex(indexPath.section, indexPath.row).value_or("")
                    : "");
        } else {
            addIntroView(*cell, indexPath);
        }
        cell->deleteBtn()->setHidden(false);
    } else {
        cell->expandButton()->setRotation(0);
        if (auto intro = cell->intro()) intro->removeFromSuperview();
        cell->setIntro(nullptr);
        cell->deleteBtn()->setHidden(true);
    }
    if (DarkModel::isDarkMode()) {
        if (auto image = cell->expandButton()->currentImage())
            cell->expandButton()->setImage(image->tinted(Color::system(SystemColor::White)));
    }
    cell->expandButton()->setIndexPath(indexPath);
    cell->setDelegate(sharedAs<MangaSourceCellDelegate>());

    // Built indexes are known only for the in-use language, so rows of other sections are always
    // passed as unbuilt. With the in-use row at {0, 2}: {0, 2} is InUse; {0, 3}, built and not
    // filtered, is Searched with a cyan box and a blue name; {1, 0} is OtherLanguage, unchecked
    // with a grey name.
    const bool sameSection = indexPath.section == m_checkedIndexPath.section;
    SourceRowState::forRow(indexPath == m_checkedIndexPath, sameSection,
                           sameSection && m_initialedWebsites.count(name) > 0, isInFilterSources(name))
        .apply(*cell);
    return cell;
}

double SourceSwitcherViewController::heightForRow(ExpandableTableView&, IndexPath, bool expanded) {
    if (!expanded) return kClosedRowHeight;
    return Device::current().isPad() ? kOpenRowHeightPad : kOpenRowHeightPhone;
}

void SourceSwitcherViewController::expandCell(ExpandableTableView&, TableViewCell& tableCell,
                                              IndexPath indexPath) {
    auto* cell = dynamic_cast<MangaSourceCell*>(&tableCell);
    if (!cell) return;
    auto button = cell->expandButton();
    // The arrow turns with animation, while the intro is filled in or built at once, as in the
    // expanded branch of cellForRow.
    View::animate(kExpandAnimationSeconds, [&] { button->setRotation(kExpandedRotation); });
    if (auto intro = cell->intro()) {
        intro->setText(
            m_appEntranceJson
                ? m_appEntranceJson->websiteIntroByLanIndex(indexPath.section, indexPath.row).value_or("")
                : "");
    } else {
        addIntroView(*cell, indexPath);
    }
    cell->deleteBtn()->setHidden(false);
}

void SourceSwitcherViewController::collapseCell(ExpandableTableView&, TableViewCell& tableCell, IndexPath) {
    auto* cell = dynamic_cast<MangaSourceCell*>(&tableCell);
    if (!cell) return;
    cell->expandButton()->setRotation(0);
    // Dropping the intro here makes the next expand build a fresh one.
    if (auto intro = cell->intro()) intro->removeFromSuperview();
    cell->setIntro(nullptr);
    cell->deleteBtn()->setHidden(true);
}

void SourceSwitcherViewController::didSelectRow(TableView&, IndexPath indexPath) {
    // The age gate comes first; when it returns true, the row is not switched.
    if (showAgeWarningAlertIfNeeded()) return;
    choseIndex(indexPath);
}
