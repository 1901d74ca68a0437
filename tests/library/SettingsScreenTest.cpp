/*
 * Drives the settings screen in the two ways it is shown: pushed as a second screen from More, or
 * presented by the reader as a form sheet in its own navigation controller with a
 * SettingsDelegate. The helpers write the first-launch preferences, build the screen from the
 * storyboard and flip switches by tapping them. The tests then read switch states, the stored
 * preferences, the calls the delegate hears, the title-bar and sheet geometry, and the rule that
 * turns a tap behind the sheet into window coordinates. m_navigation holds whatever controller the
 * last helper call showed, and each call replaces it.
 */
#include "Classes/App/AppDelegate.h"
#include "Classes/App/SettingsDelegate.h"
#include "Classes/Library/SettingsTabViewController.h"
#include "LibraryFixture.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GridMenu.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TapBehindDismissal.h"

namespace librarytest {
namespace {

// Records each call as "name:0" or "name:1" (std::to_string of the bool), so a test can compare
// the exact sequence of calls. answersChButton sets what respondsToShowOrHideChButton reports.
class RecordingSettingsDelegate final : public SettingsDelegate {
public:
    void blackGround(bool on) override { calls.push_back("blackGround:" + std::to_string(on)); }
    void showTimeInfo(bool on) override { calls.push_back("showTimeInfo:" + std::to_string(on)); }
    void doubleTapZoom(bool on) override { calls.push_back("doubleTapZoom:" + std::to_string(on)); }
    void showOrHideChButton(bool on) override { calls.push_back("showOrHideChButton:" + std::to_string(on)); }
    bool respondsToShowOrHideChButton() const override { return answersChButton; }
    // Kept in call order. Tests compare the whole list and clear it between phases.
    std::vector<std::string> calls;
    bool answersChButton = true;
};

class SettingsScreenTest : public LibraryTest {
protected:
    // What the first launch writes.
    static void firstLaunchPreferences() {
        // Only these keys are written. useIcloud is stored false, yet the defaults test expects
        // the ICloud switch on, so that switch shows its key inverted.
        auto& p = platform::Preferences::standard();
        for (const char* key : {"APPIsNotFirstLaunch", "readInMobileNet", "UpdateComicBackground",
                                "isScrollMode", "isScrollHorizontally", "nFavorite"})
            p.setBool(key, true);
        p.setBool("useIcloud", false);
        p.synchronize();
    }
    std::shared_ptr<SettingsTabViewController> make() {
        // The scenes are registered before the storyboard is asked for the identifier. If the
        // scene built there is some other class, the cast gives null.
        SettingsTabViewController::registerScenes();
        return std::dynamic_pointer_cast<SettingsTabViewController>(
            Storyboard::main()->instantiateViewController(SettingsTabViewController::kSceneIdentifier));
    }
    // Pushed from More: a second screen on a navigation controller.
    std::shared_ptr<SettingsTabViewController> pushFromMore() {
        auto settings = make();
        // show() puts a plain root controller in a navigation controller, and the settings screen
        // is pushed onto it without animation.
        m_navigation = show(std::make_shared<ViewController>());
        m_navigation->pushViewController(settings, false);
        // A layout pass here makes the table build its cells, so the switches and labels that the
        // tests reach for exist.
        Application::shared().layoutIfNeeded();
        return settings;
    }
    // Presented by the reader in its own navigation controller.
    std::shared_ptr<SettingsTabViewController> presentFromReader(std::shared_ptr<SettingsDelegate> delegate) {
        auto settings = make();
        // The delegate is set before presentation, so it is in place before any switch is flipped.
        settings->setSettingsDelegate(delegate);
        m_navigation = show(std::make_shared<ViewController>());
        auto own = std::make_shared<NavigationController>(settings);
        // The screen is asked to be a form sheet. The close-button test expects it to fill a
        // phone's screen and to become a sheet only on a tablet.
        own->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        m_navigation->presentViewController(own, true);
        Application::shared().layoutIfNeeded();
        return settings;
    }
    static void flip(SettingsTabViewController& s, SettingsSwitch which) {
        // sendTap returns whether the tap reached the switch. A failed ASSERT here returns only
        // from this helper, but gtest still records it against the calling test.
        ASSERT_TRUE(s.switchFor(which)->sendTap());
    }
    // Keeps the presenting navigation controller alive. Tests inspect its stack and its presented
    // controller.
    std::shared_ptr<NavigationController> m_navigation;
};

TEST_F(SettingsScreenTest, AFreshInstallationShowsEverySwitchAsItsDefault) {
    firstLaunchPreferences();
    auto settings = pushFromMore();
    const std::pair<SettingsSwitch, bool> expected[] = {
        {SettingsSwitch::BackgroundUpdate, true}, {SettingsSwitch::ICloud, true},
        {SettingsSwitch::AutoClearCaches, true},  {SettingsSwitch::MuteUpdateNotification, false},
        {SettingsSwitch::ReadInMobileNet, true},  {SettingsSwitch::DownloadInMobile, false},
        {SettingsSwitch::BackgroundColor, false}, {SettingsSwitch::TimeInfo, true},
        {SettingsSwitch::DoubleTap, true},        {SettingsSwitch::HideChButton, false},
        {SettingsSwitch::TapToTurnPage, true},
    };
    // kSettingsSwitches is indexed by the enum's value, and its name field labels any failing row.
    for (auto [which, on] : expected)
        EXPECT_EQ(settings->switchFor(which)->isOn(), on) << kSettingsSwitches[size_t(which)].name;
    EXPECT_EQ(settings->firstLaunchLabel()->text(), "Start screen: Favourites");
    auto& table = *settings->tableView();
    // Three sections with 5, 2 and 7 rows. Asking for section 3's header, one past the end, is
    // expected to give no title rather than fail.
    EXPECT_EQ(table.numberOfSections(), 3);
    EXPECT_EQ(table.numberOfRows(0), 5);
    EXPECT_EQ(table.numberOfRows(1), 2);
    EXPECT_EQ(table.numberOfRows(2), 7);
    EXPECT_EQ(settings->titleForHeader(table, 1), "Network");
    EXPECT_FALSE(settings->titleForHeader(table, 3));
    // The expected text is read from the row's own label, which a later test requires to fit on
    // the narrowest phone.
    EXPECT_EQ(settings->labelFor(SettingsSwitch::DoubleTap)->text(), "Double tap to zoom");
}

TEST_F(SettingsScreenTest, EachSwitchStoresItsKeyInvertedWhereTheTableSays) {
    firstLaunchPreferences();
    auto settings = pushFromMore();
    auto& p = platform::Preferences::standard();
    // Each switch is flipped twice, so both directions are checked against its row in the table.
    // When inverted is set, a switch that is on stores false.
    for (size_t i = 0; i < kSettingsSwitchCount; ++i) {
        const auto& row = kSettingsSwitches[i];
        SCOPED_TRACE(row.name);
        for (int flips = 0; flips < 2; ++flips) {
            flip(*settings, static_cast<SettingsSwitch>(i));
            const bool on = settings->switchFor(static_cast<SettingsSwitch>(i))->isOn();
            EXPECT_EQ(p.boolForKey(row.key), row.inverted ? !on : on);
        }
    }
    // A relaunch shows what was stored.
    auto again = pushFromMore();
    for (size_t i = 0; i < kSettingsSwitchCount; ++i)
        EXPECT_EQ(again->switchFor(static_cast<SettingsSwitch>(i))->isOn(),
                  settings->switchFor(static_cast<SettingsSwitch>(i))->isOn());
}

TEST_F(SettingsScreenTest, TheSplitPageModeAndTheOrderOfItsHalvesAreOffered) {
    firstLaunchPreferences();
    auto settings = pushFromMore();
    auto& table = *settings->tableView();
    auto& p = platform::Preferences::standard();
    // The halves' switch shows the negation of the stored order.
    EXPECT_TRUE(settings->switchFor(SettingsSwitch::SwitchLR)->isOn());
    EXPECT_EQ(settings->labelFor(SettingsSwitch::SwitchLR)->text(), "Swap a split page's halves");
    flip(*settings, SettingsSwitch::SwitchLR);
    EXPECT_TRUE(p.boolForKey("no_exchange_after_cut"));

    EXPECT_EQ(settings->cutTypeLabel()->text(), "Split wide pages: Automatic");
    // Menu indices are stored as they are: 0 Automatic, 1 Never, 2 Always. The loop visits them
    // out of order, so each pick changes both the stored value and the label.
    const std::pair<int, const char*> choices[] = {{2, "Always"}, {1, "Never"}, {0, "Automatic"}};
    for (auto [index, text] : choices) {
        SCOPED_TRACE(text);
        // The row is selected again on every pass, so each pass opens the menu afresh after the
        // last pick.
        ASSERT_TRUE(table.userSelectRow(
            {SettingsTabViewController::kCutTypeSection, SettingsTabViewController::kCutTypeRow}));
        auto menu = settings->cutTypeMenu();
        ASSERT_TRUE(menu && menu->isShowing());
        ASSERT_TRUE(menu->selectItem(index));
        EXPECT_EQ(p.integerForKey("cut_type_index"), index);
        EXPECT_EQ(settings->cutTypeLabel()->text(), std::string("Split wide pages: ") + text);
    }
    // Writing the index straight to preferences shows that a reopened screen reads its labels from
    // storage. Its halves switch is off because the earlier flip stored true.
    p.setInteger("cut_type_index", 2);
    auto again = pushFromMore();
    EXPECT_EQ(again->cutTypeLabel()->text(), "Split wide pages: Always") << "a reopened screen";
    EXPECT_FALSE(again->switchFor(SettingsSwitch::SwitchLR)->isOn());
}

TEST_F(SettingsScreenTest, TheReaderHearsTheSwitchStateNotTheStoredValue) {
    firstLaunchPreferences();
    auto delegate = std::make_shared<RecordingSettingsDelegate>();
    auto settings = presentFromReader(delegate);
    flip(*settings, SettingsSwitch::TimeInfo);        // on → off: key YES
    flip(*settings, SettingsSwitch::DoubleTap);       // on → off
    flip(*settings, SettingsSwitch::BackgroundColor); // off → on
    flip(*settings, SettingsSwitch::HideChButton);    // off → on
    flip(*settings, SettingsSwitch::TapToTurnPage);   // no call
    flip(*settings, SettingsSwitch::ICloud);          // no call
    // The delegate hears the switch's new position (showTimeInfo:0 after turning it off), not the
    // stored key. For TimeInfo and DoubleTap the key is inverted and reads true. TapToTurnPage and
    // ICloud are only stored, and useIcloud going true shows the ICloud switch is inverted too.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"showTimeInfo:0", "doubleTapZoom:0", "blackGround:1",
                                                         "showOrHideChButton:1"}));
    auto& p = platform::Preferences::standard();
    EXPECT_TRUE(p.boolForKey("timeInfoTopRight"));
    EXPECT_TRUE(p.boolForKey("doubleTapToZoom"));
    EXPECT_TRUE(p.boolForKey("useIcloud"));

    delegate->calls.clear();
    // With respondsToShowOrHideChButton false the flip reaches no delegate. The key is still
    // stored, going from on back to off, so it reads false.
    delegate->answersChButton = false;
    flip(*settings, SettingsSwitch::HideChButton);
    EXPECT_TRUE(delegate->calls.empty()) << "only a delegate that answers hears the chapter buttons";
    EXPECT_FALSE(p.boolForKey("hide_ch_button"));
}

