#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ImageViewController.h"
#include "Classes/Reader/ReaderPageBatch.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "reader/ReaderFixture.h"

using namespace readertest;
using platform::ui::Orientation;

namespace {

class Rotation : public ChapterTest {
protected:
    Rotation() : ChapterTest(6) {}
};

TEST_F(Rotation, TheLockLetsTheReaderTurnOnlyTowardsIt) {
    openChapter({.settle = false});
    struct Case {
        bool lock, lockLandscape;
        Orientation now, target;
        bool rotates;
    } cases[] = {
        {false, false, Orientation::Portrait, Orientation::LandscapeLeft, true},
        {true, false, Orientation::Portrait, Orientation::LandscapeLeft, false},
        {true, false, Orientation::LandscapeLeft, Orientation::Portrait, true},
        {true, false, Orientation::LandscapeLeft, Orientation::LandscapeRight, false}, // not towards the lock
        {true, true, Orientation::Portrait, Orientation::LandscapeRight, true},
        {true, true, Orientation::Portrait, Orientation::PortraitUpsideDown, false},
        {true, true, Orientation::LandscapeLeft, Orientation::Portrait, false},
    };
    for (const auto& c : cases) {
        prefs().setBool("lockSrcreenOritation", c.lock);
        prefs().setBool("lockLandscape", c.lockLandscape);
        platform::ui::Screen::main().setInterfaceOrientation(c.now);
        platform::ui::Device::current().setOrientation(c.target);
        EXPECT_EQ(reader->shouldRotate(), c.rotates)
            << c.lock << c.lockLandscape << " " << static_cast<int>(c.now) << "->"
            << static_cast<int>(c.target);
    }
    platform::ui::Screen::main().setInterfaceOrientation(Orientation::Portrait);
}

TEST_F(Rotation, AReaderLockedToPortraitTurnsBackToPortrait) {
    ASSERT_TRUE(turn(Orientation::LandscapeLeft));
    prefs().setBool("lockSrcreenOritation", true);
    prefs().setBool("lockLandscape", false);
    open(makeReader(0, comic, chapter));
    EXPECT_TRUE(platform::ui::isLandscape(platform::ui::Screen::main().interfaceOrientation()));
    // The check runs on the turn after the first appearance, the attempt to rotate on the one after.
    ASSERT_TRUE(waitForSetUp());
    clock->advanceBy(0.1);
    platform::RunLoop::main().drain();
    EXPECT_EQ(platform::ui::Screen::main().interfaceOrientation(), Orientation::Portrait);
}

TEST_F(Rotation, ATabletSpreadGetsItsCoverOnlyInLandscape) {
    platform::ui::Device::current().setDeviceClass(platform::ui::DeviceClass::Pad97);
    openChapter({.settle = false});
    ASSERT_EQ(reader->pageViewController()->viewControllers().size(), 1u);
    ASSERT_TRUE(turn(Orientation::LandscapeLeft));
    auto spread = reader->pageViewController();
    EXPECT_EQ(spread->viewControllers().size(), 2u);
    EXPECT_EQ(spread->spineLocation(), platform::ui::PageViewSpineLocation::Mid);
    // The label and the status strip name both pages of the spread, and one page again in portrait.
    EXPECT_TRUE(reader->pageIndicatorLabel()->text().starts_with("(1,2) / "))
        << reader->pageIndicatorLabel()->text();
    ASSERT_TRUE(reader->statusLabel());
    EXPECT_NE(reader->statusLabel()->text().find(" (1,2)/"), std::string::npos)
        << reader->statusLabel()->text();
    ASSERT_TRUE(reader->readerCover());
    const auto cover = reader->readerCover();
    // The backdrop and its picture span the landscape screen, so the display draws it whole.
    EXPECT_EQ(cover->frame(), (platform::ui::Rect{0, 0, 1024, 768}));
    ASSERT_TRUE(cover->image());
    EXPECT_EQ(cover->image()->size, (platform::ui::Size{1024, 768}));
    EXPECT_EQ(spread->view()->frame(), (platform::ui::Rect{10, 0, 1004, 768})); // as a spread built at set-up
    EXPECT_LE(spread->view()->frame().maxY(), 768);                             // within the screen
    // Each page's view takes its own half of the spread; its page view stands in it 20 points short of half
    // the screen, the left one at its half's left edge and the right one 10 points in: 20 points apart.
    spread->view()->layoutIfNeeded();
    const auto shown = spread->viewControllers();
    ASSERT_EQ(shown.size(), 2u);
    for (size_t i = 0; i < shown.size(); ++i) {
        auto* imagePage = dynamic_cast<ImageViewController*>(shown[i].get());
        ASSERT_TRUE(imagePage && imagePage->scrollView());
        EXPECT_EQ(shown[i]->view()->frame().size, (platform::ui::Size{502, 768}));
        EXPECT_EQ(imagePage->scrollView()->frame(), (platform::ui::Rect{i == 0 ? 0.0 : 10.0, 0, 492, 768}));
    }

    ASSERT_TRUE(turn(Orientation::LandscapeRight));
    EXPECT_EQ(reader->readerCover(), cover); // kept, none added

    ASSERT_TRUE(turn(Orientation::Portrait));
    EXPECT_FALSE(reader->readerCover());
    EXPECT_EQ(reader->pageViewController()->viewControllers().size(), 1u);
    EXPECT_EQ(reader->pageViewController()->view()->frame(), (platform::ui::Rect{0, 0, 768, 1024}));
    EXPECT_EQ(reader->pageIndicatorLabel()->center(), (platform::ui::Point{384, 1024 - 80}));
    EXPECT_TRUE(reader->pageIndicatorLabel()->text().starts_with("1 / "))
        << reader->pageIndicatorLabel()->text();
    EXPECT_NE(reader->statusLabel()->text().find(" 1/"), std::string::npos) << reader->statusLabel()->text();
}

TEST_F(Rotation, ARightToLeftPageLabelKeepsItsNumber) {
    prefs().setBool("isScrollToLeft", true);
    prefs().setBool("isScrollHorizontally", true);
    auto r = makeReader(0, comic, chapter);
    r->setToPageNum(2);
    open(r);
    ASSERT_TRUE(waitForSetUp());
    clock->advanceBy(1);
    const std::string before = reader->pageIndicatorLabel()->text();
    ASSERT_TRUE(before.starts_with("3 / "));
    ASSERT_TRUE(turn(Orientation::LandscapeLeft));
    clock->advanceBy(1);
    EXPECT_EQ(reader->pageIndicatorLabel()->text(), before);
    const auto size = platform::ui::Device::current().portraitScreenSize();
    EXPECT_EQ(reader->pageIndicatorLabel()->center().x, size.height / 2);
}

TEST_F(Rotation, WithoutAPageListOnlyTheSpinnerMoves) {
    // The page list is held at the server until the test ends, so the spinner stays however slowly
    // the turn comes (a list that failed would have replaced it with its note).
    const auto link = catalogue().chapterLink(0, comic, chapter);
    const std::string listPath = link.substr(server->baseUrl().size());
    server->setFault(listPath, feedserver::Fault{.hold = true});
    open(makeReader(0, comic, chapter));
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return server->heldCount() == 1; }, kWaitLimitSeconds));
    ASSERT_TRUE(reader->spinner());
    ASSERT_TRUE(turn(Orientation::LandscapeLeft));
    const auto spinner = reader->spinner();
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->center(), reader->view()->bounds().center());
    EXPECT_FALSE(reader->pageViewController());
    EXPECT_EQ(reader->setUpCount(), 0);
}

} // namespace

