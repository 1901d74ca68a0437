/*
 * Tests of the More menu, the screens its rows open, the About screen and the URL opener.
 * MoreScreenTest opens the menu either alone or inside the application's root tab bar, and keeps
 * the resulting navigation controller. openedScreen finds whatever a row produced, whether it was
 * pushed or presented as a sheet over the tab bar. answerFirstVisitNotes clears alerts and hint
 * overlays before any tap. AboutScreenTest runs against a catalogue server started once per suite
 * and installs a configuration document before each case. The URL opener tests check which schemes
 * are opened and how opened links reach the application snapshot.
 */
#include <filesystem>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/Common.h"
#include "Classes/App/RotationNavigationController.h"
#include "Classes/App/SupportAddress.h"
#include "Classes/Library/AboutViewController.h"
#include "Classes/Library/More.h"
#include "Classes/Library/RotatableMFMailComposeViewController.h"
#include "Classes/Library/SettingsTabViewController.h"
#include "LibraryFixture.h"
#include "app/ApplicationProcess.h"
#include "platform/services/MailComposer.h"
#include "platform/services/UrlOpener.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/HintOverlay.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toast.h"
#include "support/CatalogueServerTest.h"
#include "support/GroundAt.h"

namespace librarytest {
namespace {

class MoreScreenTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // The mail composer is reset both before and after each test, so a setting such as
        // setCanSendMail(false) does not carry into the next test.
        platform::MailComposer::resetForTesting();
        // The menu's destinations as the application registers them.
        ApplicationProcess::registerScenes();
    }
    void TearDown() override {
        platform::MailComposer::resetForTesting();
        LibraryTest::TearDown();
    }
    // Instantiates the menu scene and hands it to show. The navigation controller show returns is
    // kept for the later checks of pushes and presentations.
    std::shared_ptr<More> open() {
        auto more = std::dynamic_pointer_cast<More>(
            Storyboard::main()->instantiateViewController(More::kSceneIdentifier));
        m_navigation = show(more);
        return more;
    }
    // The menu where a person finds it: the More tab of the application's own tab bar.
    std::shared_ptr<More> openInTabBar() {
        // A new window on every call, so loops that reopen the menu replace the whole previous
        // hierarchy.
        window = std::make_shared<Window>();
        auto tabs = std::dynamic_pointer_cast<TabBarController>(
            Storyboard::main()->instantiateViewController(AppDelegate::kRootTabBarScene));
        EXPECT_TRUE(tabs);
        if (!tabs) return nullptr;
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        // The More tab is the last one; selecting it makes its stack visible before layout runs.
        tabs->setSelectedIndex(AppDelegate::kTabCount - 1);
        Application::shared().layoutIfNeeded();
        // The last tab is expected to hold a navigation controller whose root is the menu. Either
        // cast failing yields nullptr, and callers assert on that.
        m_navigation = std::dynamic_pointer_cast<NavigationController>(tabs->viewControllers().back());
        EXPECT_TRUE(m_navigation);
        return m_navigation ? std::dynamic_pointer_cast<More>(m_navigation->viewControllers().front())
                            : nullptr;
    }
    // The screen a menu row opened: pushed on the menu's navigation, or presented over the tab bar.
    ViewController* openedScreen(const More& more) const {
        // A sheet presented over the root is checked first. On a tablet some rows present over the
        // tab bar while the menu's stack stays at one entry.
        if (auto* sheet =
                dynamic_cast<NavigationController*>(window->rootViewController()->presentedViewController()))
            return sheet->topViewController();
        auto* top = m_navigation->topViewController();
        // Returns nullptr when the menu itself is on top, meaning no row's screen is open.
        return top == &more ? nullptr : top;
    }
    // What a first visit shows over a screen (the website list's introduction, the storage hint), taken
    // away as a person would before using the screen.
    void answerFirstVisitNotes() {
        // Presses the first button of whichever alert is on top, for as long as any alert remains.
        while (Presenter::shared().topAlert())
            Application::shared().pressAlertButton(0);
        // Overlays are collected first and closed afterwards, so closing them does not change
        // subview lists while they are being walked.
        std::vector<HintOverlay*> hints;
        std::function<void(View&)> find = [&](View& v) {
            if (auto* hint = dynamic_cast<HintOverlay*>(&v)) hints.push_back(hint);
            for (const auto& sub : v.subviews())
                find(*sub);
        };
        find(*window);
        for (auto* hint : hints)
            hint->close();
        Application::shared().layoutIfNeeded();
    }
    // Returns the first right bar item titled exactly "Close", or nullptr. Callers read nullptr as
    // a screen that is left by going back.
    static std::shared_ptr<BarButtonItem> closeButton(ViewController& screen) {
        for (const auto& item : screen.navigationItem().rightBarButtonItems())
            if (item && item->title() == std::optional<std::string>("Close")) return item;
        return nullptr;
    }
    // Set by open and openInTabBar. Every later check of pushes, pops and presentations goes
    // through it.
    std::shared_ptr<NavigationController> m_navigation;
};

