/*
 * Provides the shared fixture for the Downloads screen tests. SetUp starts the process and the
 * feed server, marks both first-use hints as seen, registers the application's scenes and builds
 * one download engine whose event listener is a DownloadEventPresenter. Tests seed records with
 * addRecord, show the screen with openScreen, which hands it that same engine, and read back
 * headers, cells, the top reader or the top alert. TearDown lets the engine go idle and background
 * work finish, then drops the window, navigation, screen and engine before ending the process.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/ComicDetailOpening.h"
#include "Classes/App/Common.h"
#include "Classes/App/DownloadEventPresenter.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Detail/ComicDownloadedCell.h"
#include "Classes/Detail/ComicDownloader.h"
#include "Classes/Detail/MyComicDownloadedViewController.h"
#include "Classes/Detail/SectionHeaderView.h"
#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "Classes/Model/DownloadedVolume.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Hud.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "support/AppFixture.h"

namespace dlscreen {

// A fresh home, stores and engine; the sample feed server on 127.0.0.1 with its configuration cached;
// Wi-Fi and free space; the application's own scenes registered (the real reader and detail page).
class DownloadsScreenTest : public AppFixture {
protected:
    void SetUp() override {
        startProcess();
        startFeedServer();
        // The first-use hints cover the screen; their own tests clear these.
        platform::Preferences::standard().setBool(MyComicDownloadedViewController::kGuideDownloadKey, true);
        platform::Preferences::standard().setBool(MyComicDownloadedViewController::kGuideDownloadEditKey,
                                                  true);
        registerApplicationScenes();
        // The engine is built here rather than in openScreen, so tests can drive it before or
        // without a screen. Each screen that openScreen creates is given this same instance.
        engine = std::make_shared<ComicDownloader>();
        // As the process wires it: what the engine reports while no screen listens is shown by the presenter.
        engine->setEventListener(std::make_shared<DownloadEventPresenter>());
    }

    void TearDown() override {
        releaseServer();
        // The wait on the engine is skipped when SetUp never created one. Waiting on the
        // high-priority global queue and draining the main loop keep queued callbacks from running
        // against the objects reset below.
        if (engine) platform::RunLoop::main().runUntil([&] { return !engine->isBusy(); }, 30);
        platform::DispatchQueue::global(platform::QueuePriority::High)->waitAll();
        platform::RunLoop::main().drain();
        window.reset();
        nav.reset();
        screen.reset();
        engine.reset();
        endProcess();
    }

    // Spins the main run loop until the engine is not busy. It returns false if the timeout (60
    // seconds by default) passes first, which tests wrap in ASSERT_TRUE.
    bool settle(double timeout = 60) {
        return platform::RunLoop::main().runUntil([&] { return !engine->isBusy(); }, timeout);
    }
    // Waits for the busy overlay's file removals.
    bool removalsDone() {
        return platform::RunLoop::main().runUntil([&] { return screen->busyTasksInFlight() == 0; }, 30);
    }

    // A comic record with chapters of the given (obtained, pages) counts, no links.
    std::shared_ptr<ComicBookItem> addRecord(const std::string& name,
                                             const std::vector<std::pair<int, int>>& counts) {
        // Volume ids and names count up from 0, so {{12, 10}, {3, 7}} gives "name ch0" (id 0, 12
        // of 10 pages) and "name ch1" (id 1, 3 of 7). Counts are stored as given, overcounts
        // included.
        auto item = std::make_shared<ComicBookItem>();
        item->setComicUrl("http://127.0.0.1:1/detail/" + name);
        item->setWebsite(std::string("mangachan"));
        item->setComicName(name);
        ComicBookItem::DownloadedVolumes volumes;
        int n = 0;
        for (auto [obtained, pages] : counts) {
            auto v = std::make_shared<DownloadedVolume>();
            v->setVolumeId(n);
            v->setDownloadedVolName(name + " ch" + std::to_string(n++));
            v->setDownloadedPageCount(obtained);
            v->setPageNum(pages);
            volumes.push_back(v);
        }
        item->setDownloadedVolumesArray(std::move(volumes));
        store()->addBook(item);
        return item;
    }

    // The screen as the Downloads tab shows it, on screen.
    std::shared_ptr<MyComicDownloadedViewController> openScreen() {
        // Each call replaces the fixture's screen and nav, so a test that opens the screen twice
        // works with the newest instance.
        screen = std::dynamic_pointer_cast<MyComicDownloadedViewController>(
            platform::ui::Storyboard::main()->instantiateViewController(
                MyComicDownloadedViewController::kSceneIdentifier));
        EXPECT_TRUE(screen);
        screen->setDownloader(engine);
        nav = show(screen);
        return screen;
    }

    std::shared_ptr<SectionHeaderView> header(int section) {
        // Forces a layout pass so the table's views reflect the latest reload before they are
        // fetched. The cast yields null when the table has no view there.
        platform::ui::Application::shared().layoutIfNeeded();
        return std::dynamic_pointer_cast<SectionHeaderView>(screen->tableView()->headerView(section));
    }
    std::shared_ptr<ComicDownloadedCell> cell(int section, int row) {
        platform::ui::Application::shared().layoutIfNeeded();
        return std::dynamic_pointer_cast<ComicDownloadedCell>(
            screen->tableView()->cellForRow({section, row}));
    }
    std::shared_ptr<ComicReaderViewController> topReader() const {
        return std::dynamic_pointer_cast<ComicReaderViewController>(nav->viewControllers().back());
    }
    static std::shared_ptr<platform::ui::AlertController> topAlert() {
        return platform::ui::Presenter::shared().topAlert();
    }

    std::shared_ptr<ComicDownloader> engine;
    std::shared_ptr<MyComicDownloadedViewController> screen;
    std::shared_ptr<platform::ui::NavigationController> nav;
};

} // namespace dlscreen
