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
#include "support/TempHome.h"
#include "tools/feedserver/lib/FeedServer.h"

// The real reader, remembering what its opener set before the view loaded.
class OpeningRecordingReader final : public ComicReaderViewController {
public:
    ComicReaderOpening openedWith;
    void viewDidLoad() override {
        openedWith = opening();
        ComicReaderViewController::viewDidLoad();
    }
};

namespace dlscreen {

// The detail scene as openers see it: records what it was handed.
class RecordingDetail final : public platform::ui::ViewController, public ComicDetailOpening {
public:
    void setComicCoverUrl(const std::string& v) override { cover = v; }
    void setComicName(const std::string& v) override { name = v; }
    void setComicDetailUrl(const std::string& v) override { url = v; }
    void setLatestUpdateVolumeName(const std::string& v) override { latest = v; }
    void setComicWebsite(const std::string& v) override { website = v; }
    void setIsFromComicShelf(bool v) override { fromShelf = v; }
    void setComicItem(const std::shared_ptr<ComicBookItem>& v) override { item = v; }
    std::string cover, name, url, latest, website;
    bool fromShelf = false;
    std::shared_ptr<ComicBookItem> item;
};

// A fresh home, stores and engine; the sample feed server on 127.0.0.1 with its configuration cached;
// Wi-Fi and free space; the screen's scenes, the reader scene and a recording detail scene registered.
class DownloadsScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        server = std::make_unique<feedserver::FeedServer>();
        ASSERT_TRUE(server->start());
        // A first answer proves the server accepts: stopping it before its accept loop has begun would
        // leave that loop waiting forever.
        platform::HttpRequest ping;
        ping.url = server->baseUrl() + "/";
        ping.headers.emplace_back("Connection", "close");
        platform::HttpClient::setShared(nullptr);
        (void)platform::HttpClient::shared()->get(ping);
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
        platform::HttpClient::setShared(nullptr);
        platform::Reachability::shared().setOverride(platform::NetworkStatus::WiFi);
        platform::setFreeSpaceOverrideMiB(100000);
        resetUi();
        resetStores();
        // The first-use hints cover the screen; their own tests clear these.
        platform::Preferences::standard().setBool(MyComicDownloadedViewController::kGuideDownloadKey, true);
        platform::Preferences::standard().setBool(MyComicDownloadedViewController::kGuideDownloadEditKey, true);
        platform::ui::Storyboard::clearRegistry();
        platform::ui::Nib::clearRegistry();
        MyComicDownloadedViewController::registerScenes();
        for (const char* storyboard : {"Main_iPhone", "Main_iPad"})
            platform::ui::Storyboard::registerScene(storyboard, ComicReaderViewController::kSceneIdentifier,
                                                    [] { return std::make_shared<OpeningRecordingReader>(); });
        for (const char* storyboard : {"Main_iPhone", "Main_iPad"})
            platform::ui::Storyboard::registerScene(storyboard, ComicDetailOpening::kSceneIdentifier,
                                                    [] { return std::make_shared<RecordingDetail>(); });
        engine = std::make_shared<ComicDownloader>();
        // As the process wires it: what the engine reports while no screen listens is shown by the presenter.
        engine->setEventListener(std::make_shared<DownloadEventPresenter>());
    }

    void TearDown() override {
        if (server) {
            server->clearFaults();
            server->releaseHeld();
        }
        if (engine) platform::RunLoop::main().runUntil([&] { return !engine->isBusy(); }, 30);
        platform::DispatchQueue::global(platform::QueuePriority::High)->waitAll();
        platform::RunLoop::main().drain();
        window.reset();
        nav.reset();
        screen.reset();
        engine.reset();
        platform::RunLoop::main().drain();
        resetUi();
        resetStores();
        platform::ui::Storyboard::clearRegistry();
        platform::ui::Nib::clearRegistry();
        platform::setFreeSpaceOverrideMiB(std::nullopt);
        platform::Reachability::shared().setOverride(std::nullopt);
        platform::MirrorSettings::setAllBaseUrls(std::nullopt);
        Common::setLocaleOverride(std::nullopt, std::nullopt);
        platform::Locale::setOverride(std::nullopt, std::nullopt);
        AppDelegate::resetConfigurationState();
        StaticParameters::resetCopies();
        if (server) server->stop();
        server.reset();
        home.reset();
    }

    static void resetUi() {
        platform::ui::Device::current().reset();
        platform::ui::Application::shared().reset();
        platform::ui::Presenter::shared().reset();
        platform::ui::Hud::shared().reset();
        platform::ui::ImageLoader::shared().reset();
    }
    static void resetStores() {
        ComicDownloadedManager::resetSharedForTesting();
        ComicBooksManager::resetSharedForTesting();
        ComicHistroyManager::resetSharedForTesting();
    }

    const feedserver::Catalogue& catalogue() const { return server->catalogue(); }
    static std::shared_ptr<ComicDownloadedManager> store() {
        return ComicDownloadedManager::shareDownloadManager();
    }
    static platform::Preferences& prefs() { return platform::Preferences::standard(); }
    std::string siteName(int site) const { return catalogue().websites()[static_cast<size_t>(site)].name; }

    bool settle(double timeout = 60) {
        return platform::RunLoop::main().runUntil([&] { return !engine->isBusy(); }, timeout);
    }
    // Waits for the busy overlay's file removals.
    bool removalsDone() {
        return platform::RunLoop::main().runUntil([&] { return screen->busyTasksInFlight() == 0; }, 30);
    }

    int comicWith(int site, int chapters, int pages, int skip = 0) const {
        for (int c = 0; c < catalogue().comicCount(site); ++c) {
            auto list = catalogue().chapters(site, c);
            if (static_cast<int>(list.size()) < chapters) continue;
            bool ok = true;
            for (int k = 0; k < chapters; ++k)
                ok = ok && list[static_cast<size_t>(k)].pageCount >= pages;
            if (ok && skip-- == 0) return c;
        }
        ADD_FAILURE() << "no comic with " << chapters << " chapters of " << pages << " pages";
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

    // A comic record with chapters of the given (obtained, pages) counts, no links.
    std::shared_ptr<ComicBookItem> addRecord(const std::string& name,
                                             const std::vector<std::pair<int, int>>& counts) {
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
        screen = std::dynamic_pointer_cast<MyComicDownloadedViewController>(
            platform::ui::Storyboard::main()->instantiateViewController(
                MyComicDownloadedViewController::kSceneIdentifier));
        EXPECT_TRUE(screen);
        screen->setDownloader(engine);
        nav = std::make_shared<platform::ui::NavigationController>(screen);
        window = std::make_shared<platform::ui::Window>();
        window->makeKeyAndVisible();
        window->setRootViewController(nav);
        platform::ui::Application::shared().layoutIfNeeded();
        return screen;
    }

    std::shared_ptr<SectionHeaderView> header(int section) {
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
    // The values the screen handed the top reader, as they stood when its view loaded (the reader then
    // settles the start page against the chapter's pages).
    ComicReaderOpening topReaderOpenedWith() const {
        auto reader = std::dynamic_pointer_cast<OpeningRecordingReader>(nav->viewControllers().back());
        return reader ? reader->openedWith : ComicReaderOpening{};
    }
    static std::shared_ptr<platform::ui::AlertController> topAlert() {
        return platform::ui::Presenter::shared().topAlert();
    }

    std::unique_ptr<TempHome> home;
    std::unique_ptr<feedserver::FeedServer> server;
    std::shared_ptr<ComicDownloader> engine;
    std::shared_ptr<MyComicDownloadedViewController> screen;
    std::shared_ptr<platform::ui::NavigationController> nav;
    std::shared_ptr<platform::ui::Window> window;
};

} // namespace dlscreen
