#include <cmath>

#include "Classes/Catalogue/ComicCollectionViewController.h"
#include "Classes/Catalogue/ComicItemView.h"
#include "Classes/Catalogue/ComicTileLayout.h"
#include "Classes/Catalogue/TouchableUICollectionView.h"
#include "Classes/Catalogue/TouchableUITableView.h"
#include "home/HomeFixture.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "support/Contrast.h"

namespace hometest {
namespace {

using DC = ComicTileLayout::DeviceClass;

TEST(ComicTileLayoutTest, DeviceClassComesFromIdiomAndSidesInEitherOrientation) {
    struct Case {
        Idiom idiom;
        double w, h;
        DC expected;
    } cases[] = {
        {Idiom::Pad, 1024, 1366, DC::Tablet129},  {Idiom::Pad, 834, 1194, DC::Tablet11},
        {Idiom::Pad, 834, 1112, DC::Tablet},      {Idiom::Pad, 768, 1024, DC::Tablet},
        {Idiom::Phone, 414, 896, DC::LargePhone}, {Idiom::Phone, 414, 736, DC::LargePhone},
        {Idiom::Phone, 375, 812, DC::TallPhone},  {Idiom::Phone, 375, 667, DC::TallPhone},
        {Idiom::Phone, 320, 568, DC::SmallPhone}, {Idiom::Phone, 320, 480, DC::SmallPhone},
    };
    for (const auto& c : cases) {
        const double longSide = std::max(c.w, c.h), shortSide = std::min(c.w, c.h);
        EXPECT_EQ(ComicTileLayout::deviceClass(c.idiom, longSide, shortSide), c.expected)
            << c.w << "x" << c.h;
    }
    // The process's device turned to landscape keeps its class.
    Device::current().setDeviceClass(DeviceClass::Pad11);
    Screen::main().setInterfaceOrientation(Orientation::LandscapeLeft);
    EXPECT_EQ(ComicTileLayout::current(), DC::Tablet11);
    Screen::main().setInterfaceOrientation(Orientation::Portrait);
    Device::current().reset();
}

TEST(ComicTileLayoutTest, SizesPerClassToTheFraction) {
    struct Case {
        DC c;
        Rect cover, tile;
        Size cell;
        EdgeInsets insets;
    } cases[] = {
        {DC::Tablet129,
         {5, 5, 195.09375, 256.125},
         {0, 1.5, 205.43359375, 320.828125},
         {213.4375, 328.83203125},
         {18, 30, 18, 30}},
        {DC::Tablet11,
         {5, 5, 167.90625, 223.875},
         {0, 1.5, 178.56640625, 289.171875},
         {176.5625, 296.16796875},
         {18, 30, 18, 30}},
        {DC::Tablet, {5, 5, 144, 192}, {0, 1.5, 154, 248}, {160, 254}, {18, 30, 18, 30}},
        {DC::LargePhone, {0, 0, 110, 144}, {0, 1, 110, 190}, {114, 194}, {18, 18, 18, 18}},
        {DC::TallPhone, {0, 0, 106, 138}, {0, 1, 106, 182}, {110, 186}, {12, 12, 12, 12}},
        {DC::SmallPhone, {0, 0, 94, 120}, {0, 1, 94, 164}, {98, 168}, {10, 3, 10, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.c));
        EXPECT_EQ(ComicTileLayout::coverRect(c.c), c.cover);
        EXPECT_EQ(ComicTileLayout::tileRect(c.c), c.tile);
        EXPECT_EQ(ComicTileLayout::cellSize(c.c), c.cell);
        EXPECT_EQ(ComicTileLayout::sectionInsets(c.c), c.insets);
    }
}

class ComicItemViewTest : public HomeTest {};

TEST_F(ComicItemViewTest, AWebsiteLineMakesTheTileTallerAndSitsUnderTheNewestChapter) {
    struct Case {
        DeviceClass device;
        double extra, nameY, line;
    } cases[] = {{DeviceClass::Pad129, 24, 256.125 + 7, 24},
                 {DeviceClass::Pad97, 24, 192 + 7, 24},
                 {DeviceClass::Phone65, 20, 144 + 3, 20},
                 {DeviceClass::Phone40, 20, 120 + 3, 20}};
    for (const auto& c : cases) {
        Device::current().setDeviceClass(c.device);
        SCOPED_TRACE(static_cast<int>(c.device));
        auto bare = ComicItemView::initWithCoverUrl(std::nullopt, "Name", "Ch.1", std::nullopt, false);
        auto withSite =
            ComicItemView::initWithCoverUrl(std::nullopt, "Name", "Ch.1", std::string("Site"), true);
        EXPECT_EQ(withSite->ItemFrame().height(), bare->ItemFrame().height() + c.extra);
        EXPECT_EQ(withSite->ItemFrame().origin, bare->ItemFrame().origin);
        EXPECT_EQ(bare->imageViewContainer()->frame(), bare->ItemFrame());
        EXPECT_EQ(bare->comicNameLabel()->frame().y(), c.nameY);
        EXPECT_EQ(bare->latestVolLabel()->frame().y(), c.nameY + c.line);
        ASSERT_TRUE(withSite->websitLabel());
        EXPECT_FALSE(bare->websitLabel());
        EXPECT_EQ(withSite->websitLabel()->frame().y(), withSite->latestVolLabel()->frame().maxY());
        EXPECT_EQ(withSite->websitLabel()->text(), "Site");
        EXPECT_TRUE(withSite->coverButton());
        EXPECT_FALSE(withSite->coverImageView());
        EXPECT_TRUE(bare->coverImageView());
        EXPECT_EQ(bare->imageViewContainer()->shadow().opacity, 0.5);
    }
}

TEST_F(ComicItemViewTest, DecorationsComeAndGoAndRemovingNothingIsHarmless) {
    auto tile = ComicItemView::initWithCoverUrl(std::nullopt, "A", "B", std::string("S"), true);
    const size_t bareCount = tile->subviews().size();
    tile->removeDeleteView();
    tile->removeTipView();
    EXPECT_EQ(tile->subviews().size(), bareCount);
    EXPECT_FALSE(tile->deleteImageView());
    EXPECT_FALSE(tile->tipView());

    tile->addDeleteView();
    tile->addTipView();
    ASSERT_TRUE(tile->deleteImageView());
    ASSERT_TRUE(tile->dimView());
    ASSERT_TRUE(tile->tipView());
    const Rect cover = tile->coverButton()->frame();
    EXPECT_EQ(tile->dimView()->frame(), cover);
    EXPECT_EQ(tile->dimView()->alpha(), 0.5);
    EXPECT_EQ(tile->deleteImageView()->frame().maxX(), cover.maxX());
    EXPECT_EQ(tile->deleteImageView()->frame().maxY(), cover.maxY());
    EXPECT_EQ(tile->subviews().size(), bareCount + 3);

    tile->removeDeleteView();
    tile->removeTipView();
    EXPECT_FALSE(tile->deleteImageView());
    EXPECT_FALSE(tile->dimView());
    EXPECT_FALSE(tile->tipView());
    EXPECT_EQ(tile->subviews().size(), bareCount);

    // Without a cover button there is nothing to decorate.
    auto plain = ComicItemView::initWithCoverUrl(std::nullopt, "A", "B", std::nullopt, false);
    plain->addDeleteView();
    plain->addTipView();
    EXPECT_FALSE(plain->deleteImageView());
    EXPECT_FALSE(plain->tipView());
}

TEST_F(ComicItemViewTest, TheDotIsCentredOnTheCoversTopEdgeAtItsRightEdge) {
    // The dot's frame in the tile, from the cover rectangle of each device class: centred on the cover's
    // top edge at x = its right edge, 5 points further left on phones with a long side of at most 568.
    struct Case {
        DeviceClass device;
        Rect dot;
    };
    const Case cases[] = {
        {DeviceClass::Phone35, {94 - 5 - 12.5, -12.5, 25, 25}},
        {DeviceClass::Phone40, {94 - 5 - 12.5, -12.5, 25, 25}},
        {DeviceClass::Phone47, {106 - 12.5, -12.5, 25, 25}},
        {DeviceClass::Phone58, {106 - 12.5, -12.5, 25, 25}},
        {DeviceClass::Phone55, {110 - 12.5, -12.5, 25, 25}},
        {DeviceClass::Pad97, {5 + 144 - 15, 5 - 15, 30, 30}},
        {DeviceClass::Pad129, {5 + 195.09375 - 15, 5 - 15, 30, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.device));
        Device::current().setDeviceClass(c.device);
        for (const auto& website : {std::optional<std::string>(), std::optional<std::string>("S")}) {
            auto tile = ComicItemView::initWithCoverUrl(std::nullopt, "A", "B", website, true);
            tile->addTipView();
            ASSERT_TRUE(tile->tipView());
            EXPECT_EQ(tile->tipView()->frame(), c.dot);
            EXPECT_EQ(tile->tipView()->backgroundColor(), Color::clear());
        }
    }
}

TEST(TouchableViewsTest, ADragThatStartsOnAButtonScrolls) {
    TouchableUICollectionView grid;
    TouchableUITableView table;
    Button button;
    Switch toggle;
    View plain;
    EXPECT_TRUE(grid.touchesShouldCancelInContentView(button));
    EXPECT_TRUE(table.touchesShouldCancelInContentView(button));
    EXPECT_FALSE(grid.touchesShouldCancelInContentView(toggle));
    EXPECT_TRUE(grid.touchesShouldCancelInContentView(plain));
}

// A grid answering from a plain list of rows.
struct Row {
    std::optional<std::string> cover, name, latest, link;
    bool on = true;
};
class StubGrid : public ComicCollectionViewController {
public:
    std::vector<Row> rows;
    int internetLoads = 0;
    std::optional<std::string> comicCoverUrl(int64_t r) override { return rows[size_t(r)].cover; }
    std::optional<std::string> comicName(int64_t r) override { return rows[size_t(r)].name; }
    std::optional<std::string> comicLatestVol(int64_t r) override { return rows[size_t(r)].latest; }
    std::optional<std::string> comicDetailJsonUrl(int64_t r) override { return rows[size_t(r)].link; }
    bool comicIsOn(int64_t r) override { return rows[size_t(r)].on; }
    int64_t comicItemsNumber() override { return int64_t(rows.size()); }
    void loadDataFromInternet() override { ++internetLoads; }
};

class CoverGridTest : public HomeTest {
protected:
    std::shared_ptr<StubGrid> showGrid(std::vector<Row> rows) {
        auto grid = std::make_shared<StubGrid>();
        grid->rows = std::move(rows);
        m_navigation = showInNavigation(grid);
        return grid;
    }
    std::shared_ptr<ComicItemView> tileAt(StubGrid& grid, int row) {
        Application::shared().layoutIfNeeded();
        auto cell = grid.gridView()->cellForItem({0, row});
        if (!cell || cell->contentView().subviews().empty()) return nullptr;
        return std::dynamic_pointer_cast<ComicItemView>(cell->contentView().subviews().front());
    }
    std::string coverLink(int comic) { return catalogue().coverLink(siteIndex(englishSite()), comic); }
    size_t coverRequests() { return server().requestsMatching("/cover/*").size(); }
    std::shared_ptr<NavigationController> m_navigation;
};

TEST_F(CoverGridTest, AReusedTileKeepsItselfAndTakesTheNewRowsColours) {
    auto grid = showGrid({{std::nullopt, "Done", "Ch.9", "l", false}});
    auto tile = tileAt(*grid, 0);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->latestVolLabel()->textColor(), Color::white(1));
    EXPECT_EQ(tile->latestVolLabel()->backgroundColor(), Color::white(0.5));

