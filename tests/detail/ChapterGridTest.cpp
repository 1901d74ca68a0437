// The chapter grid: mapping, search, colours, select mode, range selection, read marks, sizes and the
// list look; and the take-down test.
#include "tests/detail/DetailFixture.h"

#include "Classes/Catalogue/TouchableUICollectionView.h"
#include "Classes/Detail/ChapterGrid.h"
#include "Classes/Detail/DetailLayout.h"
#include "Classes/Model/LisensedJson.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Toolbar.h"
#include "support/Contrast.h"

namespace detailtest {
namespace {

// A detail document whose chapters are named "12" (newest, "chs" index 0) down to "1".
json twelveChapters() {
    // The outer array lists chapters newest first, so "chs" index i holds chapter 12 - i; grid
    // position 4 in the default newest-first order is therefore chapter "8", and chapter "7" sits
    // at index 5.
    json chs = json::array();
    // Counting down, not up, is what makes index 0 the newest chapter; the tests below that name
    // chapters by position rely on this order.
    for (int n = 12; n >= 1; --n)
        chs.push_back({{"cName", std::to_string(n)},
                       {"cJLink", "http://127.0.0.1:1/c" + std::to_string(n)},
                       {"cTitle", "Chapter " + std::to_string(n) + ": a longer title"}});
    // The document carries only "name", "intro" and "chs", enough for the detail page to lay out
    // twelve buttons.
    return {{"name", "Twelve"}, {"intro", "Short."}, {"chs", chs}};
}

// indexForPosition maps a grid position to a "chs" index for a list of 5 chapters, with or without
// search results; positionForIndex maps back.
TEST(ChapterGridMapping, PositionsAndIndexesInBothOrders) {
    // Search results hold "chs" indexes of the matching chapters, here three of the five.
    const std::vector<int64_t> results{3, 7, 9};
    struct Case {
        bool descending;
        bool search;
        int64_t position;
        int64_t index;
    };
    // Each case is descending, search, position, expected index. Without search, descending is the
    // identity and ascending gives 4 - position (position 0 gives 4). With results {3, 7, 9},
    // descending reads results[position] and ascending reads results[2 - position].
    for (const Case& c : std::vector<Case>{{true, false, 0, 0},
                                           {true, false, 4, 4},
                                           {false, false, 0, 4},
                                           {false, false, 4, 0},
                                           {true, true, 0, 3},
                                           {true, true, 2, 9},
                                           {false, true, 0, 9},
                                           {false, true, 2, 3},
                                           // Outside the results the position maps as if the list went on.
                                           {true, true, 3, 3},
                                           {false, true, 3, -1}}) {
        // The results pointer is passed only in search mode; a null pointer means the whole list
        // of 5 is shown.
        EXPECT_EQ(ChapterGrid::indexForPosition(c.position, c.descending, 5, c.search ? &results : nullptr),
                  c.index)
            << c.descending << c.search << c.position;
    }
    // Over every index the two mappings are inverses in the ascending order, and positionForIndex
    // is the identity when descending.
    for (int64_t i = 0; i < 5; ++i) {
        EXPECT_EQ(ChapterGrid::positionForIndex(i, true, 5), i);
        EXPECT_EQ(ChapterGrid::positionForIndex(i, false, 5), 4 - i);
        EXPECT_EQ(
            ChapterGrid::indexForPosition(ChapterGrid::positionForIndex(i, false, 5), false, 5, nullptr), i);
    }
}

// rangeSelect takes the chapters chosen for download, those chosen for deletion and the downloaded
// ones, and fills the gap between the two chosen endpoints.
TEST(ChapterGridMapping, RangeSelection) {
    const std::vector<int64_t> downloaded{5};
    // Endpoints 3 and 7 leave 4, 5 and 6 between them; 5 is downloaded, so it goes to the delete
    // list and 4 and 6 to the download list.
    auto fill = ChapterGrid::rangeSelect({3}, {7}, downloaded);
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->toDownload, (std::vector<int64_t>{4, 6}));
    EXPECT_EQ(fill->toDelete, (std::vector<int64_t>{5}));
    // The order of the endpoints does not matter: {7, 3} fills the same 4, 5, 6.
    fill = ChapterGrid::rangeSelect({7, 3}, {}, {});
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->toDownload, (std::vector<int64_t>{4, 5, 6}));
    // Neighbouring endpoints still give a result, with both lists empty.
    fill = ChapterGrid::rangeSelect({3, 4}, {}, {});
    ASSERT_TRUE(fill);
    EXPECT_TRUE(fill->toDownload.empty() && fill->toDelete.empty());
    // Only exactly two endpoints, counted over both chosen lists, give a fill: one, three ({1, 3}
    // plus {7}) or none give nothing.
    EXPECT_FALSE(ChapterGrid::rangeSelect({3}, {}, {}));
    EXPECT_FALSE(ChapterGrid::rangeSelect({1, 3}, {7}, {}));
    EXPECT_FALSE(ChapterGrid::rangeSelect({}, {}, {}));
}

// cellLook picks one look from five flags. A chapter chosen in select mode is red when downloaded,
// else blue; next comes the last-read chapter; then downloaded beats read inside select mode, but
// read beats downloaded outside it; in select mode a read, undownloaded chapter is plain.
TEST(ChapterGridMapping, ColourStatesInTheirOrder) {
    using ChapterGrid::CellLook;
    struct Case {
        bool select, selected, downloaded, readed, lastRead;
        CellLook look;
    };
    // Each case is select mode, selected, downloaded, read, last read, then the expected look.
    for (const Case& c : std::vector<Case>{{true, true, true, false, false, CellLook::MarkedForDeletion},
                                           {true, true, false, true, true, CellLook::MarkedForDownload},
                                           {false, false, true, true, true, CellLook::LastRead},
                                           {true, false, true, true, false, CellLook::Downloaded},
                                           {false, false, true, false, false, CellLook::Downloaded},
                                           {false, false, true, true, false, CellLook::Read},
                                           {false, false, false, true, false, CellLook::Read},
                                           {true, false, false, true, false, CellLook::Plain},
                                           {false, false, false, false, false, CellLook::Plain}}) {
        // The cases never produce New; that look is checked only for its colours below.
        EXPECT_EQ(ChapterGrid::cellLook(c.select, c.selected, c.downloaded, c.readed, c.lastRead), c.look);
    }
}

