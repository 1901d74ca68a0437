/*
 * Tests the related-comics screen. Given a comic's name, author and website, the screen sorts
 * index rows from the search websites into a same-title list, a same-author list and a
 * similar-title list, and adds a people-also-read list from a detail record when one is set.
 * `related` builds the controller and sets its website, name, author and optional detail record.
 * `presented` shows the controller the way the detail page does: as a popover on a tablet, or
 * inside its own navigation controller on a phone. Each test writes index rows with the fixture's
 * `buildIndex` before loading the view, then checks the lists, headers, empty label, cells,
 * navigation or drawn colours.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Strings.h"

#include <filesystem>
#include <fstream>

#include "Classes/Catalogue/RelatedMangasDelgate.h"
#include "Classes/Catalogue/RelatedMangasVC.h"
#include "Classes/Catalogue/SearchTableCell.h"
#include "Classes/Model/DetailJson.h"
#include "SearchFixture.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "support/DrawnColours.h"

namespace {

using platform::ui::Application;
using platform::ui::Device;
using platform::ui::DeviceClass;
using searchtest::Comic;
using searchtest::names;
using Section = RelatedMangasVC::Section;

// Maps each item to its website, or "?" when it has none, so a test can check which database each
// row came from.
std::vector<std::string> sitesOf(const std::vector<SearchItem>& items) {
    std::vector<std::string> out;
    for (const auto& it : items)
        out.emplace_back(it.site().value_or("?"));
    return out;
}

// Keeps the name of every item passed to `goToMangaDetail`, or an empty string when the name is
// absent. Only the tablet branch of `presented` installs it, and the tablet test reads `chosen` to
// see where a selected row went.
class RecordingRelatedDelegate final : public RelatedMangasDelgate {
public:
    void goToMangaDetail(const SearchItem& item) override { chosen.emplace_back(item.name().value_or("")); }
    std::vector<std::string> chosen;
};

class RelatedMangasTest : public searchtest::SearchTest {
protected:
    std::shared_ptr<RelatedMangasVC> related(const std::string& name, std::optional<std::string> author,
                                             std::optional<std::string> website = std::nullopt) {
        // The website defaults to the first English website, which the fixture has made the one in
        // use. A detail record is set only when the test has assigned `detail`, so tests without
        // one get no people-also-read list.
        auto vc = std::make_shared<RelatedMangasVC>();
        vc->setRelatedMangaWebsite(website.value_or(english[0]));
        vc->setRelatedMangaName(name);
        vc->setRelatedMangaAuthor(std::move(author));
        if (detail) vc->setDetailJson(detail);
        return vc;
    }
    // Loaded as the detail page opens it on a phone: in a navigation controller of its own, full screen.
    std::shared_ptr<RelatedMangasVC> presented(std::shared_ptr<RelatedMangasVC> vc) {
        // Each call makes a new root and window and replaces the ones the fixture holds;
        // `TearDown` releases the last pair.
        m_root = std::make_shared<platform::ui::ViewController>();
        m_window = std::make_shared<platform::ui::Window>();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        // Tablet branch: a 320×480 popover anchored to a 1×1 rect on the root view. The delegate
        // is set only here, and the tablet test expects selected rows to reach it while the
        // popover stays shown.
        if (Device::current().isPad()) {
            vc->setModalPresentationStyle(platform::ui::ModalPresentationStyle::Popover);
            vc->setPreferredContentSize({320, 480});
            vc->popoverPresentation().sourceView = m_root->view();
            vc->popoverPresentation().sourceRect = {{700, 60}, {1, 1}};
            m_root->presentViewController(vc, false);
            vc->setDelegate(delegate);
        } else {
            // Phone branch: the phone test expects a close button and expects a selected row to
            // push the detail page onto this navigation controller.
            auto nav = std::make_shared<platform::ui::NavigationController>(vc);
            m_root->presentViewController(nav, false);
        }
        // Lays out now so that frames, cells and the empty label are in place before a test
        // measures them.
        Application::shared().layoutIfNeeded();
        return vc;
    }
    // Makes `count` rows named "prefix 0" to "prefix count-1", all by "Other". For example,
    // `numbered("Moon", 3)` gives "Moon 0", "Moon 1" and "Moon 2", none of which is titled exactly
    // "Moon".
    static std::vector<Comic> numbered(const std::string& prefix, int count) {
        std::vector<Comic> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({prefix + " " + std::to_string(i), "Other"});
        return rows;
    }

    // Null unless a test assigns it. `related` reads it when the controller is built, so resetting
    // it affects only controllers built afterwards.
    std::shared_ptr<DetailJson> detail;
    std::shared_ptr<RecordingRelatedDelegate> delegate = std::make_shared<RecordingRelatedDelegate>();
};

// Title matching ignores case. Only one of the two identical "Lonely Dragon"/"Nana Mori" rows on
// the comic's own website is dropped as the comic itself. That leaves "LONELY DRAGON" and the
// other copy from english[0], plus one copy from english[1].
TEST_F(RelatedMangasTest, RowsGoToOneListEach) {
    buildIndex(english[0], {{"Lonely Dragon", "Nana Mori"},
                            {"LONELY DRAGON", "X"},
                            {"Lonely Dragon Returns", "Nana Mori"},
                            {"Lonely Dragon Zero", "Y"},
                            {"Quiet", "nana mori"},
                            {"Lonely Dragon", "Nana Mori"}});
    buildIndex(english[1], {{"Lonely Dragon", "Nana Mori"}, {"Lonely Dragon II", "Z"}});
    auto vc = related("Lonely Dragon", "Nana Mori");
    vc->view();
    EXPECT_EQ(names(vc->sameTitleArray()),
              (std::vector<std::string>{"LONELY DRAGON", "Lonely Dragon", "Lonely Dragon"}));
    EXPECT_EQ(sitesOf(vc->sameTitleArray()), (std::vector<std::string>{english[0], english[0], english[1]}));
    // "nana mori" counts as the same author. Rows that only contain the name land in the similar
    // list, and no row appears in two lists.
    EXPECT_EQ(names(vc->bySameAuthorArray()), (std::vector<std::string>{"Lonely Dragon Returns", "Quiet"}));
    EXPECT_EQ(names(vc->comicsArrayBySearch()),
              (std::vector<std::string>{"Lonely Dragon Zero", "Lonely Dragon II"}));
    ASSERT_EQ(vc->listArray().size(), 3u);
    EXPECT_EQ(vc->listArray()[0].first, Section::SameTitle);
    EXPECT_EQ(vc->listArray()[2].first, Section::Similar);
    // Sections are numbered from 0, so section 3 is past the three lists and has no header.
    EXPECT_EQ(vc->headerTitleBySection(1), "By the same author");
    EXPECT_FALSE(vc->headerTitleBySection(3));
    // There is no empty label while any list has rows.
    EXPECT_FALSE(vc->emptyLabel());
    EXPECT_EQ(vc->title(), "Related");
}

// Traces the cap: there are 30 + 25 = 55 similar rows. The first 30 come from english[0]
// (positions 0 to 29), then english[1] fills positions 30 to 39 with "Moon 0" to "Moon 9". None is
// titled exactly "Moon", and none is by "Nobody".
TEST_F(RelatedMangasTest, SimilarRowsAreCappedAtFortyInWebsiteOrder) {
    buildIndex(english[0], numbered("Moon", 30));
    buildIndex(english[1], numbered("Moon", 25));
    auto vc = related("Moon", "Nobody");
    vc->view();
    ASSERT_EQ(vc->comicsArrayBySearch().size(), 40u);
    EXPECT_EQ(vc->comicsArrayBySearch()[29].site(), english[0]);
    EXPECT_EQ(vc->comicsArrayBySearch()[30].site(), english[1]);
    EXPECT_EQ(vc->comicsArrayBySearch()[39].name(), "Moon 9");
}

// A name containing an apostrophe still matches. The comic's own row on english[0] is dropped, and
// both spellings on english[1] are kept as same-title rows.
TEST_F(RelatedMangasTest, ApostropheNamesFindTheirRowsAndDropTheComicItself) {
    buildIndex(english[0], {{"Dragon's Lair", "Ann"}, {"Dragon's Lair Zero", "Q"}});
    buildIndex(english[1], {{"Dragon's Lair", "Ann"}, {"dragon's lair", "B"}});
    auto vc = related("Dragon's Lair", "Ann");
    vc->view();
    EXPECT_EQ(sitesOf(vc->sameTitleArray()), (std::vector<std::string>{english[1], english[1]}));
    EXPECT_EQ(names(vc->comicsArrayBySearch()), (std::vector<std::string>{"Dragon's Lair Zero"}));
}

TEST_F(RelatedMangasTest, AbsentAndEmptyAuthorsDiffer) {
    buildIndex(english[0], {{"Fox", std::string("")},
                            {"Fox Tale", std::string("")},
                            {"Other", std::string("")},
                            {"Fox Den", std::nullopt}});
    // The comic is said to be on english[1] while all the rows are on english[0]. With no author,
    // the same-author list stays empty, and every other row containing "Fox" goes to the similar
    // list whatever its author.
    auto absent = related("Fox", std::nullopt, english[1]);
    absent->view();
    EXPECT_TRUE(absent->bySameAuthorArray().empty());
    EXPECT_EQ(names(absent->comicsArrayBySearch()), (std::vector<std::string>{"Fox Tale", "Fox Den"}));

    // An empty author is a value, not an absence. "Fox Tale", whose author is empty, counts as the
    // same author, while "Fox Den", which has no author, stays similar.
    auto empty = related("Fox", std::string(""), english[1]);
    empty->view();
    // No author clause either way ("Other" is not found), but an empty author matches empty authors.
    EXPECT_EQ(names(empty->bySameAuthorArray()), (std::vector<std::string>{"Fox Tale"}));
    EXPECT_EQ(names(empty->comicsArrayBySearch()), (std::vector<std::string>{"Fox Den"}));
}

TEST_F(RelatedMangasTest, UnknownWebsiteUsesTheLanguageInUseAndBadDatabasesAreSkipped) {
    buildIndex(english[0], {{"Moon", "A"}});
    buildIndex(english[1], {{"Moon", "B"}});
    // Puts a file at english[2]'s index path that is not a database, so the search has to skip it.
    std::filesystem::create_directories(std::filesystem::path(indexPath(english[2])).parent_path());
    std::ofstream(indexPath(english[2])) << "not a database";
    // The website is unknown, so the search runs over the English websites in use. No row counts
    // as the comic itself, so both "Moon" rows show, and the broken english[2] file adds nothing.
    auto vc = related("Moon", "A", std::string("NotInTheConfiguration"));
    vc->view();
    EXPECT_EQ(sitesOf(vc->sameTitleArray()), (std::vector<std::string>{english[0], english[1]}));

    // With english[0] in the source filter, only english[1] is searched.
    setFilter({english[0]});
    auto filtered = related("Moon", "A", std::string("NotInTheConfiguration"));
    filtered->view();
    EXPECT_EQ(sitesOf(filtered->sameTitleArray()), (std::vector<std::string>{english[1]}));
}

TEST_F(RelatedMangasTest, PeopleAlsoReadShowsWithTheEmptyLabelWhenTheIndexHasNothing) {
    // Three people-also-read entries, of which only the first carries every field.
    detail = std::make_shared<DetailJson>(nlohmann::json{
        {"peopleRead",
         {{{"name", "P1"}, {"author", "a"}, {"cover", "c"}, {"latest", "l"}, {"mJLink", "m"}, {"isOn", true}},
          {{"name", "P2"}},
          {{"name", "P3"}}}}}.dump());
    // There is no index at all, so people-also-read is the only section, and the network-failure
    // text shows centred horizontally over its three rows.
    auto vc = presented(related("Nothing Like This", "Nobody"));
    ASSERT_TRUE(vc->peopleReadArray());
    ASSERT_EQ(vc->listArray().size(), 1u);
    EXPECT_EQ(vc->listArray()[0].first, Section::PeopleRead);
    EXPECT_EQ(vc->tableView()->numberOfRows(0), 3);
    ASSERT_TRUE(vc->emptyLabel());
    EXPECT_EQ(vc->emptyLabel()->text(), platform::localizedString("netWorkFailedInfo"));
    EXPECT_EQ(vc->emptyLabel()->center().x, vc->view()->bounds().center().x);
    // Row 0 shows P1's name and the website in use; `isOn` true reads as "Ongoing", and rows are
    // 80 points tall.
    auto cell = std::dynamic_pointer_cast<SearchTableCell>(vc->tableView()->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLeft().text(), "P1");
    EXPECT_EQ(cell->leftWebsite().text(), english[0]);
    EXPECT_EQ(cell->isOnLeft().text(), "Ongoing");
    EXPECT_EQ(vc->tableView()->rectForRow({0, 0}).size.height, 80);

    // The detail record is only borrowed: once gone, a new list has no people-also-read.
    detail.reset();
    auto later = related("Nothing Like This", "Nobody");
    later->view();
    EXPECT_FALSE(later->peopleReadArray());
}

// The empty-result label shows its whole text inside the list on a narrow phone and in the tablet's
// popover, in front of the people-also-read rows it lies over.
TEST_F(RelatedMangasTest, TheEmptyLabelShowsWholeInsideTheListInFrontOfItsRows) {
    detail = std::make_shared<DetailJson>(nlohmann::json{
        {"peopleRead", {{{"name", "P1"}}, {{"name", "P2"}}, {{"name", "P3"}}, {{"name", "P4"}}}}}
                                              .dump());
    // Covers two phone sizes and the tablet; the device class number labels any failure.
    for (const auto device : {DeviceClass::Phone40, DeviceClass::Phone47, DeviceClass::Pad97}) {
        SCOPED_TRACE(static_cast<int>(device));
        Device::current().setDeviceClass(device);
        auto vc = presented(related("Nothing Like This", "Nobody"));
        const auto& label = vc->emptyLabel();
        ASSERT_TRUE(label);
        // Both rects are converted to window coordinates (a null target) so they can be compared
        // directly.
        const auto list = vc->view()->convertRectTo(vc->view()->bounds(), nullptr);
        const auto drawn = label->convertRectTo(label->bounds(), nullptr);
        EXPECT_GE(drawn.minX(), list.minX());
        EXPECT_LE(drawn.maxX(), list.maxX());
        // `sizeThatFits`, given the label's width and a zero height, returns the height the whole
        // text needs, which must fit the label's bounds.
        EXPECT_LE(label->sizeThatFits({label->bounds().width(), 0}).height, label->bounds().height())
            << "the text is cut";
        const auto& siblings = vc->view()->subviews();
        ASSERT_FALSE(siblings.empty());
        // The last subview is drawn on top, so the label must come after every row.
        EXPECT_EQ(siblings.back(), label) << "a row covers the label";
        // Dismissed so that the next device starts with nothing presented on the root.
        m_root->dismissViewController(false);
    }
}

// Switched while shown, the list draws what it draws when opened in the new appearance: its rows, their
// labels and grounds, the section headers and the empty label alike.
TEST_F(RelatedMangasTest, AnAppearanceSwitchWhileShownDrawsAsAListOpenedInIt) {
    // With author "A", "Moon" gets a same-author row ("Moon Two") and two similar rows. "Nothing
    // Like This" gets only the people-also-read list and the empty label, so both kinds of screen
    // are covered.
    buildIndex(english[0], {{"Moon", "A"}, {"Moon Two", "A"}, {"Moon Three", "B"}, {"Moonlight", "C"}});
    detail = std::make_shared<DetailJson>(
        nlohmann::json{{"peopleRead", {{{"name", "P1"}, {"author", "a"}, {"latest", "l"}}}}}.dump());
    auto& app = Application::shared();
    for (const auto device : {DeviceClass::Phone47, DeviceClass::Pad97})
        for (const bool toDark : {true, false}) {
            SCOPED_TRACE(std::string(device == DeviceClass::Pad97 ? "tablet" : "phone") +
                         (toDark ? ", to dark" : ", to light"));
            Device::current().setDeviceClass(device);
            for (const char* name : {"Moon", "Nothing Like This"}) {
                SCOPED_TRACE(name);
                app.setDarkMode(toDark);
                // The reference is a list opened directly in the target appearance.
                auto opened = presented(related(name, "A"));
                const auto expected = testsupport::drawnColours(*opened->view());
                m_root->dismissViewController(false);
                // A second list is opened in the opposite appearance, switched while shown, and
                // laid out again. Its drawn colours must then match the reference exactly.
                app.setDarkMode(!toDark);
                auto shown = presented(related(name, "A"));
                app.setDarkMode(toDark);
                app.layoutIfNeeded();
                EXPECT_EQ(testsupport::colourDifferences(testsupport::drawnColours(*shown->view()), expected),
                          std::vector<std::string>{});
                m_root->dismissViewController(false);
            }
        }
    // Leaves the app in light mode for the tests that follow.
    app.setDarkMode(false);
}

// An empty name gives no lists and no empty label, even though the index has rows.
TEST_F(RelatedMangasTest, EmptyNameShowsNothingAtAll) {
    buildIndex(english[0], {{"Moon", "A"}});
    auto vc = related("", "A");
    vc->view();
    EXPECT_TRUE(vc->listArray().empty());
    EXPECT_FALSE(vc->emptyLabel());
}

TEST_F(RelatedMangasTest, PhoneRowsPushTheDetailPageOnTheListsOwnNavigation) {
    // "Moon" by "A" is dropped as the comic itself, so "Moon Two" by "B" is row 0 of section 0,
    // the similar list. Its detail URL is the `mJLink` that `buildIndex` gave index row 1.
    buildIndex(english[0], {{"Moon", "A"}, {"Moon Two", "B"}});
    auto vc = presented(related("Moon", "A"));
    ASSERT_TRUE(vc->closeBtn());
    EXPECT_EQ(vc->closeBtn()->title(), "Close");
    vc->tableView()->userSelectRow({0, 0});
    auto* detailPage = pushedDetail(vc->navigationController());
    ASSERT_TRUE(detailPage);
    EXPECT_EQ(detailPage->comicName(), "Moon Two");
    EXPECT_EQ(detailPage->comicWebsite(), english[0]);
    EXPECT_EQ(detailPage->comicDetailUrl(), "http://127.0.0.1/" + english[0] + "/1");
    vc->navigationController()->popViewController(false);
    // The close button's action dismisses the whole navigation controller from the root.
    vc->closeClicked();
    EXPECT_FALSE(m_root->presentedViewController());

    // A rightward swipe closes it too.
    auto swiped = presented(related("Moon", "A"));
    ASSERT_TRUE(m_root->presentedViewController());
    // A right swipe at the view's centre in window coordinates is handled and closes the list.
    EXPECT_TRUE(Application::shared().handleSwipe(
        swiped->view()->convertRectTo(swiped->view()->bounds(), nullptr).center(),
        platform::ui::SwipeDirection::Right));
    EXPECT_FALSE(m_root->presentedViewController());
}

TEST_F(RelatedMangasTest, PadRowsGoToTheDelegateAndATapOutsideCloses) {
    // On a tablet there is no close button; a selected row goes to the delegate while the popover
    // stays presented.
    Device::current().setDeviceClass(DeviceClass::Pad97);
    buildIndex(english[0], {{"Moon", "A"}, {"Moon Two", "B"}});
    for (auto orientation : {platform::ui::Orientation::Portrait, platform::ui::Orientation::LandscapeLeft}) {
        Application::shared().rotate(orientation);
        auto vc = presented(related("Moon", "A"));
        EXPECT_FALSE(vc->closeBtn());
        vc->tableView()->userSelectRow({0, 0});
        EXPECT_EQ(delegate->chosen, (std::vector<std::string>{"Moon Two"}));
        EXPECT_EQ(m_root->presentedViewController(), vc.get()); // nothing pushed, still shown
        delegate->chosen.clear();

        // A tap inside the popover keeps it open. A tap 40 points left of it and 40 points below
        // it closes it, and no gesture recognizer is left on the window afterwards. Both
        // orientations are checked.
        const auto inside = vc->view()->convertRectTo(vc->view()->bounds(), nullptr);
        Application::shared().handleTap(inside.center());
        EXPECT_EQ(m_root->presentedViewController(), vc.get());
        Application::shared().handleTap({inside.x() - 40, inside.maxY() + 40});
        EXPECT_FALSE(m_root->presentedViewController());
        EXPECT_TRUE(m_window->gestureRecognizers().empty());
    }
}

} // namespace