// Runs once on a phone and once on a tablet. Both show two sections of five and one rows with the
// same titles. Row height differs: 60 on the tablet, 44 on the phone.
TEST_F(MoreScreenTest, RowsAndHeightsPerIdiom) {
    for (auto device : {DeviceClass::Phone47, DeviceClass::Pad97}) {
        Device::current().setDeviceClass(device);
        auto more = open();
        auto& table = *more->tableView();
        ASSERT_EQ(table.numberOfSections(), 2);
        EXPECT_EQ(table.numberOfRows(0), 5);
        EXPECT_EQ(table.numberOfRows(1), 1);
        std::vector<std::string> titles;
        for (IndexPath ip : {IndexPath{0, 0}, IndexPath{0, 1}, IndexPath{0, 2}, IndexPath{0, 3},
                             IndexPath{0, 4}, IndexPath{1, 0}}) {
            // Cells come straight from the menu's data source. Each must carry the shared reuse
            // identifier and a disclosure indicator.
            auto cell = more->cellForRow(table, ip);
            titles.push_back(cell->textLabel().text());
            EXPECT_EQ(cell->reuseIdentifier(), "SettingsCell");
            EXPECT_EQ(cell->accessoryType(), TableViewCellAccessory::DisclosureIndicator);
        }
        EXPECT_EQ(titles, (std::vector<std::string>{"Settings", "Sources", "Storage", "Feedback", "About",
                                                    "Backup and restore"}));
        EXPECT_EQ(table.rectForRow({0, 0}).height(), device == DeviceClass::Pad97 ? 60 : 44);
        EXPECT_EQ(more->navigationItem().rightBarButtonItem(), more->searchButton());
    }
}

TEST_F(MoreScreenTest, MenuRowsPushTheirScreensWithoutTheTabBar) {
    struct Case {
        IndexPath row;
        const char* expectedType;
    };
    auto more = open();
    // Feedback, row (0, 3), is left out because it presents a mail composer instead of pushing a
    // screen.
    for (auto [row, type] :
         {Case{{0, 0}, "SettingsTabViewController"}, Case{{0, 1}, "SourceSwitcherViewController"},
          Case{{0, 2}, "ComicStorageViewController"}, Case{{0, 4}, "AboutViewController"},
          Case{{1, 0}, "BackupAndRestoreViewController"}}) {
        SCOPED_TRACE(type);
        more->tableView()->userSelectRow(row);
        // Two entries means the menu plus the pushed screen. Popping without animation brings the
        // stack back to one for the next case.
        ASSERT_EQ(m_navigation->viewControllers().size(), 2u);
        auto* top = m_navigation->topViewController();
        EXPECT_NE(top->typeName().find(type), std::string::npos) << top->typeName();
        // Each pushed screen hides the tab bar while it is on the stack.
        EXPECT_TRUE(top->hidesBottomBarWhenPushed());
        m_navigation->popViewController(false);
    }
    // Coming back after all the pops must leave no row highlighted in the menu.
    EXPECT_FALSE(more->tableView()->indexPathForSelectedRow()) << "deselected on coming back";
}

