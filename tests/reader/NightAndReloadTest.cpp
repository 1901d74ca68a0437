#include "Classes/App/SettingsDelegate.h"
#include "Classes/Library/SettingsSwitchTable.h"
#include "Classes/Library/SettingsTabViewController.h"
#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ImageViewController.h"
#include "Classes/Reader/pageSettingPopViewController.h"
#include "app/ApplicationProcess.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"
#include "reader/ReaderFixture.h"

using namespace readertest;

namespace {

class NightAndReload : public ChapterTest {
protected:
    std::optional<size_t> indexOf(const std::shared_ptr<platform::ui::View>& v) const {
        return v ? reader->view()->indexOfSubview(v.get()) : std::nullopt;
    }
    int nightLayers() const {
        int count = 0;
        for (const auto& v : reader->view()->subviews())
            if (v->accessibilityIdentifier() == "readerNightLayer") ++count;
        return count;
    }
};

TEST_F(NightAndReload, TheLayersStrengthIsCappedAndThereIsOnlyOne) {
    openChapter();
    prefs().setBool("night_mode_enabled", true);
    reader->switchToNightModeOrNot();
    ASSERT_TRUE(reader->dimView());
    EXPECT_FLOAT_EQ(reader->dimView()->alpha(), 0.5);
    EXPECT_FALSE(reader->dimView()->isUserInteractionEnabled());
    prefs().setDouble("night_mode_ALPHA", 0.95);
    reader->switchToNightModeOrNot();
    EXPECT_FLOAT_EQ(reader->dimView()->alpha(), 0.9);
    EXPECT_EQ(nightLayers(), 1);
    reader->adjustDimInNightMode(1.0);
    EXPECT_FLOAT_EQ(reader->dimView()->alpha(), 0.9);
    reader->adjustDimInNightMode(0.3);
    EXPECT_FLOAT_EQ(reader->dimView()->alpha(), 0.3);

    // After a rebuild: pages under the layer, the controls over it.
    reader->switchToOneOrTwoPagesInLandscapIpad();
    const auto layer = indexOf(reader->dimView());
    ASSERT_TRUE(layer);
    EXPECT_LT(*indexOf(reader->pageViewController()->view()), *layer);
    EXPECT_GT(*indexOf(reader->pageIndicatorLabel()), *layer);
    EXPECT_GT(*indexOf(reader->toolBar()), *layer);
    EXPECT_GT(*indexOf(reader->volumeNextButton()), *layer);
    EXPECT_GT(*indexOf(reader->volumePreviousButton()), *layer);

    prefs().setBool("night_mode_enabled", false);
    reader->switchToNightModeOrNot();
    EXPECT_FALSE(reader->dimView());
    EXPECT_EQ(nightLayers(), 0);
    reader->adjustDimInNightMode(0.4); // nothing to act on
}

TEST_F(NightAndReload, AReloadAsksForTheShownImageWithItsOwnIdentityAndShowsIt) {
    openChapter({.split = true, .start = 3}); // display 6, image 3
    reader->pageViewController()->moveToPage(7);
    clock->advanceBy(1);
    ASSERT_EQ(reader->pageRecord(), 3);
    std::filesystem::remove(pagePath(0, comic, chapter, 3));
    server->clearRequests();
    reader->reloadClicked();
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return std::filesystem::exists(pagePath(0, comic, chapter, 3)); }, 30));
    platform::DispatchQueue::global()->waitAll();
    platform::RunLoop::main().drain();
    auto logged = server->requestsMatching("/img/*");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].path, imagePath(0, comic, chapter, 3));
    EXPECT_EQ(logged[0].header("User-Agent"),
              std::optional<std::string>(ComicReaderViewController::kReloadUserAgent));
    EXPECT_EQ(logged[0].header("Referer"),
              std::optional<std::string>(catalogue().pages(0, comic, chapter)[3].pRef));
    auto shown =
        std::dynamic_pointer_cast<ImageViewController>(reader->pageViewController()->viewControllers()[0]);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->showsImage());
    EXPECT_TRUE(reader->failedPageSet().empty());
}

