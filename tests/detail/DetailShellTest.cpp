// The detail screen's header and bars, and its shell: appearance, rotation, gestures, the age gate, the
// more menu with sharing and the report mail.
#include "tests/detail/DetailFixture.h"

#include <fstream>
#include <sstream>

#include "Classes/App/RotationNavigationController.h"
#include "Classes/Catalogue/AgeGate.h"
#include "Classes/Catalogue/RelatedMangasVC.h"
#include "Classes/Catalogue/TouchableUICollectionView.h"
#include "Classes/Detail/DetailLayout.h"
#include "Classes/Library/ComicShelfViewController.h"
#include "Classes/Reader/BookMarkListOpening.h"
#include "Classes/Reader/comicBookMarkViewController.h"
#include "app/ApplicationProcess.h"
#include "platform/services/MailComposer.h"
#include "platform/services/ShareSheet.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/FlatButton.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/MarqueeLabel.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/StatusBarNotification.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/VerticalScrollBar.h"
#include "support/GroundAt.h"
#include "support/HeldPort.h"
#include "support/PushedDetail.h"

namespace detailtest {
namespace {

// Checks the detail screen's shell. The first group covers the header geometry from
// DetailLayout::headerRows per device class, the scroll durations and the FlatButton colours. The
// later groups open a ComicDetail through the fixture's open() over m_root inside m_nav and cover
// header texts, toolbars, rotation, gestures, the age gate, the more menu with sharing and the
// report mail, and the hand-offs to the bookmark and related lists. Device::current,
// Application::shared, Presenter::shared, the preferences and the share and mail services keep
// their state between loop iterations. Cases that change the device class therefore rebuild the
// window and navigation controller before opening, so the new class's layout is used, and they
// reset the singletons they read.
TEST(DetailHeaderRows, ByDeviceClass) {
    struct Case {
        DeviceClass device;
        // Tablet rows other than Pad97 are the Pad97 values scaled by a ratio over 1024. For
        // example, the Pad11 cover width is 100 × 1194 / 1024 ≈ 116.6, and Pad97 itself is
        // unscaled.
        Rect cover;
        double nameFont, authorY, synopsisY, synopsisFont, favouriteWidth, favouriteHeight;
    };
    // T = cover y - 6; authorY and the others are absolute.
    for (const Case& c :
         std::vector<Case>{{DeviceClass::Pad11,
                            {16, 14, 100 * 1194.0 / 1024, 136 * 1194.0 / 1024},
                            23,
                            8 + 34,
                            176,
                            18,
                            140 * 1194.0 / 1024,
                            44 * 1194.0 / 1024},
                           {DeviceClass::Pad105,
                            {16, 14, 100 * 1112.0 / 1024, 136 * 1112.0 / 1024},
                            23,
                            8 + 32,
                            160,
                            18,
                            140 * 1112.0 / 1024,
                            44 * 1112.0 / 1024},
                           {DeviceClass::Pad129,
                            {16, 14, 100 * 1366.0 / 1024, 136 * 1366.0 / 1024},
                            30,
                            8 + 38,
                            200,
                            20,
                            140 * 1366.0 / 1024,
                            44 * 1366.0 / 1024},
                           {DeviceClass::Pad97, {16, 14, 100, 136}, 23, 8 + 32, 160, 15, 140, 44},
                           {DeviceClass::Phone47, {12, 12, 90, 124}, 20, 6 + 28, 144, 15, 100, 40},
                           {DeviceClass::Phone58, {12, 12, 90, 124}, 20, 6 + 28, 144, 15, 100, 40},
                           {DeviceClass::Phone65, {12, 16, 94, 130}, 20, 10 + 28, 148, 15, 100, 44},
                           {DeviceClass::Phone40, {9, 16, 70, 98}, 17, 10 + 19, 118, 13, 80, 36}}) {
        // The device class's number identifies which table row failed.
        SCOPED_TRACE(static_cast<int>(c.device));
        Device::current().setDeviceClass(c.device);
        // Only the portrait width is passed in, so the rows do not depend on the current
        // orientation.
        const auto rows = DetailLayout::headerRows(Device::current().portraitScreenSize().width);
        EXPECT_EQ(rows.cover, c.cover);
        EXPECT_EQ(rows.nameFont, c.nameFont);
        // The author row and the favourite size can be scaled fractions, so they are compared with
        // EXPECT_DOUBLE_EQ.
        EXPECT_DOUBLE_EQ(rows.author.origin.y, c.authorY);
        EXPECT_EQ(rows.synopsisY, c.synopsisY);
        EXPECT_EQ(rows.synopsisFont, c.synopsisFont);
        EXPECT_DOUBLE_EQ(rows.favorite.size.width, c.favouriteWidth);
        EXPECT_DOUBLE_EQ(rows.favorite.size.height, c.favouriteHeight);
        // The text column starts a fixed gap right of the cover: 20 on a tablet, 9 on a phone. For
        // example, Phone47 gives 12 + 90 + 9 = 111.
        EXPECT_EQ(rows.textX, rows.cover.maxX() + (Device::current().isPad() ? 20 : 9));
    }
    // Restores the default device so later tests see the usual class.
    Device::current().reset();
}

TEST(DetailHeaderRows, GenresScrollDurationOnPhones) {
    // The pairs straddle the phone thresholds: 49 characters take 1 s, 50 and 60 take 3 s, and 61
    // take 4 s.
    for (auto [length, seconds] : std::vector<std::pair<size_t, double>>{{49, 1}, {50, 3}, {60, 3}, {61, 4}})
        EXPECT_EQ(ComicDetail::genresScrollDuration(std::string(length, 'g')), seconds) << length;
    Device::current().setDeviceClass(DeviceClass::Pad97);
    // On a tablet, 70 characters still take 3 s, above the phone's 61-character step.
    EXPECT_EQ(ComicDetail::genresScrollDuration(std::string(70, 'g')), 3);
    Device::current().reset();
}

TEST(FlatButtonLook, OutlineAndTitleFollowTheFill) {
    FlatButton button;
    button.setButtonColor(Color::rgb255(244, 153, 108));
    // The outline is the fill darkened by 0.06, and the corners are rounded to 4 points.
    EXPECT_EQ(button.borderColor(), FlatButton::darken(Color::rgb255(244, 153, 108), 0.06));
    EXPECT_EQ(button.cornerRadius(), 4);
    // The fill 244,153,108 has a channel mean of about 0.66, below 0.75, so the title is white.
    // The fill 255,238,240 averages about 0.96, so its title is black.
    EXPECT_EQ(button.currentTitleColor(), Color::white(1)) << "mean below 0.75: white";
    button.setButtonColor(Color::rgb255(255, 238, 240));
    EXPECT_EQ(button.currentTitleColor(), Color::black());
    // While highlighted, the fill darkens by 0.06 and the outline by twice that, 0.12.
    button.setHighlighted(true);
    EXPECT_EQ(button.backgroundColor(), FlatButton::darken(Color::rgb255(255, 238, 240), 0.06));
    EXPECT_EQ(button.borderColor(), FlatButton::darken(Color::rgb255(255, 238, 240), 0.12));
    // A fixed title colour replaces the one computed from the fill.
    button.setFixedTitleColor(Color::rgb255(20, 111, 154));
    EXPECT_EQ(button.currentTitleColor(), Color::rgb255(20, 111, 154));
}

TEST_F(DetailTest, HeaderTextsWithAndWithoutADocument) {
    const int comic = comicWith(2);
    // The 404 forces the page to build its header from the cached document alone.
    server().setFault(detailPath(comic), {.status = 404});
    cacheDetail(comic, json{{"chs", json::array()}, {"isOn", true}});
    auto bare = open(comic);
    // A document without fields: the status reads finished only when the document says so.
    auto* status = dynamic_cast<Label*>(bare->comicInfoContentView()->subviews()[4].get());
    ASSERT_TRUE(status);
    EXPECT_NE(status->text().find(platform::localizedString(ComicDetail::kIsOnKey)), std::string::npos);
    m_nav->popToViewController(m_root.get(), false);

    // A comic id served with a 404 and not cached in this test, so the page has no document at
    // all.
    const int other = comicWith(3) + 1;
    server().setFault(detailPath(other), {.status = 404});
    auto none = open(other);
    status = dynamic_cast<Label*>(none->comicInfoContentView()->subviews()[4].get());
    EXPECT_NE(status->text().find(platform::localizedString(ComicDetail::kIsEndKey)), std::string::npos);
    auto* author = dynamic_cast<Label*>(none->comicInfoContentView()->subviews()[2].get());
    // With no document, the author format is filled with an empty string.
    EXPECT_EQ(author->text(), platform::localizedFormat(ComicDetail::kAuthorKey, ""));
    EXPECT_EQ(none->favoriteButton()->currentTitle(), platform::localizedString(ComicDetail::kFavoriteKey));
    // An unfavourited button shows the same coral fill used in the FlatButton check.
    EXPECT_EQ(none->favoriteButton()->backgroundColor(), Color::rgb255(244, 153, 108));
}

TEST_F(DetailTest, NameAndGenresScrollWhenTheyDoNotFit) {
    const int comic = comicWith(2);
    json document = detailDocument(comic);
    // 61 characters reach the 4-second genre step of genresScrollDuration.
    document["genres"] = std::string(61, 'g');
    serveDetail(comic, document);
    auto detail = open(comic);
    auto* name = dynamic_cast<MarqueeLabel*>(detail->comicInfoContentView()->subviews()[1].get());
    auto* genres = dynamic_cast<MarqueeLabel*>(detail->comicInfoContentView()->subviews()[3].get());
    ASSERT_TRUE(name && genres);
    EXPECT_EQ(name->scrollDuration(), 3);
    EXPECT_EQ(genres->scrollDuration(), 4);
    EXPECT_GT(genres->overflow(), 0);
    // Two seconds on the fixture clock must move the genres label, so its scrolling is driven by
    // that clock.
    clock.advanceBy(2);
    EXPECT_GT(genres->scrollOffset(), 0) << "it scrolls on the clock";
}

// The favourite button's glyph and title stand whole inside the frame the layout gives the button, on
// every kind of phone and tablet, upright and turned, before and after the comic is a favourite.
TEST_F(DetailTest, TheFavouriteButtonsTitleFitsItsFrame) {
    const int comic = comicWith(2);
    for (auto device :
         {DeviceClass::Phone35, DeviceClass::Phone47, DeviceClass::Phone55, DeviceClass::Phone65,
          DeviceClass::Pad97, DeviceClass::Pad105, DeviceClass::Pad11, DeviceClass::Pad129})
        for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(device)) +
                         (isPortrait(orientation) ? " upright" : " turned"));
            Device::current().setDeviceClass(device);
            // Each pass starts upright with a new window and navigation controller, so the device
            // class and the rotation below apply to a fresh layout.
            Application::shared().setStatusBarOrientation(Orientation::Portrait);
            m_nav = std::make_shared<NavigationController>(m_root = std::make_shared<ViewController>());
            m_window = std::make_shared<Window>();
            m_window->setRootViewController(m_nav);
            m_window->makeKeyAndVisible();
            auto detail = open(comic);
            // The rotation comes after open, so the header is laid out again in the turned
            // orientation.
            Application::shared().rotate(orientation);
            Application::shared().layoutIfNeeded();
            for (bool favourited : {false, true}) {
                detail->setFavoriteButtonFavorited(favourited);
                const auto& button = *detail->favoriteButton();
                // sizeThatFits with an empty size gives the title's natural width, which must not
                // exceed the width the layout assigned. Both the favourite and unfavourited titles
                // are checked.
                EXPECT_LE(button.sizeThatFits({}).width, button.frame().size.width)
                    << button.currentTitle().value_or("") << " at " << button.titleFont().size << " points";
            }
        }
    Device::current().reset();
}

