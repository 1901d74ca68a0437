// The screens outside services put up over the application draw their own light pages, so they keep the
// status bar's dark text while the application's style is light; it comes back when they go.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ServicesFixture.h"
#include "platform/services/BannerAdView.h"
#include "platform/services/MailComposer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/Contrast.h"

namespace {

using platform::ui::Application;
using platform::ui::StatusBarContent;
using platform::ui::UserInterfaceStyle;
using platform::ui::ViewController;

class ServiceScreensStatusBarTest : public ServicesTest {};

TEST_F(ServiceScreensStatusBarTest, ALightServicePageKeepsDarkStatusTextOverALightApplication) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ViewController>()> make;
    };
    const Case cases[] = {
        {"mail composer", [] { return std::make_shared<platform::MailComposer>(); }},
        {"banner's landing page",
         [] { return std::make_shared<platform::BannerAdModalViewController>(nullptr); }},
    };
    // One window and root serve both cases, so each case must leave the root with nothing
    // presented; the assertion after each dismissal checks this before the next case presents.
    auto window = std::make_shared<platform::ui::Window>();
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto& app = Application::shared();
    // Light content is set once, before the loop; every case expects the application to return to
    // it after its screen goes.
    app.setStatusBarStyle(StatusBarContent::LightContent);
    ASSERT_TRUE(app.isStatusBarLight());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = c.make();
        root->presentViewController(screen, false);
        ASSERT_EQ(root->presentedViewController(), screen.get());
        EXPECT_FALSE(app.isStatusBarLight()) << "white status text over the service's light page";
        root->dismissViewController(false);
        // Draining lets queued dismissal work run, so the checks that follow see the settled state
        // rather than one mid-dismissal.
        platform::RunLoop::main().drain();
        ASSERT_EQ(root->presentedViewController(), nullptr);
        EXPECT_TRUE(app.isStatusBarLight());
    }
}