TEST_F(NightAndReload, AFailedReloadPutsThePageBackAmongTheFailed) {
    openChapter();
    for (const char* kind : {"404", "truncated"}) {
        SCOPED_TRACE(kind);
        feedserver::Fault fault;
        if (std::string(kind) == "404")
            fault.status = 404;
        else
            fault.truncateTo = 50;
        server->setFault(imagePath(0, comic, chapter, 0), fault);
        std::filesystem::remove(pagePath(0, comic, chapter, 0));
        reader->reloadClicked();
        EXPECT_FALSE(reader->failedYet(0)); // out of the set while it loads
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return reader->failedYet(0); }, 30));
        EXPECT_FALSE(std::filesystem::exists(pagePath(0, comic, chapter, 0)));
        server->clearFault(imagePath(0, comic, chapter, 0));
    }
}

TEST_F(NightAndReload, ALateReloadAfterAnInPlaceMoveWritesItsFileAndShowsNothing) {
    openChapter();
    std::filesystem::remove(pagePath(0, comic, chapter, 0));
    feedserver::Fault held;
    held.hold = true;
    server->setFault(imagePath(0, comic, chapter, 0), held);
    feedserver::Fault gone;
    gone.status = 404;
    reader->reloadClicked();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return server->heldCount() == 1; }, 30));
    // The reader moves on in place, to a chapter that is on disk already.
    const int next =
        chapter + 1 < static_cast<int>(catalogue().chapters(0, comic).size()) ? chapter + 1 : chapter - 1;
    reader->setJLink(catalogue().chapterLink(0, comic, next));
    reader->setChapterName(catalogue().chapter(0, comic, next).name);
    reader->setVolumeId(next);
    reader->getChapterJson(false);
    ASSERT_TRUE(waitForSetUp(2));
    ASSERT_TRUE(settle());
    server->clearFault(imagePath(0, comic, chapter, 0));
    server->releaseHeld();
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return std::filesystem::exists(pagePath(0, comic, chapter, 0)); }, 30));
    platform::DispatchQueue::global()->waitAll();
    platform::RunLoop::main().drain();
    EXPECT_TRUE(reader->failedPageSet().empty());
}

// The reader opens the application's own settings scene and is its delegate: flipping the screen's
// switches changes the open reader at once.
class ReaderSettings : public NightAndReload {
protected:
    std::shared_ptr<SettingsTabViewController> openSettings() {
        ApplicationProcess::registerScenes();
        openChapter();
        reader->moreSetting();
        auto* navigation = dynamic_cast<platform::ui::NavigationController*>(nav->presentedViewController());
        if (!navigation) return nullptr;
        platform::ui::Application::shared().layoutIfNeeded();
        return std::dynamic_pointer_cast<SettingsTabViewController>(navigation->viewControllers().front());
    }
    // As a person opens them from the open reader: the bars shown, the settings panel, its more-settings
    // button.
    std::shared_ptr<SettingsTabViewController> openSettingsFromThePanel() {
        auto& app = platform::ui::Application::shared();
        if (reader->navigationBarIsInvisible()) {
            tapMiddle();
            clock->advanceBy(1);
        }
        EXPECT_FALSE(reader->navigationBarIsInvisible());
        if (!app.tapView(reader->bookPageSettings()->viewId())) return nullptr;
        clock->advanceBy(1);
        auto panel = std::dynamic_pointer_cast<pageSettingPopViewController>(reader->sharePopOver());
        if (!panel || !app.tapView(panel->moreSettings()->viewId())) return nullptr;
        clock->advanceBy(1);
        auto* navigation = dynamic_cast<platform::ui::NavigationController*>(nav->presentedViewController());
        if (!navigation) return nullptr;
        return std::dynamic_pointer_cast<SettingsTabViewController>(navigation->viewControllers().front());
    }
};

