/*
 * Builds the shared fixture for the detail-screen tests. The sample feed server runs once per
 * suite, while each test starts a process, resets the shared managers and singletons, loads the
 * configuration and selects the first website. The helpers turn a comic's catalogue number on site
 * 0 into its links, name, served document and cache file, so the tests can fake earlier visits,
 * downloads and favourites. open() pushes a configured detail screen on the fixture's navigation
 * controller and, by default, runs the main loop until the screen's loading ends.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Detail/ComicDetail.h"
#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBooksManager.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/ComicHistroyManager.h"
#include "Classes/Model/DetailJson.h"
#include "Classes/Model/DownloadedVolume.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "app/ApplicationProcess.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Hud.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"
#include "support/CatalogueServerTest.h"

namespace detailtest {

using nlohmann::json;
using namespace platform::ui;
namespace fs = std::filesystem;

// A fresh home with the sample feed server's configuration, a manual clock, a fresh phone, the
// application's own scenes registered, and a window whose navigation controller holds a plain root screen.
// open() pushes a detail screen for a catalogue comic and waits for its refresh.
class DetailTest : public CatalogueServerTest {
protected:
    static void SetUpTestSuite() { startServer(); }
    static void TearDownTestSuite() { stopServer(); }

    void SetUp() override {
        // Order matters: the process starts before state is reset, and scenes are registered after
        // the registry is cleared, so the storyboard can build the detail scene. The WiFi override
        // makes the screen see a network.
        startProcess();
        resetProcessState();
        Storyboard::clearRegistry();
        ApplicationProcess::registerScenes();
        installConfiguration(configDocument());
        useFirstWebsite();
        platform::Reachability::shared().setOverride(platform::NetworkStatus::WiFi);
        m_root = std::make_shared<ViewController>();
        m_nav = std::make_shared<NavigationController>(m_root);
        m_window = std::make_shared<Window>();
        m_window->setRootViewController(m_nav);
        m_window->makeKeyAndVisible();
    }

    void TearDown() override {
        // settle() runs while the window and screens are still alive, and again after they are
        // released so work queued during release also finishes. The process ends last.
        releaseServer();
        settle();
        m_window.reset();
        m_nav.reset();
        m_root.reset();
        settle();
        resetProcessState();
        Storyboard::clearRegistry();
        platform::Reachability::shared().setOverride(std::nullopt);
        endProcess();
    }

    static void resetProcessState() {
        resetApplicationState();
        ComicHistroyManager::resetSharedForTesting();
        ComicDownloadedManager::resetSharedForTesting();
        StaticParameters::resetLisensedList();
        Device::current().reset();
        Application::shared().reset();
        Presenter::shared().reset();
        Hud::shared().reset();
        ImageLoader::shared().reset();
    }

    // Until the background queues and the main queue have nothing left.
    static void settle() {
        // Three rounds are run because work finishing on one queue can post more work to another.
        // Each round waits on the High and Default global queues, then drains the main loop.
        for (int i = 0; i < 3; ++i) {
            platform::DispatchQueue::global(platform::QueuePriority::High)->waitAll();
            platform::DispatchQueue::global(platform::QueuePriority::Default)->waitAll();
            platform::RunLoop::main().drain();
        }
    }

    static void useFirstWebsite() {
        // front() needs the configured entrance document to list at least one website.
        auto record = AppDelegate::sharedAppEntranceJson()->getWebsitesForFavoritTags().front();
        StaticParameters::setWebsiteInUseDic(*record.asDictionary());
    }

    // Every helper below works on site 0.
    static int site() { return 0; }
    static std::string siteName() { return catalogue().websites()[0].name; }
    // The first comic of the site with at least that many chapters.
    static int comicWith(int chapters) {
        // The first match wins. With no match, a failure is recorded and comic 0 is returned, so
        // the test still runs.
        for (int c = 0; c < catalogue().comicCount(0); ++c)
            if (catalogue().comic(0, c).chapterCount >= chapters) return c;
        ADD_FAILURE() << "no comic with " << chapters << " chapters";
        return 0;
    }
    static std::string detailLink(int comic) { return catalogue().detailLink(0, comic); }
    // Must match the path the server uses for fault keys. For example, comic 3 gives
    // "/site/0/comic/3.gz".
    static std::string detailPath(int comic) { return "/site/0/comic/" + std::to_string(comic) + ".gz"; }
    static std::string comicName(int comic) { return catalogue().comic(0, comic).name; }
    static json detailDocument(int comic) { return json::parse(catalogue().detailDocument(0, comic)); }
    // The chapter name at "chs" index i of the served document.
    static std::string chName(int comic, int64_t index) {
        // Parses the served document again on each call. index must lie within "chs".
        return detailDocument(comic)["chs"][static_cast<size_t>(index)]["cName"].get<std::string>();
    }

    // Caches the document for the comic's link as the feed cache stores it (gzip bytes).
    static void cacheDetail(int comic, const json& document) {
        // The path comes from ComicFileManager for the detail link, the same file the screen reads
        // and replaces.
        ASSERT_TRUE(platform::writeFileAtomically(*ComicFileManager::getjsonSavedPath(detailLink(comic)),
                                                  platform::gzipCompress(document.dump())));
    }
    static std::optional<std::string> cachedBytes(int comic) {
        // Returns the raw gzip bytes, so tests can compare the file unchanged or inflate it.
        return platform::readFile(*ComicFileManager::getjsonSavedPath(detailLink(comic)));
    }
    // The server answers the comic's detail link with this document instead of its own.
    static void serveDetail(int comic, const json& document) {
        serveInstead(detailPath(comic), platform::gzipCompress(document.dump()));
    }

    // A detail screen for the comic, pushed and laid out; waits for its refresh unless told not to.
    std::shared_ptr<ComicDetail> open(int comic, bool wait = true, const std::string& name = "") {
        auto vc = Storyboard::main()->instantiateViewController(ComicDetail::kSceneIdentifier);
        auto detail = std::dynamic_pointer_cast<ComicDetail>(vc);
        EXPECT_TRUE(detail);
        if (!detail) return nullptr;
        // Every field is set before the push, so the screen has its link, name, site and cover
        // when it appears.
        detail->setComicDetailUrl(detailLink(comic));
        // An empty name means the catalogue name. A non-empty name replaces it, as the
        // hostile-name test does.
        detail->setComicName(name.empty() ? comicName(comic) : name);
        detail->setComicWebsite(siteName());
        detail->setComicCoverUrl(catalogue().coverLink(0, comic));
        m_nav->pushViewController(detail, false);
        Application::shared().layoutIfNeeded();
        if (wait) waitLoaded(*detail);
        return detail;
    }
    static void waitLoaded(ComicDetail& detail) {
        // EXPECT lets a timeout record a failure and go on. The layout pass afterwards applies any
        // views the load added.
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return !detail.isLoading(); }, 30));
        Application::shared().layoutIfNeeded();
    }

    std::shared_ptr<ComicReaderViewController> topReader() const {
        if (!m_nav->topViewController()) return nullptr;
        // topViewController gives a raw pointer. shared_from_this turns it into a shared pointer,
        // and the cast gives null when the top screen is not a reader.
        return std::dynamic_pointer_cast<ComicReaderViewController>(
            m_nav->topViewController()->shared_from_this());
    }

    static platform::Preferences& prefs() { return platform::Preferences::standard(); }
    static std::shared_ptr<ComicBooksManager> books() { return ComicBooksManager::shareBooksManager(); }
    static std::shared_ptr<ComicHistroyManager> history() { return ComicHistroyManager::shareHisManager(); }
    static std::shared_ptr<ComicDownloadedManager> downloads() {
        return ComicDownloadedManager::shareDownloadManager();
    }

    // A downloads-store record of the comic holding those chapter numbers.
    static void storeDownloaded(int comic, const std::vector<int64_t>& chapterNumbers) {
        auto item = std::make_shared<ComicBookItem>();
        item->setComicUrl(detailLink(comic));
        item->setComicName(comicName(comic));
        item->setWebsite(siteName());
        ComicBookItem::DownloadedVolumes volumes;
        // Each chapter number becomes a DownloadedVolume with the catalogue chapter's name, page
        // count and link.
        for (int64_t number : chapterNumbers) {
            auto v = std::make_shared<DownloadedVolume>();
            v->setVolumeId(number);
            auto chapter = catalogue().chapter(0, comic, static_cast<int>(number));
            v->setDownloadedVolName(chapter.name);
            v->setPageNum(chapter.pageCount);
            v->setChJlink(catalogue().chapterLink(0, comic, static_cast<int>(number)));
            volumes.push_back(v);
        }
        item->setDownloadedVolumesArray(volumes);
        downloads()->addBook(item);
    }
    static void favourite(int comic) {
        // A favourite is a plain record with only the link, name and website set.
        auto item = std::make_shared<ComicBookItem>();
        item->setComicUrl(detailLink(comic));
        item->setComicName(comicName(comic));
        item->setWebsite(siteName());
        books()->addBook(item);
    }

    // Built with the fixture, so the manual clock covers the whole test, from SetUp through
    // TearDown.
    platform::ScopedManualClock clock;
    std::shared_ptr<ViewController> m_root;
    std::shared_ptr<NavigationController> m_nav;
    std::shared_ptr<Window> m_window;
};

} // namespace detailtest
