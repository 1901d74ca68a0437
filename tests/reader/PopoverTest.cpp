/*
 * Tests the reader's page-setting panel, both on its own over a recording delegate and inside a
 * real reader. The Panel fixture builds the panel from its layout, with a RecordingReader as its
 * delegate. The recorder tags each call with the scroll mode and reading order stored at that
 * moment, so the tests can check which call came and what had already been saved before it. Prefs
 * bundles the six layout booleans, writes them to the standard preferences and reads them back for
 * comparison. ReaderPopover opens the panel from a ChapterTest reader and checks how it is
 * presented, the round trip through the strip, night dimming and toasts.
 */
#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ReaderStrip.h"
#include "Classes/Reader/pageSettingPopViewController.h"
#include "platform/foundation/Strings.h"
#include "platform/services/ScreenBrightness.h"
#include "platform/ui/Button.h"
#include "platform/ui/IndicatorSegmentedControl.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toast.h"
#include "reader/ReaderFixture.h"

using namespace readertest;
using namespace platform::ui;

namespace {

// Both the panel and the tests read and write the standard preferences, so a check here sees
// exactly what the panel stored.
platform::Preferences& prefs() {
    return platform::Preferences::standard();
}
bool pref(const char* key) {
    return prefs().boolForKey(key);
}

// Records what the panel tells the reader, with the reading order and mode stored at that moment.
class RecordingReader final : public PopViewDelegate {
public:
    std::vector<std::string> calls;
    std::vector<double> dims;
    // Appends " scroll" or " curl", then " rtl" or " ltr", as stored when the call arrives. So
    // "direction curl rtl" means the reverse order was already saved when the reader was told.
    void note(std::string call) {
        calls.push_back(std::move(call) + (pref("isScrollMode") ? " scroll" : " curl") +
                        (pref("isScrollToLeft") ? " rtl" : " ltr"));
    }
    // The arguments become words. For example, switchPageMode(1, false, false) while scroll and
    // left-to-right are stored records "mode 1 scroll ltr".
    void switchPageMode(int64_t mode, bool two, bool changed) override {
        note("mode " + std::to_string(mode) + (two ? " two" : "") + (changed ? " changed" : ""));
    }
    void switchPageScrollDirection() override { note("direction"); }
    void switchToOneOrTwoPagesInLandscapIpad() override { note("pages"); }
    void switchToNightModeOrNot() override { note("night"); }
    void removeCollectionView() override { note("removeStrip"); }
    void switchToContinualReadMode() override { note("strip"); }
    // Dimming strengths are kept apart and untagged, so the tests can compare the exact values.
    void adjustDimInNightMode(double alpha) override { dims.push_back(alpha); }
    void reloadClicked() override { note("reload"); }
    void moreSetting() override { note("more"); }
    void lockTypeClicked() override { note("lock"); }
};

// The field order matches both apply() and stored(), and brace lists in the tests follow it.
// Fields left out are false, so {false, false, true, true} means horizontal, right-to-left page
// curl.
struct Prefs {
    bool strip = false, scroll = false, horizontal = false, rtl = false, modified = false, single = false;
    void apply() const {
        prefs().setBool("isContinualScroll", strip);
        prefs().setBool("isScrollMode", scroll);
        prefs().setBool("isScrollHorizontally", horizontal);
        prefs().setBool("isScrollToLeft", rtl);
        prefs().setBool("isScrollToLeftModified", modified);
        prefs().setBool("singlePageInLandscape", single);
    }
    static Prefs stored() {
        return {pref("isContinualScroll"), pref("isScrollMode"),           pref("isScrollHorizontally"),
                pref("isScrollToLeft"),    pref("isScrollToLeftModified"), pref("singlePageInLandscape")};
    }
    friend bool operator==(const Prefs&, const Prefs&) = default;
};

// Lets gtest print both sides when a Prefs comparison fails.
std::ostream& operator<<(std::ostream& o, const Prefs& p) {
    return o << "strip " << p.strip << " scroll " << p.scroll << " horizontal " << p.horizontal << " rtl "
             << p.rtl << " modified " << p.modified << " single " << p.single;
}

// A panel over a recording reader, without a screen around it.
class Panel : public ::testing::Test {
protected:
    // Each test starts with a new TempHome, a reset device and application, a portrait screen and
    // a reset brightness.
    void SetUp() override {
        home = std::make_unique<TempHome>();
        Device::current().reset();
        Application::shared().reset();
        Screen::main().setInterfaceOrientation(Orientation::Portrait);
        platform::ScreenBrightness::shared().resetForTesting();
        reader = std::make_shared<RecordingReader>();
    }
    void TearDown() override {
        // The panel is released before the shared singletons are reset and the home is dropped.
        panel.reset();
        Device::current().reset();
        Application::shared().reset();
        platform::ScreenBrightness::shared().resetForTesting();
        home.reset();
    }
    void tablet(bool landscape) {
        Device::current().setDeviceClass(DeviceClass::Pad97);
        Screen::main().setInterfaceOrientation(landscape ? Orientation::LandscapeLeft
                                                         : Orientation::Portrait);
    }
    // The delegate is set before view() loads the layout, so calls made during loading reach the
    // recorder. One example is the night test's first 0.5 dim.
    void load() {
        panel = pageSettingPopViewController::fromLayout();
        panel->setPopViewDelegate(reader);
        panel->view();
    }
    // A button counts as inert when it takes no touches.
    bool inert(const std::shared_ptr<Button>& b) const { return !b->isUserInteractionEnabled(); }
    Image shown(const std::shared_ptr<Button>& b) const { return *b->image(); }
    const pageSettingPopViewController::Images& img() const { return panel->images(); }
    // The panel's disabled rendering of an image, which is what inert buttons are expected to
    // show.
    Image grey(const Image& i) const { return panel->disabled(i); }