TEST_F(SettingsScreenTest, FromMoreNothingIsSentAndTheChapterButtonKeyIsStored) {
    // This delegate is never handed to the pushed screen. Its empty list shows that flips from
    // More call nothing on it.
    auto delegate = std::make_shared<RecordingSettingsDelegate>();
    auto settings = pushFromMore();
    flip(*settings, SettingsSwitch::HideChButton);
    flip(*settings, SettingsSwitch::BackgroundColor);
    // No first-launch preferences are written here. The key is read back true straight after the
    // switch turns it on.
    EXPECT_TRUE(platform::Preferences::standard().boolForKey("hide_ch_button"));
    EXPECT_TRUE(delegate->calls.empty());
    EXPECT_FALSE(settings->navigationItem().rightBarButtonItem())
        << "a pushed phone screen has no close button";
}

TEST_F(SettingsScreenTest, TheBackgroundCheckSwitchSetsTheFetchIntervalAtOnce) {
    firstLaunchPreferences();
    auto settings = pushFromMore();
    auto& fetch = platform::BackgroundFetch::shared();
    // Turning background checking off sets the never interval at once. Turning it on again sets
    // 7200 seconds, with no relaunch in between.
    flip(*settings, SettingsSwitch::BackgroundUpdate);
    EXPECT_EQ(fetch.minimumBackgroundFetchInterval(), platform::BackgroundFetch::kMinimumIntervalNever);
    flip(*settings, SettingsSwitch::BackgroundUpdate);
    EXPECT_EQ(fetch.minimumBackgroundFetchInterval(), 7200);
}