// Opens each row on a tablet and then on a phone. A tablet screen must offer Close; a phone screen
// may not. When Close exists, it is tapped through its drawn view. Otherwise the screen is popped.
// Either way, the menu must end up on top with nothing open.
TEST_F(MoreScreenTest, EveryCloseButtonOfTheMenusScreensLeadsBackToTheMenu) {
    struct Case {
        IndexPath row;
        const char* type;
    };
    const Case cases[] = {{{0, 0}, "SettingsTabViewController"},
                          {{0, 1}, "SourceSwitcherViewController"},
                          {{0, 2}, "ComicStorageViewController"},
                          {{0, 4}, "AboutViewController"},
                          {{1, 0}, "BackupAndRestoreViewController"}};
    for (auto device : {DeviceClass::Pad97, DeviceClass::Phone47}) {
        const bool pad = device == DeviceClass::Pad97;
        SCOPED_TRACE(pad ? "tablet" : "phone");
        Device::current().setDeviceClass(device);
        auto more = openInTabBar();
        ASSERT_TRUE(more);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.type);
            more->tableView()->userSelectRow(c.row);
            Application::shared().layoutIfNeeded();
            auto* screen = openedScreen(*more);
            ASSERT_TRUE(screen);
            EXPECT_NE(screen->typeName().find(c.type), std::string::npos) << screen->typeName();
            auto close = closeButton(*screen);
            // A tablet gives each of them a Close button; a phone that pushes them leaves with "back".
            if (pad) {
                EXPECT_TRUE(close);
            }
            if (close) {
                auto button = close->view();
                ASSERT_TRUE(button) << "drawn in the navigation bar";
                // Alerts or hint overlays from a first visit could cover the button, so they are
                // cleared before the tap.
                answerFirstVisitNotes();
                EXPECT_TRUE(Application::shared().tapView(button->viewId()));
            } else {
                m_navigation->popViewController(false);
            }
            EXPECT_FALSE(openedScreen(*more)) << "the Close button left the screen open";
            EXPECT_EQ(m_navigation->topViewController(), more.get());
            // When this row failed and left something open, the sheet is dismissed and the stack
            // popped so later rows start from the menu.
            if (!openedScreen(*more)) continue;
            // Leave the next row a clean start even when this one failed.
            window->rootViewController()->dismissViewController(false);
            m_navigation->popToRootViewController(false);
        }
    }
}

// On a tablet the backup row presents a form sheet wrapped in its own navigation controller. The
// menu's stack keeps only the menu.
TEST_F(MoreScreenTest, OnATabletTheBackupScreenIsAFormSheetInItsOwnNavigation) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    auto more = open();
    more->tableView()->userSelectRow({1, 0});
    auto* presented = dynamic_cast<NavigationController*>(m_navigation->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->modalPresentationStyle(), ModalPresentationStyle::FormSheet);
    EXPECT_EQ(m_navigation->viewControllers().size(), 1u);
}

