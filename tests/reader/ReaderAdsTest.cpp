/*
 * Tests the reader's advertising: a banner asked for three seconds after set-up only where the
 * device and orientation allow it, a full-screen ad of the second kind preloaded at five seconds
 * and shown only after a long enough chapter, and a banner removed or kept depending on how long a
 * visit to its ad lasted. The pure rules in ReaderAdRules are checked on their own first. The
 * ReaderAds fixture switches the banner on in the written configuration and installs a recording
 * full-screen ad layer on a shared application delegate before each test. Every case then drives
 * the fake clock and drains the main loop to reach the moment it checks.
 */
#include <nlohmann/json.hpp>

#include "Classes/App/FullScreenAds.h"
#include "Classes/Reader/ReaderAdRules.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/BannerAdView.h"
#include "platform/ui/ApplicationNotifications.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "reader/ReaderFixture.h"

using namespace readertest;
using platform::BannerAdView;
using platform::ui::DeviceClass;
using platform::ui::Orientation;

namespace {

// The advertising layer as the reader reaches it through the application delegate.
class RecordingFullScreenAds final : public FullScreenAds {
public:
    // Does nothing; the recorder only keeps the ad types it was asked to load and show.
    void startNetworks(float) override {}
    void loadFullByAdType(const std::optional<std::string>& adType) override {
        loads.push_back(adType.value_or("<none>"));
    }
    void showFullScreenAdsByAdType(const std::optional<std::string>& adType,
                                   platform::ui::ViewController*) override {
        shows.push_back(adType.value_or("<none>"));
    }
    bool isPortraitWhenAdShown() const override { return true; }
    // Kept in call order; tests compare them with an exact list and clear them between cases.
    std::vector<std::string> loads, shows;
};

class ReaderAds : public ChapterTest {
protected:
    ReaderAds() : ChapterTest(6) {}
    void SetUp() override {
        ChapterTest::SetUp();
        // Also resets the count behind bannersMade(), which is why a test that opens one banner
        // can expect a total of exactly 1.
        BannerAdView::resetAllForTesting();
        auto config = nlohmann::json::parse(catalogue().configDocument());
        // The banner and the second full-screen kind are set before the reader opens, so the
        // preload and show checks can expect "chartboost".
        config["bannerIsOn"] = "YES";
        config["fullAd2"] = "chartboost";
        writeConfiguration(config.dump());
        ads = std::make_shared<RecordingFullScreenAds>();
        app = std::make_shared<AppDelegate>();
        app->setWindow(window);
        app->setFullScreenAds(ads);
        // The reader reaches the recorder only through this shared delegate, so it must be in
        // place before any chapter opens.
        AppDelegate::setSharedDelegate(app);
    }
    void TearDown() override {
        ReaderTest::TearDown();
        // The shared delegate is cleared after the base tear-down, then the delegate is released
        // and banner state is reset so the next test starts without a banner.
        AppDelegate::setSharedDelegate(nullptr);
        app.reset();
        BannerAdView::resetAllForTesting();
    }

    // The banner asked for 3 s after the set-up, loaded and slid into place.
    void openWithBanner() {
        openChapter({.settle = false});
        // The reader is opened without settling, so this advance is the only time that passes
        // before the banner is asked for.
        clock->advanceBy(ReaderAdRules::kModalVisitSeconds);
        ASSERT_TRUE(drainMain("the banner's load to be reported"));
        // Lets the slide-in finish, so the frame and the close mark are at their final place when
        // the caller looks.
        clock->advanceBy(ComicReaderViewController::kBannerAnimation);
        ASSERT_TRUE(reader->adView());
        ASSERT_TRUE(reader->isBannerLoaded());
    }
    std::optional<size_t> indexOf(const std::shared_ptr<platform::ui::View>& v) const {
        // A null view gives no index; otherwise the position among the reader view's subviews,
        // where a higher index is drawn above a lower one.
        return v ? reader->view()->indexOfSubview(v.get()) : std::nullopt;
    }
    bool bannerOnScreen() const {
        // A banner counts as on screen only while it exists and is a direct subview of the
        // reader's view.
        return reader->adView() && reader->adView()->superview() == reader->view().get();
    }
    size_t notices() const {
        size_t n = 0;
        // Counts every notice in alerts(), answered or not, so callers compare with a count taken
        // before the visit.
        for (const auto& a : alerts())
            if (a->alertTitle() == "Ads not cleared") ++n;
        return n;
    }
    // Leaves the reader for the next case, with any notice it showed answered.
    void closeReader() {
        // A case that already left for the shelf is not told to leave a second time.
        if (!reader->hasLeft()) reader->willGoToShelfView();
        nav->popViewController(false);
        reader.reset();
        drainMain("the main loop to run dry once the reader has gone");
        // Any notice still up is dismissed so it cannot be counted or tapped in the next case.
        for (auto& a : alerts())
            if (a->isShowing()) a->dismiss();
    }
    // The user follows the banner's ad into its landing screen and closes it `seconds` later.
    void visitLandingScreen(double seconds) {
        auto banner = reader->adView();
        ASSERT_TRUE(banner->click());
        // The click sets the reader's shared clicked flag before any time passes; the outcome is
        // decided when the visit ends.
        EXPECT_TRUE(ComicReaderViewController::isAdsClicked());
        ASSERT_TRUE(banner->isModalOpen());
        EXPECT_TRUE(banner->modal()->presentingViewController());
        clock->advanceBy(seconds);
        ASSERT_TRUE(banner->dismissModal());
        // The dismissal's animation, then the reader comes back on screen.
        clock->advanceBy(1);
        drainMain("the reader to come back on screen after the landing screen");
    }