TEST_F(DetailTest, ContinueTitleIsCutToItsCap) {
    const int comic = comicWith(2);
    auto record = std::make_shared<ComicBookItem>();
    record->setComicName(comicName(comic));
    record->setWebsite(siteName());
    record->setComicUrl(detailLink(comic));
    // An 80-character chapter name makes the continue title longer than the button can show.
    record->setRecordChapterName(std::string(80, 'W'));
    history()->addBook(record);
    favourite(comic);
    auto detail = open(comic);
    // The button's width stops at 130 while its title keeps the whole chapter name.
    EXPECT_EQ(detail->continueReadBtn()->frame().size.width, 130);
    EXPECT_EQ(detail->continueReadBtn()->currentTitle(),
              platform::localizedString(ComicDetail::kContinueReadKey) + " " + std::string(80, 'W'));
    EXPECT_EQ(detail->favoriteButton()->currentTitle(),
              platform::localizedString(ComicDetail::kFavoritedKey));
    EXPECT_EQ(detail->favoriteButton()->backgroundColor(), Color::rgb255(255, 238, 240));
    m_nav->popToViewController(m_root.get(), false);
    // Clears the chapter name on the record added above, so the continue title has no suffix.
    history()->comicBookAtIndex(0)->setRecordChapterName(std::nullopt);
    auto bare = open(comic);
    EXPECT_EQ(bare->continueReadBtn()->currentTitle(),
              platform::localizedString(ComicDetail::kContinueReadKey));
    // Without the name, the button's width follows its shorter title, under the cap.
    EXPECT_LT(bare->continueReadBtn()->frame().size.width, 130);
}