// Each look's fill and title in both appearances. The light look is the design's throughout; in dark a read
// chapter's grey-60 title, which could not be read on its fill of white 0.3, is the light read fill's grey.
TEST(ChapterGridColours, EachLookInBothAppearances) {
    using ChapterGrid::CellLook;
    // Grey 60 is the light title colour of read and plain chapters.
    const Color white = Color::white(1), grey60 = Color::rgb255(60, 60, 60);
    struct Case {
        CellLook look;
        Color lightFill, darkFill, lightTitle, darkTitle;
    };
    // Each case gives the light and dark fill and title of one look; most looks keep one colour in
    // both appearances, only Read and Plain change.
    for (const Case& c : std::vector<Case>{
             {CellLook::MarkedForDeletion, Color::red(), Color::red(), white, white},
             {CellLook::MarkedForDownload, Color::rgb255(20, 111, 154), Color::rgb255(20, 111, 154), white,
              white},
             {CellLook::LastRead, Color::rgb255(0, 178, 238), Color::rgb255(0, 178, 238), white, white},
             {CellLook::Downloaded, Color::rgb255(41, 163, 107), Color::rgb255(41, 163, 107), white, white},
             {CellLook::Read, Color::white(0.75), Color::white(0.3), grey60, Color::white(0.75)},
             {CellLook::Plain, Color::rgb255(255, 248, 246), Color::rgb255(28, 28, 30), grey60, white},
             {CellLook::New, Color::rgb255(242, 71, 63), Color::rgb255(242, 71, 63), white, white}}) {
        // The look is traced as its number, since the enum has no printer here.
        SCOPED_TRACE(static_cast<int>(c.look));
        // fillColor and titleColor return colours that resolve differently per appearance, so each
        // is read twice, through hex(false) and hex(true).
        const Color fill = ChapterGrid::fillColor(c.look), title = ChapterGrid::titleColor(c.look);
        // The expected colours are fixed ones, so they are always read in the light appearance.
        EXPECT_EQ(fill.hex(false), c.lightFill.hex(false));
        EXPECT_EQ(fill.hex(true), c.darkFill.hex(false));
        EXPECT_EQ(title.hex(false), c.lightTitle.hex(false));
        EXPECT_EQ(title.hex(true), c.darkTitle.hex(false));
    }
    // Read and unread chapters read on their fills and stay told apart by their fills, either way.
    for (bool dark : {false, true}) {
        // Both appearances must pass every check in the loop.
        SCOPED_TRACE(dark ? "dark" : "light");
        // Only the two looks whose colours change with the appearance are checked for contrast.
        for (CellLook look : {CellLook::Read, CellLook::Plain})
            EXPECT_GE(testsupport::contrastRatio(ChapterGrid::titleColor(look).resolved(dark),
                                                 ChapterGrid::fillColor(look).resolved(dark)),
                      4.5);
        // Read and unread fills must differ in each appearance, so a read chapter never looks
        // unread.
        EXPECT_NE(ChapterGrid::fillColor(CellLook::Read).hex(dark),
                  ChapterGrid::fillColor(CellLook::Plain).hex(dark));
        // In dark the read title is dimmed beside the unread white as well (in light both are grey 60).
        if (dark) {
            // Only dark is checked, since in light the read and unread titles are both grey 60.
            EXPECT_NE(ChapterGrid::titleColor(CellLook::Read).hex(dark),
                      ChapterGrid::titleColor(CellLook::Plain).hex(dark));
        }
    }
}

