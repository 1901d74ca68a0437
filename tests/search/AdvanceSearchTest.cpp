/*
 * Tests the advanced-search popover controller. It lists genre names from the app-wide tag JSON,
 * moves a tapped genre from plain to included to excluded and back, and on confirm passes the
 * included and excluded names plus the sort and status segment indexes to its delegate. A
 * recording delegate captures each call. The fixture installs a four-name tag list before each
 * test and resets tag JSON, dark mode and device class after it. The tests drive the controller
 * through simulated taps and segment choices, then check delegate calls, cell text and colours,
 * frames, popover sizes per device class, and the colours drawn after a live switch to dark mode.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Classes/App/AppDelegate.h"
#include "Classes/Catalogue/AdvanceSearchDelegate.h"
#include "Classes/Catalogue/AdvanceSearchViewController.h"
#include "Classes/Catalogue/TagStateListView.h"
#include "Classes/Model/TagsJson.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Window.h"
#include "support/DrawnColours.h"

namespace {

using platform::ui::Color;
using platform::ui::Device;
using platform::ui::DeviceClass;
using platform::ui::Size;

// One captured delegate call; every recorded entry sets all four fields, so the -1 defaults only
// show on a default-built value.
struct Sent {
    std::vector<std::string> included, excluded;
    int64_t sort = -1, status = -1;
};

class RecordingDelegate final : public AdvanceSearchDelegate {
public:
    void advanceSearchBySelectedGenres(const std::vector<std::string>& included,
                                       const std::vector<std::string>& excluded, int64_t sort,
                                       int64_t status) override {
        // Appends each call in order, so tests can assert exact counts, such as confirm with no
        // delegate adding nothing.
        sent.push_back({included, excluded, sort, status});
    }
    std::vector<Sent> sent;
};

// Builds tag JSON with an empty recommends array and one allTags entry per name, in the given
// order with duplicates kept; every entry gets the same tagJlink.
std::shared_ptr<TagsJson> tagList(const std::vector<std::string>& names) {
    nlohmann::json doc = {{"recommends", nlohmann::json::array()}, {"allTags", nlohmann::json::array()}};
    for (const auto& n : names)
        doc["allTags"].push_back({{"tagName", n}, {"tagJlink", "x"}});
    return std::make_shared<TagsJson>(doc.dump());
}

class AdvanceSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Device::current().reset();
        // The second "Action" at item 3 lets tests check that equal names share one state.
        AppDelegate::setTagJson(tagList({"Action", "Drama", "Girls' Love", "Action"}));
    }
    void TearDown() override {
        // Resetting these process-wide settings keeps one test's tag list, appearance or device
        // class from leaking into the next.
        AppDelegate::setTagJson(nullptr);
        platform::ui::Application::shared().setDarkMode(false);
        Device::current().reset();
    }
    // The delegate is set before view() is touched, so the loaded view already has it; loading
    // builds the tag list and segments that the tests read.
    std::shared_ptr<AdvanceSearchViewController> loaded() {
        auto vc = std::make_shared<AdvanceSearchViewController>();
        vc->setAdvancedSearchdelegate(delegate);
        vc->view();
        return vc;
    }
    // One delegate serves every case in a test, so looping tests clear its record between cases.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(AdvanceSearchTest, TapsCycleGenresThroughTheirThreeStates) {
    struct Case {
        const char* what;
        std::vector<size_t> taps;
        std::vector<std::string> included, excluded;
    };
    // Taps are item indexes: {1, 1, 1} moves Drama from plain to included to excluded and back to
    // plain, so both lists are empty; {0, 3} includes Action and then, through the second
    // "Action", moves that shared state on to excluded.
    const std::vector<Case> cases = {
        {"one tap includes", {0}, {"Action"}, {}},
        {"two taps exclude", {1, 1}, {}, {"Drama"}},
        {"three taps make it plain again", {1, 1, 1}, {}, {}},
        {"inclusion order is kept", {2, 0}, {"Girls' Love", "Action"}, {}},
        {"equal names share one state", {0, 3}, {}, {"Action"}},
    };
    for (const auto& c : cases) {
        auto vc = loaded();
        for (size_t tap : c.taps)
            vc->tagListView()->collectionView()->userSelectItem({0, static_cast<int>(tap)});
        // Each case loads a fresh controller, so only its own taps reach this single delegate
        // call.
        vc->confirmClicked();
        ASSERT_EQ(delegate->sent.size(), 1u) << c.what;
        EXPECT_EQ(delegate->sent[0].included, c.included) << c.what;
        EXPECT_EQ(delegate->sent[0].excluded, c.excluded) << c.what;
        // Clearing keeps the next case's size check at exactly one call.
        delegate->sent.clear();
    }
}

TEST_F(AdvanceSearchTest, CellsShowTheStateTheyAreIn) {
    auto vc = loaded();
    auto& list = *vc->tagListView();
    list.collectionView()->userSelectItem({0, 0});
    list.collectionView()->userSelectItem({0, 1});
    list.collectionView()->userSelectItem({0, 1});
    // Finds the label tagged 1 inside a cell's content view; yields null when the cell is missing
    // or that view is not a label.
    auto title = [&](int item) {
        auto cell = list.collectionView()->cellForItem({0, item});
        return cell ? dynamic_cast<platform::ui::Label*>(cell->contentView().viewWithTag(1)) : nullptr;
    };
    ASSERT_TRUE(title(0) && title(1) && title(2));
    EXPECT_EQ(title(0)->text(), "+ Action");
    // Item 3 shows the included mark because it shares the name, and so the state, of item 0.
    EXPECT_EQ(title(3)->text(), "+ Action");
    EXPECT_EQ(list.collectionView()->cellForItem({0, 0})->backgroundColor(), Color::rgb255(0, 178, 238));
    EXPECT_EQ(title(1)->text(), "- Drama");
    EXPECT_EQ(list.collectionView()->cellForItem({0, 1})->backgroundColor(), Color::red());
    EXPECT_EQ(title(2)->text(), "Girls' Love");
    // A plain genre is drawn with a thin border and radius 5, not the list's default radius.
    EXPECT_EQ(list.collectionView()->cellForItem({0, 2})->borderWidth(), 0.5);
    EXPECT_EQ(list.collectionView()->cellForItem({0, 2})->cornerRadius(), 5);
}

TEST_F(AdvanceSearchTest, TapsDoNothingUnlessSelectionIsOn) {
    auto list = std::make_shared<TagStateListView>(platform::ui::Rect{0, 0, 300, 200});
    list->setTags({"A", "B"});
    // Selection is off on a bare list, and its default corner radius is 10.
    EXPECT_FALSE(list->canSeletedTags());
    EXPECT_EQ(list->tagCornerRadius(), 10);
    // Ignored because selection is off, so nothing is selected until the flag is set.
    list->didSelectItem(0);
    EXPECT_TRUE(list->seletedTags().empty());
    list->setCanSeletedTags(true);
    list->didSelectItem(0);
    EXPECT_EQ(list->seletedTags(), (std::vector<std::string>{"A"}));
}

// The layout is worked from a 200-wide list: insets of 10, item width is text width plus 20,
// height 33, gap 5, so each row must end by x 190 and the content height is the last item's maxY
// plus 10.
TEST_F(AdvanceSearchTest, TagsWrapInRowsOfTheFixedSize) {
    auto list = std::make_shared<TagStateListView>(platform::ui::Rect{0, 0, 200, 400});
    list->setTags({"Action", "Adventure", "Comedy", "Drama", "Romance"});
    const double height = list->contentHeight();
    const auto& items = list->collectionView()->layout().sections()[0].items;
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].origin, (platform::ui::Point{10, 10}));
    EXPECT_EQ(items[0].size.height, 33);
    EXPECT_EQ(items[0].size.width,
              platform::ui::TextMeasurer::width("Action", platform::ui::Font::system(14)) + 20);
    EXPECT_EQ(items[1].origin.x, items[0].maxX() + 5);
    // Five names cannot fit in one 180-wide row, so the last item lands on a later row.
    EXPECT_GT(items[4].origin.y, items[0].origin.y); // wrapped
    for (const auto& item : items)
        EXPECT_LE(item.maxX(), 190);
    EXPECT_EQ(height, items.back().maxY() + 10);
}

TEST_F(AdvanceSearchTest, ClearKeepsTheSegmentChoices) {
    auto vc = loaded();
    ASSERT_TRUE(vc->sortSeg() && vc->statusSeg());
    vc->tagListView()->collectionView()->userSelectItem({0, 0});
    vc->sortSeg()->userSelectSegment(1);
    vc->statusSeg()->userSelectSegment(2);
    // Clear resets only the genre states; the sort index 1 and status index 2 chosen above still
    // go out.
    vc->ClearBtnClicked();
    vc->confirmClicked();
    ASSERT_EQ(delegate->sent.size(), 1u);
    EXPECT_TRUE(delegate->sent[0].included.empty());
    EXPECT_EQ(delegate->sent[0].sort, 1);
    EXPECT_EQ(delegate->sent[0].status, 2);
}

TEST_F(AdvanceSearchTest, ConfirmBeforeTheSegmentsSendsZerosAndWithoutDelegateNothing) {
    auto early = std::make_shared<AdvanceSearchViewController>();
    early->setAdvancedSearchdelegate(delegate);
    // The view was never loaded, so no segments exist and sort and status go out as 0.
    early->confirmClicked();
    ASSERT_EQ(delegate->sent.size(), 1u);
    EXPECT_EQ(delegate->sent[0].sort, 0);
    EXPECT_EQ(delegate->sent[0].status, 0);

    auto orphan = std::make_shared<AdvanceSearchViewController>();
    orphan->view();
    // With no delegate set, confirm records nothing and the count stays at 1.
    orphan->confirmClicked();
    EXPECT_EQ(delegate->sent.size(), 1u);
}

TEST_F(AdvanceSearchTest, SegmentsSitBelowEveryGenre) {
    auto vc = loaded();
    ASSERT_TRUE(vc->statusSeg());
    EXPECT_EQ(vc->tagListView()->frame().size.height, vc->tagListView()->contentHeight());
    EXPECT_GE(vc->sortSeg()->frame().y(), vc->tagListView()->frame().maxY());
    EXPECT_EQ(vc->sortSeg()->frame().size.width, 200);
    EXPECT_EQ(vc->statusSeg()->frame().size.width, 280);
    // Scroll content ends 30 below the status control.
    EXPECT_EQ(vc->scrollView()->contentSize().height, vc->statusSeg()->frame().maxY() + 30);
    const auto segments = vc->sortSeg();
    // A second addSegments call keeps the same sort control rather than building another.
    vc->addSegments(); // once only
    EXPECT_EQ(vc->sortSeg(), segments);
}

TEST_F(AdvanceSearchTest, PopoverSizeFollowsTheDevice) {
    struct Case {
        DeviceClass device;
        Size size;
    };
    // Expected popover sizes; the three larger tablets share one size, as do the 5.5 and 6.5
    // phones.
    const Case cases[] = {{DeviceClass::Pad105, {400, 660}},  {DeviceClass::Pad11, {400, 660}},
                          {DeviceClass::Pad129, {400, 660}},  {DeviceClass::Pad97, {400, 560}},
                          {DeviceClass::Phone55, {394, 630}}, {DeviceClass::Phone65, {394, 630}},
                          {DeviceClass::Phone58, {355, 640}}, {DeviceClass::Phone47, {355, 567}},
                          {DeviceClass::Phone40, {300, 468}}};
    for (const auto& c : cases) {
        // popViewSize is static and reads the current device class, so each case only sets the
        // class.
        Device::current().setDeviceClass(c.device);
        EXPECT_EQ(AdvanceSearchViewController::popViewSize(), c.size) << static_cast<int>(c.device);
    }
}

TEST_F(AdvanceSearchTest, WithoutATagListTheControlsStillWork) {
    // Clearing the tag JSON after SetUp makes the controller load with no genres.
    AppDelegate::setTagJson(nullptr);
    auto vc = loaded();
    EXPECT_TRUE(vc->tagListView()->tags().empty());
    ASSERT_TRUE(vc->statusSeg());
    vc->statusSeg()->userSelectSegment(1);
    vc->confirmClicked();
    ASSERT_EQ(delegate->sent.size(), 1u);
    EXPECT_EQ(delegate->sent[0].status, 1);
}

TEST_F(AdvanceSearchTest, DarkPlainGenreUsesTheLabelColourOnTheSecondaryBackground) {
    // Dark mode is set before loading, so the cell colours come from the dark appearance.
    platform::ui::Application::shared().setDarkMode(true);
    auto vc = loaded();
    auto cell = vc->tagListView()->collectionView()->cellForItem({0, 0});
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->backgroundColor(), Color::system(platform::ui::SystemColor::SecondarySystemBackground));
    auto* title = dynamic_cast<platform::ui::Label*>(cell->contentView().viewWithTag(1));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textColor(), Color::system(platform::ui::SystemColor::Label));
}

// Opened in the light and switched dark while shown, the popover draws what it draws when opened dark:
// the genre names (given their colour at loading) in the label colour on the dark ground, the grounds
// and the controls.
TEST_F(AdvanceSearchTest, SwitchedDarkWhileShownItDrawsAsAPopoverOpenedDark) {
    auto& app = platform::ui::Application::shared();
    // Presents a freshly loaded controller as a popover from a new key window's root view, lays it
    // out and applies one inclusion and one exclusion; keepsPopoverOnPhone lets the phone class
    // draw it as a popover too.
    auto show = [&](bool dark) {
        app.setDarkMode(dark);
        auto root = std::make_shared<platform::ui::ViewController>();
        auto window = std::make_shared<platform::ui::Window>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        auto vc = loaded();
        vc->setModalPresentationStyle(platform::ui::ModalPresentationStyle::Popover);
        vc->setPreferredContentSize(AdvanceSearchViewController::popViewSize());
        vc->popoverPresentation().sourceView = root->view();
        vc->popoverPresentation().sourceRect = {{200, 60}, {0, 0}};
        vc->popoverPresentation().keepsPopoverOnPhone = true;
        root->presentViewController(vc, false);
        app.layoutIfNeeded();
        // One genre included, one excluded, the others plain.
        vc->tagListView()->collectionView()->userSelectItem({0, 0});
        vc->tagListView()->collectionView()->userSelectItem({0, 1});
        vc->tagListView()->collectionView()->userSelectItem({0, 1});
        // The window is returned with the controller so the presentation stays alive while its
        // colours are read.
        return std::pair{window, vc};
    };
    for (const auto device : {DeviceClass::Phone47, DeviceClass::Pad97}) {
        SCOPED_TRACE(device == DeviceClass::Pad97 ? "tablet" : "phone");
        Device::current().setDeviceClass(device);
        // The temporary pair from show(true) lives until this full expression ends, so its colours
        // are read while it is still presented.
        const auto expected = testsupport::drawnColours(*show(true).second->view());
        auto [window, shown] = show(false);
        // Switching dark after presentation, then laying out again, makes the shown popover redraw
        // before its colours are taken.
        app.setDarkMode(true);
        app.layoutIfNeeded();
        // An empty difference list means every drawn colour matches the popover opened dark.
        EXPECT_EQ(testsupport::colourDifferences(testsupport::drawnColours(*shown->view()), expected),
                  std::vector<std::string>{});
    }
}

} // namespace