    grid->rows = {{std::nullopt, "Going", "Ch.2", "l", true}};
    grid->refreshGridView();
    auto again = tileAt(*grid, 0);
    EXPECT_EQ(again, tile);
    EXPECT_EQ(again->comicNameLabel()->text(), "Going");
    EXPECT_EQ(again->latestVolLabel()->textColor(), Color::rgb255(100, 100, 100));
    EXPECT_EQ(again->latestVolLabel()->backgroundColor(), Color::clear());
    EXPECT_EQ(again->subviews().size(), tile->subviews().size());
}

// A tile keeps its views through an appearance change (the grid only recolours its lines): its card and
// cover ground follow the appearance shown, whichever it was made in, so the names read on the card.
TEST_F(CoverGridTest, ATileReadsOnItsCardInTheAppearanceShownWhicheverItWasMadeIn) {
    for (bool madeDark : {false, true}) {
        Application::shared().setDarkMode(madeDark);
        auto grid = showGrid({{std::nullopt, "Going", "Ch.2", "l", true}});
        auto tile = tileAt(*grid, 0);
        ASSERT_TRUE(tile);
        for (bool dark : {!madeDark, madeDark}) {
            SCOPED_TRACE(std::string("made ") + (madeDark ? "dark" : "light") + ", shown " +
                         (dark ? "dark" : "light"));
            Application::shared().setDarkMode(dark);
            ASSERT_EQ(tileAt(*grid, 0), tile);
            const Color card = *tile->imageViewContainer()->backgroundColor();
            EXPECT_EQ(card.hex(), (dark ? Color::black() : Color::white(1)).hex());
            EXPECT_EQ(tile->coverImageView()->backgroundColor()->hex(),
                      (dark ? Color::white(0.25) : Color::rgb255(234, 234, 234)).hex());
            for (const auto& line : {tile->comicNameLabel(), tile->latestVolLabel()})
                EXPECT_GE(testsupport::contrastRatio(line->textColor().resolved(), card.resolved()), 4.5)
                    << line->text();
        }
    }
}

TEST_F(CoverGridTest, ANullCoverRequestsNothingAndDropsTheEarlierCoverStillOnItsWay) {
    ImageLoader::shared().setDefaultHeader("Referer",
                                           catalogue().websites()[size_t(siteIndex(englishSite()))].coverRef);
    server().setFault("/cover/*", feedserver::Fault{.hold = true});
    auto grid = showGrid({{coverLink(0), "A", "1", "l"}});
    ASSERT_TRUE(server().waitForInFlight("/cover/", 1, 20) || server().heldCount() == 1 ||
                pump([&] { return server().heldCount() == 1; }));
    const size_t before = coverRequests();

    grid->rows = {{std::nullopt, "B", "2", "l"}};
    grid->refreshGridView();
    auto tile = tileAt(*grid, 0);
    EXPECT_FALSE(tile->coverImageView()->image());
    releaseServer();
    ASSERT_TRUE(pump([] { return ImageLoader::shared().requestsInFlight() == 0; }));
    settle();
    EXPECT_FALSE(tile->coverImageView()->image()) << "the earlier row's cover landed on the reused tile";
    EXPECT_EQ(coverRequests(), before);

    // A real cover does land.
    grid->rows = {{coverLink(1), "C", "3", "l"}};
    grid->refreshGridView();
    ASSERT_TRUE(pump([&] { return tile->coverImageView()->image().has_value(); }));
}

TEST_F(CoverGridTest, ATapPushesTheDetailSceneWithFourValuesAndTheBottomBarHidden) {
    auto grid = showGrid({{std::string("c0"), "Zero", "Ch.0", "j0"}, {std::nullopt, "One", "Ch.1", "j1"}});
    ASSERT_TRUE(grid->gridView()->userSelectItem({0, 1}));
    auto* detail = pushedDetail(m_navigation.get());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->comicName(), "One");
    EXPECT_EQ(detail->latestUpdateVolumeName(), "Ch.1");
    EXPECT_EQ(detail->comicDetailUrl(), "j1");
    EXPECT_EQ(detail->comicCoverUrl(), "");
    EXPECT_EQ(detail->comicWebsite(), StaticParameters::websiteInUse())
        << "the detail page takes the website in use";
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
}

TEST_F(CoverGridTest, PullToRefreshLoadsAgainUntilTheSubclassRefreshes) {
    auto grid = showGrid({});
    EXPECT_EQ(grid->internetLoads, 1);
    EXPECT_EQ(grid->gridView()->numberOfItems(0), 0);
    auto control = grid->refreshControl();
    ASSERT_TRUE(control);
    control->pull();
    EXPECT_EQ(grid->internetLoads, 2);
    EXPECT_EQ(control->title(), platform::localizedString(ComicCollectionViewController::kRefreshingKey));
    EXPECT_TRUE(control->isRefreshing());
    grid->refreshGridView();
    EXPECT_FALSE(control->isRefreshing());
}

TEST_F(CoverGridTest, TheElevenInchTabletCentresTheWiderTileOnItsCell) {
    Device::current().setDeviceClass(DeviceClass::Pad11);
    auto grid = showGrid({{std::nullopt, "A", "1", "l"}});
    auto tile = tileAt(*grid, 0);
    ASSERT_TRUE(tile);
    EXPECT_DOUBLE_EQ(tile->frame().midX(), 176.5625 / 2);
    EXPECT_DOUBLE_EQ(tile->frame().width(), 178.56640625);
}

} // namespace
} // namespace hometest
