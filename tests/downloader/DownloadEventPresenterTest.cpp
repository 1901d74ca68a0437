// What the process shows for the download engine's events, on its own: texts, size and time on screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/App/DownloadEventPresenter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Toast.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/ProcessState.h"

namespace {

using platform::ui::DeviceClass;
using platform::ui::Toast;

// A manual clock that the tests advance by hand, the presenter under test and a root view
// controller that showWindow places in a fresh key window; until then no window exists.
class DownloadEventPresenterTest : public ::testing::Test {
protected:
    // Looks only at the root view's direct subviews and returns the first Toast found, or null
    // when there is none.
    std::shared_ptr<Toast> shownToast() const {
        for (const auto& view : root->view()->subviews())
            if (auto toast = std::dynamic_pointer_cast<Toast>(view)) return toast;
        return nullptr;
    }
    void showWindow() {
        // A new window on each call, so every loop case starts from a freshly shown window around
        // the same root controller.
        window = std::make_shared<platform::ui::Window>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }

    platform::ScopedManualClock clock;
    ProcessState state;
    DownloadEventPresenter presenter;
    std::shared_ptr<platform::ui::ViewController> root = std::make_shared<platform::ui::ViewController>();
    std::shared_ptr<platform::ui::Window> window;
};

TEST_F(DownloadEventPresenterTest, AllDoneIsABoldToastAtTheCentreForOneAndAHalfSeconds) {
    struct Case {
        DeviceClass device;
        double size;
    };
    // Each device class gets its own font size, 25 on Phone47 and 30 on Pad97, and the trace
    // prints that size to name a failing case.
    for (const Case& c : {Case{DeviceClass::Phone47, 25}, Case{DeviceClass::Pad97, 30}}) {
        SCOPED_TRACE(c.size);
        platform::ui::Device::current().setDeviceClass(c.device);
        showWindow();
        // Read before the event so the deadline below is measured from the moment the toast
        // appeared.
        const double shownAt = clock->now();
        presenter.downloadEventReported(DownloadEvent::AllDone);
        auto toast = shownToast();
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->text(), platform::localizedString("offlineDownloadDoneMsg"));
        EXPECT_EQ(toast->position(), platform::ui::ToastPosition::Center);
        EXPECT_EQ(toast->font().size, c.size);
        EXPECT_EQ(toast->font().weight, platform::ui::FontWeight::Bold);
        // Still up 1.49 s after showing and gone at exactly 1.5 s, which pins the display time to
        // one and a half seconds.
        clock.advanceTo(shownAt + 1.49);
        EXPECT_TRUE(toast->isShowing());
        clock.advanceTo(shownAt + 1.5);
        EXPECT_FALSE(toast->isShowing());
    }
    // The toasts never went through the shared presenter, whose alert history stays empty.
    EXPECT_TRUE(platform::ui::Presenter::shared().history().empty());
}

TEST_F(DownloadEventPresenterTest, DiskFullIsAnAlertWithOneButtonAndNoWindowShowsNoToast) {
    presenter.downloadEventReported(DownloadEvent::AllDone); // no key window: nothing, and no crash
    presenter.downloadEventReported(DownloadEvent::DiskFull);
    const auto& alerts = platform::ui::Presenter::shared().history();
    // Only the DiskFull alert is recorded, so the AllDone event without a window left nothing
    // behind.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->alertTitle(), platform::localizedString("diskFullTitleMsg"));
    EXPECT_EQ(alerts[0]->message(), platform::localizedString("diskFullMsg"));
    EXPECT_EQ(alerts[0]->buttonTitles(), std::vector<std::string>{"OK"});
}

} // namespace