// The composer's bar is read in the appearance it is drawn in: its title and buttons, and the status bar's
// clock over it (white whenever the screen is dark or the status bar asks for light text, as the display
// draws it), opened in either appearance, switched while shown, and under a window forced dark.
TEST_F(ServiceScreensStatusBarTest, TheMailComposersBarReadsInEitherAppearance) {
    // openedDark is the appearance set before presenting, then runs after presenting, and dark is
    // what the device must report once then has run.
    struct Case {
        const char* name;
        bool openedDark;
        std::function<void(platform::ui::Window&)> then;
        bool dark;
    };
    auto& app = Application::shared();
    const Case cases[] = {
        {"opened in light", false, [](platform::ui::Window&) {}, false},
        {"opened in dark", true, [](platform::ui::Window&) {}, true},
        {"switched to dark while shown", false, [&app](platform::ui::Window&) { app.setDarkMode(true); },
         true},
        {"switched to light while shown", true, [&app](platform::ui::Window&) { app.setDarkMode(false); },
         false},
        {"the window forced dark over a light desktop", false,
         [](platform::ui::Window& w) { w.setOverrideUserInterfaceStyle(UserInterfaceStyle::Dark); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets the application and sets its own appearance, so a switch made by the
        // previous case's then cannot carry over.
        app.reset();
        app.setDarkMode(c.openedDark);
        auto window = std::make_shared<platform::ui::Window>();
        auto root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        auto composer = std::make_shared<platform::MailComposer>();
        composer->setSubject("Report a page");
        root->presentViewController(composer, false);
        // The change comes after presentation, so switching while shown and forcing the window
        // dark act on a composer already on screen.
        c.then(*window);
        // Even the forced-window case must make the device report dark, not only the window.
        ASSERT_EQ(platform::ui::Device::current().isDarkMode(), c.dark);
        // Layout is forced before the colours are read, so the bar reflects the appearance just
        // set.
        app.layoutIfNeeded();
        auto* bar = composer->view()->viewWithTag(1);
        ASSERT_TRUE(bar && bar->backgroundColor());
        // The bar's background, resolved to a concrete colour, is the single ground every contrast
        // check below compares against.
        const auto ground = bar->backgroundColor()->resolved();
        auto* title = dynamic_cast<platform::ui::Label*>(bar->viewWithTag(4));
        ASSERT_TRUE(title);
        EXPECT_GE(testsupport::contrastRatio(title->textColor().resolved(), ground), 3) << "the title";
        // Tags 2 and 3 must both be buttons on the bar; a missing view or one of another type
        // fails the case.
        for (int tag : {2, 3}) {
            auto* button = dynamic_cast<platform::ui::Button*>(bar->viewWithTag(tag));
            ASSERT_TRUE(button);
            EXPECT_GE(testsupport::contrastRatio(button->currentTitleColor().resolved(), ground), 3)
                << "the button " << button->title().value_or("");
        }
        // The clock colour is worked out here, not read from the display: white when the case is
        // dark or the status bar asks for light text, black otherwise. Opened light with nothing
        // switched and no light request gives black.
        const bool whiteClock = c.dark || app.isStatusBarLight();
        const platform::ui::Rgba clock =
            whiteClock ? platform::ui::Rgba{1, 1, 1, 1} : platform::ui::Rgba{0, 0, 0, 1};
        EXPECT_GE(testsupport::contrastRatio(clock, ground), 3) << "the status bar's clock";
        // Only light cases pin the exact bar colour; dark cases answer only to the contrast
        // checks.
        if (!c.dark) {
            EXPECT_EQ(ground, (platform::ui::Rgba{0.96, 0.96, 0.96, 1})) << "light keeps its bar";
        }
        root->dismissViewController(false);
        platform::RunLoop::main().drain();
    }
    // Back to light so tests after this one do not start in dark mode.
    app.setDarkMode(false);
}

// The banner's landing page stays light in every appearance, so the status bar's clock drawn over it stays
// dark: on a light desktop, a dark one, and in night mode (the window forced dark).
TEST_F(ServiceScreensStatusBarTest, TheLandingPagesStatusBarReadsInEveryAppearance) {
    // desktopDark sets the application's appearance and night forces the window dark over it; the
    // four cases cover every pairing of the two.
    struct Case {
        const char* name;
        bool desktopDark;
        bool night;
    };
    const Case cases[] = {
        {"light", false, false},
        {"dark", true, false},
        {"night mode", false, true},
        {"night mode on a dark desktop", true, true},
    };
    auto& app = Application::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        // The phone class is set after the reset, pinning every case to the same device.
        platform::ui::Device::current().setDeviceClass(platform::ui::DeviceClass::Phone58);
        app.setDarkMode(c.desktopDark);
        auto window = std::make_shared<platform::ui::Window>();
        auto root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // The window is forced dark before presenting, unlike the composer test, which switches
        // while its screen is shown.
        if (c.night) window->setOverrideUserInterfaceStyle(UserInterfaceStyle::Dark);
        auto page = std::make_shared<platform::BannerAdModalViewController>(nullptr);
        root->presentViewController(page, false);
        app.layoutIfNeeded();
        ASSERT_TRUE(page->view()->backgroundColor());
        const auto ground = page->view()->backgroundColor()->resolved();
        // Here the clock colour comes from the application, and the snapshot must agree with it,
        // tying the answer to what is drawn.
        const bool white = app.isStatusBarTextWhite();
        EXPECT_EQ(app.snapshot().at("statusBar").at("white"), white) << "what the display draws";
        const platform::ui::Rgba clock =
            white ? platform::ui::Rgba{1, 1, 1, 1} : platform::ui::Rgba{0, 0, 0, 1};
        EXPECT_GE(testsupport::contrastRatio(clock, ground), 3) << "the status bar's clock over the page";
        root->dismissViewController(false);
        platform::RunLoop::main().drain();
        // Once the page has gone, the text is white exactly when the desktop or the window is
        // dark. A light desktop in night mode gives true.
        EXPECT_EQ(app.isStatusBarTextWhite(), c.desktopDark || c.night) << "the application's own again";
    }
    app.setDarkMode(false);
}

} // namespace
