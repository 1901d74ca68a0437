#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/App/ComicDetailOpening.h"
#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/services/BackgroundFetch.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "support/TempHome.h"

namespace librarytest {

using namespace platform::ui;
using Items = ComicBooksManager::Items;

constexpr double kDay = 86400;

// The detail scene as openers see it: records what it was handed.
class RecordingDetail final : public ViewController, public ComicDetailOpening {
public:
    void setComicCoverUrl(const std::string& url) override { cover = url; }
    void setComicName(const std::string& n) override { name = n; }
    void setComicDetailUrl(const std::string& url) override { detailUrl = url; }
    void setLatestUpdateVolumeName(const std::string& n) override { latest = n; }
    void setComicWebsite(const std::string& w) override { website = w; }
    void setIsFromComicShelf(bool f) override { fromShelf = f; }
    void setComicItem(const std::shared_ptr<ComicBookItem>& i) override { item = i; }

    std::optional<std::string> cover, name, detailUrl, latest, website;
    std::optional<bool> fromShelf;
    std::shared_ptr<ComicBookItem> item;
};

// A fresh phone, home, preferences, stores and storyboard for each test, on a manual clock.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_home = std::make_unique<TempHome>();
        resetProcess();
        for (const char* storyboard : {"Main_iPhone", "Main_iPad"})
            Storyboard::registerScene(storyboard, ComicDetailOpening::kSceneIdentifier,
                                      [] { return std::make_shared<RecordingDetail>(); });
    }
    void TearDown() override {
        platform::RunLoop::main().drain();
        resetProcess();
        m_window.reset();
        m_home.reset();
    }
    static void resetProcess() {
        Application::shared().reset();
        Presenter::shared().reset();
        ImageLoader::shared().reset();
        Storyboard::clearRegistry();
        Nib::clearRegistry();
        Device::current().reset();
        platform::BackgroundFetch::shared().reset();
        ComicBooksManager::resetSharedForTesting();
        ComicHistroyManager::resetSharedForTesting();
    }

    // Shows the controller as the root of a navigation controller in a key window.
    std::shared_ptr<NavigationController> show(std::shared_ptr<ViewController> root) {
        auto navigation = std::make_shared<NavigationController>(std::move(root));
        m_window = std::make_shared<Window>();
        m_window->setRootViewController(navigation);
        m_window->makeKeyAndVisible();
        Application::shared().layoutIfNeeded();
        return navigation;
    }

    platform::Date now() const { return platform::Clock::shared().date(); }

    static std::shared_ptr<ComicBookItem> comic(const std::string& name, std::optional<double> daysAgo,
                                                platform::Date now) {
        auto item = std::make_shared<ComicBookItem>();
        item->setComicName(name);
        item->setComicUrl("http://127.0.0.1/detail/" + name + ".json.gz");
        item->setWebsite("InkHarbor");
        item->setComicCoverUrl("http://127.0.0.1/cover/" + name + ".jpg");
        item->setComicRecentUpdate("Chapter 9");
        item->setRecordChapterName("Chapter 3");
        if (daysAgo) item->setReadedDate(now.addingTimeInterval(-*daysAgo * kDay));
        return item;
    }

public:
    static std::vector<std::string> names(const Items& items) {
        std::vector<std::string> out;
        for (const auto& i : items)
            out.push_back(i ? i->comicName().value_or("?") : "null");
        return out;
    }

protected:
    platform::ScopedManualClock m_clock;
    std::unique_ptr<TempHome> m_home;
    std::shared_ptr<Window> m_window;
};

} // namespace librarytest