TEST_F(ReaderSettings, TheSettingsSwitchesChangeTheOpenReader) {
    auto settings = openSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->settingsDelegate().get(), static_cast<SettingsDelegate*>(reader.get()));
    EXPECT_EQ(nav->presentedViewController()->modalPresentationStyle(),
              platform::ui::ModalPresentationStyle::FullScreen);
    auto flip = [&](SettingsSwitch which) { ASSERT_TRUE(settings->switchFor(which)->sendTap()); };
    auto pageBackground = [&] {
        return reader->pageViewController()->viewControllers()[0]->view()->backgroundColor();
    };

    ASSERT_FALSE(settings->switchFor(SettingsSwitch::BackgroundColor)->isOn());
    flip(SettingsSwitch::BackgroundColor);
    EXPECT_EQ(reader->view()->backgroundColor(), std::optional(platform::ui::Color::black()));
    EXPECT_EQ(pageBackground(), std::optional(platform::ui::Color::black()));

    const bool timeShown = !reader->statusLabel()->isHidden();
    flip(SettingsSwitch::TimeInfo);
    EXPECT_EQ(reader->statusLabel()->isHidden(), timeShown);

    const bool zoomOn = reader->pageViewController()->doubleTapZoomIsOn();
    flip(SettingsSwitch::DoubleTap);
    EXPECT_EQ(reader->pageViewController()->doubleTapZoomIsOn(), !zoomOn);

    // The arrows follow the switch both ways (the hand-off's full screen has already hidden them).
    for (int i = 0; i < 2; ++i) {
        flip(SettingsSwitch::HideChButton);
        const bool hide = settings->switchFor(SettingsSwitch::HideChButton)->isOn();
        EXPECT_EQ(reader->volumeNextButton()->isHidden(), hide);
        EXPECT_EQ(reader->volumePreviousButton()->isHidden(), hide);
    }

    // Back off again.
    flip(SettingsSwitch::BackgroundColor);
    EXPECT_NE(reader->view()->backgroundColor(), std::optional(platform::ui::Color::black()));
    nav->dismissViewController(false);
}

// In dark mode a page takes the system background colour whatever the black-background switch says, as the
// reader's own view does; in the light appearance the switch gives black or white. Pages made at the
// opening and pages the switch tells alike.
TEST_F(ReaderSettings, InDarkModeThePageTakesTheSystemBackgroundWhateverTheSwitch) {
    using platform::ui::Color;
    const Color system = Color::system(platform::ui::SystemColor::SystemBackground);
    struct Case {
        const char* name;
        bool dark;
        Color off, on; // the switch off (as opened) and on
    } cases[] = {
        {"light", false, Color::white(1), Color::black()},
        {"dark", true, system, system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ui::Application::shared().setDarkMode(c.dark);
        auto settings = openSettings();
        ASSERT_TRUE(settings);
        auto pageBackground = [&] {
            return reader->pageViewController()->viewControllers()[0]->view()->backgroundColor();
        };
        auto flip = [&] { ASSERT_TRUE(settings->switchFor(SettingsSwitch::BackgroundColor)->sendTap()); };
        ASSERT_FALSE(settings->switchFor(SettingsSwitch::BackgroundColor)->isOn());
        EXPECT_EQ(pageBackground(), std::optional(c.off));
        flip();
        EXPECT_EQ(pageBackground(), std::optional(c.on));
        flip();
        EXPECT_EQ(pageBackground(), std::optional(c.off));
        nav->dismissViewController(false);
        reader->willGoToShelfView();
        nav->popViewController(false);
        drainMain("the reader to leave");
        reader.reset();
    }
}

// On a phone the settings cover the reader, which hides the status bar behind them: their title bar moves
// up to the screen's top edge, so no strip is left above it where the rows scroll through.
TEST_F(ReaderSettings, OnAPhoneTheSettingsTitleBarLeavesNoStripAboveIt) {
    auto& app = platform::ui::Application::shared();
    auto settings = openSettings();
    ASSERT_TRUE(settings);
    platform::RunLoop::main().drain();
    app.layoutIfNeeded();
    auto* navigation = settings->navigationController();
    ASSERT_TRUE(navigation);
    const auto& bar = navigation->navigationBar();
    const auto frame = bar.convertRectTo(bar.bounds(), nullptr);
    EXPECT_DOUBLE_EQ(frame.minY(), app.statusBarHeight()) << "right below the status bar, or at the top";
    EXPECT_DOUBLE_EQ(frame.minY() - bar.backgroundExtensionAbove(), 0) << "drawn from the screen's top";
    // Back at the list's top, the list starts right below the bar.
    auto& table = *settings->tableView();
    table.userScroll({0, -5000}, false);
    app.layoutIfNeeded();
    const auto tableTop = table.convertRectTo(table.bounds(), nullptr).minY();
    EXPECT_DOUBLE_EQ(tableTop + table.adjustedContentInset().top, frame.maxY());
    EXPECT_DOUBLE_EQ(table.contentOffset().y, -table.adjustedContentInset().top);
    nav->dismissViewController(false);
}

TEST_F(ReaderSettings, OnATabletTheSettingsAreAFormSheetWithTheReaderAsDelegate) {
    platform::ui::Device::current().setDeviceClass(platform::ui::DeviceClass::Pad97);
    auto settings = openSettings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->settingsDelegate().get(), static_cast<SettingsDelegate*>(reader.get()));
    EXPECT_EQ(nav->presentedViewController()->modalPresentationStyle(),
              platform::ui::ModalPresentationStyle::FormSheet);
    nav->dismissViewController(false);
}

} // namespace