// Each case gives the phone grid size, the grid item size at a width of 300, and the header height
// for one device class.
TEST(ChapterGridLayout, SizesByDevice) {
    struct Case {
        DeviceClass device;
        Size iphone, grid;
        double header;
    };
    // Phones use the same size for both; every pad keeps the phone size of 64 by 40 in
    // iphoneGridSize but gets a larger grid item.
    for (const Case& c : std::vector<Case>{{DeviceClass::Phone40, {64, 40}, {64, 40}, 170},
                                           {DeviceClass::Phone47, {78, 40}, {78, 40}, 200},
                                           {DeviceClass::Phone58, {78, 40}, {78, 40}, 200},
                                           {DeviceClass::Phone65, {70, 40}, {70, 40}, 200},
                                           {DeviceClass::Pad97, {64, 40}, {86, 50}, 240},
                                           {DeviceClass::Pad105, {64, 40}, {86, 50}, 240},
                                           {DeviceClass::Pad11, {64, 40}, {86, 50}, 260},
                                           {DeviceClass::Pad129, {64, 40}, {130, 60}, 300}}) {
        // The device class is global state read by DetailLayout, so it is set before each size is
        // asked for.
        Device::current().setDeviceClass(c.device);
        // The device class is traced as its number.
        SCOPED_TRACE(static_cast<int>(c.device));
        // Each of the three sizes is checked for every device class in the table.
        EXPECT_EQ(DetailLayout::iphoneGridSize(), c.iphone);
        EXPECT_EQ(DetailLayout::itemSize(false, 300), c.grid);
        EXPECT_EQ(DetailLayout::headerHeight(), c.header);
    }
    // The list look (first argument true) is checked separately per device and width.
    Device::current().setDeviceClass(DeviceClass::Phone47);
    // On a 375-point phone a list item is 375 - 20 = 355 wide, the same width the list look shows
    // on screen below.
    EXPECT_EQ(DetailLayout::itemSize(true, 375), (Size{355, 40}));
    // On a phone the list look's section inset is 10 on every side.
    EXPECT_EQ(DetailLayout::sectionInset(true, true), (EdgeInsets{10, 10, 10, 10}));
    // Pads get wider side insets in the list look than in the grid look.
    Device::current().setDeviceClass(DeviceClass::Pad11);
    // At 834 points, Pad11 and Pad105 get different list item widths, 380 and 356.
    EXPECT_EQ(DetailLayout::itemSize(true, 834), (Size{380, 50}));
    // The button size for the list look is checked beside the item size at the same width.
    EXPECT_EQ(DetailLayout::buttonSize(true, 834), (Size{380, 44}));
    // Pad11 list look: 100 on the left and right, 10 above and below.
    EXPECT_EQ(DetailLayout::sectionInset(true, true), (EdgeInsets{10, 100, 10, 100}));
    // Pad11 grid look: the side insets drop to 18.
    EXPECT_EQ(DetailLayout::sectionInset(false, true), (EdgeInsets{10, 18, 10, 18}));
    // Pad129 is checked at 1024 points wide.
    Device::current().setDeviceClass(DeviceClass::Pad129);
    // Pad129's list item at 1024 points is 456 by 50.
    EXPECT_EQ(DetailLayout::itemSize(true, 1024), (Size{456, 50}));
    // Pad105 is checked at the same 834-point width as Pad11.
    Device::current().setDeviceClass(DeviceClass::Pad105);
    // Pad105's list item at 834 points is 356 by 50.
    EXPECT_EQ(DetailLayout::itemSize(true, 834), (Size{356, 50}));
    // The device class is put back so later tests start from the default device.
    Device::current().reset();
}

// An "ALL" entry applies in every region, and a region's own entry adds its names. A non-string
// name (7), an entry without "mangas" and a non-object entry ("junk") are skipped, yet the
// document still parses.
TEST(TakeDownList, RegionAndAllEntriesWithTheLengthRule) {
    // The raw text is built inline so that malformed entries sit beside good ones in one array.
    auto document = LisensedJson::initWithData(std::string(
        R"([{"country":"ALL","mangas":["One"]},{"country":"FR","mangas":["Two",7]},{"country":3},"junk"])"));
    // The parse keeps the array despite the malformed entries.
    ASSERT_TRUE(document && document->lisenseArray());
    // FR gets the "ALL" name first, then its own; the number 7 is dropped.
    EXPECT_EQ(document->lisensedMangaNamesByCountry("FR"), (std::vector<std::string>{"One", "Two"}));
    // A region with no entry of its own gets only the "ALL" names.
    EXPECT_EQ(document->lisensedMangaNamesByCountry("US"), (std::vector<std::string>{"One"}));
    // No data gives no document at all.
    EXPECT_FALSE(LisensedJson::initWithData(std::nullopt));
    // Text that is not JSON still gives an object, but without an array.
    EXPECT_FALSE(LisensedJson(std::string("{not json")).lisenseArray());
    // With no array, every region's list is empty rather than failing.
    EXPECT_TRUE(LisensedJson(std::string("{not json")).lisensedMangaNamesByCountry("US").empty());
}

// isLisensed reads the cached take-down list for the region in use and compares whole names
// regardless of letter case, beyond ASCII as well.
TEST_F(DetailTest, TakeDownTestByRegion) {
    auto document = json::array({{{"country", "ALL"}, {"mangas", {"One"}}},
                                 {{"country", "FR"}, {"mangas", {"Two", "Ёлка", "Łódź Ǆungle"}}}});
    // No cached list yet: NO, and the list is tried again later.
    EXPECT_FALSE(StaticParameters::isLisensed("One"));
    // The list is written, gzipped, to the saved path for the catalogue's take-down link, the file
    // isLisensed later reads.
    ASSERT_TRUE(platform::writeFileAtomically(*ComicFileManager::getjsonSavedPath(catalogue().takeDownLink()),
                                              platform::gzipCompress(document.dump())));
    // Each case is a region, a name to look up and whether it should be taken down.
    struct Case {
        const char* region;
        const char* name;
        bool taken;
    };
    // Cyrillic, Polish and the Ǆ/ǆ letter pairs match across case; "Two" is taken down only in FR;
    // "One Piece" and "Tw" miss, so neither a longer name nor a prefix matches.
    for (const Case& c : std::vector<Case>{{"FR", "one", true},
                                           {"FR", "TWO", true},
                                           {"FR", "ёЛКА", true},
                                           {"FR", "łÓDŹ ǆUNGLE", true},
                                           {"US", "one", true},
                                           {"US", "Two", false},
                                           {"US", "One Piece", false},
                                           {"FR", "Tw", false}}) {
        // The region is overridden while the language stays English.
        Common::setLocaleOverride(std::vector<std::string>{"en"}, std::string(c.region));
        // The cached list is reset each time so that the new region is used on the next lookup.
        StaticParameters::resetLisensedList();
        // Region and name go into the failure message, since the cases are not otherwise traced.
        EXPECT_EQ(StaticParameters::isLisensed(c.name), c.taken) << c.region << " " << c.name;
    }
}

// ---- The grid on the screen -------------------------------------------------------------------------