TEST_F(DetailTest, SynopsisExpandsAndCollapses) {
    const int comic = comicWith(2);
    json longer = detailDocument(comic);
    longer["intro"] = std::string(600, 'x') + " end";
    serveDetail(comic, longer);
    auto detail = open(comic);
    // A zero advance runs clock work already due, so the synopsis is measured before the header
    // height is read.
    clock.advanceBy(0);
    // Collapsed, the text that runs on past the synopsis's lines ends its last line with an ellipsis.
    EXPECT_EQ(detail->comicIntroTextView()->lineBreakMode(), LineBreakMode::TruncateTail);
    const double header = detail->headerSize().height;
    detail->collapseComicIntro(); // never expanded: nothing
    EXPECT_EQ(detail->headerSize().height, header);
    // 600 characters overflow the collapsed synopsis, so it can expand.
    ASSERT_TRUE(detail->comicIntroCanExpand());
    detail->exposeComicIntro();
    const double grown = detail->headerSize().height;
    EXPECT_GT(grown, header);
    detail->exposeComicIntro(); // a second expansion changes nothing
    EXPECT_EQ(detail->headerSize().height, grown);
    detail->collapseComicIntro();
    // Collapsing returns the header to exactly its first height.
    EXPECT_EQ(detail->headerSize().height, header);

    // A synopsis that overflows by less than a line: no arrow, and a tap does nothing.
    m_nav->popToViewController(m_root.get(), false);
    longer["intro"] = "Short enough.";
    serveDetail(comic, longer);
    auto shortOne = open(comic);
    clock.advanceBy(0);
    EXPECT_FALSE(shortOne->comicIntroCanExpand());
    // The collapsed height is the same for short and long synopses.
    EXPECT_EQ(shortOne->headerSize().height, header);
}

TEST_F(DetailTest, ToolbarsWithAndWithoutASafeArea) {
    for (auto [device, height] : std::vector<std::pair<DeviceClass, double>>{{DeviceClass::Phone47, 44},
                                                                             {DeviceClass::Phone58, 64}}) {
        Device::current().setDeviceClass(device);
        // The window and navigation controller are rebuilt so the device class just set shapes the
        // layout.
        m_window = std::make_shared<Window>();
        m_nav = std::make_shared<NavigationController>(m_root);
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        auto detail = open(comicWith(2));
        const double viewHeight = detail->view()->bounds().size.height;
        // The normal toolbar and the download toolbar sit flush with the bottom of the view, and
        // each has five items.
        for (const auto& bar : {detail->toolBar(), detail->toolBar4Download()}) {
            EXPECT_EQ(bar->frame().size.height, height);
            EXPECT_EQ(bar->frame().origin.y, viewHeight - height);
            EXPECT_EQ(bar->items().size(), 5u);
        }
        // The list-or-grid item uses a custom view only with the taller safe-area bars.
        EXPECT_EQ(detail->listOrGridItem()->customView() != nullptr, height == 64);
        // The safe area's 64-point buttons keep their icons in the top 40 points (24 inset at the bottom).
        for (const auto& item : detail->toolBar()->items()) {
            // Only items backed by a Button are checked; other items have no image rect to
            // measure.
            if (auto button = std::dynamic_pointer_cast<Button>(item->customView())) {
                EXPECT_EQ(button->imageRect().center().y, 20) << item->actionName();
            }
        }
    }
}

// Views of the tree wider than the screen, by type and frame.
std::vector<std::string> widerThanTheScreen(const View& root, double screenWidth) {
    // Walks the tree depth first. Each entry holds the view's type, identifier and width, so a
    // failure names the offending view.
    std::vector<std::string> out;
    for (const auto& view : root.subviews()) {
        // A hidden view is skipped together with its whole subtree.
        if (view->isHidden()) continue;
        if (view->frame().size.width > screenWidth)
            out.push_back(view->typeName() + " " + view->accessibilityIdentifier() + " " +
                          std::to_string(view->frame().size.width));
        for (auto& inner : widerThanTheScreen(*view, screenWidth))
            out.push_back(std::move(inner));
    }
    return out;
}

