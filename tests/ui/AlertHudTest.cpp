/*
 * Tests alerts, toasts, progress overlays and status-bar messages through the shared presenter,
 * application and HUD objects, driven by the clock the UiTest fixture holds in m_clock. An alert
 * shown while another is on top waits in the presenter's queue and comes up once the top one
 * closes, and a shouldClose check can keep an alert open. Overlays and status messages end by
 * advancing that clock, not by real waiting, so the timing checks are exact.
 */
#include "UiTestSupport.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/StatusBarNotification.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toast.h"
#include "platform/ui/View.h"

namespace uitest {
namespace {

class AlertHudTest : public UiTest {};

// The 1 passed before the handler comes back as the alert's tag. The titles run cancel first, then
// the others, so index 1 is "confirm" and the handler records "tag 1 button 1", while index 2 lies
// past the two titles and is refused.
TEST_F(AlertHudTest, PressingAButtonByIndexRunsItsHandlerAndAQueuedAlertShowsAfter) {
    auto root = std::make_shared<ViewController>();
    showRoot(root);
    std::vector<std::string> heard;
    auto first = AlertController::alertView(
        "deleteWebsite", "deletewebsiteMsg", "cancel", {"confirm"}, 1, [&](AlertController& a, int i) {
            heard.push_back("tag " + std::to_string(a.tag()) + " button " + std::to_string(i));
        });
    root->presentViewController(first, true);
    auto second = AlertController::make("title2", std::nullopt);
    second->addAction("OK", AlertActionStyle::Cancel,
                      [&](AlertController&) { heard.push_back("second OK"); });
    // With queuing on, show() leaves the second alert waiting while the first is on top, as the
    // queue size of 1 confirms, until button 1 closes the first.
    second->setQueuesBehindOthers(true);
    second->show();

    auto& presenter = Presenter::shared();
    EXPECT_EQ(presenter.topAlert(), first);
    EXPECT_EQ(presenter.queuedAlerts().size(), 1u);
    EXPECT_EQ(first->buttonTitles(), (std::vector<std::string>{"cancel", "confirm"}));
    EXPECT_FALSE(Application::shared().pressAlertButton(2)) << "no third button";
    EXPECT_TRUE(Application::shared().pressAlertButton(1));
    EXPECT_EQ(heard, (std::vector<std::string>{"tag 1 button 1"}));
    EXPECT_EQ(presenter.topAlert(), second) << "the queued alert shows once the first closed";
    EXPECT_TRUE(presenter.queuedAlerts().empty());

    // Its buttons are views in the window: a front end taps them like any other.
    auto box = second->view()->subviews().back();
    // The alert's last subview is taken as the box of buttons and its last subview as OK; if that
    // order changes the cast yields null and the ASSERT stops the test.
    auto ok = std::dynamic_pointer_cast<Button>(box->subviews().back());
    ASSERT_TRUE(ok);
    EXPECT_TRUE(Application::shared().tapView(ok->viewId()));
    EXPECT_EQ(heard.back(), "second OK");
    // Once OK closes the last alert none is on top, yet history still holds both alerts that were
    // shown.
    EXPECT_FALSE(presenter.topAlert());
    EXPECT_EQ(presenter.history().size(), 2u);
}

TEST_F(AlertHudTest, AVetoKeepsTheAlertOpenUntilTheCodeIsRight) {
    auto gate = AlertController::make("Are you 17 and above?", "Caution");
    gate->addTextField();
    bool confirmed = false;
    gate->addAction("NO", AlertActionStyle::Default);
    gate->addAction("YES", AlertActionStyle::Cancel, [&](AlertController&) { confirmed = true; });
    // Index 0 ("NO") always closes; index 1 ("YES") closes only when the first field reads "42",
    // so with "41" the press returns false, the YES handler does not run and the alert stays up.
    gate->shouldClose = [](AlertController& a, int i) { return i == 0 || a.textFields()[0]->text() == "42"; };
    gate->show();

    // Text reaches the field by view id through the application here and directly below; both must
    // update what shouldClose reads.
    Application::shared().handleText(gate->textFields()[0]->viewId(), "41");
    EXPECT_FALSE(gate->pressButton(1));
    EXPECT_TRUE(gate->isShowing());
    EXPECT_FALSE(confirmed);
    gate->textFields()[0]->userEnterText("42");
    EXPECT_TRUE(gate->pressButton(1));
    EXPECT_TRUE(confirmed);
    EXPECT_FALSE(gate->isShowing());
}

TEST_F(AlertHudTest, ToastsOverlaysAndStatusMessagesGoAwayOnTheClock) {
    auto host = std::make_shared<View>(Rect{0, 0, 320, 480});
    auto toast = Toast::show(*host, "copied", 2.0, ToastPosition::Center);
    auto hud = ProgressHud::show(*host);
    hud->setLabelText("switching");
    hud->setMinSize({150, 100});
    StatusBarNotification::show("Downloading", "info", 3);
    EXPECT_EQ(Hud::shared().visibleToasts().size(), 1u);
    EXPECT_EQ(ProgressHud::hudFor(*host), hud);

    hud->setMode(ProgressHud::Mode::CustomView);
    hud->setCustomImage(Image::named("Checkmark"));
    hud->setLabelText("done");
    hud->hide(true, 1.0);
    // Times add up from zero: 0.999 leaves the overlay up, +0.001 reaches its 1.0 second hide,
    // +1.0 reaches the toast's 2.0 seconds, +1.0 reaches the status message's 3.
    m_clock.advanceBy(0.999);
    EXPECT_TRUE(hud->isShowing());
    EXPECT_TRUE(toast->isShowing());
    m_clock.advanceBy(0.001);
    EXPECT_FALSE(hud->isShowing());
    m_clock.advanceBy(1.0);
    EXPECT_FALSE(toast->isShowing());
    EXPECT_TRUE(Hud::shared().visibleToasts().empty());
    // The history keeps a toast's text after it has gone.
    EXPECT_EQ(Hud::shared().toastHistory(), (std::vector<std::string>{"copied"}));
    ASSERT_TRUE(StatusBarNotification::current());
    EXPECT_EQ(StatusBarNotification::current()->text, "Downloading");
    m_clock.advanceBy(1.0);
    EXPECT_FALSE(StatusBarNotification::current());
}

} // namespace
} // namespace uitest
