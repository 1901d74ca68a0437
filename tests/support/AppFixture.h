#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/DownloadedVolume.h"
#include "app/ApplicationProcess.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"
#include "support/ProcessState.h"
#include "support/PushedDetail.h"
#include "support/TempHome.h"
#include "tools/feedserver/lib/FeedServer.h"

// What the library, shelf, downloads and download-engine fixtures share: for each test a fresh home and
// the state of a new process, when asked a loopback feed server of the test's own with its configuration
// cached, the application's own scenes, and a key window showing a screen in a navigation container.
// Fixtures call startProcess first in their set-up and endProcess last in their tear-down.
class AppFixture : public ::testing::Test {
protected:
    void startProcess() {
        home = std::make_unique<TempHome>();
        ProcessState::reset();
    }
    // The main loop drained, the window gone, the state reset again (the stores are dropped while their
    // home still exists), the server stopped and the home removed.
    void endProcess() {
        platform::RunLoop::main().drain();
        window.reset();
        ProcessState::reset();
        if (server) server->stop();
        server.reset();
        home.reset();
    }

    // The sample feed server on 127.0.0.1 as every configuration mirror, with its configuration cached as
    // a later launch reads it (so the websites' User-Agents are known); English in the US, Wi-Fi and
    // plenty of free space.
    void startFeedServer() {
        server = std::make_unique<feedserver::FeedServer>();
        ASSERT_TRUE(server->start());
        // A first answer proves the server accepts: stopping it before its accept loop has begun would
        // leave that loop waiting forever.
        platform::HttpRequest ping;
        ping.url = server->baseUrl() + "/";
        ping.headers.emplace_back("Connection", "close");
        platform::HttpClient::setShared(nullptr);
        (void)platform::HttpClient::shared()->get(ping);
        server->clearRequests();
        platform::HttpClient::setShared(nullptr);
        platform::MirrorSettings::setAllBaseUrls(server->baseUrl());
        Common::setLocaleOverride(std::vector<std::string>{"en"}, std::string("US"));
        platform::Locale::setOverride(std::vector<std::string>{"en"}, std::string("US"));
        AppDelegate::resetConfigurationState();
        StaticParameters::resetCopies();
        auto configPath = ComicFileManager::getjsonSavedPath(AppDelegate::entryUrl());
        ASSERT_TRUE(configPath);
        ASSERT_TRUE(
            platform::writeFileAtomically(*configPath, platform::gzipCompress(catalogue().configDocument())));
        ASSERT_TRUE(AppDelegate::sharedAppEntranceJson());
        platform::Reachability::shared().setOverride(platform::NetworkStatus::WiFi);
        platform::setFreeSpaceOverrideMiB(100000);
    }
    // Lets requests the test held or broke finish normally.
    void releaseServer() {
        if (!server) return;
        server->clearFaults();
        server->releaseHeld();
    }

    // Every scene of the main storyboards as the process registers them: a screen that opens a comic
    // pushes the real detail page.
    static void registerApplicationScenes() { ApplicationProcess::registerScenes(); }
    static ComicDetail* pushedDetail(platform::ui::NavigationController* navigation) {
        return testsupport::pushedDetail(navigation);
    }
    // Whether a detail page handed "from the shelf" went on to continue reading as it first showed: with
    // no detail document to read from yet, it says the data is not ready.
    static bool continuedReading(ComicDetail& detail) {
        for (const auto& view : detail.view()->subviews())
            if (auto* toast = dynamic_cast<platform::ui::Toast*>(view.get());
                toast && toast->text() == platform::localizedString(ComicDetail::kDataNotReadyKey))
                return true;
        return false;
    }

    // Shows the controller as the root of a navigation controller in a key window, laid out.
    std::shared_ptr<platform::ui::NavigationController>
    show(std::shared_ptr<platform::ui::ViewController> root) {
        auto navigation = std::make_shared<platform::ui::NavigationController>(std::move(root));
        window = std::make_shared<platform::ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        platform::ui::Application::shared().layoutIfNeeded();
        return navigation;
    }

    static std::shared_ptr<ComicDownloadedManager> store() {
        return ComicDownloadedManager::shareDownloadManager();
    }
    static platform::Preferences& prefs() { return platform::Preferences::standard(); }

    // ---- The sample catalogue (with the feed server) ----
    const feedserver::Catalogue& catalogue() const { return server->catalogue(); }
    std::string siteName(int site) const { return catalogue().websites()[static_cast<size_t>(site)].name; }

    // The first comic of the website (after `skip` others that qualify) with at least that many chapters,
    // each of at least that many pages.
    int comicWith(int site, int chapters, int pages, int skip = 0) const {
        for (int c = 0; c < catalogue().comicCount(site); ++c) {
            auto list = catalogue().chapters(site, c);
            if (static_cast<int>(list.size()) < chapters) continue;
            bool ok = true;
            for (int k = 0; k < chapters; ++k)
                ok = ok && list[static_cast<size_t>(k)].pageCount >= pages;
            if (ok && skip-- == 0) return c;
        }
        ADD_FAILURE() << "no comic with " << chapters << " chapters of " << pages << " pages on site "
                      << site;
        return 0;
    }

    std::shared_ptr<DownloadedVolume> makeVolume(int site, int comic, int chapter) const {
        auto ch = catalogue().chapter(site, comic, chapter);
        auto v = std::make_shared<DownloadedVolume>();
        v->setVolumeId(chapter);
        v->setPageNum(ch.pageCount);
        v->setChJlink(catalogue().chapterLink(site, comic, chapter));
        v->setDownloadedVolName(ch.name);
        return v;
    }

    // Queues the chapters (numbers, oldest first) of a comic as the download selection does.
    std::shared_ptr<ComicBookItem> enqueue(int site, int comic, std::vector<int> chapters) {
        auto item = std::make_shared<ComicBookItem>();
        item->setComicUrl(catalogue().detailLink(site, comic));
        item->setWebsite(siteName(site));
        item->setComicName(catalogue().comic(site, comic).name);
        item->setComicCoverUrl(catalogue().coverLink(site, comic));
        ComicBookItem::DownloadedVolumes volumes;
        for (int k : chapters)
            volumes.push_back(makeVolume(site, comic, k));
        item->setDownloadedVolumesArray(std::move(volumes));
        store()->addBook(item);
        return item;
    }

    std::unique_ptr<TempHome> home;
    std::unique_ptr<feedserver::FeedServer> server;
    std::shared_ptr<platform::ui::Window> window;
};
