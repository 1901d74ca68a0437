// What the reader lays over its page must not cover what a reader needs: the status strip stays off the
// status bar, the settings panel off the page label, and toasts replace each other.
#include "Classes/Reader/ReaderChrome.h"
#include "Classes/Reader/pageSettingPopViewController.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Button.h"
#include "platform/ui/IndicatorSegmentedControl.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toast.h"
#include "reader/ReaderFixture.h"

using namespace readertest;
using platform::ui::Rect;
using platform::ui::Size;

namespace {

TEST(ReaderStatusStrip, SitsBelowTheBarsWhileTheyShowAndAtItsEdgeOtherwise) {
    struct Case {
        const char* name;
        Size view;
        double textWidth;
        bool longPhone;
        std::optional<double> barsBottom;
        Rect expected;
    };
    const Case cases[] = {
        {"full screen: the top edge", {375, 667}, 150, false, std::nullopt, {225, 0, 150, 20}},
        {"bars shown: below the navigation bar", {375, 667}, 150, false, 64, {225, 64, 150, 20}},
        {"long phone, full screen: the bottom edge",
         {375, 812},
         150,
         true,
         std::nullopt,
         {225, 792, 150, 20}},
        {"long phone, bars shown: still the bottom edge", {375, 812}, 150, true, 88, {225, 792, 150, 20}},
        {"a text wider than the view takes the view's width",
         {320, 480},
         500,
         false,
         std::nullopt,
         {0, 0, 320, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect r = ReaderChrome::statusStripFrame(c.view, c.textWidth, c.longPhone, c.barsBottom);
        EXPECT_EQ(r.origin.x, c.expected.origin.x);
        EXPECT_EQ(r.origin.y, c.expected.origin.y);
        EXPECT_EQ(r.size.width, c.expected.size.width);
        EXPECT_EQ(r.size.height, c.expected.size.height);
    }
}

class ReaderOverlap : public ChapterTest {
protected:
    void openWithBars() {
        openChapter();
        reader->exitFullScreen();
        clock->advanceBy(ComicReaderViewController::kFullScreenAnimation);
        ASSERT_FALSE(nav->isNavigationBarHidden());
    }
    Rect inWindow(const platform::ui::View& v) const { return v.convertRectTo(v.bounds(), nullptr); }
    // Every toast showing on the navigation controller's view or the reader's.
    std::vector<std::string> toastsShowing() const {
        std::vector<std::string> out;
        for (const auto* host : {nav->view().get(), reader->view().get()})
            for (const auto& v : host->subviews())
                if (auto* t = dynamic_cast<platform::ui::Toast*>(v.get())) out.push_back(t->text());
        return out;
    }
};

TEST_F(ReaderOverlap, TheStatusStripLeavesTheStatusBarAndTheNavigationBarClearWhileTheBarsShow) {
    openWithBars();
    const auto& strip = reader->statusLabel();
    const Rect bar = inWindow(nav->navigationBar());
    ASSERT_GT(platform::ui::Application::shared().statusBarHeight(), 0);
    EXPECT_GE(inWindow(*strip).minY(), bar.maxY());
    // A page turn writes the strip again: it stays below the bars.
    reader->bookControllerDidTurnToPage(1);
    EXPECT_GE(inWindow(*strip).minY(), bar.maxY());
    EXPECT_EQ(inWindow(*strip).maxX(), reader->view()->bounds().size.width);

    // In full screen, with no status bar, it goes back to the top edge.
    reader->enterFullScreen();
    clock->advanceBy(ComicReaderViewController::kFullScreenAnimation);
    EXPECT_EQ(strip->frame().origin.y, 0);
    reader->exitFullScreenWithoutAnimation();
    EXPECT_GE(inWindow(*strip).minY(), inWindow(nav->navigationBar()).maxY());
    reader->enterFullScreenWithoutAnimation();
    EXPECT_EQ(strip->frame().origin.y, 0);
}

// On every kind of device, upright and turned, with the bars shown, nothing the reader draws at the top or
// bottom covers another: the strip, the status bar and the navigation bar; the page label, the toolbar and
// the settings panel, which opens above them and hides the page beneath it.
TEST_F(ReaderOverlap, NothingCoversAnotherWithTheBarsShownOnAnyDevice) {
    using platform::ui::DeviceClass;
    using platform::ui::Orientation;
    for (const auto device : {DeviceClass::Phone40, DeviceClass::Phone47, DeviceClass::Phone58,
                              DeviceClass::Pad97, DeviceClass::Pad11})
        for (const auto orientation : {Orientation::Portrait, Orientation::LandscapeLeft}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(device)) +
                         (orientation == Orientation::Portrait ? " upright" : " turned"));
            platform::ui::Device::current().setDeviceClass(device);
            if (reader) reader->willGoToShelfView();
            platform::ui::Application::shared().rotate(orientation);
            useDevice(device); // a window of the device's screen
            openWithBars();
            const auto& strip = reader->statusLabel();
            const Rect statusBar{0, 0, reader->view()->bounds().size.width,
                                 platform::ui::Application::shared().statusBarHeight()};
            EXPECT_FALSE(inWindow(*strip).intersects(statusBar));
            EXPECT_FALSE(inWindow(*strip).intersects(inWindow(nav->navigationBar())));
            EXPECT_FALSE(inWindow(*strip).intersects(inWindow(*reader->thumbStripView())));
            const auto& label = reader->pageIndicatorLabel();
            ASSERT_FALSE(label->isHidden());
            ASSERT_FALSE(label->text().empty());
            EXPECT_FALSE(inWindow(*label).intersects(inWindow(*reader->toolBar())));
            reader->bookPageSettings()->sendTap();
            auto panel = reader->sharePopOver();
            ASSERT_TRUE(panel);
            const Rect frame = inWindow(*panel->view());
            EXPECT_FALSE(frame.intersects(inWindow(*reader->toolBar())));
            EXPECT_GE(frame.minY(), 0);
            // A 4-inch phone turned has less room between the bars than the panel is tall: there it only
            // keeps inside the screen, clear of the toolbar.
            const double room = inWindow(*reader->toolBar()).minY() - inWindow(nav->navigationBar()).maxY();
            if (room >= frame.height() + 13) {
                EXPECT_FALSE(frame.intersects(inWindow(*label)));
                EXPECT_FALSE(frame.intersects(inWindow(*strip))) << "the panel covers the status strip";
                EXPECT_FALSE(frame.intersects(inWindow(nav->navigationBar())));
            }
            EXPECT_LE(frame.maxY(), reader->view()->bounds().size.height);
            const auto background = panel->view()->backgroundColor();
            EXPECT_TRUE(background && background->light().a == 1) << "the page shows through the panel";
            panel->dismissViewController(false);
        }
}

// The status strip is rounded on its corner toward the page only: the bottom-left where it hangs from the
// top, the top-left on the phones whose long side is 812 or 896 points, where it lies at the bottom.
TEST_F(ReaderOverlap, TheStatusStripIsRoundedOnOneCornerOnly) {
    namespace Corner = platform::ui::Corner;
    using platform::ui::DeviceClass;
    for (auto [device, corner] : {std::pair{DeviceClass::Phone47, Corner::MinXMaxY},
                                  std::pair{DeviceClass::Phone58, Corner::MinXMinY},
                                  std::pair{DeviceClass::Phone65, Corner::MinXMinY},
                                  std::pair{DeviceClass::Pad11, Corner::MinXMaxY}}) {
        SCOPED_TRACE(static_cast<int>(device));
        platform::ui::Device::current().setDeviceClass(device);
        if (reader) reader->willGoToShelfView();
        useDevice(device);
        openWithBars();
        const auto& strip = reader->statusLabel();
        EXPECT_EQ(strip->cornerRadius(), 16);
        EXPECT_EQ(strip->maskedCorners(), corner);
    }
}

TEST_F(ReaderOverlap, TheRedBookmarkHangsBelowTheBarsWhileTheyShow) {
    openWithBars();
    reader->setIsFavorited(true);
    reader->bookPageMarkPressed();
    clock->advanceBy(ComicReaderViewController::kFlagAnimation);
    const auto& flag = reader->bookPageMarkRed();
    const auto& strip = reader->statusLabel();
    ASSERT_FALSE(flag->isHidden());
    ASSERT_TRUE(strip && !strip->isHidden());
    // Below the bars and below the status strip that hangs from them, never under either.
    EXPECT_EQ(inWindow(*strip).minY(), inWindow(nav->navigationBar()).maxY());
    EXPECT_EQ(inWindow(*flag).minY(), inWindow(*strip).maxY());
    reader->enterFullScreen();
    clock->advanceBy(ComicReaderViewController::kFullScreenAnimation);
    EXPECT_EQ(flag->frame().origin.y, strip->frame().maxY());
    EXPECT_EQ(strip->frame().origin.y, 0);
    reader->exitFullScreen();
    clock->advanceBy(ComicReaderViewController::kFullScreenAnimation);
    EXPECT_EQ(inWindow(*flag).minY(), inWindow(*strip).maxY());
    EXPECT_FALSE(inWindow(*flag).intersects(inWindow(nav->navigationBar())));
    // Removing the bookmark still slides it away above the top edge.
    reader->bookPageMarkRedPressed();
    clock->advanceBy(ComicReaderViewController::kFlagAnimation);
    EXPECT_TRUE(flag->isHidden());
    EXPECT_LT(flag->frame().maxY(), 0.5);
}

TEST_F(ReaderOverlap, ANewToastReplacesTheOneShowing) {
    openWithBars();
    // The settings panel's toasts go on the navigation controller's view, the chapter moves' on the
    // reader's: one toast at a time whichever view holds it.
    reader->showToast("Page scroll", "bottom", true);
    reader->showToast("Page curl", "bottom", true);
    EXPECT_EQ(toastsShowing(), std::vector<std::string>{"Page curl"});
    reader->showToast("Already the last chapter", "center", false);
    EXPECT_EQ(toastsShowing(), std::vector<std::string>{"Already the last chapter"});
    EXPECT_EQ(platform::ui::Hud::shared().visibleToasts().size(), 1u);

    // The replaced toast's timer does not take the new one down early.
    clock->advanceBy(ComicReaderViewController::kToastDuration / 2);
    reader->showToast("Left to right", "bottom", true);
    clock->advanceBy(ComicReaderViewController::kToastDuration * 0.75);
    EXPECT_EQ(toastsShowing(), std::vector<std::string>{"Left to right"});
    clock->advanceBy(ComicReaderViewController::kToastDuration);
    EXPECT_TRUE(toastsShowing().empty());
}

TEST_F(ReaderOverlap, TheSettingsPanelsChoicesInARowLeaveOneToast) {
    openWithBars();
    reader->bookPageSettings()->sendTap();
    auto panel = std::dynamic_pointer_cast<pageSettingPopViewController>(reader->sharePopOver());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->readmodeControlView()->userTapSegment(1));
    ASSERT_TRUE(panel->readmodeControlView()->userTapSegment(2));
    EXPECT_EQ(toastsShowing(), std::vector<std::string>{platform::localizedString("pagecurlmode")});
}

} // namespace