// A favourite the shelf opens whose document does not come (nobody answers its link): the page shows its
// failure label, and its header and chapter search bar keep to the screen's width, the bar's Cancel within
// reach. With no answer the grid is not reloaded: its header stays as the first layout made it.
TEST_F(DetailTest, AShelfFavouriteWhoseDocumentFailedFitsTheScreen) {
    auto item = std::make_shared<ComicBookItem>();
    HeldPort nobody;
    // The link points at a local port taken from HeldPort, so the document request cannot succeed.
    item->setComicUrl("http://127.0.0.1:" + std::to_string(nobody.release()) + "/lost.gz");
    item->setComicName("Nowhere Harbour");
    item->setWebsite(siteName());
    books()->addBook(item);
    for (auto device : {DeviceClass::Phone35, DeviceClass::Phone47, DeviceClass::Phone58,
                        DeviceClass::Phone65, DeviceClass::Pad105, DeviceClass::Pad129}) {
        SCOPED_TRACE(static_cast<int>(device));
        Device::current().setDeviceClass(device);
        // The shelf is built from the storyboard and becomes the new stack's root, so the detail
        // is pushed by the shelf itself.
        auto shelf =
            Storyboard::main()->instantiateViewController(ComicShelfViewController::kSceneIdentifier);
        m_nav = std::make_shared<NavigationController>(shelf);
        m_window = std::make_shared<Window>();
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        Application::shared().layoutIfNeeded();
        auto* grid = static_cast<ComicShelfViewController&>(*shelf).collectionView().get();
        ASSERT_TRUE(grid && grid->numberOfItems(0) == 1);
        // Selecting the only tile pushes the detail, and pushedDetail returns it from m_nav.
        grid->userSelectItem({0, 0});
        auto* detail = testsupport::pushedDetail(m_nav.get());
        ASSERT_TRUE(detail);
        // Waits until the failed load has settled, after which the failure label must be in the
        // hierarchy.
        waitLoaded(*detail);
        ASSERT_TRUE(detail->failedInfo() && detail->failedInfo()->superview());

        const double width = Screen::main().bounds().size.width;
        // An empty list means no visible view anywhere in the window is wider than the screen.
        EXPECT_EQ(widerThanTheScreen(*m_window, width), std::vector<std::string>{});
        // In window coordinates, the search bar starts at x = 0 and spans exactly the screen's
        // width, which keeps Cancel on screen.
        const Rect bar = detail->searchBar()->convertRectTo(detail->searchBar()->bounds(), nullptr);
        EXPECT_EQ(bar.x(), 0);
        EXPECT_EQ(bar.size.width, width);
        // Pops the detail before the next device builds a new stack.
        m_nav->popViewController(false);
    }
}

TEST_F(DetailTest, LoadSetsUpBarsGesturesAndTheMessageStyle) {
    auto detail = open(comicWith(2));
    EXPECT_EQ(m_nav->navigationBar().barStyle(), BarStyle::Black);
    EXPECT_TRUE(detail->toolBar() && detail->toolBar4Download());
    EXPECT_TRUE(detail->toolBar4Download()->isHidden());
    // kMessageBarStyle gives blue text (20,111,154) and a 2-point progress bar.
    StatusBarNotification::show("x", ComicDetail::kMessageBarStyle);
    EXPECT_EQ(StatusBarNotification::current()->style.textColor, Color::rgb255(20, 111, 154));
    EXPECT_EQ(StatusBarNotification::current()->style.progressBarHeight, 2);
    StatusBarNotification::dismiss();
    // A right swipe goes back.
    bool swiped = false;
    for (const auto& g : detail->view()->gestureRecognizers())
        if (g->kind() == GestureRecognizer::Kind::Swipe) {
            // An ended swipe delivered to every swipe recogniser on the view must pop back to the
            // root.
            g->deliver(GestureState::Ended, {100, 300});
            swiped = true;
        }
    EXPECT_TRUE(swiped);
    EXPECT_EQ(m_nav->topViewController(), m_root.get());
}

TEST_F(DetailTest, ReadingContinuesOnTheFirstAppearanceOnly) {
    const int comic = comicWith(2);
    auto vc = Storyboard::main()->instantiateViewController(ComicDetail::kSceneIdentifier);
    auto detail = std::dynamic_pointer_cast<ComicDetail>(vc);
    cacheDetail(comic, detailDocument(comic));
    detail->setComicDetailUrl(detailLink(comic));
    detail->setComicName(comicName(comic));
    detail->setComicWebsite(siteName());
    // With this flag set, the first appearance opens the reader at once and clears the flag.
    detail->setIsFromComicShelf(true);
    m_nav->pushViewController(detail, false);
    Application::shared().layoutIfNeeded();
    ASSERT_TRUE(topReader());
    EXPECT_FALSE(detail->isFromComicShelf());
    // Coming back from the reader is a second appearance. The flag is now false, so the detail
    // stays on top and goes on loading.
    m_nav->popViewController(false);
    EXPECT_EQ(m_nav->topViewController(), detail.get());
    waitLoaded(*detail);
}

TEST_F(DetailTest, PoppingMarksTheScreenLeavingAndRefusesTheReader) {
    auto detail = open(comicWith(2));
    m_nav->popViewController(false);
    // The pop marks the screen as leaving, and continueReadClicked then pushes nothing.
    EXPECT_TRUE(detail->isDissmissing());
    detail->continueReadClicked();
    EXPECT_EQ(m_nav->topViewController(), m_root.get());
}