class GridScreenTest : public DetailTest {
protected:
    // Every grid test starts from the base fixture and a comic whose detail request returns the
    // twelve chapters.
    void SetUp() override {
        DetailTest::SetUp();
        // The comic is made from 2, and its value is kept for the download and reader calls below.
        m_comic = comicWith(2);
        // The detail is served before any test opens the page.
        serveDetail(m_comic, twelveChapters());
    }
    // Opens the detail page for the served comic in the navigation stack already set up.
    std::shared_ptr<ComicDetail> openTwelve() { return open(m_comic); }
    // The detail page opened in a new window of the given device class.
    std::shared_ptr<ComicDetail> openTwelveOn(DeviceClass device) {
        // The device class is set before the window is built, so the new window and layout take
        // its sizes.
        Device::current().setDeviceClass(device);
        // A fresh window and navigation controller replace the fixture's, with the same root.
        m_window = std::make_shared<Window>();
        // The new navigation controller starts from the fixture's root view controller.
        m_nav = std::make_shared<NavigationController>(m_root);
        // The navigation controller is the window's root, so the detail page is shown in it.
        m_window->setRootViewController(m_nav);
        // The window is shown before the page is opened, so the page lays out at once.
        m_window->makeKeyAndVisible();
        // The detail page is opened inside the new window.
        return openTwelve();
    }
    static std::string titleAt(ComicDetail& detail, int64_t position) {
        // buttonAtPosition may return null, as checked on the next line.
        auto button = detail.buttonAtPosition(position);
        // A button without a title gives an empty string.
        return button ? button->currentTitle().value_or("") : "<none>";
    }
    // Collects the title at each position the grid counts in section 0, so in search mode only the
    // results.
    static std::vector<std::string> titles(ComicDetail& detail) {
        std::vector<std::string> out;
        // The grid's own count, not the chapter count, bounds the positions.
        for (int64_t p = 0; p < detail.gridView()->numberOfItems(0); ++p)
            out.push_back(titleAt(detail, p));
        // Titles come back in position order.
        return out;
    }
    // Set in SetUp and used by the download and reader calls.
    int m_comic = 0;
};

// sortComicVols flips the order, and every test of position must lay the grid out before reading
// buttons.
TEST_F(GridScreenTest, NewestFirstThenSortedAndSearched) {
    // The page opens in the default newest-first order.
    auto detail = openTwelve();
    // All twelve chapters are counted.
    ASSERT_EQ(detail->countOfVols(), 12);
    // Position 0 shows the newest chapter, "12".
    EXPECT_EQ(titleAt(*detail, 0), "12");
    // The first flip makes the list oldest first.
    detail->sortComicVols();
    // Layout is needed before the buttons show the new order.
    Application::shared().layoutIfNeeded();
    // Position 0 now shows "1", the oldest chapter.
    EXPECT_EQ(titleAt(*detail, 0), "1");
    // Chapter "1" is "chs" index 11.
    EXPECT_EQ(detail->getVolJsonIndexFromItemPositionInView(0), 11);
    // The second flip puts back newest first before the search.
    detail->sortComicVols();

    // "1" among 1..12: 1, 10, 11 and 12; oldest first while descending, newest first after a flip.
    detail->searchBar()->userEnterText("1");
    // Layout shows the results.
    Application::shared().layoutIfNeeded();
    // Typed text puts the page in search mode.
    EXPECT_TRUE(detail->searchMode());
    // The results show in the order the existing comment gives for the descending list.
    EXPECT_EQ(titles(*detail), (std::vector<std::string>{"1", "10", "11", "12"}));
    // A flip during search reverses the results too.
    detail->sortComicVols();
    // Layout shows the reversed results.
    Application::shared().layoutIfNeeded();
    // After the flip the results show newest first.
    EXPECT_EQ(titles(*detail), (std::vector<std::string>{"12", "11", "10", "1"}));
    // Cancelling leaves search mode and shows every chapter again.
    detail->searchBar()->userPressCancel();
    // Cancelling ends search mode.
    EXPECT_FALSE(detail->searchMode());
    // All twelve items are counted again.
    EXPECT_EQ(detail->gridView()->numberOfItems(0), 12);
}

// The grid must be TouchableUICollectionView, which lets a touch that starts on a chapter button
// turn into a scroll.
TEST_F(GridScreenTest, ADragStartingOnAChapterScrollsTheGrid) {
    auto detail = openTwelve();
    // The cast fails if the page uses another grid class.
    auto* grid = dynamic_cast<TouchableUICollectionView*>(detail->gridView().get());
    ASSERT_TRUE(grid);
    // Position 0 must have a button before the check.
    auto button = detail->buttonAtPosition(0);
    ASSERT_TRUE(button);
    // True here means the button's touch is cancelled in favour of the scroll.
    EXPECT_TRUE(grid->touchesShouldCancelInContentView(*button));
}

// Select mode swaps the toolbars and the title, and a tap toggles a chapter between selected and
// not.
TEST_F(GridScreenTest, TapsInSelectModeAndColours) {
    storeDownloaded(m_comic, {}); // a record without chapters changes nothing
    // The page opens with the empty download record stored.
    auto detail = openTwelve();
    // Select mode is entered before any tap.
    detail->multiSelectBtnClicked();
    // Layout is needed before the toolbars are read.
    Application::shared().layoutIfNeeded();
    // In select mode the plain toolbar hides.
    EXPECT_TRUE(detail->toolBar()->isHidden());
    // The download toolbar shows in select mode.
    EXPECT_FALSE(detail->toolBar4Download()->isHidden());
    // The title changes to the select-mode title.
    EXPECT_EQ(detail->title(), platform::localizedString(ComicDetail::kSelectNavTitleKey));
    // Position 3 is the chapter the two taps toggle.
    auto button = detail->buttonAtPosition(3);
    // The first tap chooses position 3.
    detail->cellButtonClicked(*button);
    // The chosen position is now listed.
    EXPECT_EQ(detail->selectedItemsArray(), (std::vector<int64_t>{3}));
    // Blue is fixed in both appearances, so the colour is compared directly.
    EXPECT_EQ(button->backgroundColor(), Color::rgb255(20, 111, 154));
    // The second tap takes it off the list.
    detail->cellButtonClicked(*button);
    // The chosen list is empty again.
    EXPECT_TRUE(detail->selectedItemsArray().empty());
    // The plain fill changes with the appearance, so it is compared by its resolved hex.
    EXPECT_EQ(button->backgroundColor()->hex(), Color::rgb255(255, 248, 246).hex());
    EXPECT_EQ(m_nav->topViewController(), detail.get()) << "select mode opens nothing";
    // Leaving select mode restores the toolbars and title.
    detail->backToNormalMode();
    // The plain toolbar shows again.
    EXPECT_FALSE(detail->toolBar()->isHidden());
    // The download toolbar hides.
    EXPECT_TRUE(detail->toolBar4Download()->isHidden());
    // The title goes back to the detail title.
    EXPECT_EQ(detail->title(), platform::localizedString(ComicDetail::kComicDetailPhoneTitleKey));
}