    std::shared_ptr<RecordingFullScreenAds> ads;
    std::shared_ptr<AppDelegate> app;
};

// Checks the pure rules with fixed numbers and no reader on screen.
TEST(ReaderAdRulesTest, WhoGetsABannerWhereItSitsAndWhatAVisitEarns) {
    using namespace ReaderAdRules;
    EXPECT_TRUE(bannerAllowed(true, 1024));
    EXPECT_TRUE(bannerAllowed(false, 568));
    // On a phone a 568-point height allows a banner, while 320 and 667 don't; the tablet case is
    // allowed at 1024.
    EXPECT_FALSE(bannerAllowed(false, 320)); // a 568-point phone in landscape
    EXPECT_FALSE(bannerAllowed(false, 667));

    const platform::ui::Size banner{320, 50};
    // The banner is centred across the view, (768 - 320) / 2 = 224; loaded it sits on the bottom
    // edge at 1024 - 50 = 974, not loaded just below it at 1024.
    EXPECT_EQ(bannerFrame({768, 1024}, banner, true), (platform::ui::Rect{224, 974, 320, 50}));
    EXPECT_EQ(bannerFrame({768, 1024}, banner, false), (platform::ui::Rect{224, 1024, 320, 50}));
    // The mark's centre is 20 points in from the banner's right and bottom edges: 224 + 320 - 20 =
    // 524 and 974 + 50 - 20 = 1004.
    EXPECT_EQ(closeMarkCentre({224, 974, 320, 50}), (platform::ui::Point{524, 1004}));

    struct Case {
        double elapsed, threshold;
        VisitOutcome outcome;
    } cases[] = {{2.9, 3.0, VisitOutcome::Notice},
                 {3.0, 3.0, VisitOutcome::RemoveAds},
                 {1.7, 1.8, VisitOutcome::Notice},
                 {1.8, 1.8, VisitOutcome::RemoveAds},
                 {-5, 1.8, VisitOutcome::Notice}}; // a clock set back
    // Reaching the threshold exactly removes the ads; anything shorter, including a negative time,
    // earns the notice.
    for (const auto& c : cases)
        EXPECT_EQ(visitOutcome(c.elapsed, c.threshold), c.outcome) << c.elapsed << " of " << c.threshold;

    EXPECT_FALSE(fullScreenAdWanted(4));
    // Four pages don't want the full-screen ad, five do.
    EXPECT_TRUE(fullScreenAdWanted(5));
}

TEST_F(ReaderAds, TheBannerComesThreeSecondsAfterSetUpOnlyWhereItFits) {
    struct Case {
        DeviceClass device;
        Orientation orientation;
        bool banner;
    } cases[] = {
        {DeviceClass::Pad97, Orientation::Portrait, true},
        {DeviceClass::Pad97, Orientation::LandscapeLeft, true},
        {DeviceClass::Phone40, Orientation::Portrait, true},
        {DeviceClass::Phone40, Orientation::LandscapeLeft, false},
        {DeviceClass::Phone47, Orientation::Portrait, false},
    };
    for (const auto& c : cases) {
        // The device and orientation are folded into one number only to tell the cases apart in a
        // failure message.
        SCOPED_TRACE(static_cast<int>(c.device) * 10 + static_cast<int>(c.orientation));
        platform::ui::Device::current().setDeviceClass(c.device);
        platform::ui::Screen::main().setInterfaceOrientation(c.orientation);
        // bannersMade() grows across cases, so each case compares with its own starting count.
        const size_t made = BannerAdView::bannersMade();
        openChapter({.settle = false});
        clock->advanceBy(2.9);
        EXPECT_EQ(BannerAdView::bannersMade(), made);
        clock->advanceBy(0.1);
        // At 2.9 s nothing is made; at 3.0 s exactly one banner is made, and only in the cases
        // marked as fitting.
        EXPECT_EQ(BannerAdView::bannersMade(), made + (c.banner ? 1 : 0));
        if (c.banner) {
            ASSERT_TRUE(bannerOnScreen());
            EXPECT_EQ(reader->adView()->adSize(), (platform::ui::Size{320, 50}));
            EXPECT_EQ(reader->adView()->callCount("loadAd"), 1u);
            EXPECT_TRUE(reader->adView()->delegate());
        }
        // The full-screen ad of the second kind is preloaded at 5 s.
        clock->advanceBy(2.0);
        EXPECT_EQ(ads->loads, std::vector<std::string>{"chartboost"});
        ads->loads.clear();
        reader->willGoToShelfView();
        // Leaving for the shelf takes the banner off screen at once; closeReader then skips
        // leaving again because the reader has already left.
        EXPECT_FALSE(bannerOnScreen());
        closeReader();
    }
    // Only the orientation is put back; the device class stays as the last case set it.
    platform::ui::Screen::main().setInterfaceOrientation(Orientation::Portrait);
}

TEST_F(ReaderAds, NoAdIsAskedForInMainlandChinaOfflineOrByAReaderBeingLeft) {
    for (int which = 0; which < 3; ++which) {
        SCOPED_TRACE(which);
        // Run 0 uses a Chinese locale in China, run 1 has no network, and run 2 leaves the reader
        // straight after opening.
        if (which == 0) Common::setLocaleOverride(std::vector<std::string>{"zh"}, std::string("CN"));
        if (which == 1) platform::Reachability::shared().setOverride(platform::NetworkStatus::None);
        const size_t made = BannerAdView::bannersMade();
        openChapter({.settle = false});
        if (which == 2) reader->willGoToShelfView();
        // Six seconds passes both the 3 s banner request and the 5 s preload.
        clock->advanceBy(6);
        // Asked directly while leaving, they still do nothing.
        if (which == 2) {
            reader->loadMopubBanner();
            reader->loadInterstitial();
        }
        EXPECT_EQ(BannerAdView::bannersMade(), made);
        EXPECT_TRUE(ads->loads.empty());
        Common::setLocaleOverride(std::vector<std::string>{"en"}, std::string("US"));
        // The locale and network are put back after each run, so a run sees only its own
        // condition.
        platform::Reachability::shared().setOverride(platform::NetworkStatus::WiFi);
        closeReader();
    }
}

TEST_F(ReaderAds, ALoadedBannerSitsAtTheBottomUnderTheDimLayerItsMarkAndTheToolbar) {
    platform::ui::Device::current().setDeviceClass(DeviceClass::Pad97);
    // Night mode is on so the reader has a dim layer whose place among the subviews can be
    // checked.
    prefs().setBool("night_mode_enabled", true);
    platform::ui::Screen::main().setInterfaceOrientation(Orientation::Portrait);
    // Held keeps the banner's load pending until completePendingLoad is called, so the
    // not-yet-loaded layout can be seen.
    BannerAdView::setLoadOutcome(platform::BannerLoadOutcome::Held);
    openChapter({.settle = false});
    clock->advanceBy(3);
    auto banner = reader->adView();
    ASSERT_TRUE(banner);
    const double w = reader->view()->bounds().width(), h = reader->view()->bounds().height();
    // Still loading: a layout keeps it just below the screen.
    reader->layoutAdsViewAnimated(false);
    EXPECT_EQ(banner->frame(), (platform::ui::Rect{(w - 320) / 2, h, 320, 50}));
    // No close mark exists before the banner has loaded.
    EXPECT_FALSE(reader->deleteADButton());

    ASSERT_TRUE(banner->completePendingLoad(true));
    ASSERT_TRUE(drainMain("the banner's load to be reported"));
    EXPECT_TRUE(reader->isBannerLoaded());
    clock->advanceBy(ComicReaderViewController::kBannerAnimation);
    // Loaded and slid in, it sits on the bottom edge, at h - 50.
    EXPECT_EQ(banner->frame(), (platform::ui::Rect{(w - 320) / 2, h - 50, 320, 50}));
    auto mark = reader->deleteADButton();
    ASSERT_TRUE(mark);
    // The mark's centre is 20 points in from the banner's right edge, (w + 320) / 2 - 20, and 20
    // above the bottom, as closeMarkCentre gives.
    EXPECT_EQ(mark->center(), (platform::ui::Point{(w + 320) / 2 - 20, h - 20}));
    // With interaction off, a tap on the mark goes through to the banner below it.
    EXPECT_FALSE(mark->isUserInteractionEnabled());

    ASSERT_TRUE(reader->dimView());
    EXPECT_LT(*indexOf(banner), *indexOf(reader->dimView()));
    EXPECT_LT(*indexOf(reader->dimView()), *indexOf(mark));
    // Drawn from bottom to top: banner, dim layer, mark, toolbar, so night mode dims the banner
    // but not its mark or the toolbar.
    EXPECT_LT(*indexOf(mark), *indexOf(reader->toolBar()));

    // The mark is only a picture: a tap on it follows the banner's ad.
    EXPECT_TRUE(platform::ui::Application::shared().handleTap(mark->center(), 1));
    EXPECT_TRUE(banner->isModalOpen());
    EXPECT_EQ(banner->callCount("click"), 1u);
    banner->dismissModal();
    // The landing screen is closed and its animation run so the test ends with no modal open.
    clock->advanceBy(1);
}

// A visit to the banner's ad: its landing screen closed, or the application left and come back to,
// `seconds` after the click. Long enough, it removes the banner; too short, it earns the notice. Either
// way the click is used up: a later return, of either kind, changes nothing.
TEST_F(ReaderAds, AVisitToTheAdRemovesTheBannerOnlyWhenItLastedLongEnough) {
    using platform::BannerClickAction;
    // The landing screen on a tablet is measured against 3.0 s and leaving the application on a
    // phone against 1.8 s; each pair of cases sits just under and exactly at its threshold.
    struct Case {
        const char* visit;
        DeviceClass device;
        BannerClickAction action;
        double seconds;
        bool removed;
    } cases[] = {
        {"landing screen", DeviceClass::Pad97, BannerClickAction::OpenModal, 2.9, false},
        {"landing screen", DeviceClass::Pad97, BannerClickAction::OpenModal, 3.0, true},
        {"away", DeviceClass::Phone40, BannerClickAction::LeaveApplication, 1.7, false},
        {"away", DeviceClass::Phone40, BannerClickAction::LeaveApplication, 1.8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.visit) + " " + std::to_string(c.seconds));
        platform::ui::Device::current().setDeviceClass(c.device);
        platform::ui::Screen::main().setInterfaceOrientation(Orientation::Portrait);
        BannerAdView::setClickAction(c.action);
        openWithBanner();
        const size_t before = notices();
        auto expectOutcome = [&] {
            EXPECT_EQ(bannerOnScreen(), !c.removed);
            EXPECT_EQ(reader->adView() == nullptr, c.removed);
            // Removed means no banner at all and no new notice; kept means the banner stays on
            // screen and exactly one notice was shown.
            EXPECT_EQ(notices() - before, c.removed ? 0u : 1u);
        };
        if (c.action == BannerClickAction::OpenModal) {
            visitLandingScreen(c.seconds);
        } else {
            // The bars are brought back first, so the check after returning can see them still
            // shown.
            reader->exitFullScreenWithoutAnimation();
            ASSERT_TRUE(reader->adView()->click());
            EXPECT_TRUE(ComicReaderViewController::isAdsClicked());
            clock->advanceBy(c.seconds);
            // Posting the will-enter-foreground notification is how the test brings the
            // application back.
            platform::NotificationCenter::defaultCenter().post(
                platform::ui::kApplicationWillEnterForegroundNotification);
            if (!c.removed) {
                // Full screen half a second after coming back.
                EXPECT_FALSE(reader->toolBar()->isHidden());
                clock->advanceBy(0.49);
                EXPECT_FALSE(reader->navigationBarIsInvisible());
                clock->advanceBy(0.01);
                // After a too-short absence the bars stay for half a second: still shown at 0.49
                // s, full screen at 0.50 s.
                EXPECT_TRUE(reader->navigationBarIsInvisible());
            }
        }
        expectOutcome();
        // The clicked flag is cleared by either outcome, which is what makes later returns change
        // nothing.
        EXPECT_FALSE(ComicReaderViewController::isAdsClicked());
        clock->advanceBy(1);
        if (c.removed) {
            EXPECT_TRUE(reader->toolBar()->isHidden()); // full screen
        }

        // A second return of each kind, the reader appearing again and the application coming
        // forward, must leave the outcome as it was.
        reader->viewDidAppear(false);
        platform::NotificationCenter::defaultCenter().post(
            platform::ui::kApplicationWillEnterForegroundNotification);
        clock->advanceBy(1);
        expectOutcome();
        closeReader();
    }
}

