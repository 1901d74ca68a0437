/*
 * Checks how the rotation tab bar and navigation containers answer the system's questions about
 * rotation, the status bar and appearance. The fixture builds a window whose root is a tab bar
 * holding one navigation container around a reader screen. That screen allows all orientations but
 * upside down, rotates, and hides the status bar. The tab bar learns an ad's orientation through a
 * callback that reads adInPortrait. Shared application, presenter and device state is reset around
 * each test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Classes/App/RotationNavigationController.h"
#include "Classes/App/RotationTabBarController.h"
#include "platform/services/AdNetwork.h"
#include "platform/services/BannerAdView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {

using namespace platform::ui;

// A screen with fixed rotation answers.
class FixedScreen : public ViewController {
public:
    // Stores the answers given at construction; the status bar is shown unless asked otherwise.
    FixedScreen(unsigned mask, bool rotates, bool hidesStatusBar = false)
        : m_mask(mask), m_rotates(rotates), m_hides(hidesStatusBar) {}
    unsigned supportedInterfaceOrientations() const override { return m_mask; }
    bool shouldAutorotate() const override { return m_rotates; }
    bool prefersStatusBarHidden() const override { return m_hides; }

private:
    unsigned m_mask;
    bool m_rotates;
    bool m_hides;
};

// A distinct screen class with no overrides, so the crop case checks that it is treated like any
// plain screen presented over the tabs.
class CropScreen : public ViewController {};

class RotationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::shared().reset();
        Presenter::shared().reset();
        Device::current().reset();
        reader = std::make_shared<FixedScreen>(OrientationMask::AllButUpsideDown, true, true);
        navigation = std::make_shared<RotationNavigationController>(reader);
        tabs = std::make_shared<RotationTabBarController>();
        // The callback reads the fixture field on each call, so a case can change adInPortrait
        // after setup.
        tabs->isPortraitWhenAdShown = [this] { return adInPortrait; };
        tabs->setViewControllers({navigation});
        window = std::make_shared<Window>(Screen::main().bounds());
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        Presenter::shared().reset();
        Application::shared().reset();
        Device::current().reset();
    }

    bool adInPortrait = false;
    std::shared_ptr<FixedScreen> reader;
    std::shared_ptr<RotationNavigationController> navigation;
    std::shared_ptr<RotationTabBarController> tabs;
    std::shared_ptr<Window> window;
};

TEST_F(RotationTest, TabBarFollowsAPresentedAdsOrientationAndOtherwiseItsSelectedTab) {
    // Only a screen an ad service put up keeps the ad's orientation: a popover, a panel or any other
    // screen presented bare over the tabs leaves the selected tab to decide.
    enum class Presented { Nothing, Interstitial, BannerLanding, Navigation, Crop, BarePanel, Popover };
    struct Case {
        const char* name;
        Presented presented;
        bool adInPortrait;
        unsigned mask;
    };
    const Case cases[] = {
        {"nothing presented", Presented::Nothing, true, OrientationMask::AllButUpsideDown},
        {"interstitial shown in landscape", Presented::Interstitial, false, OrientationMask::Landscape},
        {"interstitial shown in portrait", Presented::Interstitial, true, OrientationMask::Portrait},
        {"banner's landing page, landscape", Presented::BannerLanding, false, OrientationMask::Landscape},
        {"search in a navigation container", Presented::Navigation, true, OrientationMask::AllButUpsideDown},
        {"crop screen", Presented::Crop, true, OrientationMask::AllButUpsideDown},
        {"a bare panel, last ad in landscape", Presented::BarePanel, false,
         OrientationMask::AllButUpsideDown},
        {"a popover, last ad in landscape", Presented::Popover, false, OrientationMask::AllButUpsideDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adInPortrait = c.adInPortrait;
        std::shared_ptr<ViewController> shown;
        switch (c.presented) {
        case Presented::Nothing:
            break;
        case Presented::Interstitial:
            shown = std::make_shared<platform::InterstitialAdViewController>(
                std::make_shared<platform::InterstitialAd>(1, "AdMob", std::nullopt));
            break;
        case Presented::BannerLanding:
            shown = std::make_shared<platform::BannerAdModalViewController>(nullptr);
            break;
        case Presented::Navigation:
            shown = std::make_shared<RotationNavigationController>(std::make_shared<ViewController>());
            break;
        case Presented::Crop:
            shown = std::make_shared<CropScreen>();
            break;
        case Presented::BarePanel:
            shown = std::make_shared<ViewController>();
            break;
        case Presented::Popover:
            shown = std::make_shared<ViewController>();
            shown->setModalPresentationStyle(ModalPresentationStyle::Popover);
            break;
        }
        if (shown) tabs->presentViewController(shown, false);
        if (shown) {
            ASSERT_EQ(tabs->presentedViewController(), shown.get());
        }
        EXPECT_EQ(tabs->supportedInterfaceOrientations(), c.mask);
        EXPECT_FALSE(tabs->prefersStatusBarHidden());
        // Dismissing at the end of each case leaves nothing presented for the next one.
        if (shown) tabs->dismissViewController(false);
    }
}

TEST_F(RotationTest, TabBarAsksTheSelectedTabWhetherToRotate) {
    // Replacing the tabs shows that the tab bar passes on both the rotate answer and the mask of
    // the new selected tab's screen.
    auto fixed = std::make_shared<FixedScreen>(OrientationMask::Portrait, false);
    tabs->setViewControllers({std::make_shared<RotationNavigationController>(fixed)});
    EXPECT_FALSE(tabs->shouldAutorotate());
    EXPECT_EQ(tabs->supportedInterfaceOrientations(), OrientationMask::Portrait);
}

// While an alert is visible, the container refuses to rotate at all, even to portrait, and
// supports only Portrait, so the application's rotate fails. This holds whether the alert is
// presented by the screen inside the container or shown by the presenter from the container
// itself. An alert shown from an unrelated screen changes nothing.
TEST_F(RotationTest, NavigationStaysInPortraitWhileAnAlertIsVisible) {
    EXPECT_TRUE(navigation->shouldAutorotate());
    EXPECT_TRUE(navigation->shouldAutorotateToInterfaceOrientation(Orientation::LandscapeLeft));
    EXPECT_EQ(navigation->supportedInterfaceOrientations(), OrientationMask::AllButUpsideDown);
    EXPECT_FALSE(navigation->prefersStatusBarHidden()) << "even when the visible screen hides it";

    // Presented by the visible screen.
    auto presentedAlert = AlertController::make(std::string("t"), std::string("m"));
    reader->presentViewController(presentedAlert, false);
    EXPECT_FALSE(navigation->shouldAutorotate());
    EXPECT_FALSE(navigation->shouldAutorotateToInterfaceOrientation(Orientation::LandscapeLeft));
    EXPECT_FALSE(navigation->shouldAutorotateToInterfaceOrientation(Orientation::Portrait));
    EXPECT_EQ(navigation->supportedInterfaceOrientations(), OrientationMask::Portrait);
    EXPECT_FALSE(Application::shared().rotate(Orientation::LandscapeLeft));
    presentedAlert->dismiss();
    EXPECT_TRUE(navigation->shouldAutorotate());
    EXPECT_EQ(navigation->supportedInterfaceOrientations(), OrientationMask::AllButUpsideDown);

    // Shown from the container itself.
    auto own = AlertController::alertView(std::string("t"), std::nullopt, std::string("OK"), {}, 0, nullptr);
    Presenter::shared().show(own, navigation.get());
    EXPECT_EQ(navigation->supportedInterfaceOrientations(), OrientationMask::Portrait);
    ASSERT_TRUE(own->pressButton(0));

    // An alert of another screen is not this container's.
    auto elsewhere = std::make_shared<ViewController>();
    auto other =
        AlertController::alertView(std::string("t"), std::nullopt, std::string("OK"), {}, 0, nullptr);
    Presenter::shared().show(other, elsewhere.get());
    EXPECT_EQ(navigation->supportedInterfaceOrientations(), OrientationMask::AllButUpsideDown);
    ASSERT_TRUE(other->pressButton(0));
    EXPECT_TRUE(Application::shared().rotate(Orientation::LandscapeLeft));
}

// Loading the view and then reporting an appearance change gives the bar a dynamic tint: red 228,
// green 45, blue 88 in light mode and the system grouped background in dark mode. The same colour
// becomes the app-wide navigation bar tint.
TEST_F(RotationTest, AppearanceChangeKeepsTheBarsInTheBrandColourPair) {
    navigation->view();
    navigation->traitCollectionDidChange();
    const auto& tint = navigation->navigationBar().barTintColor();
    ASSERT_TRUE(tint);
    EXPECT_EQ(tint->resolved(false), Color::rgb255(228, 45, 88).resolved(false));
    EXPECT_EQ(tint->resolved(true), Color::system(SystemColor::SystemGroupedBackground).resolved(true));
    EXPECT_EQ(ApplicationAppearance::shared().navigationBarTint, tint);
    // The shared appearance is restored to its default and reapplied, because TearDown does not
    // reset it.
    ApplicationAppearance::shared() = ApplicationAppearance();
    ApplicationAppearance::shared().applyToNavigationBars();

    // Before system 13 there is no appearance change to follow.
    Device::current().setSystemVersion("12.4");
    auto older = std::make_shared<RotationNavigationController>(std::make_shared<ViewController>());
    older->view();
    older->traitCollectionDidChange();
    EXPECT_FALSE(older->navigationBar().barTintColor());
}

} // namespace