TEST_F(DetailTest, DoubleTapOnTheCoverLiftsTheTakeDownOnce) {
    const int comic = comicWith(2);
    // The take-down document lists this comic for country ALL. It is written gzip-compressed at
    // the path the file manager gives for the catalogue's take-down link, so the page opens with
    // isLisened true.
    auto document = json::array({{{"country", "ALL"}, {"mangas", {comicName(comic)}}}});
    ASSERT_TRUE(platform::writeFileAtomically(*ComicFileManager::getjsonSavedPath(catalogue().takeDownLink()),
                                              platform::gzipCompress(document.dump())));
    auto detail = open(comic);
    ASSERT_TRUE(detail->isLisened());
    ASSERT_TRUE(detail->doubleTapGesture());
    EXPECT_EQ(detail->doubleTapGesture()->view(), detail->coverContainer().get());
    EXPECT_EQ(detail->doubleTapGesture()->numberOfTapsRequired(), 2);
    // The handler is called directly, and the main run loop is drained so work it queued has
    // finished before the checks.
    detail->handleDoubleTapGesture();
    platform::RunLoop::main().drain();
    EXPECT_FALSE(detail->isLisened());
    // Lifting the take-down removes the failure label and fills the grid with chapters.
    EXPECT_FALSE(detail->failedInfo()->superview());
    EXPECT_GT(detail->gridView()->numberOfItems(0), 0);
    // A second double tap leaves the state as it is.
    detail->handleDoubleTapGesture();
    EXPECT_FALSE(detail->isLisened());
    // Each disappearance takes the recogniser off the cover.
    m_nav->popViewController(false);
    EXPECT_TRUE(detail->coverContainer()->gestureRecognizers().empty());
}

// The turn back is two steps on the main loop, each on the turn after the one before; it waits for nothing
// else. The document's refresh is held at the server so that the check does not hang on it: the refresh
// answers on a global queue whenever the server and the machine allow, and nothing of the turn needs it.
TEST_F(DetailTest, APhoneInLandscapeTurnsBackToPortrait) {
    Application::shared().setStatusBarOrientation(Orientation::LandscapeLeft);
    const int comic = comicWith(2);
    // Holding the request keeps the refresh pending, so only the rotation work is observed.
    server().setFault(detailPath(comic), {.hold = true});
    auto detail = open(comic, false);
    ASSERT_TRUE(detail->isLoading());
    // A zero advance is enough: the turn back needs no elapsed time.
    clock.advanceBy(0);
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::Portrait);
    // Once the phone is upright, the screen refuses further autorotation.
    EXPECT_FALSE(detail->shouldAutorotate());
}

TEST_F(DetailTest, ATabletKeepsItsOrientation) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    Application::shared().setStatusBarOrientation(Orientation::LandscapeLeft);
    m_window = std::make_shared<Window>();
    m_nav = std::make_shared<NavigationController>(m_root);
    m_window->setRootViewController(m_nav);
    m_window->makeKeyAndVisible();
    const int comic = comicWith(2);
    server().setFault(detailPath(comic), {.hold = true});
    auto detail = open(comic, false);
    ASSERT_TRUE(detail->isLoading());
    clock.advanceBy(0);
    // A tablet keeps landscape and allows autorotation.
    EXPECT_EQ(Application::shared().statusBarOrientation(), Orientation::LandscapeLeft);
    EXPECT_TRUE(detail->shouldAutorotate());
}

TEST_F(DetailTest, DarkModeRefresh) {
    auto detail = open(comicWith(2));
    Application::shared().setDarkMode(true);
    // The view and both toolbars take the system background colour.
    const Color background = Color::system(SystemColor::SystemBackground);
    EXPECT_EQ(detail->view()->backgroundColor(), background);
    EXPECT_EQ(detail->toolBar()->barTintColor(), background);
    EXPECT_EQ(detail->toolBar4Download()->barTintColor(), background);
    // The bar takes the colour pair; its items are never drawn in the colour of the bar under them.
    const auto& bar = m_nav->navigationBar();
    // The bar's tint is an adaptive pair of the brand red and the grouped background. It stays the
    // same pair after switching back to light.
    const auto pair =
        Color::adaptive(Color::rgb255(228, 45, 88), Color::system(SystemColor::SystemGroupedBackground));
    EXPECT_EQ(bar.barTintColor(), pair);
    EXPECT_NE(bar.tintColor(), pair);
    Application::shared().setDarkMode(false);
    EXPECT_EQ(bar.barTintColor(), pair);
    EXPECT_NE(bar.tintColor(), pair);
}

// The cover's ground, seen around its picture, is the one the page was built with: switches either way
// leave it.
TEST_F(DetailTest, TheCoverKeepsTheGroundItWasBuiltWith) {
    struct Case {
        bool builtDark;
        Color ground;
    };
    for (const Case& c :
         std::vector<Case>{{false, Color::rgb255(255, 248, 250)}, {true, Color::white(0.25)}}) {
        SCOPED_TRACE(c.builtDark ? "built dark" : "built light");
        // Each case starts from the root so the page is built under the mode set just below.
        m_nav->popToViewController(m_root.get(), false);
        Application::shared().setDarkMode(c.builtDark);
        auto detail = open(comicWith(2));
        ASSERT_EQ(detail->coverContainer()->subviews().size(), 1u);
        const auto cover = detail->coverContainer()->subviews().front();
        EXPECT_EQ(cover->accessibilityIdentifier(), "detailCover");
        EXPECT_EQ(cover->backgroundColor(), c.ground);
        // Switching to the other mode and then back leaves the cover's ground unchanged both
        // times.
        for (bool dark : {!c.builtDark, c.builtDark}) {
            Application::shared().setDarkMode(dark);
            EXPECT_EQ(cover->backgroundColor(), c.ground) << (dark ? "switched dark" : "switched light");
        }
    }
}