// A phone pushes the backup screen over the menu, whose item loses its title as the screen loads: the
// back button carries no title, and still takes a person back, where the menu's title is drawn again
// (visit after visit). A tablet's menu keeps its title. Light and dark alike.
TEST_F(MoreScreenTest, OnAPhoneTheBackupScreensBackButtonCarriesNoTitleAndTheMenuKeepsItsOwn) {
    // The title the menu's bar draws.
    auto drawnTitle = [this]() -> std::optional<std::string> {
        // Gives the text of the first visible label among the bar's direct subviews, or nullopt
        // when there is none.
        auto& bar = m_navigation->navigationBar();
        for (const auto& sub : bar.subviews())
            if (auto* label = dynamic_cast<Label*>(sub.get()); label && !sub->isHidden())
                return label->text();
        return std::nullopt;
    };
    // Light and dark across three devices gives six runs, each visiting the backup screen twice.
    for (bool dark : {false, true})
        for (auto device : {DeviceClass::Phone47, DeviceClass::Phone58, DeviceClass::Pad97}) {
            const bool pad = device == DeviceClass::Pad97;
            SCOPED_TRACE(testing::Message() << (pad ? "tablet" : "phone") << static_cast<int>(device)
                                            << (dark ? " dark" : " light"));
            Application::shared().setDarkMode(dark);
            Device::current().setDeviceClass(device);
            auto more = openInTabBar();
            ASSERT_TRUE(more);
            EXPECT_EQ(drawnTitle(), std::optional<std::string>("More"));
            for (int visit = 0; visit < 2; ++visit) {
                SCOPED_TRACE(testing::Message() << "visit " << visit + 1);
                more->tableView()->userSelectRow({1, 0});
                Application::shared().layoutIfNeeded();
                auto* screen = openedScreen(*more);
                ASSERT_TRUE(screen);
                EXPECT_EQ(screen->navigationItem().title(), std::optional<std::string>("Backup and restore"));
                // A tablet shows the screen as a sheet, so the menu's own title is unchanged.
                // After dismissing, the bar must still draw "More".
                if (pad) {
                    EXPECT_EQ(more->navigationItem().title(), std::optional<std::string>("More"));
                    window->rootViewController()->dismissViewController(false);
                    Application::shared().layoutIfNeeded();
                    EXPECT_EQ(drawnTitle(), std::optional<std::string>("More"));
                    continue;
                }
                EXPECT_EQ(drawnTitle(), std::optional<std::string>("Backup and restore"));
                auto back = m_navigation->navigationBar().backButton();
                ASSERT_TRUE(back);
                // An empty string, not nullopt: the back button exists but has no title.
                EXPECT_EQ(back->currentTitle(), std::optional<std::string>(""));
                // The frame is converted to window coordinates, so the tap at its centre goes
                // through handleTap as a real touch would. The width and containment checks make
                // sure the button can actually be reached.
                const Rect frame = back->superview()->convertRectTo(back->frame(), nullptr);
                EXPECT_GT(frame.width(), 0);
                EXPECT_TRUE(window->bounds().contains(frame.center()));
                EXPECT_TRUE(Application::shared().handleTap(frame.center()));
                Application::shared().layoutIfNeeded();
                EXPECT_EQ(m_navigation->topViewController(), more.get());
                EXPECT_EQ(drawnTitle(), std::optional<std::string>("More"));
            }
        }
    // Dark mode is set on the shared application, so it is put back to light for later tests.
    Application::shared().setDarkMode(false);
}

// More → Settings shows the settings from their top on every device: the first section's header just
// below the title bar, and its first row whole below it.
TEST_F(MoreScreenTest, SettingsFromTheMenuShowFromTheirTopOnEveryDevice) {
    // Every phone and tablet size the device class offers here, ten in all.
    for (auto device : {DeviceClass::Phone35, DeviceClass::Phone40, DeviceClass::Phone47,
                        DeviceClass::Phone55, DeviceClass::Phone58, DeviceClass::Phone65, DeviceClass::Pad97,
                        DeviceClass::Pad105, DeviceClass::Pad11, DeviceClass::Pad129}) {
        SCOPED_TRACE(::testing::Message() << "device " << static_cast<int>(device));
        Device::current().setDeviceClass(device);
        auto more = openInTabBar();
        ASSERT_TRUE(more);
        more->tableView()->userSelectRow({0, 0});
        Application::shared().layoutIfNeeded();
        auto* settings = dynamic_cast<SettingsTabViewController*>(openedScreen(*more));
        ASSERT_TRUE(settings);
        auto& table = *settings->tableView();
        auto& bar = settings->navigationController()->navigationBar();
        // The bottom edge of the navigation bar in window coordinates. The header and row
        // positions below are measured from it.
        const double barEnd = bar.convertRectTo(bar.bounds(), nullptr).maxY();
        // An offset of minus the top inset means the table is scrolled to its very top. For
        // example, an inset of 64 gives an offset of -64.
        EXPECT_DOUBLE_EQ(table.contentOffset().y, -table.adjustedContentInset().top);
        // The grouped list's own space above its first header, then the header.
        EXPECT_DOUBLE_EQ(table.convertRectTo(table.rectForHeader(0), nullptr).minY(),
                         barEnd + table.rectForHeader(0).y());
        auto row = table.cellForRow({0, 0});
        ASSERT_TRUE(row);
        // Only the row's top edge is compared, and it must lie below the bar's bottom edge.
        EXPECT_GT(row->convertRectTo(row->bounds(), nullptr).minY(), barEnd);
    }
}