TEST_F(ReaderAds, AnInPlaceChapterMoveKeepsTheBannerAndClearsTheClick) {
    platform::ui::Device::current().setDeviceClass(DeviceClass::Pad97);
    openWithBanner();
    auto banner = reader->adView();
    ComicReaderViewController::setAdsClicked(true);
    reader->nextChaperWithoutQuit();
    // The in-place move keeps the same banner object, clears the clicked flag and makes no second
    // banner, so the total stays at the one made after set-up.
    ASSERT_TRUE(waitForSetUp(2));
    EXPECT_EQ(reader->adView(), banner);
    EXPECT_TRUE(bannerOnScreen());
    EXPECT_FALSE(ComicReaderViewController::isAdsClicked());
    EXPECT_EQ(BannerAdView::bannersMade(), 1u);
}

TEST_F(ReaderAds, OnlyAChapterOfMoreThanFourPagesAsksForTheFullScreenAd) {
    openChapter({.settle = false});
    struct Case {
        const char* pages;
        size_t shows;
    } cases[] = {{"[{},{},{},{}]", 0}, {"[{},{},{},{},{}]", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        ads->shows.clear();
        // The same open reader gets a volume of four and then five empty pages, so only the page
        // count differs between cases.
        reader->setComicVolume(std::make_shared<ChapterJson>(c.pages));
        reader->showFullScreenAds();
        // Waiting out the delegate's delay lets a requested show reach the recorder; the type
        // shown comes from the configuration.
        clock->advanceBy(AppDelegate::kShowFullScreen2Delay);
        EXPECT_EQ(ads->shows.size(), c.shows);
        if (c.shows) {
            EXPECT_EQ(ads->shows[0], "chartboost");
        }
    }
}

TEST_F(ReaderAds, AFailedBannerStaysOutOfSightAndASmallPhoneHidesItInLandscape) {
    platform::ui::Device::current().setDeviceClass(DeviceClass::Phone40);
    platform::ui::Screen::main().setInterfaceOrientation(Orientation::Portrait);
    BannerAdView::setLoadOutcome(platform::BannerLoadOutcome::Failed);
    openChapter({.settle = false});
    clock->advanceBy(3);
    ASSERT_TRUE(drainMain("the banner's failure to be reported"));
    ASSERT_TRUE(reader->adView());
    EXPECT_FALSE(reader->isBannerLoaded());
    reader->layoutAdsViewAnimated(false);
    // A failed banner is kept as the reader's ad view, but a layout leaves it just below the
    // screen and no close mark is made.
    EXPECT_EQ(reader->adView()->frame().y(), reader->view()->bounds().height());
    EXPECT_FALSE(reader->deleteADButton());
    closeReader();

    BannerAdView::setLoadOutcome(platform::BannerLoadOutcome::Loaded);
    openWithBanner();
    EXPECT_FALSE(reader->adView()->isHidden());
    platform::ui::Application::shared().rotate(Orientation::LandscapeLeft);
    ASSERT_TRUE(drainMain("the rotation to landscape"));
    // A 568-point phone in landscape doesn't allow a banner, so the loaded banner and its mark are
    // hidden rather than removed, and shown again in portrait.
    EXPECT_TRUE(reader->adView()->isHidden());
    EXPECT_TRUE(reader->deleteADButton()->isHidden());
    platform::ui::Application::shared().rotate(Orientation::Portrait);
    ASSERT_TRUE(drainMain("the rotation to portrait"));
    EXPECT_FALSE(reader->adView()->isHidden());
    EXPECT_FALSE(reader->deleteADButton()->isHidden());
}

} // namespace
