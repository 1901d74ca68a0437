// The screens outside services put up over the application draw their own light pages, so they keep the
// status bar's dark text while the application's style is light; it comes back when they go.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ServicesFixture.h"
#include "platform/services/BannerAdView.h"
#include "platform/services/MailComposer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

using platform::ui::Application;
using platform::ui::StatusBarContent;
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
    auto window = std::make_shared<platform::ui::Window>();
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    auto& app = Application::shared();
    app.setStatusBarStyle(StatusBarContent::LightContent);
    ASSERT_TRUE(app.isStatusBarLight());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = c.make();
        root->presentViewController(screen, false);
        ASSERT_EQ(root->presentedViewController(), screen.get());
        EXPECT_FALSE(app.isStatusBarLight()) << "white status text over the service's light page";
        root->dismissViewController(false);
        platform::RunLoop::main().drain();
        ASSERT_EQ(root->presentedViewController(), nullptr);
        EXPECT_TRUE(app.isStatusBarLight());
    }
}

} // namespace
