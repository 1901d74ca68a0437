// The screens the outside services put up (the mail composer, a full-screen ad, a banner's landing page)
// keep what a person reads or taps inside the safe area on the devices that have one, upright and turned.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ServicesFixture.h"
#include "platform/services/AdNetwork.h"
#include "platform/services/BannerAdView.h"
#include "platform/services/MailComposer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/SafeAreaCheck.h"

namespace {

using platform::ui::Application;
using platform::ui::DeviceClass;
using platform::ui::ViewController;

// Adds nothing of its own; each test takes its home, manual clock and service resets from
// ServicesTest's SetUp and TearDown.
class ServiceScreensSafeAreaTest : public ServicesTest {};

TEST_F(ServiceScreensSafeAreaTest, WhatAPersonReadsOrTapsLiesInsideTheSafeArea) {
    // Each case pairs a name for the failure trace with a builder, so every device pass presents a
    // newly built controller rather than one already shown.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ViewController>()> make;
    };
    const Case cases[] = {
        {"mail composer",
         [] {
             // The composer is filled with subject, recipient, attachment and body before it is
             // shown, so the view being checked carries its fields' content.
             auto mail = std::make_shared<platform::MailComposer>();
             mail->setSubject("Report a page");
             mail->setToRecipients({"pages@example.com"});
             mail->addAttachmentData("jpeg", "image/jpeg", "page.jpg");
             mail->setMessageBody("The page is missing.", false);
             return mail;
         }},
        {"full-screen ad",
         [] {
             return std::make_shared<platform::InterstitialAdViewController>(
                 std::make_shared<platform::InterstitialAd>(1, "network", std::nullopt));
         }},
        {"banner's landing page",
         [] { return std::make_shared<platform::BannerAdModalViewController>(nullptr); }},
    };
    // The outer loop sets the device, so each of the three screens is checked on each of the three
    // device classes: nine presentations in all.
    for (DeviceClass device : {DeviceClass::Phone58, DeviceClass::Phone65, DeviceClass::Pad11})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on device " + std::to_string(static_cast<int>(device)));
            // Each pass starts from a reset application and then sets its device class, so the
            // pass before it cannot shape this layout.
            Application::shared().reset();
            platform::ui::Device::current().setDeviceClass(device);
            auto window = std::make_shared<platform::ui::Window>();
            auto root = std::make_shared<ViewController>();
            window->setRootViewController(root);
            window->makeKeyAndVisible();
            auto screen = c.make();
            root->presentViewController(screen, false);
            // A failed ASSERT returns from the whole test, so the remaining device and screen
            // pairs are skipped.
            ASSERT_EQ(root->presentedViewController(), screen.get());
            safearea::expectInsideBothWays(*screen->view());
            // Dismissed without animation, then the main run loop is drained so queued dismissal
            // work finishes before the next pass resets the application.
            root->dismissViewController(false);
            platform::RunLoop::main().drain();
        }
}

} // namespace