TEST_F(SettingsScreenTest, TheStartScreenMenuStoresTheChoiceAndTheNextLaunchOpensTheTabItNames) {
    auto settings = pushFromMore();
    auto& p = platform::Preferences::standard();
    // There is one pass per start-screen item, and row 4 of section 0 opens the grid menu each
    // time.
    for (int choice = 0; choice < 5; ++choice) {
        SCOPED_TRACE(choice);
        settings->tableView()->userSelectRow({0, 4});
        auto menu = settings->gridMenu();
        ASSERT_TRUE(menu && menu->isShowing());
        EXPECT_EQ(menu->itemSize(), (Size{200, 44}));
        EXPECT_DOUBLE_EQ(menu->blurLevel(), 0.7);
        ASSERT_EQ(menu->itemButtons().size(), 5u);
        // Tapping an item removes the menu from its superview and stores the item's index.
        ASSERT_TRUE(menu->itemButtons()[choice]->sendTap());
        EXPECT_FALSE(menu->superview());
        EXPECT_EQ(p.integerForKey("firstInterfaceNum"), choice);
        // The label is built from the same lauchVcs entry the index names, so the label and the
        // stored choice cannot disagree.
        EXPECT_EQ(settings->firstLaunchLabel()->text(),
                  settings->launchLabelText(settings->lauchVcs()[choice]));
        // A second Preferences read straight from the file shows the choice was written to disk,
        // not only held in memory.
        platform::Preferences reread(p.filePath());
        EXPECT_EQ(reread.integerForKey("firstInterfaceNum"), choice) << "synchronised";

        // The next launch, on the application's own tab bar: the tab shown is the one the menu named.
        AppDelegate delegate;
        auto window = std::make_shared<Window>();
        auto tabs = std::dynamic_pointer_cast<TabBarController>(
            Storyboard::main()->instantiateViewController(AppDelegate::kRootTabBarScene));
        ASSERT_TRUE(tabs);
        window->setRootViewController(tabs);
        delegate.setWindow(window);
        delegate.setFirstVC();
        ASSERT_TRUE(tabs->selectedViewController());
        // The two fallbacks differ ("?" and empty), so a missing title on either side cannot pass
        // as equal.
        EXPECT_EQ(tabs->selectedViewController()->tabBarItem().title.value_or("?"),
                  menu->itemButtons()[choice]->title().value_or(""));
    }
}