TEST_F(MoreScreenTest, FeedbackComposesAMailToSupportThatSendWritesToTheOutbox) {
    auto more = open();
    more->tableView()->userSelectRow({0, 3});
    auto* composer =
        dynamic_cast<RotatableMFMailComposeViewController*>(m_navigation->presentedViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->modalPresentationStyle(), ModalPresentationStyle::FormSheet);
    EXPECT_EQ(composer->supportedInterfaceOrientations(), OrientationMask::All);
    EXPECT_EQ(composer->message().subject, "Feedback on Inkshelf");
    EXPECT_EQ(composer->message().to, (std::vector<std::string>{SupportAddress::kDefault}));
    EXPECT_TRUE(composer->message().bcc.empty());
    EXPECT_TRUE(composer->message().body.empty());
    // Sending yields the path of the file written for the mail. Sending also dismisses the
    // composer.
    auto file = composer->send();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->parent_path(), platform::MailComposer::outboxFolder());
    EXPECT_FALSE(m_navigation->presentedViewController()) << "the picker dismisses the sent mail";
    // The written file is read back to find the subject header line.
    auto text = platform::readFile(*file);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Subject: Feedback on Inkshelf"), std::string::npos);
}

// What the menu puts up over itself, as the launch styles the bars (brand bar, white status text): on a
// tablet the backup screen and the feedback mail are form sheets over the dimmed menu. In dark their
// grounds (the title row, the body) are the platform's elevated colours, a step lighter than the menu
// beside them, so the sheet has an edge; in light they keep their own. The status bar's clock and battery
// read on what lies under them. A phone's mail covers the screen and keeps the base colours.
TEST_F(MoreScreenTest, WhatTheMenuPresentsStandsApartAndLeavesTheStatusBarReadable) {
    struct Case {
        DeviceClass device;
        IndexPath row;
        bool dark;
    };
    const IndexPath backup{1, 0}, feedback{0, 3};
    // Each appearance mode adds four tablets times two rows, plus one phone mail. That makes nine
    // cases per mode and eighteen in all.
    std::vector<Case> cases;
    for (const bool dark : {false, true}) {
        for (const auto device :
             {DeviceClass::Pad97, DeviceClass::Pad105, DeviceClass::Pad11, DeviceClass::Pad129})
            for (const auto row : {backup, feedback})
                cases.push_back({device, row, dark});
        cases.push_back({DeviceClass::Phone47, feedback, dark});
    }
    // The body colour expected for a dark, elevated sheet, with channels on a 0 to 1 scale.
    const Rgba elevated{28.0 / 255, 28.0 / 255, 30.0 / 255, 1};
    auto& app = Application::shared();
    for (const auto& c : cases) {
        Device::current().setDeviceClass(c.device);
        SCOPED_TRACE(testsupport::deviceLabel() + (c.row == backup ? " backup" : " mail") +
                     (c.dark ? " dark" : " light"));
        app.setDarkMode(c.dark);
        // The bar tint and light status text are applied as the launch does, before the menu
        // opens, so the bars created by openInTabBar take them.
        auto& appearance = ApplicationAppearance::shared();
        appearance.navigationBarTint = RotationNavigationController::brandBarTintColor();
        appearance.statusBarLightContent = true;
        appearance.applyToNavigationBars();
        appearance.applyToStatusBar();
        auto more = openInTabBar();
        ASSERT_TRUE(more);
        more->tableView()->userSelectRow(c.row);
        auto* sheet = window->rootViewController()->presentedViewController();
        ASSERT_TRUE(sheet);
        app.layoutIfNeeded();
        // The status bar's text must have a contrast of at least 3 against whatever lies under it.
        EXPECT_GE(testsupport::statusTextContrast(*window), 3) << "the clock and battery";
        const Rect frame = sheet->view()->convertRectTo(sheet->view()->bounds(), nullptr);
        // A phone's mail covers the screen. It is sampled 8 points from the left at mid-height and
        // must show the plain system background for the current mode.
        if (!Device::current().isPad()) {
            EXPECT_FALSE(sheet->view()->isAtElevatedLevel());
            EXPECT_EQ(testsupport::groundAt(*window, {8, frame.midY()}),
                      Color::system(SystemColor::SystemBackground).resolved(c.dark, false));
        } else {
            // Samples 22 points below the sheet's top (the title row) and at its middle (the
            // body). Each sample compares a point 8 points inside the left edge with one 8 points
            // outside it.
            for (const double y : {frame.minY() + 22, frame.midY()}) {
                SCOPED_TRACE(y == frame.midY() ? "the body" : "the title row");
                const Rgba inside = testsupport::groundAt(*window, {frame.minX() + 8, y});
                const Rgba beside = testsupport::groundAt(*window, {frame.minX() - 8, y});
                EXPECT_FALSE(inside == beside) << "no edge to the sheet";
                if (c.dark) {
                    // Taking the smallest channel difference means all three channels must be at
                    // least 0.08 lighter inside the sheet.
                    EXPECT_GE(std::min({inside.r - beside.r, inside.g - beside.g, inside.b - beside.b}), 0.08)
                        << "a step lighter than the dimmed menu";
                    if (y == frame.midY()) {
                        EXPECT_EQ(inside, elevated);
                    }
                }
            }
        }
        // Dismissed without animation, then the run loop is drained so the dismissal finishes
        // before the next case reopens the menu.
        window->rootViewController()->dismissViewController(false);
        platform::RunLoop::main().drain();
    }
    app.setDarkMode(false);
}