// Two taps set the endpoints and rangeSelect adds the chapters between them.
TEST_F(GridScreenTest, RangeSelectOnTheScreen) {
    // The page opens before select mode is entered.
    auto detail = openTwelve();
    // Range selection works only in select mode.
    detail->multiSelectBtnClicked();
    // Layout is needed before the buttons are tapped.
    Application::shared().layoutIfNeeded();
    // Position 3 is the first endpoint.
    detail->cellButtonClicked(*detail->buttonAtPosition(3));
    // Position 7 is the second endpoint.
    detail->cellButtonClicked(*detail->buttonAtPosition(7));
    // The range fills in the positions between them.
    detail->rangeSelect();
    // The filled positions 4, 5 and 6 are appended after the two tapped endpoints.
    EXPECT_EQ(detail->selectedItemsArray(), (std::vector<int64_t>{3, 7, 4, 5, 6}));
    // Layout is needed before the colours are read.
    Application::shared().layoutIfNeeded();
    // A filled-in chapter takes the same blue as a tapped one.
    EXPECT_EQ(detail->buttonAtPosition(5)->backgroundColor(), Color::rgb255(20, 111, 154));
    // With five chapters chosen there are no longer exactly two endpoints, so the guide toast
    // shows instead.
    detail->rangeSelect();
    EXPECT_EQ(Hud::shared().toastHistory().back(),
              platform::localizedString(ComicDetail::kRangeSelectGuideKey));
}

// Marks made through the alert and a reader's progress report both reach the history and the grid
// colours.
TEST_F(GridScreenTest, MarksReachHistoryAndTheLastReadIsSkyBlue) {
    // The page opens in the default newest-first order.
    auto detail = openTwelve();
    // Marking works on the chapters chosen in select mode.
    detail->multiSelectBtnClicked();
    // Positions 1 and 2 (chapters "11" and "10") are chosen by setting the array, without taps.
    detail->selectedItemsArray() = {1, 2};
    // Marking asks first through an alert.
    detail->markAsReadOrUnRead();
    // The alert must be on top before a button is pressed.
    ASSERT_TRUE(Presenter::shared().topAlert());
    // The alert shows three buttons.
    EXPECT_EQ(Presenter::shared().topAlert()->buttonTitles().size(), 3u);
    // Button 1 marks them read, as the history set checked below shows.
    Presenter::shared().pressButton(1);
    // Select mode is left before the tap that opens a reader.
    detail->backToNormalMode();
    // Open a third chapter, as the grid tap does, and come back with a progress report.
    detail->cellButtonClicked(*detail->buttonAtPosition(5));
    // The tap outside select mode pushes a reader.
    ASSERT_TRUE(topReader());
    // 12 - 1 - 5 = 6 is position 5 counted from the oldest end, where chapter "7" sits at index 6.
    detail->comicReaderByPageId(2, 12 - 1 - 5, "7", 1);
    // The grid updates only after the pending progress reports are handled, so the run loop is run
    // until none are left.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return detail->pendingProgressReports() == 0; }));
    // Back to the detail page without animation.
    m_nav->popToViewController(detail.get(), false);
    // Layout is needed before the colours are read.
    Application::shared().layoutIfNeeded();
    // Read chapters take the light read fill.
    EXPECT_EQ(detail->buttonAtPosition(1)->backgroundColor()->hex(), Color::white(0.75).hex());
    // Both marked chapters show as read.
    EXPECT_EQ(detail->buttonAtPosition(2)->backgroundColor()->hex(), Color::white(0.75).hex());
    // The last-read chapter takes sky blue.
    EXPECT_EQ(detail->buttonAtPosition(5)->backgroundColor(), Color::rgb255(0, 178, 238));
    // The history is flushed before it is read back.
    history()->flush();
    // The comic's record is read from the history.
    auto record = history()->comicBookAtIndex(0);
    // The set holds the two marked chapters and the one opened.
    EXPECT_EQ(record->readedChSet(), (std::set<std::string>{"11", "10", "7"}));
    // A tap on the chapter being read resumes at its page; another chapter starts at 0.
    detail->cellButtonClicked(*detail->buttonAtPosition(5));
    // The reader reopens the last-read chapter at the page from the report.
    EXPECT_EQ(topReader()->toPageNum(), 2);
    // Back to the detail page before the next tap.
    m_nav->popToViewController(detail.get(), false);
    // Position 6 (chapter "6") is not the last-read chapter.
    detail->cellButtonClicked(*detail->buttonAtPosition(6));
    // A chapter other than the last-read one opens at page 0.
    EXPECT_EQ(topReader()->toPageNum(), 0);
}