TEST_F(DetailTest, TheAgeGate) {
    struct Case {
        bool ageOn;
        bool confirmed;
        bool shown;
    };
    // The alert appears only when the configuration turns the gate on and the confirmation
    // preference is false.
    for (const Case& c : std::vector<Case>{{true, false, true}, {true, true, false}, {false, false, false}}) {
        SCOPED_TRACE(std::to_string(c.ageOn) + std::to_string(c.confirmed));
        json config = configDocument();
        // The configuration stores the switch as the strings "YES" and "NO".
        config["isAgeOn"] = c.ageOn ? "YES" : "NO";
        installConfiguration(config);
        prefs().setBool(AgeGate::kAgeAlertShownKey, c.confirmed);
        // Resetting the presenter drops alerts from the previous case, so topAlert reflects only
        // this open.
        Presenter::shared().reset();
        m_nav->popToViewController(m_root.get(), false);
        auto detail = open(comicWith(2));
        auto alert = Presenter::shared().topAlert();
        EXPECT_EQ(alert != nullptr, c.shown);
        if (!alert) continue;
        // "NO" leaves the comic.
        alert->pressButton(AgeGate::kNoButtonIndex);
        EXPECT_EQ(m_nav->topViewController(), m_root.get());
    }
}

TEST_F(DetailTest, TheMoreMenu) {
    const int comic = comicWith(2);
    auto detail = open(comic);
    platform::ShareSheet::shared().resetForTesting();
    platform::MailComposer::resetForTesting();
    platform::MailComposer::setCanSendMail(true);

    // Cancel: nothing.
    detail->reportClicked();
    auto sheet = Presenter::shared().topAlert();
    ASSERT_TRUE(sheet);
    // The menu's three buttons by index: 0 shares, 1 reports and 2 cancels.
    EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{"Share this manga", "Report this manga",
                                                               platform::localizedString("Cancel")}));
    sheet->pressButton(2);
    EXPECT_TRUE(platform::ShareSheet::shared().requests().empty());
    EXPECT_FALSE(m_nav->presentedViewController());

    // Share: the name with the synopsis, and the store page.
    detail->reportClicked();
    Presenter::shared().topAlert()->pressButton(0);
    ASSERT_EQ(platform::ShareSheet::shared().requests().size(), 1u);
    const auto& items = platform::ShareSheet::shared().requests()[0];
    // The shared text is the comic's name, a space and a newline, then the synopsis from the
    // served document.
    EXPECT_EQ(items.text, comicName(comic) + " \n" + detailDocument(comic)["intro"].get<std::string>());
    EXPECT_EQ(items.url, ComicDetail::storePageLink());
    // Drawn as the crop screen's share sheet: its activities over the screen.
    auto drawn = platform::ShareSheet::shared().sheet();
    ASSERT_TRUE(drawn);
    EXPECT_TRUE(drawn->isShowing());
    EXPECT_EQ(drawn->buttonTitles(), (std::vector<std::string>{platform::ShareSheet::kCopyTitle,
                                                               platform::ShareSheet::kCancelTitle}));
    // Index 1 of the drawn share sheet is Cancel, which hides it.
    drawn->pressButton(1);
    EXPECT_FALSE(drawn->isShowing());

    // Report: a mail to the support address whose subject names the comic and its website.
    detail->reportClicked();
    Presenter::shared().topAlert()->pressButton(1);
    auto composer = std::dynamic_pointer_cast<platform::MailComposer>(m_nav->presentedViewControllerShared());
    ASSERT_TRUE(composer);
    // send() returns the path of the written message, and the whole file is read into memory for
    // searching.
    auto sent = composer->send();
    ASSERT_TRUE(sent);
    std::ifstream in(*sent);
    std::stringstream eml;
    eml << in.rdbuf();
    EXPECT_NE(eml.str().find(ComicDetail::kDefaultSupportAddress), std::string::npos);
    // The subject names the comic with its website in parentheses, with no space between them.
    EXPECT_NE(eml.str().find(comicName(comic) + "(" + siteName() + ")"), std::string::npos);
    EXPECT_FALSE(m_nav->presentedViewController()) << "the picker dismisses the composer";

    // Without a mail account only the advice shows.
    platform::MailComposer::setCanSendMail(false);
    Presenter::shared().reset();
    detail->reportClicked();
    Presenter::shared().topAlert()->pressButton(1);
    EXPECT_FALSE(m_nav->presentedViewController());
    // Resets the mail state so later tests start with the default.
    platform::MailComposer::resetForTesting();
}

