/*
 * Tests of the geometry and behaviour of table, expandable table and collection views: which rows
 * have cells, how cells are reused, section spacing, batch updates and their checks, selection,
 * where a scroll to a row lands between bars, infinite scrolling, expanding rows and flow layout.
 * Rows and Grid stand for a screen's model: a test edits their vectors and then tells the view
 * what changed, as a screen would. makeTable builds a 320 by 220 table of 44-point rows, so the
 * expected offsets and sizes in the cases follow from those two numbers.
 */
#include "UiTestSupport.h"

#include "platform/foundation/Log.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ExpandableTableView.h"
#include "platform/ui/TableView.h"

namespace uitest {
namespace {

// Fixture with nothing of its own; the UiTest base sets up the environment each test runs in.
class ListViewTest : public UiTest {};

// Rows titled by a vector the test edits, as a screen's model would be.
class Rows final : public TableViewDataSource, public TableViewDelegate {
public:
    // Starts with one empty section, so a fresh model reports one section and no rows.
    std::vector<std::vector<std::string>> sections{{}};
    std::vector<IndexPath> selected;
    // Counts calls to cellForRow, not cells created, since a dequeued cell may be an old one
    // reused.
    int cellsMade = 0;

    int numberOfSections(TableView&) override { return static_cast<int>(sections.size()); }
    int numberOfRows(TableView&, int s) override { return static_cast<int>(sections[s].size()); }
    // The title is set on every call, so a reused cell never keeps the title of the row it showed
    // before.
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
        ++cellsMade;
        auto cell = t.dequeueReusableCell("row", ip);
        cell->textLabel().setText(sections[ip.section][ip.row]);
        return cell;
    }
    void didSelectRow(TableView&, IndexPath ip) override { selected.push_back(ip); }
};

// titles(3) gives "row 0", "row 1", "row 2".
std::vector<std::string> titles(int n, const std::string& prefix = "row ") {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
        v.push_back(prefix + std::to_string(i));
    return v;
}

std::shared_ptr<TableView> makeTable(const std::shared_ptr<Rows>& rows) {
    // The identifier "row" must be registered before cellForRow dequeues it, and the data source
    // and delegate set before reloadData.
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 220}); // five 44-point rows fit
    table->registerCell("row", [] { return std::make_shared<TableViewCell>(); });
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->reloadData();
    return table;
}

TEST_F(ListViewTest, OnlyVisibleRowsHaveCellsAndReusedCellsShowWhatTheDataSourceSets) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {titles(100)};
    auto table = makeTable(rows);
    // 100 rows of 44 points make 4400 points of content.
    EXPECT_EQ(table->contentSize(), (Size{320, 4400}));
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 5u);
    auto first = table->cellForRow({0, 0});
    ASSERT_TRUE(first);

    // At offset 2210 row 50 (2200 to 2244) is partly shown and the bottom edge at 2430 falls in
    // row 55 (2420 to 2464), so rows 50 to 55, six in all, are visible.
    table->setContentOffset({0, 44 * 50 + 10});
    EXPECT_EQ(table->cellForRow({0, 0}), nullptr) << "a row off screen has no cell";
    auto visible = table->indexPathsForVisibleRows();
    ASSERT_EQ(visible.size(), 6u) << "a partly shown row counts";
    EXPECT_EQ(visible.front(), (IndexPath{0, 50}));
    for (auto& ip : visible)
        EXPECT_EQ(table->cellForRow(ip)->textLabel().text(), "row " + std::to_string(ip.row));
    // Five cells for the first screen and six after the scroll make 11 calls to the data source.
    EXPECT_EQ(rows->cellsMade, 11) << "cells are made for visible rows only";
    // Every cell on screen is one of the first screen's cells, reused.
    EXPECT_EQ(table->cellForRow({0, 50})->frame(), (Rect{0, 2200, 320, 44}));
}