// Chosen chapters are told by their colour alone: select all turns every chapter to be downloaded blue and
// the downloaded one red, each with a white name drawn whole ("Chapter 34" fills a phone's button), and
// adds nothing inside any button; leaving select mode gives each its own colour back.
TEST_F(GridScreenTest, SelectAllColoursEveryChapterAndAddsNothingElse) {
    // Each chapter n is renamed "Chapter " plus 30 + n, so "12" becomes "Chapter 42" and position
    // 4 becomes "Chapter 38".
    json document = twelveChapters();
    for (auto& ch : document["chs"])
        ch["cName"] = "Chapter " + std::to_string(30 + std::stoi(ch["cName"].get<std::string>()));
    // The renamed detail replaces the one served in SetUp.
    serveDetail(m_comic, document);
    // 12 - 1 - 4 = 7 is position 4 counted from the oldest end, so position 4 is the downloaded
    // chapter.
    storeDownloaded(m_comic, {12 - 1 - 4});
    // Chapters to download turn blue; the downloaded one turns red.
    const Color toDownload = Color::rgb255(20, 111, 154), toDelete = Color::red();
    // The three device classes give three button widths.
    for (DeviceClass device : {DeviceClass::Phone47, DeviceClass::Phone65, DeviceClass::Pad97}) {
        // The device class is traced as its number.
        SCOPED_TRACE(static_cast<int>(device));
        // The page is opened in a new window for each device.
        auto detail = openTwelveOn(device);
        // Layout is needed before the buttons are read.
        Application::shared().layoutIfNeeded();
        // The normal fills and button subviews are recorded before select mode to compare against
        // after it.
        std::vector<std::optional<Color>> normal;
        std::vector<std::vector<std::shared_ptr<View>>> contents;
        for (int64_t p = 0; p < 12; ++p) {
            // Every position must have a button before its state is recorded.
            auto button = detail->buttonAtPosition(p);
            ASSERT_TRUE(button);
            normal.push_back(button->backgroundColor());
            contents.push_back(button->subviews());
        }
        // Select all works only in select mode.
        detail->multiSelectBtnClicked();
        // Every chapter is chosen.
        detail->selectAllClicked();
        // Layout is needed before the colours are read.
        Application::shared().layoutIfNeeded();
        // The first item on the download toolbar is the select-all button.
        auto selectAll =
            std::dynamic_pointer_cast<Button>(detail->toolBar4Download()->items().front()->view());
        // The cast fails if that item has no button.
        ASSERT_TRUE(selectAll);
        // The button's title tells what the next tap does.
        EXPECT_EQ(selectAll->currentTitle(), "Select none") << "the bar's button reads what a tap does next";
        for (int64_t p = 0; p < 12; ++p) {
            auto button = detail->buttonAtPosition(p);
            ASSERT_TRUE(button);
            const std::string title = button->currentTitle().value_or("");
            // The chapter name is traced for each position.
            SCOPED_TRACE(title);
            // Only position 4, the downloaded chapter, is red.
            EXPECT_EQ(button->backgroundColor(), p == 4 ? toDelete : toDownload);
            // Every chosen chapter has a white name.
            EXPECT_EQ(button->currentTitleColor(), Color::white(1));
            // The name's fitting width must not exceed the button, so the name is not cut.
            EXPECT_LE(button->sizeThatFits(button->bounds().size).width, button->bounds().width())
                << "the name is cut";
            // No image sits beside the name.
            EXPECT_FALSE(button->currentImage());
            // Subviews are shared pointers, so equality means the very same views, none added or
            // replaced.
            EXPECT_TRUE(button->subviews() == contents[static_cast<size_t>(p)])
                << button->subviews().size() << " views in the button: something drawn beside the name";
        }
        // Leaving select mode clears the choice.
        detail->backToNormalMode();
        // Layout is needed before the colours are read.
        Application::shared().layoutIfNeeded();
        // Each position is compared with what was recorded before select mode.
        for (int64_t p = 0; p < 12; ++p) {
            auto button = detail->buttonAtPosition(p);
            // Each chapter gets its own fill back.
            EXPECT_EQ(button->backgroundColor(), normal[static_cast<size_t>(p)]);
            // No view is added or taken away.
            EXPECT_TRUE(button->subviews() == contents[static_cast<size_t>(p)]);
        }
    }
}

// By the cellLook order, downloaded and read shows grey outside select mode but green inside it.
TEST_F(GridScreenTest, ADownloadedReadChapterIsGreyOutsideSelectModeAndGreenInIt) {
    // 12 - 1 - 4 = 7 marks position 4, chapter "8", as downloaded.
    storeDownloaded(m_comic, {12 - 1 - 4});
    // The page opens with chapter "8" downloaded.
    auto detail = openTwelve();
    // Marking chapter "8" read straight in the set does not update the grid, so reloadData
    // follows.
    detail->comicItemForContinueRead()->readedChSet().insert("8");
    // The grid is reloaded so the read mark shows.
    detail->gridView()->reloadData();
    // Layout is needed before the colours are read.
    Application::shared().layoutIfNeeded();
    // Outside select mode, read beats downloaded.
    EXPECT_EQ(detail->buttonAtPosition(4)->backgroundColor()->hex(), Color::white(0.75).hex());
    // Select mode changes which look wins.
    detail->multiSelectBtnClicked();
    // Layout is needed before the colours are read.
    Application::shared().layoutIfNeeded();
    // In select mode, downloaded beats read.
    EXPECT_EQ(detail->buttonAtPosition(4)->backgroundColor(), Color::rgb255(41, 163, 107));
    // Tapped twice in select mode: unselected and in neither list.
    detail->cellButtonClicked(*detail->buttonAtPosition(4));
    // The first tap puts the downloaded chapter in the delete list.
    EXPECT_EQ(detail->selectedItems4DeleteArray(), (std::vector<int64_t>{4}));
    // A chapter chosen for deletion turns red.
    EXPECT_EQ(detail->buttonAtPosition(4)->backgroundColor(), Color::red());
    // The second tap takes it off the delete list.
    detail->cellButtonClicked(*detail->buttonAtPosition(4));
    // The delete list is empty again.
    EXPECT_TRUE(detail->selectedItems4DeleteArray().empty());
    // The tap does not move it to the download list either.
    EXPECT_TRUE(detail->selectedItemsArray().empty());
}