// The report mail over the detail page, as the launch styles the bars (brand bar, white status text): on a
// tablet a form sheet, which leaves the status bar to the page under it, so the clock and battery read on
// the page's dimmed bar; on a phone it covers the screen and its own bar is under them. Both appearances.
TEST_F(DetailTest, TheStatusBarReadsOverTheReportMail) {
    const DeviceClass devices[] = {DeviceClass::Pad97,  DeviceClass::Pad105,  DeviceClass::Pad11,
                                   DeviceClass::Pad129, DeviceClass::Phone47, DeviceClass::Phone58};
    platform::MailComposer::setCanSendMail(true);
    auto& app = Application::shared();
    for (const DeviceClass device : devices) {
        for (const bool dark : {false, true}) {
            Device::current().setDeviceClass(device);
            SCOPED_TRACE(testsupport::deviceLabel() + (dark ? " dark" : " light"));
            app.setDarkMode(dark);
            Presenter::shared().reset();
            auto& appearance = ApplicationAppearance::shared();
            // The launch appearance is applied to the bars and the status bar before the window is
            // built, so the new bars pick it up.
            appearance.navigationBarTint = RotationNavigationController::brandBarTintColor();
            appearance.statusBarLightContent = true;
            appearance.applyToNavigationBars();
            appearance.applyToStatusBar();
            m_window = std::make_shared<Window>();
            m_nav = std::make_shared<NavigationController>(m_root);
            m_window->setRootViewController(m_nav);
            m_window->makeKeyAndVisible();
            auto detail = open(comicWith(2));
            detail->reportClicked();
            Presenter::shared().topAlert()->pressButton(1);
            auto composer =
                std::dynamic_pointer_cast<platform::MailComposer>(m_nav->presentedViewControllerShared());
            ASSERT_TRUE(composer);
            app.layoutIfNeeded();
            // The application's status-text flag must agree with what the display snapshot draws.
            const bool white = app.isStatusBarTextWhite();
            EXPECT_EQ(app.snapshot().at("statusBar").at("white"), white) << "what the display draws";
            // The status text must have a contrast of at least 3 against whatever is under it.
            EXPECT_GE(testsupport::statusTextContrast(*m_window), 3) << "the clock and battery";
            if (!Device::current().isPad()) {
                // On a phone, white text comes exactly in dark mode, because the composer's own
                // bar decides the status text.
                EXPECT_EQ(white, dark) << "a phone's composer decides: the appearance's own text";
            }
            // Cancelling and settling removes the composer before the next pass pops the detail.
            composer->cancel();
            settle();
            ASSERT_FALSE(m_nav->presentedViewController());
            m_nav->popViewController(false);
            settle();
        }
    }
    app.setDarkMode(false);
    platform::MailComposer::resetForTesting();
}

// On tablets the more menu, and the share sheet chosen from it, are popovers pointing at the more item; on
// phones both are sheets at the bottom of the screen.
TEST_F(DetailTest, OnTabletsTheMoreMenuAndTheShareSheetPointAtTheMoreItem) {
    for (auto [device, popover] : std::vector<std::pair<DeviceClass, bool>>{
             {DeviceClass::Pad97, true}, {DeviceClass::Pad11, true}, {DeviceClass::Phone47, false}}) {
        SCOPED_TRACE(static_cast<int>(device));
        Device::current().setDeviceClass(device);
        Presenter::shared().reset();
        platform::ShareSheet::shared().resetForTesting();
        m_window = std::make_shared<Window>();
        m_nav = std::make_shared<NavigationController>(m_root);
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
        auto detail = open(comicWith(2));
        Application::shared().layoutIfNeeded();
        // The more item is the last toolbar item, measured in window coordinates.
        auto more = detail->toolBar()->items().back()->view();
        ASSERT_TRUE(more);
        const Rect item = more->convertRectTo(more->bounds(), nullptr);
        const Rect screen = platform::ui::Screen::main().bounds();
        auto expectAtTheItem = [&](AlertController& sheet, const char* what) {
            SCOPED_TRACE(what);
            Application::shared().layoutIfNeeded();
            // The last subview of the sheet's view is taken as the drawn box.
            auto box = sheet.view()->subviews().back();
            const Rect drawn = box->convertRectTo(box->bounds(), nullptr);
            if (popover) {
                // A popover must end above the item, within 20 points of its top, and span the
                // item's horizontal centre.
                EXPECT_LE(drawn.maxY(), item.minY()) << "above the item";
                EXPECT_GT(drawn.maxY(), item.minY() - 20) << "next to the item";
                EXPECT_TRUE(drawn.minX() <= item.midX() && item.midX() <= drawn.maxX()) << "across the item";
            } else {
                // A phone sheet is centred horizontally and ends 8 points above the bottom of the
                // screen.
                EXPECT_DOUBLE_EQ(drawn.midX(), screen.width() / 2);
                EXPECT_DOUBLE_EQ(drawn.maxY(), screen.height() - 8);
            }
        };
        detail->reportClicked();
        auto menu = Presenter::shared().topAlert();
        ASSERT_TRUE(menu);
        expectAtTheItem(*menu, "the more menu");
        // Index 0 of the menu is Share, which brings up the share sheet so its placement can be
        // checked too.
        menu->pressButton(0);
        auto share = platform::ShareSheet::shared().sheet();
        ASSERT_TRUE(share && share->isShowing());
        expectAtTheItem(*share, "the share sheet");
        // Cancels the share sheet and pops the detail before the next device.
        share->pressButton(1);
        m_nav->popViewController(false);
        settle();
    }
}

// The detail page's hand-offs to the scenes the process registers: the bookmark list and the related
// comics list.
using DetailHandOffTest = DetailTest;

TEST_F(DetailHandOffTest, TheBookmarkListGetsTheComicAndAChosenBookmarkOpensTheReader) {
    const int comic = comicWith(3);
    auto detail = open(comic);
    detail->bookMarkClicked();
    auto scene = std::dynamic_pointer_cast<NavigationController>(m_nav->presentedViewControllerShared());
    ASSERT_TRUE(scene);
    // The bookmark list arrives inside its own full-screen navigation controller.
    EXPECT_EQ(scene->modalPresentationStyle(), ModalPresentationStyle::FullScreen);
    auto* list = dynamic_cast<comicBookMarkViewController*>(scene->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->detailUrl(), detailLink(comic));
    EXPECT_EQ(list->website(), siteName());
    EXPECT_EQ(list->comicName(), comicName(comic));
    // The list dismisses itself, then reports the row.
    scene->dismissViewController(false);
    detail->didSelectBookMarkRowWithChName(chName(comic, 1), 4);
    ASSERT_TRUE(topReader());
    EXPECT_EQ(topReader()->chapterName(), chName(comic, 1));
    // The reader opens at the chapter and page the chosen row names.
    EXPECT_EQ(topReader()->toPageNum(), 4);
    m_nav->popViewController(false);
    // A chapter name the comic does not have opens nothing, and the detail stays on top.
    detail->didSelectBookMarkRowWithChName("no such chapter", 4);
    EXPECT_EQ(m_nav->topViewController(), detail.get());
}