// A grouped table leaves room above its first section unless a table header view takes that place; a
// plain one starts at its top.
TEST_F(ListViewTest, AGroupedTableStartsItsFirstSectionBelowATopSpacing) {
    // Two sections, of two rows and one row, in a 400-point table.
    auto rows = std::make_shared<Rows>();
    rows->sections = {titles(2), titles(1)};
    struct Case {
        TableViewStyle style;
        double header; // the table header view's height, 0 for none
        double firstSection;
    };
    // A grouped table puts a 35-point spacing above its first section, and a 10-point header view
    // takes its place.
    for (const Case c : {Case{TableViewStyle::Plain, 0, 0}, Case{TableViewStyle::Grouped, 0, 35},
                         Case{TableViewStyle::Grouped, 10, 10}}) {
        SCOPED_TRACE(testing::Message()
                     << "grouped " << (c.style == TableViewStyle::Grouped) << ", header " << c.header);
        auto table = std::make_shared<TableView>(Rect{0, 0, 320, 400}, c.style);
        table->registerCell("row", [] { return std::make_shared<TableViewCell>(); });
        table->setDataSource(rows);
        table->setDelegate(rows);
        if (c.header > 0) table->setTableHeaderView(std::make_shared<View>(Rect{0, 0, 320, c.header}));
        table->reloadData();
        EXPECT_EQ(table->rectForHeader(0).y(), c.firstSection);
        // In a grouped table every section header is 18 points high; in a plain one, none here has
        // height.
        const double headers = c.style == TableViewStyle::Grouped ? 18 : 0;
        EXPECT_EQ(table->rectForRow({0, 0}).y(), c.firstSection + headers);
        // The spacing counts once: the second section follows the first as before.
        EXPECT_EQ(table->rectForHeader(1).y(), c.firstSection + headers + 2 * 44 + headers);
        // Grouped without a header view: 35 + 4 × 18 + 3 × 44 = 239.
        EXPECT_EQ(table->contentSize().height, c.firstSection + 4 * headers + 3 * 44);
    }
}

TEST_F(ListViewTest, BatchUpdatesKeepCellsAndSelectionOnTheirRowsAndABadBatchReloads) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {titles(4)};
    auto table = makeTable(rows);
    table->selectRow(IndexPath{0, 2});
    auto cellOfRow2 = table->cellForRow({0, 2});

    // The model is changed first: removing "row 0" and inserting "new" at index 2 gives "row 1",
    // "row 2", "new", "row 3", which the batch then announces.
    rows->sections[0].erase(rows->sections[0].begin());
    rows->sections[0].insert(rows->sections[0].begin() + 2, "new");
    table->performBatchUpdates([&] {
        table->deleteRows({{0, 0}});
        table->insertRows({{0, 2}});
    });
    // Old row 2 moved up to 1; the inserted row sits at 2.
    EXPECT_EQ(table->cellForRow({0, 1}), cellOfRow2);
    // The selection follows its row from 2 to 1 instead of staying on index 2.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
    EXPECT_EQ(table->cellForRow({0, 2})->textLabel().text(), "new");

    platform::Log::Capture log;
    rows->sections[0].push_back("unannounced");
    // The model went from 4 rows to 5 while one deletion predicts 3, so the table logs the
    // mismatch and reloads from the data source.
    table->deleteRows({{0, 0}}); // the model grew instead: the counts do not add up
    EXPECT_TRUE(log.contains("Invalid table update"));
    EXPECT_EQ(table->numberOfRows(0), 5);
    EXPECT_EQ(table->cellForRow({0, 4})->textLabel().text(), "unannounced");
}

TEST_F(ListViewTest, TapsSelectRowsAndMultipleSelectionToggles) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {titles(3)};
    auto table = makeTable(rows);
    // Without multiple selection each selection replaces the last; row 7 does not exist, so that
    // selection fails.
    EXPECT_TRUE(table->userSelectRow({0, 1}));
    EXPECT_TRUE(table->userSelectRow({0, 2}));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 2}}));
    EXPECT_FALSE(table->userSelectRow({0, 7}));

    table->setAllowsMultipleSelectionDuringEditing(true);
    // Entering editing clears the selection; with multiple selection, a second tap on row 0
    // deselects it, leaving only row 1.
    table->setEditing(true);
    EXPECT_TRUE(table->indexPathsForSelectedRows().empty());
    table->userSelectRow({0, 0});
    table->userSelectRow({0, 1});
    table->userSelectRow({0, 0});
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 1}}));
    EXPECT_TRUE(table->cellForRow({0, 1})->isSelected());
    EXPECT_FALSE(table->cellForRow({0, 0})->isSelected());
}