// Through real changes of the appearance while the page shows: a read chapter and an unread one read on
// their fills and stay told apart in dark, and the light look comes back as it was; "Select all" reads on
// the select-mode bar, as a bar item and as the button of the devices with a bottom safe area.
TEST_F(GridScreenTest, ReadChaptersAndSelectAllReadInEitherAppearance) {
    // Light titles of read and unread chapters are both this grey.
    const std::string grey60 = Color::rgb255(60, 60, 60).hex(false);
    // Phone58 adds a bottom safe area, so the select-all control is a button there.
    for (DeviceClass device : {DeviceClass::Phone47, DeviceClass::Phone58}) {
        // The device class is traced as its number.
        SCOPED_TRACE(static_cast<int>(device));
        // The page is opened in a new window for each device.
        auto detail = openTwelveOn(device);
        // Chapter "11" is marked read in the set without updating the grid.
        detail->comicItemForContinueRead()->readedChSet().insert("11"); // at position 1
        // The grid is reloaded so the read mark shows.
        detail->gridView()->reloadData();
        // Dark comes first, so the light pass checks that the light colours come back.
        for (bool dark : {true, false}) {
            // Each appearance is traced by name.
            SCOPED_TRACE(dark ? "dark" : "light again");
            // The appearance is changed while the page shows.
            Application::shared().setDarkMode(dark);
            // Layout is needed before the colours are read.
            Application::shared().layoutIfNeeded();
            // Position 1 (chapter "11") is read and position 0 (chapter "12") is unread.
            auto read = detail->buttonAtPosition(1), unread = detail->buttonAtPosition(0);
            // Both positions must have buttons before their colours are read.
            ASSERT_TRUE(read && unread);
            // The read fill is white 0.3 in dark and 0.75 in light.
            EXPECT_EQ(read->backgroundColor()->hex(), Color::white(dark ? 0.3 : 0.75).hex());
            // The read title is white 0.75 in dark and grey 60 in light.
            EXPECT_EQ(read->currentTitleColor().hex(), dark ? Color::white(0.75).hex() : grey60);
            // The unread fill is near-black in dark and a pale pink in light.
            EXPECT_EQ(unread->backgroundColor()->hex(),
                      (dark ? Color::rgb255(28, 28, 30) : Color::rgb255(255, 248, 246)).hex());
            // The unread title is white in dark and grey 60 in light.
            EXPECT_EQ(unread->currentTitleColor().hex(), dark ? Color::white(1).hex() : grey60);
            // Each title is checked against its own fill in the appearance in use.
            for (const auto& button : {read, unread})
                EXPECT_GE(testsupport::contrastRatio(button->currentTitleColor().resolved(),
                                                     button->backgroundColor()->resolved()),
                          4.5)
                    << button->currentTitle().value_or("");
        }

        // Select mode brings up the download toolbar.
        detail->multiSelectBtnClicked();
        // The first toolbar item is the select-all control.
        auto item = detail->toolBar4Download()->items().front();
        // The button is present only when the item carries a custom view.
        auto button = std::dynamic_pointer_cast<Button>(item->customView());
        // Only the device with a bottom safe area uses a custom button.
        EXPECT_EQ(button != nullptr, device == DeviceClass::Phone58);
        // Dark comes first, so the light pass checks the colours come back.
        for (bool dark : {true, false}) {
            // The select-mode pass is traced by appearance.
            SCOPED_TRACE(dark ? "select mode, dark" : "select mode, light again");
            // The appearance is changed while select mode shows.
            Application::shared().setDarkMode(dark);
            // Both colours must be set before they are compared.
            ASSERT_TRUE(item->tintColor() && detail->toolBar4Download()->barTintColor());
            // The bar's colour is resolved once for the contrast checks.
            const Rgba bar = detail->toolBar4Download()->barTintColor()->resolved();
            // The item's tint is checked, and the button's title colour too where there is a
            // button; otherwise the tint is checked twice.
            for (const Color& title :
                 {*item->tintColor(), button ? button->currentTitleColor() : *item->tintColor()}) {
                // Only light has a fixed title colour to check.
                if (!dark) {
                    // In light every title is grey 60.
                    EXPECT_EQ(title.hex(), grey60);
                }
                // Each title must reach 4.5 against the bar.
                EXPECT_GE(testsupport::contrastRatio(title.resolved(), bar), 4.5);
            }
        }
        // Select mode is left before the next device's page opens.
        detail->backToNormalMode();
    }
}

// The look switch applies after the manual clock moves on, is saved to the preferences and is read
// again by the next page opened.
TEST_F(GridScreenTest, TheListLookIsRememberedAndShowsFullTitles) {
    // The page opens in the grid look.
    auto detail = openTwelve();
    // The grid look is the default.
    EXPECT_FALSE(detail->fullChapterNameMode());
    // The switch changes the look.
    detail->categorySegmentValueChanged();
    // The look changes only after the manual clock moves 0.2 seconds on.
    clock.advanceBy(0.2);
    // The page is now in the list look.
    EXPECT_TRUE(detail->fullChapterNameMode());
    // The look is saved in the preferences.
    EXPECT_TRUE(prefs().boolForKey(ComicDetail::kShowFullChNameKey));
    // Layout is needed before the titles are read.
    Application::shared().layoutIfNeeded();
    // The list look shows the chapter's full "cTitle".
    EXPECT_EQ(titleAt(*detail, 0), "Chapter 12: a longer title");
    // 375 - 20 = 355, the list item width DetailLayout gives for a 375-point phone.
    EXPECT_EQ(detail->buttonAtPosition(0)->frame().size.width, 375 - 20);
    // Back to the root so a new page can be opened.
    m_nav->popToViewController(m_root.get(), false);
    // A new page reads the saved look.
    auto next = openTwelve();
    // The new page starts in the list look.
    EXPECT_TRUE(next->fullChapterNameMode());
}

