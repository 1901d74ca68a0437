// Nothing the reader shows is left parked past the edge of the screen: the display draws a frame change
// at once, so a control that slides away is out of sight from the moment it moves, and must be hidden
// from that moment too; one that comes back comes inside the screen.

#include "Classes/Reader/pageSettingPopViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toolbar.h"
#include "reader/ReaderFixture.h"

using namespace readertest;
using platform::ui::DeviceClass;
using platform::ui::Orientation;

namespace {

class ReaderOffScreen : public ChapterTest {
protected:
    // Checks now and at every twentieth of a second for `seconds`: any moment may be the one drawn.
    void checkThrough(double seconds, const std::string& what) {
        for (double t = 0;; t += 0.05) {
            const auto off = controlsShownOffScreen(*reader->view());
            EXPECT_TRUE(off.empty()) << what << ", " << t << " s in: " << ::testing::PrintToString(off);
            if (!off.empty() || t >= seconds) return;
            clock->advanceBy(0.05);
        }
    }
    void closeReader() {
        if (!reader->hasLeft()) reader->willGoToShelfView();
        nav->popViewController(false);
        reader.reset();
        drainMain("the main loop to run dry once the reader has gone");
    }
};

TEST_F(ReaderOffScreen, BarsArrowsAndTheFlagAreHiddenAsTheySlideAway) {
    for (auto device : {DeviceClass::Phone47, DeviceClass::Pad97}) {
        SCOPED_TRACE(device == DeviceClass::Pad97 ? "tablet" : "phone");
        useDevice(device);
        for (bool splash : {false, true}) {
            SCOPED_TRACE(splash ? "animated opening" : "plain opening");
            openChapter({.splash = splash, .settle = false});
            checkThrough(ComicReaderViewController::kSplashFullScreenDelay +
                             ComicReaderViewController::kSplashFullScreenAnimation + 0.2,
                         "opening");
            tapMiddle();
            checkThrough(0.5, "bars coming");
            ASSERT_FALSE(reader->toolBar()->isHidden());
            tapMiddle();
            checkThrough(0.5, "bars going");
            ASSERT_TRUE(reader->toolBar()->isHidden());

            reader->setIsFavorited(true);
            reader->bookPageMarkPressed();
            checkThrough(0.3, "flag coming");
            ASSERT_FALSE(reader->bookPageMarkRed()->isHidden());
            reader->bookPageMarkRedPressed();
            checkThrough(0.3, "flag going");
            EXPECT_TRUE(reader->bookPageMarkRed()->isHidden());

            // The settings screen's switch for the arrows, in full screen.
            reader->showOrHideChButton(true);
            checkThrough(0.3, "arrows switched off");
            reader->showOrHideChButton(false);
            checkThrough(0.3, "arrows switched on");
            EXPECT_FALSE(reader->volumeNextButton()->isHidden());
            // Shown, then slid away before their slide in ended: they end hidden.
            reader->hideVolumeNext();
            reader->hideVolumePrevious();
            reader->showVolumeNext();
            reader->hideVolumeNext();
            checkThrough(0.3, "arrows in and out");
            EXPECT_TRUE(reader->volumeNextButton()->isHidden());
            closeReader();
        }
    }
}

TEST_F(ReaderOffScreen, TheStripsArrowsGoOutOfSightWithTheBars) {
    prefs().setBool("isContinualScroll", true);
    openChapter({.settle = false});
    ASSERT_TRUE(reader->strip());
    checkThrough(0.5, "opening");
    reader->exitFullScreen();
    checkThrough(0.5, "bars coming");
    // What a drag of the strip does.
    reader->enterFullScreen();
    checkThrough(0.5, "bars going");
}

// The settings panel opens inside the screen on every phone and tablet, in both orientations, all its
// rows included: on a short screen in landscape it leaves the page label to fit.
TEST_F(ReaderOffScreen, TheSettingsPanelOpensInsideTheScreen) {
    for (auto device :
         {DeviceClass::Phone35, DeviceClass::Phone40, DeviceClass::Phone47, DeviceClass::Phone55,
          DeviceClass::Phone58, DeviceClass::Phone65, DeviceClass::Pad97, DeviceClass::Pad11}) {
        for (auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
            useDevice(device);
            SCOPED_TRACE(::testing::Message()
                         << platform::ui::Device::current().portraitScreenSize().width << " x "
                         << platform::ui::Device::current().portraitScreenSize().height
                         << (orientation == Orientation::Portrait ? " portrait" : " landscape"));
            openChapter({.settle = false});
            platform::ui::Application::shared().rotate(orientation);
            drainMain("the turn");
            clock->advanceBy(1);
            tapMiddle();
            clock->advanceBy(1);
            ASSERT_FALSE(reader->navigationBarIsInvisible());
            ASSERT_TRUE(platform::ui::Application::shared().tapView(reader->bookPageSettings()->viewId()));
            clock->advanceBy(1);
            auto panel = std::dynamic_pointer_cast<pageSettingPopViewController>(reader->sharePopOver());
            ASSERT_TRUE(panel);
            const auto screen = window->bounds();
            const auto r = panel->view()->convertRectTo(panel->view()->bounds(), nullptr);
            EXPECT_TRUE(r.minX() >= 0 && r.minY() >= 0 && r.maxX() <= screen.maxX() &&
                        r.maxY() <= screen.maxY())
                << "the panel at " << r.minX() << ", " << r.minY() << " of " << r.width() << " x "
                << r.height() << " in " << screen.width() << " x " << screen.height();
            EXPECT_EQ(controlsShownOffScreen(*window), std::vector<std::string>{});
            reader->dismissSharePopOver();
            clock->advanceBy(1);
            closeReader();
            platform::ui::Application::shared().rotate(Orientation::Portrait);
            drainMain("the turn back");
        }
    }
}

} // namespace