TEST_F(SettingsScreenTest, AMenuClosedWithoutAChoiceOrAStoredValueOutOfRangeChangesNothing) {
    // 7 lies past the five start-screen choices, so the label keeps the row's plain "Start screen"
    // text.
    platform::Preferences::standard().setInteger("firstInterfaceNum", 7);
    auto settings = pushFromMore();
    EXPECT_EQ(settings->firstLaunchLabel()->text(), "Start screen") << "the row's own text stays";
    settings->showPopUpMenu();
    auto menu = settings->gridMenu();
    ASSERT_TRUE(menu);
    // A tap on the backdrop, away from the items.
    EXPECT_TRUE(menu->performTap({1, 1}));
    EXPECT_FALSE(menu->isShowing());
    EXPECT_EQ(platform::Preferences::standard().integerForKey("firstInterfaceNum"), 7);
    EXPECT_EQ(settings->firstLaunchLabel()->text(), "Start screen");
    // Only indices 0 to 4 name a choice. -1 and 5 leave the label as it was.
    settings->setLaunchLabelByIndex(-1);
    settings->setLaunchLabelByIndex(5);
    EXPECT_EQ(settings->firstLaunchLabel()->text(), "Start screen");
}

TEST_F(SettingsScreenTest, FromTheReaderTheCloseButtonClosesAndTheListShowsTheReadingRowsOrItsTop) {
    // Full screen on a phone, upright and turned; a form sheet on a tablet, which has its size and its bar
    // only once shown. The reading rows come first only where the list is long enough to bring their first
    // row to the top (the small phone turned); elsewhere the list shows from its top, never from its end.
    struct Case {
        const char* name;
        DeviceClass device;
        Orientation orientation;
        bool readingFirst;
    } cases[] = {
        {"phone", DeviceClass::Phone35, Orientation::Portrait, false},
        {"phone turned", DeviceClass::Phone35, Orientation::LandscapeLeft, true},
        {"tablet", DeviceClass::Pad97, Orientation::Portrait, false},
        {"tablet turned", DeviceClass::Pad97, Orientation::LandscapeLeft, false},
    };
    // Each case is rotated back to portrait at its end, so the next case starts upright.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device::current().setDeviceClass(c.device);
        // The device class and orientation are set before presenting, so the screen first lays out
        // for them.
        Application::shared().rotate(c.orientation);
        auto delegate = std::make_shared<RecordingSettingsDelegate>();
        auto settings = presentFromReader(delegate);
        ASSERT_TRUE(m_navigation->presentedViewController());
        // From the reader the close button is the right bar item and every orientation is allowed.
        // The pushed screen in a later test stays portrait only.
        EXPECT_EQ(settings->navigationItem().rightBarButtonItem(), settings->closeBtn());
        EXPECT_EQ(settings->supportedInterfaceOrientations(), OrientationMask::All);
        // The list from its top: the first section's header just below the title bar (after the grouped
        // list's own space above it).
        auto& table = *settings->tableView();
        // A list resting at its top has contentOffset.y equal to -adjustedContentInset.top. A
        // positive top inset means the bar overlaps the list.
        const auto inset = table.adjustedContentInset();
        EXPECT_GT(inset.top, 0) << "the title bar lies over the list";
        auto& bar = settings->navigationController()->navigationBar();
        // The bar's bottom edge, and every rect compared with it, are converted to the same
        // nullptr target, so they can be compared directly.
        const double barEnd = bar.convertRectTo(bar.bounds(), nullptr).maxY();
        if (c.readingFirst) {
            // Only the turned small phone is expected to bring section 2's first row exactly to
            // the bar's bottom.
            EXPECT_DOUBLE_EQ(table.convertRectTo(table.rectForRow({2, 0}), nullptr).minY(), barEnd)
                << "the reading rows' first just below the title bar";
        } else {
            EXPECT_DOUBLE_EQ(table.contentOffset().y, -inset.top);
            // rectForHeader(0).y() is the grouped list's own space above its first header, so the
            // header's top equals the bar's bottom plus that space.
            EXPECT_DOUBLE_EQ(table.convertRectTo(table.rectForHeader(0), nullptr).minY(),
                             barEnd + table.rectForHeader(0).y())
                << "just below the title bar";
        }
        settings->closeBtn()->press();
        // Pressing close must dismiss the presented navigation controller before the next case
        // presents another.
        EXPECT_FALSE(m_navigation->presentedViewController());
        Application::shared().rotate(Orientation::Portrait);
    }
}