// A scroll to a row places it in the band the bars leave free (a 64-point title bar over the top, a
// 49-point tab bar over the bottom), clamped to the reachable offsets; without bars the band is the
// whole table.
TEST_F(ListViewTest, AScrollToARowPlacesItBetweenTheBarsForEveryPosition) {
    // One scroll: the bars, the position asked for, the offset before, the row, and the offset
    // expected after.
    struct Case {
        const char* name;
        EdgeInsets bars;
        TableViewScrollPosition position;
        double from;     // the content offset before the scroll
        int row;         // 44-point rows, 100 of them, in a 220-point table
        double expected; // the content offset after it
    };
    // The offsets run from −64 to 4229. Row 10 spans 440 to 484: Top puts its top under the title
    // bar at 376, Bottom puts its bottom on the tab bar at 313, and Middle puts its centre, 462,
    // in the middle of the band at 344.5. With None, a row below or half under the tab bar goes to
    // the bottom, one above or half under the title bar to the top, and one inside the band does
    // not move.
    const EdgeInsets bars{64, 0, 49, 0}, none{};
    // With the bars the band is 220 − 64 − 49 = 107 points high, the offsets run from −64 to 4400 + 49 − 220.
    const Case cases[] = {
        {"top", bars, TableViewScrollPosition::Top, -64, 10, 440 - 64},
        {"middle", bars, TableViewScrollPosition::Middle, -64, 10, 462 - 64 - 107 / 2.0},
        {"bottom", bars, TableViewScrollPosition::Bottom, -64, 10, 484 - 220 + 49},
        {"none, below the band", bars, TableViewScrollPosition::None, -64, 10, 484 - 220 + 49},
        {"none, above the band", bars, TableViewScrollPosition::None, 1000, 10, 440 - 64},
        {"none, half under the title bar", bars, TableViewScrollPosition::None, 420, 10, 440 - 64},
        {"none, half under the tab bar", bars, TableViewScrollPosition::None, 300, 10, 484 - 220 + 49},
        {"none, already in the band", bars, TableViewScrollPosition::None, 350, 10, 350},
        {"top of the first row", bars, TableViewScrollPosition::Top, 500, 0, -64},
        {"bottom of the first row, clamped", bars, TableViewScrollPosition::Bottom, 500, 0, -64},
        {"middle of the first row, clamped", bars, TableViewScrollPosition::Middle, 500, 0, -64},
        {"top of the last row, clamped", bars, TableViewScrollPosition::Top, -64, 99, 4400 + 49 - 220},
        {"no bars, top", none, TableViewScrollPosition::Top, 0, 10, 440},
        {"no bars, middle", none, TableViewScrollPosition::Middle, 0, 10, 462 - 110},
        {"no bars, bottom", none, TableViewScrollPosition::Bottom, 0, 10, 484 - 220},
        {"no bars, none", none, TableViewScrollPosition::None, 0, 10, 484 - 220},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = std::make_shared<Rows>();
        rows->sections = {titles(100)};
        auto table = makeTable(rows);
        table->setBarInset(c.bars);
        table->setContentOffset({0, c.from});
        // Without animation, so the content offset has its final value when the call returns.
        table->scrollToRow({0, c.row}, c.position, false);
        EXPECT_DOUBLE_EQ(table->contentOffset().y, c.expected);
    }
}

TEST_F(ListViewTest, InfiniteScrollingFiresOnceAtTheEndUntilStopped) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {titles(10)};
    // Ten rows make 440 points of content, so the last screen starts at 220.
    auto table = makeTable(rows);
    int loads = 0;
    // The handler runs when a user scroll reaches the end, once until stopInfiniteScrolling, after
    // which the next scroll to the end runs it again.
    table->addInfiniteScrolling([&] { ++loads; });
    table->userScroll({0, 100});
    EXPECT_EQ(loads, 0);
    table->userScroll({0, 10000}); // clamped to the last screen: 440 − 220
    EXPECT_EQ(table->contentOffset().y, 220);
    EXPECT_EQ(loads, 1);
    table->userScroll({0, 10000});
    EXPECT_EQ(loads, 1) << "not again while loading";
    table->stopInfiniteScrolling();
    table->userScroll({0, 10000});
    EXPECT_EQ(loads, 2);
}

