#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Model/ComicFileManager.h"
#include "app/ApplicationProcess.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "support/CatalogueServerTest.h"
#include "support/PushedDetail.h"
#include "support/Settle.h"

namespace hometest {

using namespace platform::ui;
using nlohmann::json;

// A fresh process on the sample feed server with an English website in use, a manual clock, a phone,
// and the application's own scenes: a comic a screen opens is the real detail page.
class HomeTest : public CatalogueServerTest {
protected:
    static void SetUpTestSuite() { startServer(); }
    static void TearDownTestSuite() { stopServer(); }

    void SetUp() override {
        startProcess();
        resetProcessState();
        Device::current().setDeviceClass(DeviceClass::Phone47);
        ApplicationProcess::registerScenes();
        installConfiguration(configDocument());
        useWebsite(englishSite());
    }

    void TearDown() override {
        releaseServer();
        settle();
        m_window.reset();
        resetProcessState();
        endProcess();
    }

    static void resetProcessState() {
        resetApplicationState();
        Application::shared().reset();
        ImageLoader::shared().reset();
        Storyboard::clearRegistry();
        Nib::clearRegistry();
        Device::current().reset();
        Screen::main().setInterfaceOrientation(Orientation::Portrait);
    }

    static std::string englishSite(size_t n = 0) {
        for (const auto& language : catalogue().languages())
            if (language.code == "en" && n < language.websites.size())
                return catalogue().websites()[static_cast<size_t>(language.websites[n])].name;
        return {};
    }
    static int siteIndex(const std::string& name) { return *catalogue().websiteNamed(name); }

    static void useWebsite(const std::string& name) {
        for (const auto& record : AppDelegate::sharedAppEntranceJson()->getWebsitesForFavoritTags())
            if (record.stringOr("name") == name) StaticParameters::setWebsiteInUseDic(*record.asDictionary());
        ASSERT_EQ(StaticParameters::websiteInUse(), name);
    }

    // Lets the workers and the main loop run until nothing is left to do: a feed's answer, what its
    // handling on main started, and so on.
    static void settle() {
        testsupport::settle({platform::DispatchQueue::global(platform::QueuePriority::Default),
                             platform::DispatchQueue::global(platform::QueuePriority::High)});
    }
    static bool pump(const std::function<bool()>& done) {
        return platform::RunLoop::main().runUntil(done, 20);
    }

    // A window whose root is a navigation controller around `root`.
    std::shared_ptr<NavigationController> showInNavigation(std::shared_ptr<ViewController> root) {
        auto navigation = std::make_shared<NavigationController>(root);
        m_window = std::make_shared<Window>(Screen::main().bounds());
        m_window->setRootViewController(navigation);
        m_window->makeKeyAndVisible();
        Application::shared().layoutIfNeeded();
        return navigation;
    }
    // A window whose root is a tab bar holding a navigation controller around `root`.
    std::shared_ptr<TabBarController> showInTabBar(std::shared_ptr<ViewController> root) {
        auto tabs = std::make_shared<TabBarController>();
        tabs->setViewControllers({std::make_shared<NavigationController>(root)});
        m_window = std::make_shared<Window>(Screen::main().bounds());
        m_window->setRootViewController(tabs);
        m_window->makeKeyAndVisible();
        Application::shared().layoutIfNeeded();
        return tabs;
    }

    static void cacheFeed(const std::string& link, const std::string& document) {
        ASSERT_TRUE(platform::writeFileAtomically(*ComicFileManager::getjsonSavedPath(link),
                                                  platform::gzipCompress(document)));
    }
    static std::optional<std::string> cachedFeed(const std::string& link) {
        return ComicFileManager::getDataByJsonUrl(link);
    }

    static ComicDetail* pushedDetail(platform::ui::NavigationController* navigation) {
        return testsupport::pushedDetail(navigation);
    }

    platform::ScopedManualClock clock;
    std::shared_ptr<Window> m_window;
};

} // namespace hometest