namespace {

bool insideScreen(const platform::ui::View& v) {
    const auto r = v.convertRectTo(v.bounds(), nullptr);
    const auto s = platform::ui::Screen::main().bounds();
    return r.minX() >= s.minX() - 0.5 && r.minY() >= s.minY() - 0.5 && r.maxX() <= s.maxX() + 0.5 &&
           r.maxY() <= s.maxY() + 0.5;
}

// After every turn, on a phone and a tablet, with night mode on and the settings panel open: the chrome is
// laid out for the new screen, the panel is gone, and bringing the bars back shows them whole.
TEST_F(Rotation, EveryTurnLaysTheChromeOutForTheNewScreen) {
    struct Case {
        const char* name;
        platform::ui::DeviceClass device;
        std::vector<Orientation> turns;
    } cases[] = {
        {"phone to landscape", platform::ui::DeviceClass::Phone47, {Orientation::LandscapeLeft}},
        {"phone there and back",
         platform::ui::DeviceClass::Phone47,
         {Orientation::LandscapeLeft, Orientation::Portrait}},
        {"notched phone to landscape", platform::ui::DeviceClass::Phone58, {Orientation::LandscapeRight}},
        {"tablet to landscape", platform::ui::DeviceClass::Pad97, {Orientation::LandscapeLeft}},
        {"tablet landscape to portrait",
         platform::ui::DeviceClass::Pad97,
         {Orientation::LandscapeLeft, Orientation::Portrait}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ui::Device::current().setDeviceClass(c.device);
        prefs().setBool("night_mode_enabled", true);
        openChapter(); // every page in: the progress bar may go a moment later
        clock->advanceBy(ReaderPageRules::kCompletionDelay);
        for (Orientation o : c.turns) {
            tapMiddle(); // the bars show
            reader->showPageSettingPopOver();
            ASSERT_TRUE(reader->sharePopOver());
            ASSERT_TRUE(turn(o));
            clock->advanceBy(1);
            EXPECT_FALSE(reader->sharePopOver()) << "a turn takes the settings panel away";
        }
        ASSERT_TRUE(reader->navigationBarIsInvisible()) << "a turn ends in full screen";
        tapMiddle();
        clock->advanceBy(1);
        ASSERT_FALSE(reader->navigationBarIsInvisible());
        const auto screen = platform::ui::Screen::main().bounds().size;
        EXPECT_EQ(reader->view()->bounds().size, screen);
        const auto toolbar = reader->toolBar();
        EXPECT_EQ(toolbar->frame().size.width, screen.width);
        EXPECT_EQ(toolbar->frame().maxY(), screen.height);
        for (const auto& control :
             {reader->bookPageShare(), reader->bookPageMark(), reader->bookPageSettings(),
              reader->volumeNextButton(), reader->volumePreviousButton()}) {
            ASSERT_TRUE(control);
            EXPECT_TRUE(insideScreen(*control)) << control->accessibilityIdentifier();
        }
        EXPECT_TRUE(insideScreen(*reader->pageIndicatorLabel()));
        EXPECT_EQ(reader->pageIndicatorLabel()->center().x, screen.width / 2);
        if (reader->dlProgressView()) {
            EXPECT_EQ(reader->dlProgressView()->frame().size.width, screen.width);
        }
        ASSERT_TRUE(reader->dimView());
        EXPECT_EQ(reader->dimView()->frame(), (platform::ui::Rect{{0, 0}, screen}));
        // The settings button opens its panel inside the screen.
        reader->showPageSettingPopOver();
        auto panel = reader->sharePopOver();
        ASSERT_TRUE(panel);
        EXPECT_TRUE(insideScreen(*panel->view()));
        reader->dismissSharePopOver();
        // Back to portrait for the next case.
        turn(Orientation::Portrait);
        reader->willGoToShelfView();
        nav->popViewController(false);
        reader.reset();
        prefs().setBool("night_mode_enabled", false);
    }
}

} // namespace