// Three rows, 44 points closed and 300 open; expansions are noted as the row and collapses as its
// negation.
class Rooms final : public ExpandableTableViewDelegate {
public:
    int numberOfRows(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRow(ExpandableTableView&, IndexPath, bool expanded) override {
        auto c = std::make_shared<TableViewCell>();
        c->textLabel().setText(expanded ? "open" : "closed");
        return c;
    }
    double heightForRow(ExpandableTableView&, IndexPath, bool expanded) override {
        return expanded ? 300 : 44;
    }
    void expandCell(ExpandableTableView&, TableViewCell&, IndexPath ip) override { events.push_back(ip.row); }
    void collapseCell(ExpandableTableView&, TableViewCell&, IndexPath ip) override {
        events.push_back(-ip.row);
    }
    std::vector<int> events;
};

TEST_F(ListViewTest, ExpandableRowsOpenInPlace) {
    auto rooms = std::make_shared<Rooms>();
    auto table = std::make_shared<ExpandableTableView>(Rect{0, 0, 320, 480});
    table->setExpandableDelegate(rooms);
    table->reloadData();
    table->toggleRow({0, 1});
    EXPECT_TRUE(table->isExpanded({0, 1}));
    // Row 1 opened to 300 points moves row 2 down to 44 + 300 = 344.
    EXPECT_EQ(table->rectForRow({0, 1}).height(), 300);
    EXPECT_EQ(table->rectForRow({0, 2}).y(), 344);
    EXPECT_EQ(table->cellForRow({0, 1})->textLabel().text(), "open");
    table->toggleRow({0, 1});
    // Closing the row asks for its cell again, now with expanded false.
    EXPECT_EQ(table->cellForRow({0, 1})->textLabel().text(), "closed");
    EXPECT_EQ(rooms->events, (std::vector<int>{1, -1}));
}

// An opened row comes to the middle of the band between the bars, as far as the content reaches; closed
// again it leaves no blank below the last row. 44-point rows, 300 open, in a 480-point table with a 64-point
// title bar and a 49-point tab bar (a band of 367 points).
TEST_F(ListViewTest, AnOpenedRowScrollsToTheMiddleAndClosingItKeepsTheListWithinItsContent) {
    // Thirty rows, 44 points closed and 300 open.
    class Shelf final : public ExpandableTableViewDelegate {
    public:
        int numberOfRows(TableView&, int) override { return 30; }
        std::shared_ptr<TableViewCell> cellForRow(ExpandableTableView&, IndexPath, bool) override {
            return std::make_shared<TableViewCell>();
        }
        double heightForRow(ExpandableTableView&, IndexPath, bool expanded) override {
            return expanded ? 300 : 44;
        }
    };
    // The row toggled, and the content offsets before the toggle, after opening and after closing
    // again.
    struct Case {
        const char* name;
        int row;
        double from, opened, closed; // content offsets: before, once open, once closed again
    };
    // Open, the content is 30 × 44 + 256 = 1576 and the offsets run from −64 to 1576 + 49 − 480 = 1145;
    // closed, to 1320 + 49 − 480 = 889.
    const Case cases[] = {
        {"the first row: the list stays at its top", 0, -64, -64, -64},
        {"a row in the middle", 15, -64, 15 * 44 + 150 - 64 - 367 / 2.0, 15 * 44 + 150 - 64 - 367 / 2.0},
        {"the last row: the list's end", 29, 889, 1145, 889},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shelf = std::make_shared<Shelf>();
        auto table = std::make_shared<ExpandableTableView>(Rect{0, 0, 320, 480});
        table->setExpandableDelegate(shelf);
        table->reloadData();
        table->setBarInset({64, 0, 49, 0});
        table->setContentOffset({0, c.from});
        table->toggleRow({0, c.row});
        EXPECT_DOUBLE_EQ(table->contentOffset().y, c.opened);
        table->toggleRow({0, c.row});
        EXPECT_DOUBLE_EQ(table->contentOffset().y, c.closed);
        // After any toggle the offset must not exceed the largest reachable offset.
        EXPECT_LE(table->contentOffset().y, table->maximumContentOffset().y);
    }
}

// A grid with the layout's own values; the data source counts items per section.
class Grid final : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    // Starts as one section with no items; an empty header leaves the header size to the layout.
    std::vector<int> counts{0};
    std::optional<Size> header;
    int numberOfSections(CollectionView&) override { return static_cast<int>(counts.size()); }
    int numberOfItems(CollectionView&, int s) override { return counts[s]; }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& cv, IndexPath ip) override {
        return cv.dequeueReusableCell("tile", ip);
    }
    std::optional<Size> referenceSizeForHeader(CollectionView&, int) override { return header; }
};