    std::unique_ptr<TempHome> home;
    std::shared_ptr<RecordingReader> reader;
    std::shared_ptr<pageSettingPopViewController> panel;
};

// ---- Loading -------------------------------------------------------------------------------------------

struct LoadCase {
    const char* name;
    Prefs prefs;
    bool tablet, landscape;
    int readMode, direction;
    bool directionInert, pagesInert, axisInert, modeInert;
};

// Read-mode segments are 0 strip, 1 scroll and 2 curl; direction segments are 0 vertical, 1
// left-to-right and 2 right-to-left. The strip greys the direction control and makes it inert. A
// landscape tablet in two pages makes the axis and mode buttons inert, and the mode button shows
// grey curl even though scroll is stored.
TEST_F(Panel, EveryOpeningReadsItsStateFromThePreferences) {
    for (const LoadCase& c : std::vector<LoadCase>{
             // name, prefs {strip, scroll, horizontal, rtl, modified, single}, tablet, landscape,
             // read mode, direction, inert: direction, pages, axis, mode
             {"strip", {true, false, true, false, true, false}, false, false, 0, 0, true, true, false, false},
             {"curl ltr", {false, false, true, false}, false, false, 2, 1, false, false, false, false},
             {"scroll rtl", {false, true, true, true}, false, false, 1, 2, false, false, false, false},
             {"vertical", {false, false, false, false}, false, false, 2, 0, false, false, false, false},
             {"two pages", {false, true, true, true}, true, true, 1, 2, false, false, true, true},
             {"one page",
              {false, true, true, false, false, true},
              true,
              true,
              1,
              1,
              false,
              false,
              false,
              false},
         }) {
        SCOPED_TRACE(c.name);
        c.prefs.apply();
        // The device is reset on every case, so an earlier tablet case does not leak into a phone
        // case.
        Device::current().reset();
        if (c.tablet) tablet(c.landscape);
        load();
        EXPECT_EQ(panel->layoutName(), c.tablet ? "pageSettingPad" : "pageSettingPhone");
        EXPECT_EQ(panel->readmodeControlView()->selectedSegmentIndex(), c.readMode);
        EXPECT_EQ(panel->directionControlView()->selectedSegmentIndex(), c.direction);
        EXPECT_EQ(!panel->directionControlView()->isUserInteractionEnabled(), c.directionInert);
        EXPECT_EQ(panel->directionControlView()->sectionImages(),
                  c.prefs.strip ? img().directionDisableImages : img().directionImages);
        EXPECT_EQ(inert(panel->singlePageInlandscapeButton()), c.pagesInert);
        EXPECT_EQ(inert(panel->scrollDirectionButton()), c.axisInert);
        EXPECT_EQ(inert(panel->pageScrollModeButton()), c.modeInert);
        if (c.modeInert) {
            EXPECT_EQ(shown(panel->pageScrollModeButton()), grey(img().pageCurl));
            EXPECT_EQ(shown(panel->scrollDirectionButton()), grey(img().scrollHorizontal));
        } else {
            EXPECT_EQ(shown(panel->pageScrollModeButton()),
                      c.prefs.scroll ? img().pageScroll : img().pageCurl);
        }
        // The selected segment shows its sky-blue image, the others their plain one.
        const int sel = c.readMode;
        EXPECT_EQ(*panel->readmodeControlView()->shownImage(sel),
                  panel->readmodeControlView()->sectionSelectedImages()[static_cast<size_t>(sel)]);
        EXPECT_EQ(*panel->readmodeControlView()->shownImage((sel + 1) % 3),
                  panel->readmodeControlView()->sectionImages()[static_cast<size_t>((sel + 1) % 3)]);
        EXPECT_EQ(panel->readmodeControlView()->frame(), (Rect{20, 50, 220, 60}));
        EXPECT_EQ(panel->directionControlView()->frame(), (Rect{20, 117, 220, 60}));
        // Both segment images tinted: the selected ones sky blue.
        EXPECT_EQ(panel->readmodeControlView()->sectionSelectedImages()[0].tint, Color::rgb255(0, 178, 238));
    }
    // A phone paging vertically: the order button is grey and inert; a tablet's shows "down".
    Prefs{false, false, false, false}.apply();
    Device::current().reset();
    load();
    EXPECT_TRUE(inert(panel->pageScrollDirectionButton()));
    EXPECT_EQ(shown(panel->pageScrollDirectionButton()), grey(img().down));
    tablet(false);
    load();
    EXPECT_FALSE(inert(panel->pageScrollDirectionButton()));
    EXPECT_EQ(shown(panel->pageScrollDirectionButton()), img().down);
    prefs().setBool("isScrollToLeft", true);
    load();
    EXPECT_EQ(shown(panel->pageScrollDirectionButton()), img().up);
}

// ---- Direction -----------------------------------------------------------------------------------------

struct DirectionCase {
    const char* name;
    bool tablet;
    Prefs before;
    int segment;
    Prefs after;
    std::vector<std::string> calls;
};

// Cases where the order flips (rtl and ltr swapped, or rtl suspended or restored) tell the reader
// "direction". Cases where only the axis changes tell "mode", numbered 0 for curl and 1 for scroll
// as stored. Leaving rtl for vertical on a phone stores the suspension as isScrollToLeftModified.
// Segment 2 restores rtl and clears it, and segment 1 just clears it.
TEST_F(Panel, EachDirectionRowStoresItsOrderAndMirrorsOnlyWhenItChanged) {
    for (const DirectionCase& c : std::vector<DirectionCase>{
             {"rtl to vertical suspends",
              false,
              {false, false, true, true, false},
              0,
              {false, false, false, false, true},
              {"direction curl ltr"}},
             {"ltr to vertical",
              false,
              {false, false, true, false, false},
              0,
              {false, false, false, false, false},
              {"mode 0 curl ltr"}},
             {"suspended comes back",
              false,
              {false, false, false, false, true},
              2,
              {false, false, true, true, false},
              {"direction curl rtl"}},
             {"left to right drops the suspension",
              false,
              {false, true, false, false, true},
              1,
              {false, true, true, false, false},
              {"mode 1 scroll ltr"}},
             {"vertical to left to right",
              false,
              {false, false, false, false, false},
              1,
              {false, false, true, false, false},
              {"mode 0 curl ltr"}},
             {"ltr to rtl",
              false,
              {false, false, true, false, false},
              2,
              {false, false, true, true, false},
              {"direction curl rtl"}},
             {"rtl to ltr",
              false,
              {false, false, true, true, false},
              1,
              {false, false, true, false, false},
              {"direction curl ltr"}},
             // A tablet may read right to left in vertical paging: "left to right" flips the order, "right
             // to left" keeps the page where it is.
             {"tablet vertical rtl to ltr",
              true,
              {false, false, false, true, false},
              1,
              {false, false, true, false, false},
              {"direction curl ltr"}},
             {"tablet vertical rtl to rtl",
              true,
              {false, false, false, true, false},
              2,
              {false, false, true, true, false},
              {"mode 0 curl rtl"}},
         }) {
        SCOPED_TRACE(c.name);
        Device::current().reset();
        if (c.tablet) tablet(false);
        c.before.apply();
        load();
        reader->calls.clear();
        // The segment is set and then the handler is called directly, as a value-changed event
        // would do.
        panel->directionControlView()->setSelectedSegmentIndex(c.segment);
        panel->directionSegmentedControlChangedValue();
        EXPECT_EQ(Prefs::stored(), c.after);
        EXPECT_EQ(reader->calls, c.calls);
    }
    // Ignored while the strip is shown: its control takes no touches and the handler does nothing.
    Prefs{true, false, true, false}.apply();
    load();
    reader->calls.clear();
    // In strip mode the tap is refused, and calling the handler anyway must record nothing.
    EXPECT_FALSE(panel->directionControlView()->userTapSegment(2));
    panel->directionSegmentedControlChangedValue();
    EXPECT_TRUE(reader->calls.empty());
}

TEST_F(Panel, TheAxisButtonSuspendsRightToLeftAndBringsItBack) {
    Prefs{false, false, true, true}.apply();
    load();
    // From horizontal rtl, going vertical suspends rtl. The reader is told "direction" because the
    // order flipped, and the phone's order button goes inert.
    panel->scrollDicrectionButtonClicked(); // to vertical
    EXPECT_EQ(Prefs::stored(), (Prefs{false, false, false, false, true}));
    EXPECT_EQ(reader->calls, std::vector<std::string>{"direction curl ltr"});
    EXPECT_EQ(shown(panel->scrollDirectionButton()), img().scrollVertical);
    EXPECT_TRUE(inert(panel->pageScrollDirectionButton())); // a phone
    reader->calls.clear();
    // Going back restores rtl, clears the suspension and shows the live left-arrow order button.
    panel->scrollDicrectionButtonClicked(); // back to horizontal
    EXPECT_EQ(Prefs::stored(), (Prefs{false, false, true, true, false}));
    EXPECT_EQ(reader->calls, std::vector<std::string>{"direction curl rtl"});
    EXPECT_EQ(shown(panel->pageScrollDirectionButton()), img().left);
    EXPECT_FALSE(inert(panel->pageScrollDirectionButton()));
    // Left to right: the axis changes with a plain rebuild.
    prefs().setBool("isScrollToLeft", false);
    reader->calls.clear();
    panel->scrollDicrectionButtonClicked();
    EXPECT_EQ(reader->calls, std::vector<std::string>{"mode 0 curl ltr"});
}

// Four actions give three calls, because the second curl choice changes nothing. The tags show
// each mode was stored before the call: scroll by the time "mode 1" arrives. The final toggle goes
// from scroll back to curl.
TEST_F(Panel, TheModeIsStoredBeforeTheReaderIsTold) {
    Prefs{false, true, true, false}.apply();
    load();
    panel->typePagecurl();
    panel->typePagecurl(); // already curling: nothing
    panel->typeScroll();
    panel->pageScrollModeButtonClicked();
    EXPECT_EQ(reader->calls,
              (std::vector<std::string>{"mode 0 curl ltr", "mode 1 scroll ltr", "mode 0 curl ltr"}));
    EXPECT_EQ(shown(panel->pageScrollModeButton()), img().pageCurl);
    EXPECT_EQ(panel->typePagecurlButton()->borderWidth(), 0); // the pair shows the last pair choice
    EXPECT_EQ(panel->typePageScrollButton()->borderWidth(), 2);
}

TEST_F(Panel, LeavingTheStripBringsASuspendedRightToLeftBackWithoutAnotherRebuild) {
    // Strip with rtl suspended: tapping scroll first removes the strip while curl ltr is still
    // stored. It then stores scroll and rtl and sends a single direction call, with no separate
    // mode call.
    Prefs{true, false, true, false, true}.apply();
    load();
    ASSERT_TRUE(panel->readmodeControlView()->userTapSegment(1));
    EXPECT_EQ(Prefs::stored(), (Prefs{false, true, true, true, false}));
    EXPECT_EQ(reader->calls, (std::vector<std::string>{"removeStrip curl ltr", "direction scroll rtl"}));
    EXPECT_EQ(panel->directionControlView()->selectedSegmentIndex(), 2);
    EXPECT_TRUE(panel->directionControlView()->isUserInteractionEnabled());
    EXPECT_EQ(panel->directionControlView()->sectionImages(), img().directionImages);
    // Back to the strip: the direction goes grey and inert on segment 0.
    reader->calls.clear();
    // The strip call arrives with scroll and rtl still stored. The direction control returns to
    // segment 0, and the pages button goes inert.
    ASSERT_TRUE(panel->readmodeControlView()->userTapSegment(0));
    EXPECT_EQ(reader->calls, std::vector<std::string>{"strip scroll rtl"});
    EXPECT_TRUE(pref("isContinualScroll"));
    EXPECT_EQ(panel->directionControlView()->selectedSegmentIndex(), 0);
    EXPECT_FALSE(panel->directionControlView()->isUserInteractionEnabled());
    EXPECT_TRUE(inert(panel->singlePageInlandscapeButton()));
}

// With no strength stored, the slider starts at 0.5 and the layer is told 0.5 on load. Each drag
// step tells the layer, but only the release writes night_mode_ALPHA.
TEST_F(Panel, NightModeTakesTheSliderAndOnlyAReleaseStoresIt) {
    prefs().setBool("night_mode_enabled", true);
    load();
    EXPECT_DOUBLE_EQ(panel->screenBrightnessSliderBar()->value(), 0.5);
    EXPECT_EQ(reader->dims, std::vector<double>{0.5}); // nothing stored: the layer is told 0.5
    auto slider = panel->screenBrightnessSliderBar();
    slider->userDragTo(0.8);
    slider->userDragTo(0.95);
    EXPECT_EQ(reader->dims, (std::vector<double>{0.5, 0.8, 0.95}));
    EXPECT_FALSE(prefs().objectForKey("night_mode_ALPHA")); // not while the finger moves
    slider->userRelease();
    EXPECT_DOUBLE_EQ(prefs().doubleForKey("night_mode_ALPHA"), 0.95);
    // Stored: the next opening shows it and tells the layer nothing.
    reader->dims.clear();
    load();
    EXPECT_DOUBLE_EQ(panel->screenBrightnessSliderBar()->value(), 0.95);
    EXPECT_TRUE(reader->dims.empty());

    // Off: the slider shows and sets the screen's brightness and stores nothing.
    platform::ScreenBrightness::shared().setBrightness(0.3);
    panel->nightModeControl();
    EXPECT_FALSE(pref("night_mode_enabled"));
    EXPECT_EQ(reader->calls, std::vector<std::string>{"night curl ltr"});
    EXPECT_DOUBLE_EQ(panel->screenBrightnessSliderBar()->value(), 0.3);
    EXPECT_EQ(*panel->nightModeControlButton()->image(), *img().sunImage);
    panel->screenBrightnessSliderBar()->userDragTo(0.7);
    panel->screenBrightnessSliderBar()->userRelease();
    EXPECT_DOUBLE_EQ(platform::ScreenBrightness::shared().brightness(), 0.7);
    EXPECT_DOUBLE_EQ(prefs().doubleForKey("night_mode_ALPHA"), 0.95);
    EXPECT_TRUE(reader->dims.empty());
    // On again: the stored strength.
    panel->nightModeControl();
    EXPECT_DOUBLE_EQ(panel->screenBrightnessSliderBar()->value(), 0.95);
    EXPECT_EQ(*panel->nightModeControlButton()->image(), *img().moonImage);
}

TEST_F(Panel, TheNightSwitchForcesTheWindowsAppearance) {
    // A key window with a root controller and a dark system setting. The switch must override the
    // window's style both ways.
    auto window = std::make_shared<Window>();
    window->setRootViewController(std::make_shared<ViewController>());
    window->makeKeyAndVisible();
    Device::current().setDarkModeSetting(true);
    load();
    panel->nightModeControl(); // on
    EXPECT_EQ(window->overrideUserInterfaceStyle(), UserInterfaceStyle::Dark);
    // Off forces Light even though the system is dark, and the application snapshot reports the
    // screen as not dark.
    panel->nightModeControl(); // off: light, over the dark system appearance
    EXPECT_EQ(window->overrideUserInterfaceStyle(), UserInterfaceStyle::Light);
    EXPECT_FALSE(window->isDarkAppearance());
    EXPECT_FALSE(Application::shared().snapshot()["screen"]["dark"].get<bool>());
}

TEST_F(Panel, LockingInLandscapeLocksToLandscapeAndUnlockingKeepsIt) {
    tablet(true);
    load();
    // Locking in landscape stores both the lock and landscape, and shows the lock image.
    panel->lockScreenButtonClicked();
    EXPECT_TRUE(pref("lockSrcreenOritation"));
    EXPECT_TRUE(pref("lockLandscape"));
    EXPECT_EQ(shown(panel->lockScreenButton()), *img().lock);
    Screen::main().setInterfaceOrientation(Orientation::Portrait);
    // Unlocking after turning to portrait clears the lock but keeps lockLandscape. The third
    // click, now in portrait, leaves lockLandscape false.
    panel->lockScreenButtonClicked();
    EXPECT_FALSE(pref("lockSrcreenOritation"));
    EXPECT_TRUE(pref("lockLandscape"));
    EXPECT_EQ(shown(panel->lockScreenButton()), *img().unlock);
    panel->lockScreenButtonClicked();
    EXPECT_FALSE(pref("lockLandscape"));
}

TEST_F(Panel, TwoPagesInLandscapeGreyTheAxisAndModeButtons) {
    // A landscape tablet, one page, scroll mode stored.
    Prefs{false, true, true, false, false, true}.apply();
    tablet(true);
    load();
    EXPECT_EQ(shown(panel->singlePageInlandscapeButton()), img().singlePage);
    // Going to two pages sends a single "pages" call, and makes the axis and mode buttons inert,
    // with the mode button showing grey curl.
    panel->singlePageInLandscapeButtonClicked(); // to two pages
    EXPECT_FALSE(pref("singlePageInLandscape"));
    EXPECT_EQ(reader->calls, std::vector<std::string>{"pages scroll ltr"});
    EXPECT_EQ(shown(panel->singlePageInlandscapeButton()), img().twopageInLand);
    EXPECT_TRUE(inert(panel->scrollDirectionButton()));
    EXPECT_TRUE(inert(panel->pageScrollModeButton()));
    EXPECT_EQ(shown(panel->pageScrollModeButton()), grey(img().pageCurl));
    // Going back to one page shows the stored scroll mode again.
    panel->singlePageInLandscapeButtonClicked(); // back to one: the stored mode's image
    EXPECT_FALSE(inert(panel->scrollDirectionButton()));
    EXPECT_FALSE(inert(panel->pageScrollModeButton()));
    EXPECT_EQ(shown(panel->pageScrollModeButton()), img().pageScroll);
}

TEST_F(Panel, ReloadAndMoreGoToTheReader) {
    load();
    // Each tap is passed straight to the delegate, in order.
    panel->reloadBtn()->sendTap();
    panel->moreSettings()->sendTap();
    EXPECT_EQ(reader->calls, (std::vector<std::string>{"reload curl ltr", "more curl ltr"}));
}

// ---- With the reader ------------------------------------------------------------------------------------

class ReaderPopover : public ChapterTest {
protected:
    ReaderPopover() : ChapterTest(6) {}
    // Returns null if the shared popover is missing or is not a page-setting panel.
    std::shared_ptr<pageSettingPopViewController> openPanel() {
        reader->showPageSettingPopOver();
        return std::dynamic_pointer_cast<pageSettingPopViewController>(reader->sharePopOver());
    }
    // The texts of the toasts on the navigation controller's view.
    std::vector<std::string> toasts() const {
        std::vector<std::string> out;
        // Only direct subviews of the navigation view are searched.
        for (const auto& v : nav->view()->subviews())
            if (auto* t = dynamic_cast<Toast*>(v.get())) out.push_back(t->text());
        return out;
    }
};

TEST_F(ReaderPopover, TheSettingsButtonOpensThePanelOnceAndAReloadClosesIt) {
    openChapter();
    reader->bookPageSettings()->sendTap();
    auto panel = std::dynamic_pointer_cast<pageSettingPopViewController>(reader->sharePopOver());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->modalPresentationStyle(), ModalPresentationStyle::Popover);
    EXPECT_EQ(panel->layoutName(), "pageSettingPhone");
    // A second tap on the settings button while the panel is up keeps the same panel rather than
    // opening another one.
    reader->bookPageSettings()->sendTap();
    EXPECT_EQ(reader->sharePopOver(), panel);
    panel->reloadBtn()->sendTap();
    // The dismissal after reload is only checked once the test clock has advanced by 1.
    clock->advanceBy(1);
    EXPECT_FALSE(reader->sharePopOver());
    EXPECT_FALSE(panel->presentingViewController());
}