TEST_F(MoreScreenTest, WithoutAMailAccountFeedbackOnlyExplainsHowToAddOne) {
    // With no mail account, choosing Feedback must present nothing. It shows only an alert with a
    // single button.
    platform::MailComposer::setCanSendMail(false);
    auto more = open();
    more->tableView()->userSelectRow({0, 3});
    EXPECT_FALSE(m_navigation->presentedViewController());
    auto alert = Presenter::shared().topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "No mail account is set up");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"Got it"}));
}

TEST_F(MoreScreenTest, OnASmallPhoneAboutStandsThirtyPointsHigher) {
    // Gives the centre heights of the logo and the label on a fresh About screen. It also checks
    // that the logo is centred horizontally.
    auto logoY = [this](DeviceClass device) {
        Device::current().setDeviceClass(device);
        auto about = std::dynamic_pointer_cast<AboutViewController>(
            Storyboard::main()->instantiateViewController(AboutViewController::kSceneIdentifier));
        show(about);
        EXPECT_DOUBLE_EQ(about->logoView()->center().x, about->view()->bounds().width() / 2);
        return std::pair{about->logoView()->center().y, about->labelView()->center().y};
    };
    auto small = logoY(DeviceClass::Phone35);
    auto usual = logoY(DeviceClass::Phone47);
    // The smaller phone places both 30 points higher. For example, a logo at y 200 on the usual
    // phone sits at 170 on the small one.
    EXPECT_DOUBLE_EQ(usual.first - small.first, 30);
    EXPECT_DOUBLE_EQ(usual.second - small.second, 30);
}

// About's long press depends on the configuration, read from the feed server's document.
class AboutScreenTest : public CatalogueServerTest {
protected:
    // The server starts once for the whole suite. Each test starts and ends its own process.
    static void SetUpTestSuite() { startServer(); }
    static void TearDownTestSuite() { stopServer(); }
    void SetUp() override {
        startProcess();
        AboutViewController::registerScenes();
    }
    void TearDown() override {
        // Pending run-loop work is finished before the window is released and the process ends.
        platform::RunLoop::main().drain();
        m_window.reset();
        endProcess();
    }
    std::shared_ptr<AboutViewController> open() {
        auto about = std::dynamic_pointer_cast<AboutViewController>(
            Storyboard::main()->instantiateViewController(AboutViewController::kSceneIdentifier));
        m_window = std::make_shared<Window>();
        m_window->setRootViewController(std::make_shared<NavigationController>(about));
        m_window->makeKeyAndVisible();
        return about;
    }
    // Counts toasts among the view's direct subviews only.
    static size_t toasts(View& view) {
        size_t n = 0;
        for (const auto& v : view.subviews())
            if (dynamic_cast<Toast*>(v.get())) ++n;
        return n;
    }
    platform::ScopedManualClock m_clock;
    std::shared_ptr<Window> m_window;
};