// Full lines spread their free width evenly between items, and the last line reuses the columns of
// the full lines instead of packing at the minimum spacing.
TEST_F(ListViewTest, FlowLayoutSpreadsFullLinesAndKeepsColumnsOnTheLastLine) {
    struct Case {
        const char* name;
        double width;
        int items;
        std::vector<Rect> expected; // first frames to check, in order
        Size content;
    };
    // Items 100 × 150, insets 10, spacing 10 (lines) / 5 (minimum between items).
    const Case cases[] = {
        {"three fit exactly",
         330,
         3,
         {{10, 10, 100, 150}, {115, 10, 100, 150}, {220, 10, 100, 150}},
         {330, 170}},
        {"one point short wraps",
         329,
         3,
         {{10, 10, 100, 150}, {219, 10, 100, 150}, {10, 170, 100, 150}},
         {329, 330}},
        {"extra width spreads the line",
         375,
         4,
         {{10, 10, 100, 150}, {137.5, 10, 100, 150}, {265, 10, 100, 150}, {10, 170, 100, 150}},
         {375, 330}},
        {"last line keeps the columns", 375, 5, {{10, 170, 100, 150}, {137.5, 170, 100, 150}}, {375, 330}},
        {"one line packs at the minimum", 375, 2, {{10, 10, 100, 150}, {115, 10, 100, 150}}, {375, 170}},
        {"no items: only the insets", 375, 0, {}, {375, 20}},
    };
    for (const auto& c : cases) {
        auto grid = std::make_shared<Grid>();
        grid->counts = {c.items};
        auto cv = std::make_shared<CollectionView>(Rect{0, 0, c.width, 600});
        cv->layout().itemSize = {100, 150};
        cv->layout().sectionInset = {10, 10, 10, 10};
        cv->layout().minimumLineSpacing = 10;
        cv->layout().minimumInteritemSpacing = 5;
        cv->registerCell("tile", [] { return std::make_shared<CollectionViewCell>(); });
        cv->setDataSource(grid);
        cv->setDelegate(grid);
        cv->reloadData();
        // The case for the last line checks items 3 and 4, on the second line, rather than the
        // first items.
        int start = std::string(c.name) == "last line keeps the columns" ? 3 : 0;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(cv->frameForItem({0, static_cast<int>(start + i)}), c.expected[i])
                << c.name << " item " << start + i;
        EXPECT_EQ(cv->contentSize(), c.content) << c.name;
    }
}

// A 320 by 480 grid of 100-point items with a 30-point header, using the layout's default spacings
// and insets.
TEST_F(ListViewTest, CollectionReusesCellsByIdentifierAndChecksBatchCounts) {
    auto grid = std::make_shared<Grid>();
    grid->counts = {60};
    grid->header = Size{0, 30};
    auto cv = std::make_shared<CollectionView>(Rect{0, 0, 320, 480});
    cv->layout().itemSize = {100, 100};
    int made = 0;
    // Counts factory calls, that is, cells made; cells reused from the queue do not add to it.
    cv->registerCell("tile", [&] {
        ++made;
        return std::make_shared<CollectionViewCell>();
    });
    cv->setDataSource(grid);
    cv->setDelegate(grid);
    cv->reloadData();
    size_t first = cv->visibleCells().size();
    EXPECT_EQ(made, static_cast<int>(first));
    cv->setContentOffset({0, 1000});
    EXPECT_EQ(made, static_cast<int>(first) + 3) << "scrolling a screen further reuses the cells that left";
    EXPECT_TRUE(cv->userSelectItem(*cv->indexPathsForVisibleItems().begin()));

    platform::Log::Capture log;
    grid->counts = {61};
    // Two insertions announce 62 items where the model has 61, so the view logs the mismatch and
    // reloads to 61.
    cv->performBatchUpdates([&] { cv->insertItems({{0, 0}, {0, 1}}); });
    EXPECT_TRUE(log.contains("Invalid collection update"));
    EXPECT_EQ(cv->numberOfItems(0), 61);
}

} // namespace
} // namespace uitest