TEST_F(ReaderPopover, RightToLeftCurlThroughTheStripComesBackRightToLeftOnTheStripsPage) {
    // Runs the round trip twice: back through curl (segment 2) and back through scroll (segment
    // 1).
    for (const int back : {2, 1}) {
        SCOPED_TRACE(back == 2 ? "back in page curl" : "back in page scroll");
        prefs().setBool("isContinualScroll", false);
        prefs().setBool("isScrollMode", false);
        prefs().setBool("isScrollHorizontally", true);
        prefs().setBool("isScrollToLeft", true);
        prefs().setBool("isScrollToLeftModified", false);
        openChapter({.start = 3});
        auto panel = openPanel();
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->directionControlView()->selectedSegmentIndex(), 2);
        // Entering the strip from rtl clears isScrollToLeft, marks it suspended and shows the
        // continual-scroll toast.
        ASSERT_TRUE(panel->readmodeControlView()->userTapSegment(0));
        ASSERT_TRUE(reader->strip());
        EXPECT_FALSE(reader->pageViewController());
        EXPECT_FALSE(pref("isScrollToLeft"));
        EXPECT_TRUE(pref("isScrollToLeftModified"));
        EXPECT_EQ(toasts().back(), platform::localizedString("continualScrollMode"));
        const int64_t stripPage = reader->toPageNum();
        EXPECT_EQ(stripPage, 3);
        const size_t toastsBefore = toasts().size();

        // Leaving the strip restores rtl without a toast. The container's index is mirrored: with
        // 10 pages, strip page 3 becomes index 6, while the page id stays 3.
        ASSERT_TRUE(panel->readmodeControlView()->userTapSegment(back));
        ASSERT_TRUE(reader->pageViewController());
        EXPECT_FALSE(reader->strip());
        EXPECT_TRUE(pref("isScrollToLeft"));
        EXPECT_FALSE(pref("isScrollToLeftModified"));
        EXPECT_EQ(pref("isScrollMode"), back == 1);
        EXPECT_EQ(panel->directionControlView()->selectedSegmentIndex(), 2);
        EXPECT_EQ(reader->pageViewController()->currentPage(), reader->pagesCount() - 1 - stripPage);
        EXPECT_EQ(reader->currentPageId(), stripPage);
        EXPECT_EQ(toasts().size(), toastsBefore); // no toast on this way back
        // Closes the panel and the reader, then drains the main run loop, so the next iteration
        // opens a fresh chapter.
        panel->dismissViewController(false);
        reader->willGoToShelfView();
        nav->popViewController(false);
        platform::RunLoop::main().drain();
    }
}