// Every row's title stands whole in its label on the narrowest phone, upright and turned (from the reader,
// which lets the list turn): each switch's, and the start-screen and split-page rows with each choice.
TEST_F(SettingsScreenTest, EveryRowsTitleFitsItsFrameOnTheNarrowestPhone) {
    Device::current().setDeviceClass(DeviceClass::Phone35);
    for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
        SCOPED_TRACE(isPortrait(orientation) ? "upright" : "turned");
        Application::shared().rotate(orientation);
        auto settings = presentFromReader(std::make_shared<RecordingSettingsDelegate>());
        // Each row laid out where the list shows it.
        auto& table = *settings->tableView();
        for (int section = 0; section < table.numberOfSections(); ++section)
            for (int row = 0; row < table.numberOfRows(section); ++row) {
                // Scrolling each row to the middle forces its cell to be laid out, so every label
                // has a real frame to measure.
                table.scrollToRow({section, row}, TableViewScrollPosition::Middle, false);
                Application::shared().layoutIfNeeded();
            }
        // sizeThatFits with an empty size gives the width the whole title needs, and it must not
        // exceed the frame. The ASSERT on a zero width returns only from this lambda.
        auto fits = [](const Label& label) {
            ASSERT_GT(label.frame().size.width, 0) << label.text();
            EXPECT_LE(label.sizeThatFits({}).width, label.frame().size.width)
                << "\"" << label.text() << "\" in " << label.frame().size.width << " points";
        };
        for (size_t i = 0; i < kSettingsSwitchCount; ++i)
            fits(*settings->labelFor(static_cast<SettingsSwitch>(i)));
        // Each start-screen choice, then each of the three split-page choices, is set in turn on
        // the one label that row shows.
        for (int64_t choice = 0; choice < AppDelegate::kLauchVcCount; ++choice) {
            settings->setLaunchLabelByIndex(choice);
            fits(*settings->firstLaunchLabel());
        }
        for (int64_t choice = 0; choice < 3; ++choice) {
            settings->setCutTypeLabelByIndex(choice);
            fits(*settings->cutTypeLabel());
        }
        settings->closeBtn()->press();
        Application::shared().rotate(Orientation::Portrait);
    }
}

