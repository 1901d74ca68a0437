// The source list as a person uses it: taps go through the window's hit testing as the display sends
// them, and what is checked is what the person sees (the list's extent, the rows after a switch, what
// lies under the pointer) and what the tap did (a switch, a filter change, or nothing).
#include "catalogue/SourceListFixture.h"

#include "Classes/Catalogue/SourceRowState.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"

namespace sourcetest {
namespace {

// The row of the source list that holds the view, or none.
std::optional<IndexPath> rowOf(View* view) {
    for (; view; view = view->superview())
        if (auto* cell = dynamic_cast<MangaSourceCell*>(view)) return cell->indexPath();
    return std::nullopt;
}

Rect inWindow(const View& view) {
    return view.convertRectTo(view.bounds(), nullptr);
}

class SourceListUseTest : public SourceListTest {
protected:
    static bool tapAt(Point p) {
        const bool handled = Application::shared().handleTap(p);
        platform::RunLoop::main().drain();
        Application::shared().layoutIfNeeded();
        return handled;
    }
    static std::optional<IndexPath> rowUnder(Point p) {
        Application::shared().layoutIfNeeded();
        return rowOf(Application::shared().keyWindow()->hitTest(p));
    }
    static size_t overlays() { return Hud::shared().progressHudsShown(); }
    // Cases run one after another in one home: an index built by an earlier case stays.
    static void ensureIndex(const std::string& website) {
        if (!IndexStore::hasTable(IndexStore::openReadOnly(website))) buildIndex(website);
    }
};

TEST_F(SourceListUseTest, ListReachesTheBottomOfItsSheetOrScreen) {
    for (DeviceClass device : {DeviceClass::Phone40, DeviceClass::Phone47, DeviceClass::Phone65,
                               DeviceClass::Pad97, DeviceClass::Pad129}) {
        SCOPED_TRACE(static_cast<int>(device));
        Device::current().setDeviceClass(device);
        auto list = openList();
        ASSERT_TRUE(list);
        Application::shared().layoutIfNeeded();
        const Rect table = inWindow(*list->table());
        const Rect sheet = inWindow(*list->navigationController()->view());
        EXPECT_DOUBLE_EQ(table.maxY(), sheet.maxY()) << "no band below the list";
        EXPECT_DOUBLE_EQ(table.minY(), sheet.minY());
        if (!Device::current().isPad()) {
            EXPECT_DOUBLE_EQ(table.maxY(), Screen::main().bounds().height());
        }
        // The first section header starts right under the navigation bar.
        const Rect bar = inWindow(list->navigationController()->navigationBar());
        EXPECT_DOUBLE_EQ(table.minY() + list->table()->adjustedContentInset().top, bar.maxY());
        m_root->dismissViewController(false);
    }
}

TEST_F(SourceListUseTest, OnATabletTheTapThatOpensTheListDoesNotCloseIt) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    m_root = std::make_shared<ViewController>();
    m_window = std::make_shared<Window>();
    m_window->setRootViewController(m_root);
    m_window->makeKeyAndVisible();
    // A source button in the corner, outside where the sheet will stand.
    auto button = std::make_shared<Button>(Rect{10, 30, 80, 44});
    button->addAction(ControlEvent::TouchUpInside, "sourceClicked:", [this](Control&) {
        auto nav = std::make_shared<NavigationController>(
            Storyboard::main()->instantiateViewController(SourceSwitcherViewController::kPadSceneIdentifier));
        nav->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
        m_root->presentViewController(nav, true);
    });
    m_root->view()->addSubview(button);
    Application::shared().layoutIfNeeded();
    const Point corner = inWindow(*button).center();

