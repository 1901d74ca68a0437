// The source list: row states, the search filter, the introduction alert and the list's chrome.
#include "catalogue/SourceListFixture.h"

#include <map>

#include "Classes/Catalogue/SourceRowState.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"

namespace sourcetest {
namespace {

// The test indexes three websites, puts PanelBay and the never-indexed PageDock in the filter, and
// then checks every row's box state, enablement, colours and label colour, first in the light
// appearance and then in the dark.
TEST_F(SourceListTest, RowsDrawInUseSearchedFilteredUnbuiltAndOtherLanguage) {
    installConfiguration(withExtraEnglishSite(configDocument(), "PageDock"));
    useWebsite("mangachan");
    buildIndex("mangachan");
    buildIndex("InkHarbor");
    buildIndex("PanelBay");
    // Built in another language: still drawn as another language's row.
    buildIndex("漫画岛");
    setFilterSources({"PanelBay", "PageDock"});

    auto list = openList();
    ASSERT_TRUE(list);
    // Only indexed websites of the language in use are counted: 漫画岛 was built too but is not in
    // the set, and PageDock is absent because it was never built.
    EXPECT_EQ(list->initialedWebsites(), (std::set<std::string>{"mangachan", "InkHarbor", "PanelBay"}));

    const Color blue = SourceRowState::inUseBlue();
    const Color grey = Color::white(0.25);
    const Color cyanStroke = Color::rgb255(0, 178, 238, 0.8);
    const Color cyanMark = Color::rgb255(0, 178, 238, 0.6);
    // Each row of the table sets out a state. mangachan is in use, so it is checked but disabled
    // and blue throughout. InkHarbor is indexed and not filtered, so it is checked with a cyan
    // stroke. PanelBay is indexed but filtered, so it is off, enabled and blue. PageDock is
    // unindexed, so it is off, disabled and grey. The other-language rows are off but enabled,
    // with grey labels.
    struct Case {
        const char* website;
        bool checked, enabled;
        std::optional<Color> onTint, mark; // checked boxes only
        Color label;
    } cases[] = {
        {"mangachan", true, false, blue, blue, blue},
        {"InkHarbor", true, true, cyanStroke, cyanMark, blue},
        {"PanelBay", false, true, std::nullopt, std::nullopt, blue},
        {"PageDock", false, false, std::nullopt, std::nullopt, grey},
        {"漫画岛", false, true, std::nullopt, std::nullopt, grey},
        {"マンガ棚", false, true, std::nullopt, std::nullopt, grey},
    };
    // In the dark appearance the names not in use, grey on the list's black, take the secondary label colour.
    for (bool dark : {false, true}) {
        platform::ui::Application::shared().setDarkMode(dark);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.website) + (dark ? " (dark)" : ""));
            auto cell = cellAt(*list, pathOf(c.website));
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->mangaSourceLabel()->text(), c.website);
            const auto& box = *cell->checkbox();
            EXPECT_EQ(box.isOn(), c.checked);
            EXPECT_EQ(box.isEnabled(), c.enabled);
            if (c.checked) {
                EXPECT_EQ(box.onTintColor(), *c.onTint);
                EXPECT_EQ(box.onCheckColor(), *c.mark);
                // A checked box is filled white in the light appearance and clear in the dark one.
                EXPECT_EQ(box.onFillColor(), dark ? Color::clear() : Color::system(SystemColor::White));
            } else {
                EXPECT_EQ(box.offTintColor(), grey);
            }
            EXPECT_EQ(cell->mangaSourceLabel()->textColor(),
                      dark && c.label == grey ? Color::system(SystemColor::SecondaryLabel) : c.label);
        }
    }
}

// The stored website in use, "Gone", matches no row, so the list falls back to checking row 0 of
// section 0.
TEST_F(SourceListTest, NoWebsiteInUseFoundChecksTheFirstRow) {
    StaticParameters::setWebsiteInUseDic(platform::Value::Dictionary{{"name", "Gone"}, {"lan", "English"}});
    auto list = openList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->checkedIndexPath(), (IndexPath{0, 0}));
    EXPECT_TRUE(cellAt(*list, {0, 0})->checkbox()->isOn());
}