namespace {

// Night mode's forced appearance is the window's until night mode is switched again: a screen pushed over
// the reader and the screen under it once the reader goes keep it. The status bar is light over the reader
// only.
TEST_F(NightAndReload, TheForcedAppearanceStaysAfterTheReaderGoes) {
    using platform::ui::UserInterfaceStyle;
    auto& app = platform::ui::Application::shared();
    struct Case {
        const char* name;
        bool nightOn;
    } cases[] = {
        {"night on", true},
        {"night on then off", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto forced = c.nightOn ? UserInterfaceStyle::Dark : UserInterfaceStyle::Light;
        window->setOverrideUserInterfaceStyle(UserInterfaceStyle::Unspecified);
        EXPECT_FALSE(app.isStatusBarLight());
        prefs().setBool("blackBgInReader", true);
        openChapter({.settle = false});
        EXPECT_TRUE(app.isStatusBarLight()) << "white clock over the black reader";
        // The settings panel's night button, as a person taps it.
        reader->showPageSettingPopOver();
        auto panel = std::dynamic_pointer_cast<pageSettingPopViewController>(reader->sharePopOver());
        ASSERT_TRUE(panel);
        panel->nightModeControl();
        EXPECT_EQ(window->overrideUserInterfaceStyle(), UserInterfaceStyle::Dark);
        if (!c.nightOn) {
            panel->nightModeControl();
            EXPECT_EQ(window->overrideUserInterfaceStyle(), UserInterfaceStyle::Light);
        }
        reader->dismissSharePopOver();
        // A screen pushed over the reader, then back.
        auto over = std::make_shared<platform::ui::ViewController>();
        nav->pushViewController(over, false);
        EXPECT_EQ(window->overrideUserInterfaceStyle(), forced);
        EXPECT_EQ(platform::ui::Device::current().isDarkMode(), c.nightOn);
        EXPECT_FALSE(app.isStatusBarLight());
        nav->popViewController(false);
        EXPECT_EQ(window->overrideUserInterfaceStyle(), forced);
        // Leaving the reader.
        nav->popViewController(false);
        EXPECT_EQ(window->overrideUserInterfaceStyle(), forced);
        EXPECT_EQ(platform::ui::Device::current().isDarkMode(), c.nightOn);
        EXPECT_FALSE(app.isStatusBarLight());
        reader.reset();
        prefs().setBool("night_mode_enabled", false);
    }
}

// The reader asks for a light status bar over its dark translucent bar, whatever its page's colour and the
// application's own style; the bar draws its background up under the status bar.
TEST_F(NightAndReload, TheStatusBarIsLightOverTheReaderWhateverItsBackground) {
    auto& app = platform::ui::Application::shared();
    struct Case {
        const char* name;
        bool blackBackground;
        bool dark;
    } cases[] = {
        {"white page", false, false},
        {"black page", true, false},
        {"dark mode", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.setStatusBarStyle(platform::ui::StatusBarContent::Default);
        app.setDarkMode(c.dark);
        prefs().setBool("blackBgInReader", c.blackBackground);
        openChapter({.settle = false});
        EXPECT_TRUE(app.isStatusBarLight());
        // The bars shown by a tap: the status bar over the navigation bar's background.
        tapMiddle();
        clock->advanceBy(1);
        app.layoutIfNeeded();
        ASSERT_FALSE(nav->isNavigationBarHidden());
        ASSERT_FALSE(app.isStatusBarHidden());
        EXPECT_TRUE(app.isStatusBarLight());
        EXPECT_TRUE(app.snapshot()["statusBar"]["light"].get<bool>());
        const auto& bar = nav->navigationBar();
        EXPECT_DOUBLE_EQ(bar.convertRectTo(bar.bounds(), nullptr).minY(), 20);
        EXPECT_DOUBLE_EQ(bar.backgroundExtensionAbove(), 20);
        nav->popViewController(false);
        reader.reset();
        app.setDarkMode(false);
    }
}

// Switched dark and back while reading: the reader and its page take the system background in the dark,
// and the black background setting holds again back in the light.
TEST_F(NightAndReload, TheBackgroundFollowsTheSystemAppearance) {
    using platform::ui::Color;
    auto& app = platform::ui::Application::shared();
    const Color system = Color::system(platform::ui::SystemColor::SystemBackground);
    for (bool black : {false, true}) {
        SCOPED_TRACE(black ? "black background" : "white background");
        prefs().setBool("blackBgInReader", black);
        openChapter({.settle = false});
        const Color light = black ? Color::black() : Color::white(1);
        auto page = [&] {
            return reader->pageViewController()->viewControllers()[0]->view()->backgroundColor();
        };
        for (bool dark : {true, false}) {
            app.setDarkMode(dark);
            ASSERT_TRUE(reader->view()->backgroundColor());
            ASSERT_TRUE(page());
            EXPECT_EQ(reader->view()->backgroundColor()->hex(), (dark ? system : light).hex());
            EXPECT_EQ(page()->hex(), (dark ? system : light).hex());
        }
        nav->popViewController(false);
        reader.reset();
    }
}

// The container the reader leaves may be a plain one that nothing recolours (the search presents its own):
// the bar it leaves behind keeps following the appearance, switched either way after the reader went.
TEST_F(NightAndReload, TheBarLeftBehindFollowsLaterAppearanceChanges) {
    using platform::ui::Color;
    auto& app = platform::ui::Application::shared();
    const auto brand = Color::rgb255(228, 45, 88).hex();
    const auto grouped = Color::system(platform::ui::SystemColor::SystemGroupedBackground).hex(true);
    for (bool darkWhileReading : {false, true}) {
        SCOPED_TRACE(darkWhileReading ? "read in dark" : "read in light");
        app.setDarkMode(darkWhileReading);
        openChapter({.settle = false});
        nav->popViewController(false);
        reader.reset();
        for (bool dark : {!darkWhileReading, darkWhileReading}) {
            SCOPED_TRACE(dark ? "switched to dark" : "switched to light");
            app.setDarkMode(dark);
            const auto& tint = nav->navigationBar().barTintColor();
            ASSERT_TRUE(tint);
            EXPECT_EQ(tint->hex(), dark ? grouped : brand);
        }
    }
    app.setDarkMode(false);
}

} // namespace

namespace {

// Opened as a person opens them (the bars shown, the settings panel, its more-settings button), the
// settings show from their top on every device, upright and turned, and again when opened a second time:
// the first section's header and its first row just below the title bar.
TEST_F(ReaderSettings, TheSettingsOpenAtTheirTopOnEveryDevice) {
    using platform::ui::DeviceClass;
    using platform::ui::Orientation;
    ApplicationProcess::registerScenes();
    auto& app = platform::ui::Application::shared();
    for (auto device : {DeviceClass::Phone35, DeviceClass::Phone40, DeviceClass::Phone47,
                        DeviceClass::Phone55, DeviceClass::Phone58, DeviceClass::Phone65, DeviceClass::Pad97,
                        DeviceClass::Pad105, DeviceClass::Pad11, DeviceClass::Pad129})
        for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
            SCOPED_TRACE(::testing::Message()
                         << "device " << static_cast<int>(device)
                         << (orientation == Orientation::Portrait ? " upright" : " turned"));
            app.rotate(orientation);
            useDevice(device);
            openChapter();
            for (int opening = 0; opening < 2; ++opening) {
                SCOPED_TRACE(::testing::Message() << "opening " << opening + 1);
                auto settings = openSettingsFromThePanel();
                ASSERT_TRUE(settings);
                drainMain("the settings screen to show");
                app.layoutIfNeeded();
                auto* navigation = settings->navigationController();
                ASSERT_TRUE(navigation);
                auto& table = *settings->tableView();
                const auto& bar = navigation->navigationBar();
                const double barEnd = bar.convertRectTo(bar.bounds(), nullptr).maxY();
                // The reading rows come first where the list is long enough to bring their first row to
                // the top; everywhere else the list shows from its top, never from its end.
                const double top = table.adjustedContentInset().top;
                const double furthest = table.contentSize().height + table.adjustedContentInset().bottom -
                                        table.bounds().height();
                const bool readingFirst = table.rectForRow({2, 0}).y() - top <= furthest;
                if (readingFirst) {
                    EXPECT_DOUBLE_EQ(table.contentOffset().y, table.rectForRow({2, 0}).y() - top)
                        << "the reading rows' first just below the title bar";
                } else {
                    EXPECT_DOUBLE_EQ(table.contentOffset().y, -top) << "at the top";
                    EXPECT_DOUBLE_EQ(table.convertRectTo(table.rectForHeader(0), nullptr).minY(),
                                     barEnd + table.rectForHeader(0).y())
                        << "\"General\" just below the title bar";
                    const auto row = table.cellForRow({0, 0});
                    ASSERT_TRUE(row) << "the first row is not laid out";
                    const auto shown = row->convertRectTo(row->bounds(), nullptr);
                    EXPECT_GT(shown.minY(), barEnd);
                    EXPECT_LT(shown.maxY(), table.convertRectTo(table.bounds(), nullptr).maxY());
                }
                settings->closeButtonClicked();
                clock->advanceBy(1);
                drainMain("the settings screen to close");
                ASSERT_FALSE(nav->presentedViewController());
            }
            reader->willGoToShelfView();
            nav->popViewController(false);
            reader.reset();
            drainMain("the main loop to run dry once the reader has gone");
            app.rotate(Orientation::Portrait);
        }
}

// As a person does it: the bars shown, the settings panel, its more-settings button, the settings screen
// closed again; a tap on the page then brings the bars back and takes them away as before.
TEST_F(ReaderSettings, AfterTheSettingsScreenClosesATapStillTogglesTheBars) {
    ApplicationProcess::registerScenes();
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "tablet" : "phone");
        if (pad) platform::ui::Device::current().setDeviceClass(platform::ui::DeviceClass::Pad97);
        openChapter();
        auto settings = openSettingsFromThePanel();
        ASSERT_TRUE(settings);
        settings->closeButtonClicked();
        clock->advanceBy(1);
        drainMain("the settings screen to close");
        ASSERT_FALSE(nav->presentedViewController());
        ASSERT_TRUE(reader->navigationBarIsInvisible()) << "the hand-off hid the bars";

        for (bool shown : {true, false, true}) {
            tapMiddle();
            clock->advanceBy(1);
            EXPECT_EQ(!reader->navigationBarIsInvisible(), shown);
            EXPECT_EQ(!reader->toolBar()->isHidden(), shown);
        }
        reader->willGoToShelfView();
        nav->popViewController(false);
        reader.reset();
        drainMain("the main loop to run dry once the reader has gone");
    }
}

} // namespace
