/*
 * Exercises the share sheet, the photo album it saves into, and a banner view's delegate events.
 * The fixture builds on ServicesTest: it resets the sheet, the album and all banners, puts a
 * window with a root controller on screen, and offers share(), which presents JPEG-looking bytes
 * over the root and records the answer, and albumFiles(), which lists the album folder's names in
 * sorted order. Tests press sheet buttons, drain the main run loop wherever the answer comes
 * later, then compare the reported outcome with the files left on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ServicesFixture.h"
#include "platform/foundation/FileSystem.h"
#include "platform/services/BannerAdView.h"
#include "platform/services/PhotoAlbum.h"
#include "platform/services/ShareSheet.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

using platform::PhotoAlbum;
using platform::ShareSheet;

namespace {

class ShareSheetAlbumTest : public ServicesTest {
protected:
    void SetUp() override {
        // The base SetUp runs first; the sheet, album and banners are then reset on top of the
        // state it prepared.
        ServicesTest::SetUp();
        ShareSheet::shared().resetForTesting();
        PhotoAlbum::shared().resetForTesting();
        platform::BannerAdView::resetAllForTesting();
        root = std::make_shared<platform::ui::ViewController>();
        window = std::make_shared<platform::ui::Window>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ShareSheet::shared().resetForTesting();
        PhotoAlbum::shared().resetForTesting();
        platform::BannerAdView::resetAllForTesting();
        // The window is released before the base TearDown, which drains the run loop and resets
        // the shared services.
        window.reset();
        ServicesTest::TearDown();
    }
    std::vector<std::filesystem::path> albumFiles() const {
        std::vector<std::filesystem::path> files;
        // With an error code the iterator does not throw; a missing album folder simply gives an
        // empty list, which the cancel test relies on.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(PhotoAlbum::albumFolder(), ec))
            files.push_back(e.path().filename());
        // Sorted because directory order is unspecified, so comparisons with expected name lists
        // hold steady.
        std::sort(files.begin(), files.end());
        return files;
    }
    struct Outcome {
        bool completed;
        std::optional<std::string> activity;
    };
    // Shares JPEG-looking bytes over the root; the outcome lands in `outcome`.
    std::shared_ptr<platform::ui::AlertController> share(std::optional<Outcome>& outcome) {
        // Only the image is set, which gives the sheet whose buttons the first test expects.
        platform::ShareItems items;
        items.image = std::string("\xFF\xD8\xFF\xE0 jpeg bytes", 15);
        ShareSheet::shared().present(items, *root,
                                     [&outcome](bool completed, const std::optional<std::string>& a) {
                                         outcome = Outcome{completed, a};
                                     });
        return ShareSheet::shared().sheet();
    }

    std::shared_ptr<platform::ui::ViewController> root;
    std::shared_ptr<platform::ui::Window> window;
};

TEST_F(ShareSheetAlbumTest, SavingFromTheDrawnSheetWritesTheAlbumFileAndEndsTheRequest) {
    std::optional<Outcome> outcome;
    auto sheet = share(outcome);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isShowing());
    EXPECT_EQ(sheet->preferredStyle(), platform::ui::AlertStyle::ActionSheet);
    EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{"Save Image", "Copy", "Cancel"}));

    ASSERT_TRUE(sheet->pressButton(0));
    // Right after the press the outcome is still empty; only the drain delivers it.
    EXPECT_FALSE(outcome); // the album answers on the main queue
    platform::RunLoop::main().drain();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->completed);
    EXPECT_EQ(outcome->activity, ShareSheet::kSaveImageActivity);
    // The first save is named IMG_0001.jpg and holds exactly the shared bytes.
    ASSERT_EQ(albumFiles(), std::vector<std::filesystem::path>{"IMG_0001.jpg"});
    EXPECT_EQ(platform::readFile(PhotoAlbum::albumFolder() / "IMG_0001.jpg"),
              std::string("\xFF\xD8\xFF\xE0 jpeg bytes", 15));

    // The next save takes the next name.
    outcome.reset();
    share(outcome)->pressButton(0);
    platform::RunLoop::main().drain();
    // The second save takes IMG_0002.jpg, and the first file stays in place.
    EXPECT_EQ(albumFiles(), (std::vector<std::filesystem::path>{"IMG_0001.jpg", "IMG_0002.jpg"}));
}

TEST_F(ShareSheetAlbumTest, ARefusedOrFailedSaveIsReportedAsNotCompleted) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"access denied", [] { PhotoAlbum::shared().setFailure("denied"); }},
        // A file where the album folder should be: the write itself fails.
        {"write fails",
         [] {
             // Clears the refusal left by the previous case, so this failure comes only from the
             // blocked folder.
             PhotoAlbum::shared().setFailure(std::nullopt);
             // An ASSERT inside this lambda returns from the lambda only, not from the test.
             ASSERT_TRUE(platform::writeFileAtomically(PhotoAlbum::albumFolder(), "not a folder"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases run in order against one album, and each arranges its own failure.
        c.arrange();
        std::optional<Outcome> outcome;
        share(outcome)->pressButton(0);
        platform::RunLoop::main().drain();
        ASSERT_TRUE(outcome);
        EXPECT_FALSE(outcome->completed);
        EXPECT_TRUE(PhotoAlbum::shared().savedImages().empty());
    }
}

TEST_F(ShareSheetAlbumTest, CancelEndsTheRequestAndANewRequestClosesTheOldSheet) {
    std::optional<Outcome> first, second;
    // Presenting a second request closes the first sheet and ends its request as not completed
    // before any button is pressed.
    auto old = share(first);
    auto current = share(second);
    EXPECT_FALSE(old->isShowing());
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->completed);
    // The old sheet's buttons no longer reach the request that replaced it.
    EXPECT_FALSE(old->pressButton(0));
    EXPECT_FALSE(second);
    // Index 2 is Cancel in the image sheet's Save Image, Copy, Cancel; it ends the request as not
    // completed, with no activity.
    ASSERT_TRUE(current->pressButton(2));
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->completed);
    EXPECT_FALSE(second->activity);
    // Neither request wrote an album file.
    EXPECT_TRUE(albumFiles().empty());
}

// The sheet shows the text and the link it shares; Copy leaves what it copied in the Shared folder of the
// home and reports the copy; a copy that cannot be written is reported as not done.
TEST_F(ShareSheetAlbumTest, TheSheetShowsWhatIsSharedAndCopyLeavesItInTheSharedFolder) {
    const std::string jpeg("\xFF\xD8\xFF\xE0 jpeg bytes", 15);
    struct Case {
        const char* name;
        platform::ShareItems items;
        std::optional<std::string> shown;
        // Each text file holds the shown message plus a trailing newline; an image file holds its
        // bytes unchanged.
        std::vector<std::pair<std::string, std::string>> written; // extension, content
    } cases[] = {
        {"text and link",
         {.text = "Night/Day Diaries \nA story.", .url = "https://example.invalid/app", .image = {}},
         "Night/Day Diaries \nA story.\nhttps://example.invalid/app",
         {{".txt", "Night/Day Diaries \nA story.\nhttps://example.invalid/app\n"}}},
        {"a link alone",
         {.text = {}, .url = "https://example.invalid/app", .image = {}},
         "https://example.invalid/app",
         {{".txt", "https://example.invalid/app\n"}}},
        {"an image", {.text = {}, .url = {}, .image = jpeg}, std::nullopt, {{".jpg", jpeg}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The Shared folder is emptied for each case, so each case sees only its own copy; the
        // error code covers a folder that is not there.
        std::filesystem::remove_all(ShareSheet::sharedFolder(), ec);
        std::optional<Outcome> outcome;
        ShareSheet::shared().present(c.items, *root,
                                     [&outcome](bool completed, const std::optional<std::string>& a) {
                                         outcome = Outcome{completed, a};
                                     });
        auto sheet = ShareSheet::shared().sheet();
        ASSERT_TRUE(sheet);
        // The message joins text and URL with a newline; an image alone shows no message.
        EXPECT_EQ(sheet->message(), c.shown);
        const auto titles = sheet->buttonTitles();
        // Copy is found by its title, so the press does not depend on where Copy stands among the
        // buttons.
        const auto copy = std::find(titles.begin(), titles.end(), ShareSheet::kCopyTitle);
        ASSERT_NE(copy, titles.end());
        ASSERT_TRUE(sheet->pressButton(static_cast<int>(copy - titles.begin())));
        // No drain before this check: Copy reports at once, unlike the album save.
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(outcome->completed);
        EXPECT_EQ(outcome->activity, ShareSheet::kCopyActivity);
        std::vector<std::pair<std::string, std::string>> files;
        // Left unsorted, since each case writes a single file.
        for (const auto& e : std::filesystem::directory_iterator(ShareSheet::sharedFolder(), ec))
            files.emplace_back(e.path().extension().string(), platform::readFile(e.path()).value_or(""));
        EXPECT_EQ(files, c.written);
    }

    // A file where the folder should be: nothing copied, and the share says so.
    std::error_code ec;
    std::filesystem::remove_all(ShareSheet::sharedFolder(), ec);
    // A regular file at the folder's path stops the copy from making its folder.
    ASSERT_TRUE(platform::writeFileAtomically(ShareSheet::sharedFolder(), "not a folder"));
    std::optional<Outcome> outcome;
    ShareSheet::shared().present(cases[0].items, *root,
                                 [&outcome](bool completed, const std::optional<std::string>& a) {
                                     outcome = Outcome{completed, a};
                                 });
    // For the text-and-link items, Copy is the first button.
    ASSERT_TRUE(ShareSheet::shared().sheet()->pressButton(0));
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->completed);
}

// Writes each delegate call into events as a word and presents modals from the given controller,
// which it does not own.
class BannerListener final : public platform::BannerAdViewDelegate {
public:
    explicit BannerListener(platform::ui::ViewController* presenter) : presenter(presenter) {}
    platform::ui::ViewController* viewControllerForPresentingModalView() override { return presenter; }
    void adViewDidLoadAd(platform::BannerAdView&) override { events.push_back("loaded"); }
    void adViewDidFailToLoadAd(platform::BannerAdView&) override { events.push_back("failed"); }
    void willPresentModalViewForAd(platform::BannerAdView&) override { events.push_back("willPresent"); }
    void didDismissModalViewForAd(platform::BannerAdView&) override { events.push_back("didDismiss"); }
    void willLeaveApplicationFromAd(platform::BannerAdView&) override { events.push_back("willLeave"); }
    platform::ui::ViewController* presenter;
    std::vector<std::string> events;
};

TEST_F(ShareSheetAlbumTest, TheBannerStandInLoadsAsSetAndReportsItsUserEvents) {
    using platform::BannerAdView;
    auto listener = std::make_shared<BannerListener>(root.get());
    // Every banner shares the one listener and sits in the root's view, so a tap through the
    // application can reach it.
    auto make = [&] {
        auto banner = std::make_shared<BannerAdView>(std::string("unit-1"), BannerAdView::kMediumSize);
        banner->setDelegate(listener);
        root->view()->addSubview(banner);
        return banner;
    };

    // Held: nothing until completed; a tap on a banner without an ad does nothing.
    BannerAdView::setLoadOutcome(platform::BannerLoadOutcome::Held);
    auto held = make();
    held->loadAd();
    platform::RunLoop::main().drain();
    EXPECT_TRUE(listener->events.empty());
    EXPECT_FALSE(held->click());
    // Completing with false reports a failure; a second completion returns false because nothing
    // is pending any more.
    ASSERT_TRUE(held->completePendingLoad(false));
    platform::RunLoop::main().drain();
    EXPECT_EQ(listener->events, std::vector<std::string>{"failed"});
    EXPECT_FALSE(held->completePendingLoad(true));

    listener->events.clear();
    // Loaded makes the next banner's load succeed, reported as loaded after the drain.
    BannerAdView::setLoadOutcome(platform::BannerLoadOutcome::Loaded);
    auto banner = make();
    banner->loadAd();
    platform::RunLoop::main().drain();
    EXPECT_EQ(banner->adUnitId(), "unit-1");
    // latest() is the banner just made, not the held one.
    EXPECT_EQ(BannerAdView::latest(), banner);
    // A person's tap opens the landing screen; its Close button reports the dismissal.
    EXPECT_TRUE(platform::ui::Application::shared().handleTap(banner->convertPointTo({10, 10}, nullptr), 1));
    ASSERT_TRUE(banner->isModalOpen());
    EXPECT_EQ(root->presentedViewController(), banner->modal().get());
    // While the landing screen is open, click does nothing and returns false.
    EXPECT_FALSE(banner->click());
    banner->modal()->close();
    // The manual clock moves one second before draining, so work timed after close runs before the
    // dismissal is checked.
    clock.advanceBy(1);
    platform::RunLoop::main().drain();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // With LeaveApplication the next click succeeds and reports willLeave rather than opening a
    // modal.
    BannerAdView::setClickAction(platform::BannerClickAction::LeaveApplication);
    EXPECT_TRUE(banner->click());
    EXPECT_EQ(listener->events,
              (std::vector<std::string>{"loaded", "willPresent", "didDismiss", "willLeave"}));
    // Only direct click calls are counted: the refused one while the modal was open and the
    // leaving one make two; the tap made through the application is not among them.
    EXPECT_EQ(banner->callCount("loadAd"), 1u);
    EXPECT_EQ(banner->callCount("click"), 2u);
}

} // namespace