TEST_F(DetailHandOffTest, OnPhonesTheRelatedListOpensFullScreenAndARowOpensThatComic) {
    const int comic = comicWith(2);
    auto detail = open(comic);
    detail->relatedMoreBarItemClicked();
    auto presented = std::dynamic_pointer_cast<NavigationController>(m_nav->presentedViewControllerShared());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->modalPresentationStyle(), ModalPresentationStyle::FullScreen);
    auto* list = dynamic_cast<RelatedMangasVC*>(presented->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->relatedMangaName(), comicName(comic));
    EXPECT_EQ(list->relatedMangaWebsite(), siteName());
    EXPECT_EQ(list->relatedMangaAuthor(), detail->detailJsonDataSource()->author());
    EXPECT_EQ(list->detailJson(), detail->detailJsonDataSource());
    // Without a delegate, choosing a row pushes the new comic inside the presented list's
    // navigation controller.
    EXPECT_EQ(list->delegate(), nullptr);
    Application::shared().layoutIfNeeded();
    // The people-also-read list of the served document is drawn.
    ASSERT_TRUE(list->peopleReadArray());
    const auto people = detailDocument(comic)["peopleRead"];
    ASSERT_EQ(list->peopleReadArray()->size(), people.size());
    ASSERT_GT(list->tableView()->numberOfRows(0), 0);
    // Selecting the first row opens the first people-also-read entry, taking its name and mJLink.
    list->tableView()->userSelectRow({0, 0});
    auto* next = dynamic_cast<ComicDetail*>(presented->topViewController());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->comicName(), people[0]["name"].get<std::string>());
    EXPECT_EQ(next->comicDetailUrl(), people[0]["mJLink"].get<std::string>());
    EXPECT_EQ(next->comicWebsite(), siteName());
    // Dismissing the presented list leaves the stack for the next test.
    m_nav->dismissViewController(false);
}

TEST_F(DetailHandOffTest, OnTabletsTheRelatedListIsAPopoverThatHandsTheChoiceBack) {
    Device::current().setDeviceClass(DeviceClass::Pad97);
    // As in the application: the detail page's navigation controller is a tab of the window's root.
    auto tabs = std::make_shared<TabBarController>();
    m_window = std::make_shared<Window>(platform::ui::Screen::main().bounds());
    // The detail's navigation controller is the only tab, so presentations come from the tab bar
    // controller.
    tabs->setViewControllers({m_nav});
    m_window->setRootViewController(tabs);
    m_window->makeKeyAndVisible();
    const int comic = comicWith(2);
    auto detail = open(comic);
    detail->relatedMoreBarItemClicked();
    auto list = std::dynamic_pointer_cast<RelatedMangasVC>(tabs->presentedViewControllerShared());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->modalPresentationStyle(), ModalPresentationStyle::Popover);
    // On a tablet the detail page itself is the list's delegate, which receives the chosen row.
    EXPECT_EQ(list->delegate().get(), static_cast<RelatedMangasDelgate*>(detail.get()));
    Application::shared().layoutIfNeeded();
    ASSERT_GT(list->tableView()->numberOfRows(0), 0);
    const auto people = detailDocument(comic)["peopleRead"];
    // A finger on the first row, where the window shows it.
    auto row = list->tableView()->cellForRow({0, 0});
    ASSERT_TRUE(row);
    // A real tap at the row's centre in window coordinates must be accepted by the application.
    EXPECT_TRUE(Application::shared().handleTap(row->convertRectTo(row->bounds(), nullptr).center()));
    settle();
    // The popover is dismissed and the new detail is pushed onto m_nav, not inside the popover.
    EXPECT_FALSE(tabs->presentedViewController()) << "the popover goes before the comic opens";
    auto* next = dynamic_cast<ComicDetail*>(m_nav->topViewController());
    ASSERT_TRUE(next);
    EXPECT_NE(next, detail.get());
    EXPECT_EQ(next->comicName(), people[0]["name"].get<std::string>());
    EXPECT_EQ(next->comicDetailUrl(), people[0]["mJLink"].get<std::string>());
    EXPECT_EQ(next->comicWebsite(), siteName());
}

TEST_F(DetailTest, TheScrollBarFollowsAndDragsALongList) {
    const int comic = comicWith(2);
    json chs = json::array();
    // Eighty chapters, from 80 down to 1, make a grid long enough to scroll.
    for (int n = 80; n >= 1; --n)
        chs.push_back(
            {{"cName", "Ch." + std::to_string(n)}, {"cJLink", "http://127.0.0.1:1/" + std::to_string(n)}});
    serveDetail(comic, {{"name", "Long"}, {"chs", chs}});
    // The full-chapter-name preference is set before the page opens.
    prefs().setBool(ComicDetail::kShowFullChNameKey, true);
    auto detail = open(comic);
    m_nav->pushViewController(std::make_shared<ViewController>(), false);
    m_nav->popViewController(false); // appears again, now with its chapters
    auto bar = detail->verticalScrollBar();
    ASSERT_TRUE(bar);
    auto grid = detail->gridView();
    EXPECT_EQ(bar->handle()->frame().origin.y, 0);
    // Dragging the handle by the bar's full height sends the grid to its maximum offset and puts
    // the handle's bottom at the bar's bottom.
    bar->dragHandleBy(bar->bounds().size.height, true);
    EXPECT_EQ(grid->contentOffset().y, grid->maximumContentOffset().y);
    EXPECT_DOUBLE_EQ(bar->handle()->frame().maxY(), bar->bounds().size.height);
    grid->setContentOffset(grid->minimumContentOffset());
    // scrollViewDidScroll is called directly after the offset is set, and the handle follows the
    // grid back to the top.
    detail->scrollViewDidScroll(*grid);
    EXPECT_EQ(bar->handle()->frame().origin.y, 0);
}

} // namespace
} // namespace detailtest
