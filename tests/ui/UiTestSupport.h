/*
 * Shared gtest fixture and helpers for the UI tests. Around each test, UiTest resets the
 * process-wide application, the image loader and the storyboard and nib registries, and points the
 * sandbox at a temporary folder named for the process and the test. It also holds a
 * ScopedManualClock for the fixture's lifetime, so tests move time themselves. showRoot and
 * showPlainScreenOn put a controller in a key window and lay it out. RecordingController writes
 * lifecycle calls into a journal that several controllers can share, so a test can check the order
 * across screens.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace uitest {

using namespace platform::ui;

// Every test starts on a fresh default phone with a manual clock, an empty screen and its own sandbox.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and separate tests in distinct
        // folders; anything left by an earlier run under the same name is removed before the
        // sandbox points there.
        m_home = std::filesystem::temp_directory_path() /
                 ("inkshelf-ui-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_home);
        platform::Sandbox::setHome(m_home);
        Application::shared().reset();
        ImageLoader::shared().reset();
        Storyboard::clearRegistry();
        Nib::clearRegistry();
    }
    void TearDown() override {
        // The main loop's queued work is drained while the test's application state still exists;
        // resetting first would leave that work to run against a fresh application.
        platform::RunLoop::main().drain();
        Application::shared().reset();
        ImageLoader::shared().reset();
        // The sandbox is pointed away before its folder is deleted.
        platform::Sandbox::setHome({});
        std::filesystem::remove_all(m_home);
    }

    // A key window showing `root`.
    std::shared_ptr<Window> showRoot(std::shared_ptr<ViewController> root) {
        auto w = std::make_shared<Window>();
        w->setRootViewController(std::move(root));
        w->makeKeyAndVisible();
        Application::shared().layoutIfNeeded();
        return w;
    }

    // A plain screen on `device`, turned to `orientation` with its status bar hidden or not, laid out.
    std::shared_ptr<Window> showPlainScreenOn(DeviceClass device, Orientation orientation,
                                              bool statusBarHidden) {
        // The reset lets a test call this helper more than once, each time starting from a fresh
        // application.
        Application::shared().reset();
        Device::current().setDeviceClass(device);
        auto window = showRoot(std::make_shared<ViewController>());
        Application::shared().rotate(orientation);
        Application::shared().setStatusBarHidden(statusBarHidden);
        Application::shared().layoutIfNeeded();
        // Fails the test without stopping it if the status bar did not take the requested state.
        EXPECT_EQ(Application::shared().isStatusBarHidden(), statusBarHidden);
        return window;
    }

    platform::ScopedManualClock m_clock;
    std::filesystem::path m_home;
};

// Writes every lifecycle call as "name.call" into a shared journal.
class RecordingController : public ViewController {
public:
    RecordingController(std::string name, std::shared_ptr<std::vector<std::string>> journal)
        : m_name(std::move(name)), m_journal(std::move(journal)) {}

    void viewDidLoad() override { note("didLoad"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    void viewWillTransitionToSize(Size s) override {
        note("transition " + std::to_string(int(s.width)) + "x" + std::to_string(int(s.height)));
        // Notes the call before the base runs, so the journal entry comes before anything the base
        // does.
        ViewController::viewWillTransitionToSize(s);
    }
    unsigned supportedInterfaceOrientations() const override { return m_orientations; }
    void traitCollectionDidChange() override {
        note("appearance");
        ViewController::traitCollectionDidChange();
    }

    // Public so a test can narrow the orientations a screen accepts before it rotates the device.
    unsigned m_orientations = OrientationMask::AllButUpsideDown;

private:
    void note(const std::string& call) { m_journal->push_back(m_name + "." + call); }
    std::string m_name;
    std::shared_ptr<std::vector<std::string>> m_journal;
};

} // namespace uitest