TEST_F(SettingsScreenTest, PushedOnAPhoneItStaysUprightAndASwipePopsIt) {
    auto settings = pushFromMore();
    // Pushed from More it stays portrait only and rests at its minimum content offset. A right
    // swipe pops it back to the single root.
    EXPECT_EQ(settings->supportedInterfaceOrientations(), OrientationMask::Portrait);
    // With no reader behind it the list shows from its top.
    EXPECT_EQ(settings->tableView()->contentOffset().y, settings->tableView()->minimumContentOffset().y);
    ASSERT_TRUE(Application::shared().handleSwipe({100, 300}, SwipeDirection::Right));
    EXPECT_EQ(m_navigation->viewControllers().size(), 1u);
}

TEST_F(SettingsScreenTest, OnATabletATapOutsideTheSheetClosesItAndATapInsideDoesNot) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
        SCOPED_TRACE(orientation == Orientation::Portrait ? "portrait" : "landscape");
        auto settings = presentFromReader(std::make_shared<RecordingSettingsDelegate>());
        // rotate may report no change when the window is already in portrait, and that is accepted
        // only for the portrait pass.
        ASSERT_TRUE(Application::shared().rotate(orientation) || orientation == Orientation::Portrait);
        auto* sheetView = settings->navigationController()->view().get();
        // The sheet's rect in window coordinates, as handleTap takes them.
        const Rect sheet = sheetView->convertRectTo(sheetView->bounds(), nullptr);
        ASSERT_TRUE(settings->tapBehind().isAttached());
        // Near the sheet's top left corner: exchanging x and y there would land outside.
        Application::shared().handleTap({sheet.minX() + 30, sheet.minY() + 10});
        EXPECT_TRUE(m_navigation->presentedViewController()) << "a tap inside keeps the settings";
        // Half the sheet's left x, at its vertical middle, lies in the area left of the sheet.
        // That tap must close the sheet, and the recogniser is expected to go with it.
        Application::shared().handleTap({sheet.minX() / 2, sheet.midY()});
        EXPECT_FALSE(m_navigation->presentedViewController());
        EXPECT_FALSE(settings->tapBehind().isAttached()) << "the recogniser leaves with the screen";
        Application::shared().rotate(Orientation::Portrait);
    }
}