// The list opens scrolled so that the first row of the language in use stands just below the title bar,
// as far as the list reaches (else at the list's end), never under the bar: for a website of every language
// but the first, on a small and a common phone and a tablet.
TEST_F(SourceListTest, TheLanguageInUseStartsJustBelowTheTitleBar) {
    // A long list, so that a list opened at an early language reaches far enough below it.
    installConfiguration(withEightMoreWebsitesPerLanguage(configDocument()));
    // emplace keeps the first website met for each section, so each language is tried with exactly
    // one of its websites.
    std::map<int, std::string> websiteOfSection;
    for (const auto& record : AppDelegate::sharedAppEntranceJson()->getWebsitesForFavoritTags()) {
        const std::string name = record.stringOr("name");
        websiteOfSection.emplace(pathOf(name).section, name);
    }
    int reachingTheTop = 0;
    for (const auto& [section, website] : websiteOfSection) {
        if (section == 0) continue;
        for (const auto device : {DeviceClass::Phone35, DeviceClass::Phone47, DeviceClass::Pad97}) {
            SCOPED_TRACE(website + " on device " + std::to_string(static_cast<int>(device)));
            Device::current().setDeviceClass(device);
            useWebsite(website);
            auto list = openList();
            ASSERT_TRUE(list);
            // Row 0 of the checked row's section is the first row of the language in use, and the
            // assert ties that section to the website just chosen.
            const IndexPath first{list->checkedIndexPath().section, 0};
            ASSERT_EQ(first.section, section);
            Application::shared().layoutIfNeeded();
            auto* navigation = list->navigationController();
            ASSERT_TRUE(navigation);
            // Converting to nullptr gives window coordinates, so the bar's rect and the row's rect
            // can be compared directly.
            const auto bar =
                navigation->navigationBar().convertRectTo(navigation->navigationBar().bounds(), nullptr);
            auto& table = *list->table();
            const auto cell = table.cellForRow(first);
            ASSERT_TRUE(cell);
            const auto shown = cell->convertRectTo(cell->bounds(), nullptr);
            // An offset short of the maximum means the list could scroll further, so the row must
            // sit exactly at the bar's bottom edge. At the maximum the list ran out first, and the
            // row may only lie lower.
            if (table.contentOffset().y < table.maximumContentOffset().y) {
                ++reachingTheTop;
                EXPECT_DOUBLE_EQ(shown.minY(), bar.maxY()) << "just below the title bar";
            } else {
                EXPECT_GE(shown.minY(), bar.maxY()) << "the list's end reached first, the row below the bar";
            }
            // The list is dismissed without animation and the fixture settles, so the next device
            // or website opens a fresh list.
            m_root->dismissViewController(false);
            settle();
        }
    }
    // This guards against the test passing vacuously when every case ends at the list's end.
    EXPECT_GT(reachingTheTop, 0)
        << "no case where the list reaches far enough for the row to come to the top";
    // The device class is reset so that later tests see the default device.
    Device::current().reset();
}