// The toolbar's list/grid button shows the look in use, switched both ways: on the plain toolbar's item as
// on the safe area's own button.
TEST_F(GridScreenTest, TheListOrGridButtonsIconFollowsTheLook) {
    // Phone58 is the device with the safe area's own button.
    for (auto device : {DeviceClass::Phone47, DeviceClass::Pad97, DeviceClass::Phone58}) {
        // The device class is traced as its number.
        SCOPED_TRACE(static_cast<int>(device));
        // The saved look is reset to the grid at the start of each run, since the look carries
        // over between pages.
        prefs().setBool(ComicDetail::kShowFullChNameKey, false);
        // The page is opened in a new window for each device.
        auto detail = openTwelveOn(device);
        // Gives the image drawn on the list-or-grid button, checking each time that the button
        // sits in the plain toolbar.
        auto drawn = [&] {
            // The button is read from the item's view.
            auto button = std::dynamic_pointer_cast<Button>(detail->listOrGridItem()->view());
            // The button must sit in the plain toolbar.
            EXPECT_TRUE(button && button->superview() == detail->toolBar().get());
            // The lambda gives nothing when there is no button.
            return button ? button->currentImage() : std::nullopt;
        };
        // The image is recorded in the grid look.
        const auto gridLook = drawn();
        // The grid look must draw an image.
        ASSERT_TRUE(gridLook);
        // The switch changes the look.
        detail->categorySegmentValueChanged();
        // The manual clock must move 0.2 seconds on before the look changes.
        clock.advanceBy(0.2);
        // Layout is needed before the button is read.
        Application::shared().layoutIfNeeded();
        // The page is now in the list look.
        ASSERT_TRUE(detail->fullChapterNameMode());
        // The image is recorded in the list look.
        const auto listLook = drawn();
        // The list look must draw an image.
        ASSERT_TRUE(listLook);
        // The two looks draw different images.
        EXPECT_NE(*listLook, *gridLook);
        // The second switch goes back to the grid look.
        detail->categorySegmentValueChanged();
        // The manual clock moves on again for the second switch.
        clock.advanceBy(0.2);
        // Layout is needed before the button is read.
        Application::shared().layoutIfNeeded();
        // The second switch brings back the grid image.
        EXPECT_EQ(drawn(), gridLook);
        // Back to the root before the next device.
        m_nav->popToViewController(m_root.get(), false);
    }
    // The device class is put back so later tests start from the default device.
    Device::current().reset();
}

// A chapter name wider than its button (a 64-point button on a 320-point phone) is cut at its tail, in
// the grid look and in the list look of full titles.
TEST_F(GridScreenTest, ChapterTitlesAreCutAtTheirTail) {
    // Phone35 is the device named in the comment above.
    auto detail = openTwelveOn(DeviceClass::Phone35);
    // The grid look is checked first, then the list look.
    for (bool list : {false, true}) {
        // Each look is traced by name.
        SCOPED_TRACE(list ? "list look" : "grid look");
        // The list look is switched on only in the second pass.
        if (list) {
            // The switch changes the look.
            detail->categorySegmentValueChanged();
            // The manual clock must move on before the look changes.
            clock.advanceBy(0.2);
            // Layout is needed before the buttons are read.
            Application::shared().layoutIfNeeded();
        }
        // The page must be in the look the pass expects.
        ASSERT_EQ(detail->fullChapterNameMode(), list);
        // Every button the grid shows, reused cells among them after the change of look.
        int64_t shown = 0;
        // The loop walks positions from 0 until buttonAtPosition returns no button, so it covers
        // only the buttons laid out.
        for (; auto button = detail->buttonAtPosition(shown); ++shown)
            EXPECT_EQ(button->titleLineBreakMode(), LineBreakMode::TruncateTail) << shown;
        // At least one button must be checked, or the loop would pass on an empty grid.
        EXPECT_GT(shown, 0);
    }
}

// The first cell's frame and the header on screen must match the sizes DetailLayout computes for
// each device class.
TEST_F(GridScreenTest, ItemSizesOnTheScreen) {
    // All eight device classes from the size table are checked.
    for (DeviceClass device :
         {DeviceClass::Phone40, DeviceClass::Phone47, DeviceClass::Phone58, DeviceClass::Phone65,
          DeviceClass::Pad97, DeviceClass::Pad105, DeviceClass::Pad11, DeviceClass::Pad129}) {
        // The device class is traced as its number.
        SCOPED_TRACE(static_cast<int>(device));
        // The page is opened in a new window for each device.
        auto detail = openTwelveOn(device);
        // The frame of the first item, section 0, is read from the grid.
        auto frame = detail->gridView()->frameForItem({0, 0});
        // The grid must have a frame for the first item.
        ASSERT_TRUE(frame);
        // The first cell's size matches the layout's cell size.
        EXPECT_EQ(frame->size, DetailLayout::gridCellSize());
        // The header's height matches the layout's header height.
        EXPECT_EQ(detail->headerSize().height, DetailLayout::headerHeight());
    }
}

} // namespace
} // namespace detailtest