    ASSERT_TRUE(tapAt(corner));
    waitForIndexCheck();
    ASSERT_TRUE(m_root->presentedViewController()) << "the opening tap closed the list";
    // Later taps outside the sheet still close it.
    tapAt(corner);
    EXPECT_FALSE(m_root->presentedViewController());
}

TEST_F(SourceListUseTest, SwitchRedrawsEveryRowFromTheNewWebsiteInUse) {
    const Color blue = SourceRowState::inUseBlue();
    const Color grey = Color::white(0.25);
    const Color cyan = Color::rgb255(0, 178, 238, 0.8);
    struct Row {
        const char* website;
        bool checked, enabled;
        Color stroke, label;
    };
    struct Case {
        const char* name;
        const char* target;
        std::vector<std::string> filtered;
        std::set<std::string> builtAfter;
        std::vector<Row> rows;
    } cases[] = {
        {"same language: the former website is searched",
         "InkHarbor",
         {},
         {"mangachan", "InkHarbor"},
         {{"mangachan", true, true, cyan, blue}, {"InkHarbor", true, false, blue, blue}}},
        {"same language: the former website stays left out",
         "InkHarbor",
         {"mangachan"},
         {"mangachan", "InkHarbor"},
         {{"mangachan", false, true, grey, blue}, {"InkHarbor", true, false, blue, blue}}},
        {"another language: the former language's rows turn grey",
         "漫画岛",
         {},
         {"漫画岛"},
         {{"mangachan", false, true, grey, grey},
          {"InkHarbor", false, true, grey, grey},
          {"漫画岛", true, false, blue, blue}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        useWebsite("mangachan");
        for (const char* site : {"mangachan", "InkHarbor", "漫画岛"})
            ensureIndex(site);
        setFilterSources(c.filtered);
        auto list = openList();
        ASSERT_TRUE(list);
        clearSteps();
        list->table()->userSelectRow(pathOf(c.target));
        finishSwitch(*list);
        ASSERT_EQ(StaticParameters::websiteInUse(), c.target);
        EXPECT_EQ(list->initialedWebsites(), c.builtAfter);
        for (const auto& row : c.rows) {
            SCOPED_TRACE(row.website);
            auto cell = cellAt(*list, pathOf(row.website));
            ASSERT_TRUE(cell);
            const auto& box = *cell->checkbox();
            EXPECT_EQ(box.isOn(), row.checked);
            EXPECT_EQ(box.isEnabled(), row.enabled);
            EXPECT_EQ(row.checked ? box.onTintColor() : box.offTintColor(), row.stroke);
            EXPECT_EQ(cell->mangaSourceLabel()->textColor(), row.label);
        }
        m_root->dismissViewController(false);
    }
}

// An opened row is 300 points high on a phone and 200 on a tablet, and the list brings it to the middle of
// what the title bar leaves, as far as the list reaches: the first row keeps the list at its top, the last
// one takes the list to its end. Closed again, the list is not left past its end. The rows are opened by a
// tap on their arrows, each with the row first just below the title bar (or the list at its end).
TEST_F(SourceListUseTest, AnOpenedRowTakesItsFullHeightAndComesToTheMiddleOfTheList) {
    installConfiguration(withEightMoreWebsitesPerLanguage(configDocument()));
    useWebsite("mangachan");
    enum class Place { First, Middle, Last };
    struct Case {
        const char* name;
        DeviceClass device;
        Place place;
        double openHeight;
    } cases[] = {
        {"phone, first row", DeviceClass::Phone47, Place::First, 300},
        {"phone, a row in the middle", DeviceClass::Phone47, Place::Middle, 300},
        {"phone, last row", DeviceClass::Phone47, Place::Last, 300},
        {"tablet, first row", DeviceClass::Pad97, Place::First, 200},
        {"tablet, a row in the middle", DeviceClass::Pad97, Place::Middle, 200},
        {"tablet, last row", DeviceClass::Pad97, Place::Last, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device::current().setDeviceClass(c.device);
        auto list = openList();
        ASSERT_TRUE(list);
        auto table = list->table();
        std::vector<IndexPath> rows;
        for (int section = 0; section < table->numberOfSections(); ++section)
            for (int row = 0; row < table->numberOfRows(section); ++row)
                rows.push_back({section, row});
        ASSERT_GT(rows.size(), 30u);
        const IndexPath ip = c.place == Place::First    ? rows.front()
                             : c.place == Place::Middle ? rows[rows.size() / 2]
                                                        : rows.back();
        table->scrollToRow(ip, TableViewScrollPosition::Top, false);
        Application::shared().layoutIfNeeded();
        ASSERT_TRUE(cellAt(*list, ip));
        ASSERT_TRUE(tapAt(inWindow(*cellAt(*list, ip)->expandButton()).center()));
        ASSERT_TRUE(table->isExpanded(ip));

        EXPECT_DOUBLE_EQ(table->rectForRow(ip).height(), c.openHeight);
        const Rect open = inWindow(*cellAt(*list, ip));
        EXPECT_DOUBLE_EQ(open.height(), c.openHeight);
        ASSERT_TRUE(cellAt(*list, ip)->intro());
        EXPECT_EQ(cellAt(*list, ip)->intro()->frame(), Device::current().isPad()
                                                           ? (Rect{20, 44, 520, 154})
                                                           : (Rect{10, 44, open.width() - 20, 254}));
        // The band the rows show in: below the title bar, down to the list's bottom edge.
        const double bandTop = inWindow(list->navigationController()->navigationBar()).maxY();
        const double bandBottom = inWindow(*table).maxY() - table->adjustedContentInset().bottom;
        const double offset = table->contentOffset().y;
        switch (c.place) {
        case Place::First:
            EXPECT_DOUBLE_EQ(offset, table->minimumContentOffset().y) << "the list stays at its top";
            EXPECT_DOUBLE_EQ(open.minY(), bandTop + SourceSwitcherViewController::kHeaderHeight);
            break;
        case Place::Middle:
            EXPECT_NEAR(open.midY(), (bandTop + bandBottom) / 2, 0.5);
            break;
        case Place::Last:
            EXPECT_DOUBLE_EQ(offset, table->maximumContentOffset().y) << "the list at its end";
            EXPECT_DOUBLE_EQ(open.maxY(), bandBottom);
            break;
        }

        // Closed again by its arrow, wherever the arrow now stands.
        ASSERT_TRUE(tapAt(inWindow(*cellAt(*list, ip)->expandButton()).center()));
        ASSERT_FALSE(table->isExpanded(ip));
        EXPECT_LE(table->contentOffset().y, table->maximumContentOffset().y);
        EXPECT_GE(table->contentOffset().y, table->minimumContentOffset().y);
        EXPECT_EQ(overlays(), 0u) << "opening and closing a row switches nothing";
        m_root->dismissViewController(false);
        settle();
    }
    Device::current().reset();
}

// A tap on an open row's introduction chooses nothing; a tap on its own line still chooses its website.
TEST_F(SourceListUseTest, AnOpenRowsIntroductionChoosesNothingAndItsLineChoosesTheWebsite) {
    auto list = openList();
    ASSERT_TRUE(list);
    const IndexPath panel = pathOf("PanelBay");
    ASSERT_TRUE(tapAt(inWindow(*cellAt(*list, panel)->expandButton()).center()));
    ASSERT_TRUE(list->table()->isExpanded(panel));
    auto intro = cellAt(*list, panel)->intro();
    ASSERT_TRUE(intro);
    EXPECT_TRUE(tapAt(inWindow(*intro).center()));
    EXPECT_EQ(overlays(), 0u);
    EXPECT_EQ(StaticParameters::websiteInUse(), "mangachan");

    ASSERT_TRUE(tapAt(inWindow(*cellAt(*list, panel)->mangaSourceLabel()).center()));
    EXPECT_EQ(overlays(), 1u);
    finishSwitch(*list);
    EXPECT_EQ(StaticParameters::websiteInUse(), "PanelBay");
}

TEST_F(SourceListUseTest, ATapOnACircleDoesWhatTheRowGivesIt) {
    struct Case {
        const char* name;
        const char* website;
        bool switches;
        std::optional<std::vector<std::string>> filterAfter;
    } cases[] = {
        {"in use: nothing", "mangachan", false, std::nullopt},
        {"indexed, same language: leaves search", "InkHarbor", false, std::vector<std::string>{"InkHarbor"}},
        {"not indexed: the tap reaches the row", "PanelBay", true, std::nullopt},
        {"another language: switches", "マンガ棚", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        useWebsite("mangachan");
        preferences().removeObjectForKey(SourceSwitcherViewController::kFilterSourcesKey);
        ensureIndex("mangachan");
        ensureIndex("InkHarbor");
        auto list = openList();
        ASSERT_TRUE(list);
        clearSteps();
        const size_t before = overlays();
        tapAt(inWindow(*cellAt(*list, pathOf(c.website))->checkbox()).center());
        EXPECT_EQ(overlays() - before, c.switches ? 1u : 0u);
        if (c.switches) {
            finishSwitch(*list);
            EXPECT_EQ(StaticParameters::websiteInUse(), c.website);
        } else {
            EXPECT_TRUE(steps().empty());
            EXPECT_EQ(StaticParameters::websiteInUse(), "mangachan");
        }
        EXPECT_EQ(filterSources(), c.filterAfter);
        m_root->dismissViewController(false);
    }
}

TEST_F(SourceListUseTest, OpeningTheListCreatesNoIndexFile) {
    buildIndex("mangachan");
    // An empty file left by an earlier version for a website never indexed.
    const fs::path emptyIndex = indexPath("InkHarbor");
    ASSERT_TRUE(platform::writeFileAtomically(emptyIndex, std::string()));
    const fs::path folder = emptyIndex.parent_path();
    auto files = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    };
    const auto before = files();

    auto list = openList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->initialedWebsites(), (std::set<std::string>{"mangachan"}));
    EXPECT_EQ(files(), before);
    EXPECT_EQ(fs::file_size(emptyIndex), 0u);
    EXPECT_FALSE(cellAt(*list, pathOf("InkHarbor"))->checkbox()->isEnabled());
}

} // namespace
} // namespace sourcetest