TEST_F(AboutScreenTest, TheLongPressSwitchesTheMirrorOnlyWhenTheConfigurationAllowsIt) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "abs1 YES" : "abs1 absent");
        // Each case starts from a fresh copy of the document and either sets the key or removes
        // it, so the first case does not leak into the second.
        auto document = configDocument();
        if (allowed)
            document["abs1"] = "YES";
        else
            document.erase("abs1");
        installConfiguration(document);
        // The preference starts as true. A long press that is handled must turn it to false, and
        // an ignored press must leave it true.
        platform::Preferences::standard().setBool("nFavorite", true);
        auto about = open();
        EXPECT_EQ(about->appName()->text(), "Inkshelf");
        EXPECT_EQ(about->versionLabel()->text(), "Version " + Common::currentAPPVersion());
        EXPECT_EQ(about->QQLabel()->title(), "Find us on facebook");
        // The press lands at the centre of About's view. The result tells whether anything handled
        // it.
        const bool pressed = Application::shared().handleLongPress(about->view()->bounds().center());
        EXPECT_EQ(pressed, allowed);
        EXPECT_EQ(platform::Preferences::standard().boolForKey("nFavorite"), !allowed);
        EXPECT_EQ(toasts(*about->view()), allowed ? 2u : 0u) << "one toast per report of the press";
    }
}

TEST(UrlOpenerTest, OpensOnlyWebLinks) {
    // The opener is shared, so it is reset before and after. Only the https link is opened; the
    // other two schemes are refused and not recorded.
    auto& opener = platform::UrlOpener::shared();
    opener.resetForTesting();
    EXPECT_TRUE(opener.open("https://weibo.com/x"));
    EXPECT_FALSE(opener.open("mqqapi://card/show_pslcard"));
    EXPECT_FALSE(opener.open("file:///etc/passwd"));
    EXPECT_EQ(opener.openedUrls(), (std::vector<std::string>{"https://weibo.com/x"}));
    opener.resetForTesting();
}

// What the URL opener opens reaches the screens' front end, numbered, so the browser opens each once;
// the snapshot keeps only the latest few.
TEST(UrlOpenerTest, OpenedLinksAreHandedToTheFrontEnd) {
    auto& opener = platform::UrlOpener::shared();
    opener.resetForTesting();
    // The application is reset so the snapshot starts with no links and counting starts again.
    Application::shared().reset();
    EXPECT_TRUE(Application::shared().snapshot()["browserLinks"].empty());
    // The change count must move when a link is opened, which tells the front end to read the
    // snapshot again.
    const uint64_t before = Application::shared().changeCount();
    ASSERT_TRUE(opener.open("https://weibo.com/x"));
    ASSERT_FALSE(opener.open("mqqapi://card/show_pslcard"));
    EXPECT_NE(Application::shared().changeCount(), before);
    auto links = Application::shared().snapshot()["browserLinks"];
    ASSERT_EQ(links.size(), 1u);
    // Numbering starts at 1, and the refused link takes no number.
    EXPECT_EQ(links[0]["n"], 1);
    EXPECT_EQ(links[0]["url"], "https://weibo.com/x");
    // Opens kLinksInSnapshot + 4 more links, so the last one is numbered kLinksInSnapshot + 5 and
    // its path ends in kLinksInSnapshot + 3. If the limit were 10, the last link would be number
    // 15 with a path ending in 13, and only the latest 10 links would remain.
    for (size_t i = 0; i < Application::kLinksInSnapshot + 4; ++i)
        opener.open("https://example.org/" + std::to_string(i));
    links = Application::shared().snapshot()["browserLinks"];
    ASSERT_EQ(links.size(), Application::kLinksInSnapshot);
    EXPECT_EQ(links.back()["n"], Application::kLinksInSnapshot + 5);
    EXPECT_EQ(links.back()["url"],
              "https://example.org/" + std::to_string(Application::kLinksInSnapshot + 3));
    opener.resetForTesting();
    Application::shared().reset();
}

} // namespace
} // namespace librarytest