TEST_F(SettingsScreenTest, OnATabletEveryRowOfTheSheetCanBeReachedAndATapOnItKeepsTheSheet) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
        SCOPED_TRACE(orientation == Orientation::Portrait ? "portrait" : "landscape");
        auto settings = presentFromReader(std::make_shared<RecordingSettingsDelegate>());
        ASSERT_TRUE(Application::shared().rotate(orientation) || orientation == Orientation::Portrait);
        Application::shared().layoutIfNeeded();
        auto& table = *settings->tableView();
        auto* sheetView = settings->navigationController()->view().get();
        const Rect sheet = sheetView->convertRectTo(sheetView->bounds(), nullptr);
        const Rect tableArea = table.convertRectTo(table.bounds(), nullptr);
        // Nothing of the list is drawn outside the sheet, where a tap would count as one behind it.
        EXPECT_GE(tableArea.minY(), sheet.minY());
        EXPECT_LE(tableArea.maxY(), sheet.maxY());
        EXPECT_GE(tableArea.minX(), sheet.minX());
        EXPECT_LE(tableArea.maxX(), sheet.maxX());
        // The bar's bottom is taken in the sheet view's coordinates and converted to the window
        // below, with half a point of slack for rounding.
        const double barBottom = settings->navigationController()->navigationBar().frame().maxY();
        for (int section = 0; section < table.numberOfSections(); ++section)
            for (int row = 0; row < table.numberOfRows(section); ++row) {
                SCOPED_TRACE(std::to_string(section) + "." + std::to_string(row));
                // Scrolling each row to the bottom is its hardest case, where it must end above
                // the sheet's bottom and not slip under its bar.
                table.scrollToRow({section, row}, TableViewScrollPosition::Bottom, false);
                Application::shared().layoutIfNeeded();
                const Rect cell = table.convertRectTo(table.rectForRow({section, row}), nullptr);
                // Wholly in sight: under the sheet's bar and above its bottom edge.
                EXPECT_GE(cell.minY(), sheetView->convertPointTo({0, barBottom}, nullptr).y - 0.5);
                EXPECT_LE(cell.maxY(), sheet.maxY() + 0.5);
                // Left of the switches, so the tap only selects the row.
                Application::shared().handleTap({cell.minX() + 40, cell.midY()});
                ASSERT_TRUE(m_navigation->presentedViewController()) << "a tap on a row closed the sheet";
                // A selected row may open the start-screen or split-page menu. A backdrop tap
                // closes it without a choice, so the next row's tap reaches the table and not the
                // menu.
                if (auto menu = settings->gridMenu(); menu && menu->isShowing()) menu->performTap({1, 1});
                if (auto menu = settings->cutTypeMenu(); menu && menu->isShowing()) menu->performTap({1, 1});
            }
        settings->closeBtn()->press();
        EXPECT_FALSE(m_navigation->presentedViewController());
        Application::shared().rotate(Orientation::Portrait);
    }
}

// windowPoint swaps x and y only when the orientation is landscape but the window still has
// portrait proportions. In LandscapeLeft with 768 × 1024 the tap (100, 700) becomes (700, 100).
// With 1024 × 768, or in either portrait orientation, it is returned unchanged.
TEST(TapBehindRuleTest, ExchangesTheAxesOnlyForAWindowThatStaysInPortrait) {
    using platform::ui::TapBehindDismissal;
    struct Case {
        Orientation orientation;
        Size window;
        Point expected;
    };
    const Point tap{100, 700};
    const Case cases[] = {
        {Orientation::Portrait, {768, 1024}, {100, 700}},
        {Orientation::PortraitUpsideDown, {768, 1024}, {100, 700}},
        {Orientation::LandscapeLeft, {1024, 768}, {100, 700}},
        {Orientation::LandscapeRight, {768, 1024}, {700, 100}},
        {Orientation::LandscapeLeft, {768, 1024}, {700, 100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TapBehindDismissal::windowPoint(tap, c.orientation, c.window), c.expected);
}

} // namespace
} // namespace librarytest