TEST_F(ReaderPopover, ANightDragSetsTheLayerAndItsReleaseStoresTheStrength) {
    openChapter();
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    // Turning night mode on adds the dim view at 0.5, matching the slider.
    panel->nightModeControlButton()->sendTap();
    ASSERT_TRUE(reader->dimView());
    EXPECT_FLOAT_EQ(reader->dimView()->alpha(), 0.5);
    EXPECT_DOUBLE_EQ(panel->screenBrightnessSliderBar()->value(), 0.5);
    // A drag along the slider to its end and the finger lifted.
    auto slider = panel->screenBrightnessSliderBar();
    // Starts half-way along the slider and 10 points down, converted out of the slider's own
    // coordinates for handlePan. A pan of 1000 to the right runs the slider to its end.
    const Point start = slider->convertPointTo({slider->bounds().width() / 2, 10}, nullptr);
    ASSERT_TRUE(Application::shared().handlePan(start, {1000, 0}));
    EXPECT_DOUBLE_EQ(slider->value(), 1.0);
    // A slider value of 1.0 gives the layer an alpha of 0.9. The pan's release stores 1.0.
    EXPECT_FLOAT_EQ(reader->dimView()->alpha(), 0.9);
    EXPECT_DOUBLE_EQ(prefs().doubleForKey("night_mode_ALPHA"), 1.0);
    slider->userDragTo(0.95);
    slider->userRelease();
    EXPECT_DOUBLE_EQ(prefs().doubleForKey("night_mode_ALPHA"), 0.95);
    // Releasing at 0.95 stores 0.95, while the layer's alpha stays at 0.9.
    EXPECT_FLOAT_EQ(reader->dimView()->alpha(), 0.9);
    panel->nightModeControl();
    EXPECT_FALSE(reader->dimView());
    EXPECT_EQ(window->overrideUserInterfaceStyle(), UserInterfaceStyle::Light);
}

TEST_F(ReaderPopover, AModeChangeRebuildsTheContainerAndNamesTheModeWhereTheDeviceShowsToasts) {
    openChapter({.start = 2});
    auto panel = openPanel();
    ASSERT_TRUE(panel);
    // Choosing scroll rebuilds the container on the same page 2, and shows the localized
    // "scrollmode" toast.
    ASSERT_TRUE(panel->readmodeControlView()->userTapSegment(1));
    EXPECT_TRUE(pref("isScrollMode"));
    ASSERT_TRUE(reader->pageViewController());
    EXPECT_EQ(reader->pageViewController()->currentPage(), 2);
    ASSERT_FALSE(toasts().empty());
    EXPECT_EQ(toasts().back(), platform::localizedString("scrollmode"));
    // Every toast on the navigation view sits at the bottom.
    for (const auto& v : nav->view()->subviews()) {
        if (auto* t = dynamic_cast<Toast*>(v.get())) {
            EXPECT_EQ(t->position(), ToastPosition::Bottom);
        }
    }
}

} // namespace