// Each case starts with the key removed, so a nullopt "before" means no stored list. A nullopt
// "after" means the key is still absent afterwards: adding an empty name or removing from nothing
// writes nothing. Removing InkHarbor from {"A","InkHarbor","B","InkHarbor"} drops both copies and
// leaves {"A","B"}.
TEST_F(SourceListTest, FilterOperationsKeepOneEntryAndWriteOnlyWhatChanges) {
    struct Case {
        const char* name;
        std::optional<std::vector<std::string>> before;
        bool add;
        const char* website;
        std::optional<std::vector<std::string>> after;
    } cases[] = {
        {"add to nothing", std::nullopt, true, "InkHarbor", std::vector<std::string>{"InkHarbor"}},
        {"add twice", std::vector<std::string>{"InkHarbor"}, true, "InkHarbor",
         std::vector<std::string>{"InkHarbor"}},
        {"add empty name", std::nullopt, true, "", std::nullopt},
        {"remove every copy", std::vector<std::string>{"A", "InkHarbor", "B", "InkHarbor"}, false,
         "InkHarbor", std::vector<std::string>{"A", "B"}},
        {"remove from nothing", std::nullopt, false, "InkHarbor", std::nullopt},
        {"remove empty name", std::vector<std::string>{"A"}, false, "", std::vector<std::string>{"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        preferences().removeObjectForKey(SourceSwitcherViewController::kFilterSourcesKey);
        if (c.before) setFilterSources(*c.before);
        // Synchronizing first puts the starting state in the preferences before the operation
        // runs.
        ASSERT_TRUE(preferences().synchronize());
        if (c.add)
            SourceSwitcherViewController::addIntoFilterSources(c.website);
        else
            SourceSwitcherViewController::removeFromFilterSources(c.website);
        EXPECT_EQ(filterSources(), c.after);
        // Every write reaches the file.
        platform::Preferences::resetStandard();
        // After the standard preferences are reset, the value is read afresh, so the check covers
        // what was stored and not only what was held in memory.
        EXPECT_EQ(filterSources(), c.after);
    }
}

// Unticking InkHarbor appends it after PanelBay, giving {"PanelBay","InkHarbor"}. Ticking PanelBay
// then removes it, leaving {"InkHarbor"}. The box's tint follows each change.
TEST_F(SourceListTest, BoxesOfTheInUseLanguageEditTheFilter) {
    installConfiguration(withExtraEnglishSite(configDocument(), "PageDock"));
    useWebsite("mangachan");
    buildIndex("mangachan");
    buildIndex("InkHarbor");
    buildIndex("PanelBay");
    setFilterSources({"PanelBay"});
    auto list = openList();
    ASSERT_TRUE(list);

    auto ink = cellAt(*list, pathOf("InkHarbor"))->checkbox();
    // sendTap reports whether the box took the tap. It does here because InkHarbor is indexed,
    // belongs to the language in use and is not the website in use.
    ASSERT_TRUE(ink->sendTap());
    EXPECT_FALSE(ink->isOn());
    EXPECT_EQ(ink->offTintColor(), Color::white(0.25));
    EXPECT_EQ(filterSources(), (std::vector<std::string>{"PanelBay", "InkHarbor"}));

    auto panel = cellAt(*list, pathOf("PanelBay"))->checkbox();
    ASSERT_TRUE(panel->sendTap());
    EXPECT_TRUE(panel->isOn());
    EXPECT_EQ(panel->onTintColor(), Color::rgb255(0, 178, 238, 0.8));
    EXPECT_EQ(filterSources(), (std::vector<std::string>{"InkHarbor"}));

    // Nothing indexed yet: the box cannot be ticked, and nothing switches.
    auto dock = cellAt(*list, pathOf("PageDock"))->checkbox();
    EXPECT_FALSE(dock->sendTap());
    EXPECT_FALSE(dock->isOn());
    EXPECT_EQ(platform::ui::Hud::shared().progressHudsShown(), 0u);
    EXPECT_EQ(StaticParameters::websiteInUse(), "mangachan");
}

TEST_F(SourceListTest, TappingTheWebsiteInUseDoesNothing) {
    auto list = openList();
    ASSERT_TRUE(list);
    server().clearRequests();
    list->table()->userSelectRow(pathOf("mangachan"));
    // Draining the main run loop lets any work queued by the selection run before the checks.
    platform::RunLoop::main().drain();
    EXPECT_EQ(Hud::shared().progressHudsShown(), 0u);
    EXPECT_TRUE(server().requestsMatching("/site/*/tags.gz").empty());
    EXPECT_TRUE(steps().empty());
}

// The list is opened twice for each configuration. In manga mode the introduction must appear once
// and set the shown flag. In the alternate mode ("notManga" set to YES, with mangaVersion equal to
// the app's short version) it never appears and the flag stays false.
TEST_F(SourceListTest, IntroductionShowsOnTheFirstLoadOnlyAndNeverInAlternateMode) {
    struct Case {
        const char* name;
        bool alternate;
    } cases[] = {{"manga configuration", false}, {"alternate configuration", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is cleared for each case so that its first open counts as a first load.
        preferences().setBool(SourceSwitcherViewController::kAlertShownInSourceKey, false);
        auto document = configDocument();
        if (c.alternate) {
            document["notManga"] = "YES";
            document["mangaVersion"] = AppEntrance::applicationShortVersion();
        }
        installConfiguration(document);
        // The presenter's history is reset so that only alerts from this case's two opens are
        // counted.
        Presenter::shared().reset();

        for (int load = 0; load < 2; ++load) {
            auto list = openList();
            ASSERT_TRUE(list);
            m_root->dismissViewController(false);
        }
        const auto& shown = Presenter::shared().history();
        if (c.alternate) {
            EXPECT_TRUE(shown.empty());
            EXPECT_FALSE(preferences().boolForKey(SourceSwitcherViewController::kAlertShownInSourceKey));
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]->alertTitle(), platform::localizedString("source_guide_title"));
        // The website in use fills both placeholders of the "source_guide_msg" format.
        EXPECT_EQ(shown[0]->message(),
                  platform::localizedFormat("source_guide_msg", "mangachan", "mangachan"));
        EXPECT_EQ(shown[0]->buttonTitles(), (std::vector<std::string>{platform::localizedString("gotIt")}));
        EXPECT_TRUE(preferences().boolForKey(SourceSwitcherViewController::kAlertShownInSourceKey));
    }
}

// A presented list, on phone or pad, gets a right-hand close button that dismisses it. A list
// pushed onto a navigation controller has no such button and leaves the stack on a right swipe.
TEST_F(SourceListTest, ClosingDependsOnHowTheListWasOpened) {
    struct Case {
        const char* name;
        DeviceClass device;
        bool pushed;
        bool closeButton;
    } cases[] = {
        {"presented on a phone", DeviceClass::Phone47, false, true},
        {"pushed on a phone", DeviceClass::Phone47, true, false},
        {"presented on a pad", DeviceClass::Pad97, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the application drops the window and presentations left by the previous case.
        Application::shared().reset();
        Device::current().setDeviceClass(c.device);
        std::shared_ptr<SourceSwitcherViewController> list;
        std::shared_ptr<NavigationController> nav;
        if (c.pushed) {
            // For the pushed case, the test builds its own window with a navigation root,
            // instantiates the phone scene directly and pushes it onto that stack.
            m_root = std::make_shared<ViewController>();
            nav = std::make_shared<NavigationController>(m_root);
            m_window = std::make_shared<Window>();
            m_window->setRootViewController(nav);
            m_window->makeKeyAndVisible();
            list = std::dynamic_pointer_cast<SourceSwitcherViewController>(
                Storyboard::main()->instantiateViewController(
                    SourceSwitcherViewController::kPhoneSceneIdentifier));
            nav->pushViewController(list, false);
            waitForIndexCheck();
        } else {
            list = openList();
        }
        ASSERT_TRUE(list);
        auto close = list->navigationItem().rightBarButtonItem();
        EXPECT_EQ(close != nullptr, c.closeButton);
        if (close) {
            EXPECT_EQ(close->title(), platform::localizedString("close"));
            close->press();
            EXPECT_FALSE(m_root->presentedViewController());
        }
        if (c.pushed) {
            // The right swipe from (100, 300) must be handled and must leave only the root
            // controller on the stack.
            ASSERT_TRUE(Application::shared().handleSwipe({100, 300}, SwipeDirection::Right));
            EXPECT_EQ(nav->viewControllers().size(), 1u);
        }
    }
}

// On a tablet the list stands in a sheet with a tap-behind gesture. A tap 10 points below the
// sheet's top, on its navigation bar, keeps the list open. A tap at half the sheet's left x,
// between the screen edge and the sheet, closes it.
TEST_F(SourceListTest, PadDismissesOnATapOutsideTheSheet) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    auto list = openList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->tapBehindGesture());
    auto sheet = list->navigationController()->view()->convertRectTo(
        list->navigationController()->view()->bounds(), nullptr);
    // On the navigation bar, inside the sheet.
    Application::shared().handleTap({sheet.midX(), sheet.minY() + 10});
    EXPECT_TRUE(m_root->presentedViewController()) << "a tap inside keeps the list";
    Application::shared().handleTap({sheet.minX() / 2, sheet.midY()});
    EXPECT_FALSE(m_root->presentedViewController());
}

// The row's arrow opens it to show the "WebP pages" introduction and the delete button, turns the
// arrow to kExpandedRotation and gives the row the phone open height. A second tap hides the
// introduction and the button again and turns the arrow back to 0.
TEST_F(SourceListTest, OpenRowShowsIntroductionAndDeleteButton) {
    auto list = openList();
    ASSERT_TRUE(list);
    const IndexPath ink = pathOf("InkHarbor");
    auto cell = cellAt(*list, ink);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->deleteBtn()->isHidden());
    ASSERT_TRUE(cell->expandButton()->sendTap());
    cell = cellAt(*list, ink);
    ASSERT_TRUE(cell->intro());
    EXPECT_EQ(cell->intro()->text(), "WebP pages");
    EXPECT_FALSE(cell->deleteBtn()->isHidden());
    EXPECT_DOUBLE_EQ(cell->expandButton()->rotation(), SourceSwitcherViewController::kExpandedRotation);
    EXPECT_DOUBLE_EQ(list->table()->rectForRow(ink).height(),
                     SourceSwitcherViewController::kOpenRowHeightPhone);
    // The introduction is inset 10 points on each side (bounds width minus 20), starts 44 points
    // down and is 254 points high.
    EXPECT_EQ(cell->intro()->frame(), (Rect{10, 44, cell->bounds().width() - 20, 254}));

    ASSERT_TRUE(cell->expandButton()->sendTap());
    cell = cellAt(*list, ink);
    EXPECT_FALSE(cell->intro());
    EXPECT_TRUE(cell->deleteBtn()->isHidden());
    EXPECT_DOUBLE_EQ(cell->expandButton()->rotation(), 0);
}

} // namespace
} // namespace sourcetest
