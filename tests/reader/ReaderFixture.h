#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/App/TagedOperationQueue.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Device.h"
#include "platform/ui/Hud.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "support/TempHome.h"
#include "tools/feedserver/lib/FeedServer.h"

namespace readertest {

// A rectangle as a failure message shows it.
inline std::string describe(const platform::ui::Rect& r) {
    std::ostringstream out;
    out << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
    return out.str();
}

// An opener that records what the reader tells it. Type 1 arrives on a global queue.
class RecordingOpener final : public ComicReaderViewControllerDelegate {
public:
    struct Report {
        int64_t page, chapter;
        std::string name;
        uint64_t type;
    };
    bool responds = true;

    void goToVolume(int64_t volumeId) override { goToVolumeCalls.push_back(volumeId); }
    void slideToPreVol(std::optional<int64_t> volumeId) override {
        if (volumeId) slideToPreVolCalls.push_back(*volumeId);
    }
    bool respondsToComicReaderByPageId() const override { return responds; }
    void comicReaderByPageId(int64_t page, int64_t chapter, const std::string& name, uint64_t type) override {
        std::lock_guard lock(mutex);
        reports.push_back({page, chapter, name, type});
    }
    bool respondsToUpdateHistoryItemByPageId() const override { return responds; }
    void updateHistoryItemByPageId(int64_t page, const std::string&) override {
        historyPages.push_back(page);
    }

    std::vector<Report> reportsOfType(uint64_t type) {
        std::lock_guard lock(mutex);
        std::vector<Report> out;
        for (auto& r : reports)
            if (r.type == type) out.push_back(r);
        return out;
    }

    std::mutex mutex;
    std::vector<Report> reports;
    std::vector<int64_t> goToVolumeCalls;
    std::vector<int64_t> slideToPreVolCalls; // a drag back past a chapter's start: opened at its end
    std::vector<int64_t> historyPages;
};

// The reader's controls that show and yet lie partly outside its view (clipped by their clipping
// ancestors first), by identifier: a person can neither see nor reach them. A control slid past an edge
// must be hidden by the time the display draws it, and the display draws every frame change at once.
inline std::vector<std::string> controlsShownOffScreen(const platform::ui::View& root) {
    using platform::ui::Rect;
    std::vector<std::string> out;
    const Rect screen = root.bounds();
    std::function<void(const platform::ui::View&, double, Rect)> walk = [&](const platform::ui::View& v,
                                                                            double alpha, Rect clip) {
        alpha *= v.alpha();
        if (v.isHidden() || alpha < 0.02) return;
        Rect r = v.convertRectTo(v.bounds(), &root);
        const double left = std::max(r.minX(), clip.minX()), top = std::max(r.minY(), clip.minY());
        const double right = std::min(r.maxX(), clip.maxX()), bottom = std::min(r.maxY(), clip.maxY());
        if (right - left < 1 || bottom - top < 1) return;
        if (dynamic_cast<const platform::ui::Control*>(&v) &&
            (left < screen.minX() - 0.5 || top < screen.minY() - 0.5 || right > screen.maxX() + 0.5 ||
             bottom > screen.maxY() + 0.5)) {
            const auto& id = v.accessibilityIdentifier();
            out.push_back((id.empty() ? std::string(v.typeName()) : id) + " at (" +
                          std::to_string(int(left)) + ", " + std::to_string(int(top)) + ")");
        }
        if (&v != &root && v.clipsToBounds()) clip = {{left, top}, {right - left, bottom - top}};
        for (const auto& s : v.subviews())
            walk(*s, alpha, clip);
    };
    const double far = 1e6;
    walk(root, 1.0, Rect{{-far, -far}, {2 * far, 2 * far}});
    return out;
}

// A fresh home, the sample feed server on 127.0.0.1 with its configuration cached, Wi-Fi, plenty of free
// space, a manual clock and a window whose navigation controller the reader is pushed on.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::make_unique<TempHome>();
        server = std::make_unique<feedserver::FeedServer>();
        ASSERT_TRUE(server->start());
        platform::MirrorSettings::setAllBaseUrls(server->baseUrl());
        Common::setLocaleOverride(std::vector<std::string>{"en"}, std::string("US"));
        platform::Locale::setOverride(std::vector<std::string>{"en"}, std::string("US"));
        writeConfiguration(catalogue().configDocument());
        platform::HttpClient::setShared(nullptr);
        platform::Reachability::shared().setOverride(platform::NetworkStatus::WiFi);
        platform::setFreeSpaceOverrideMiB(100000);
        platform::ui::Device::current().reset();
        platform::ui::Application::shared().reset();
        platform::ui::Presenter::shared().reset();
        platform::ui::Hud::shared().reset();
        ComicDownloadedManager::resetSharedForTesting();
        StaticParameters::resetLisensedList();
        ComicReaderViewController::registerScenes();
        clock = std::make_unique<platform::ScopedManualClock>();
        window = std::make_shared<platform::ui::Window>();
        nav = std::make_shared<platform::ui::NavigationController>(
            std::make_shared<platform::ui::ViewController>());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        opener = std::make_shared<RecordingOpener>();
    }

    void TearDown() override {
        if (server) {
            server->clearFaults();
            server->releaseHeld();
        }
        if (reader && !reader->hasLeft()) reader->willGoToShelfView();
        // Every batch seen, also those a chapter change in place left running: a request still on a worker
        // when the program exits would read what is being destroyed.
        notePageQueue();
        for (const auto& weak : m_pageQueues)
            if (auto q = weak.lock())
                waitOffMain("the reader's page requests to finish", [q] { q->waitAll(); });
        waitOffMain("the default and low global queues to run dry", [] {
            platform::DispatchQueue::global()->waitAll();
            platform::DispatchQueue::global(platform::QueuePriority::Low)->waitAll();
        });
        drainMain("the main loop to run dry before the reader goes");
        reader.reset();
        nav.reset();
        window.reset();
        clock.reset();
        drainMain("the main loop to run dry on the real clock");
        // Thumbnails and page files asked for by page results handled just now: both read the device that is
        // reset below.
        waitOffMain("the thumbnail loaders and page writers to finish", [] {
            ComicReaderViewController::waitForPageWriters();
            platform::DispatchQueue::global()->waitAll();
            platform::DispatchQueue::global(platform::QueuePriority::Low)->waitAll();
        });
        ComicDownloadedManager::resetSharedForTesting();
        StaticParameters::resetLisensedList();
        platform::setWriteFailureAfterBytesForTesting(std::nullopt);
        platform::setFreeSpaceOverrideMiB(std::nullopt);
        platform::Reachability::shared().setOverride(std::nullopt);
        platform::ui::Device::current().reset();
        platform::ui::Application::shared().reset();
        platform::ui::Presenter::shared().reset();
        platform::ui::Hud::shared().reset();
        platform::MirrorSettings::setAllBaseUrls(std::nullopt);
        Common::setLocaleOverride(std::nullopt, std::nullopt);
        platform::Locale::setOverride(std::nullopt, std::nullopt);
        AppDelegate::resetConfigurationState();
        StaticParameters::resetCopies();
        if (server) server->stop();
        server.reset();
        home.reset();
    }

    void writeConfiguration(const std::string& document) {
        AppDelegate::resetConfigurationState();
        StaticParameters::resetCopies();
        auto configPath = ComicFileManager::getjsonSavedPath(AppDelegate::entryUrl());
        ASSERT_TRUE(configPath);
        ASSERT_TRUE(platform::writeFileAtomically(*configPath, platform::gzipCompress(document)));
        ASSERT_TRUE(AppDelegate::sharedAppEntranceJson());
    }

    // A hang becomes a failure naming what it waited for; the limit is far above what a loaded two-core
    // machine under a sanitizer takes for the largest pages here (about 45 s under ThreadSanitizer). The
    // blocking wait runs off the main thread while the main loop is pumped, so work that needs the main
    // thread to finish still gets it.
    static constexpr double kWaitLimitSeconds = 120;
    static bool waitOffMain(const std::string& what, std::function<void()> wait) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        // Detached: a wait that never ends must not hold the test up again when it is joined.
        std::thread([wait = std::move(wait), done] {
            wait();
            done->store(true);
        }).detach();
        if (platform::RunLoop::main().runUntil([&] { return done->load(); }, kWaitLimitSeconds)) return true;
        ADD_FAILURE() << "gave up after " << kWaitLimitSeconds << " s waiting for " << what;
        return false;
    }
    static bool drainMain(const std::string& what) {
        if (platform::RunLoop::main().drainFor(kWaitLimitSeconds)) return true;
        ADD_FAILURE() << "gave up after " << kWaitLimitSeconds << " s waiting for " << what
                      << ": work kept arriving (a task reposting itself or a timer always due)";
        return false;
    }

    const feedserver::Catalogue& catalogue() const { return server->catalogue(); }
    static platform::Preferences& prefs() { return platform::Preferences::standard(); }
    std::string siteName(int site) const { return catalogue().websites()[static_cast<size_t>(site)].name; }

    // The first comic of the website with a chapter of at least that many pages; its number goes to
    // `chapter`.
    int comicWithPages(int site, int pages, int& chapter) const {
        for (int c = 0; c < catalogue().comicCount(site); ++c) {
            auto list = catalogue().chapters(site, c);
            for (const auto& ch : list)
                if (ch.pageCount >= pages) {
                    chapter = ch.number;
                    return c;
                }
        }
        ADD_FAILURE() << "no chapter of " << pages << " pages";
        return 0;
    }

    // A reader filled as the detail screen fills it, not yet pushed.
    std::shared_ptr<ComicReaderViewController> makeReader(int site, int comic, int chapter) {
        auto r = std::dynamic_pointer_cast<ComicReaderViewController>(
            platform::ui::Storyboard::main()->instantiateViewController(
                ComicReaderViewController::kSceneIdentifier));
        EXPECT_TRUE(r);
        auto ch = catalogue().chapter(site, comic, chapter);
        r->setJLink(catalogue().chapterLink(site, comic, chapter));
        r->setChapterName(ch.name);
        r->setVolumeId(chapter);
        r->setComicName(catalogue().comic(site, comic).name);
        r->setComicWebsite(siteName(site));
        r->setCountOfVlolumes(static_cast<int64_t>(catalogue().chapters(site, comic).size()));
        r->setComicReaderViewControllerDelegate(opener);
        return r;
    }

    void open(const std::shared_ptr<ComicReaderViewController>& r) {
        reader = r;
        nav->pushViewController(r, false);
    }

    // The device, with a window of its screen's size and a navigation in it, as a launch makes them.
    void useDevice(platform::ui::DeviceClass device) {
        platform::ui::Device::current().setDeviceClass(device);
        window = std::make_shared<platform::ui::Window>();
        nav = std::make_shared<platform::ui::NavigationController>(
            std::make_shared<platform::ui::ViewController>());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }

    // Until the page list is shown (set up at least once).
    bool waitForSetUp(int count = 1) {
        if (platform::RunLoop::main().runUntil([&] { return reader->setUpCount() >= count; },
                                               kWaitLimitSeconds)) {
            notePageQueue(); // the set-up's batch, before a later chapter change replaces it
            return true;
        }
        ADD_FAILURE() << "gave up after " << kWaitLimitSeconds
                      << " s waiting for the reader's page list to be shown (set up " << reader->setUpCount()
                      << " of " << count << " times)";
        return false;
    }
    // Until no request of the reader's batch is waiting or running and its results are in.
    bool settle() {
        notePageQueue();
        bool ok = platform::RunLoop::main().runUntil(
            [&] {
                auto q = reader->downloadQueue();
                return (!q || q->operationCount() == 0) && reader->pendingPageWork() == 0;
            },
            kWaitLimitSeconds);
        if (!ok) {
            auto q = reader->downloadQueue();
            ADD_FAILURE() << "pending " << reader->pendingPageWork() << " queued "
                          << (q ? q->operationCount() : 0) << " image requests " << imageRequests();
        }
        return ok;
    }

    std::string pagePath(int site, int comic, int chapter, int page) const {
        auto pages = catalogue().pages(site, comic, chapter);
        auto name = ComicFileManager::getImageNameByChapter(catalogue().chapter(site, comic, chapter).name,
                                                            pages.at(static_cast<size_t>(page)).pId);
        return ComicFileManager::getMangaImageSavePathByWebsite(siteName(site),
                                                                catalogue().comic(site, comic).name, name)
            .value_or("");
    }
    // The server-side path of page `page` (0-based), as faults match it.
    std::string imagePath(int site, int comic, int chapter, int page) const {
        return feedserver::decodedSpaces(catalogue().pageImagePath(site, comic, chapter, page + 1));
    }
    size_t imageRequests() const { return server->requestsMatching("/img/*").size(); }

    std::vector<std::shared_ptr<platform::ui::AlertController>> alerts() const {
        return platform::ui::Presenter::shared().history();
    }

    std::unique_ptr<TempHome> home;
    std::unique_ptr<feedserver::FeedServer> server;
    std::unique_ptr<platform::ScopedManualClock> clock;
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::NavigationController> nav;
    std::shared_ptr<RecordingOpener> opener;
    std::shared_ptr<ComicReaderViewController> reader;

private:
    void notePageQueue() {
        if (auto q = reader ? reader->downloadQueue() : nullptr) m_pageQueues.push_back(q);
    }
    std::vector<std::weak_ptr<TagedOperationQueue>> m_pageQueues;
};

// A reader on one chapter of the first website: the first comic holding a chapter of at least the given
// number of pages, opened as the detail screen opens it.
class ChapterTest : public ReaderTest {
protected:
    explicit ChapterTest(int minimumPages = 5) : m_minimumPages(minimumPages) {}
    void SetUp() override {
        ReaderTest::SetUp();
        comic = comicWithPages(0, m_minimumPages, chapter);
        pages = catalogue().chapter(0, comic, chapter).pageCount;
    }

    struct Opening {
        bool split = false;  // each page image two display pages
        int64_t start = 0;   // the image the opener asks for
        bool splash = false; // full screen a while after the load instead of at once
        bool settle = true;  // also wait for the pages of the batch the opening starts
    };
    // Opens the chapter and waits until its page list is shown.
    void openChapter(Opening how) {
        auto r = makeReader(0, comic, chapter);
        r->setIsLandscapeVol(how.split);
        r->setToPageNum(how.start);
        r->setNeedSplashNav(how.splash);
        open(r);
        ASSERT_TRUE(waitForSetUp());
        if (how.settle) {
            ASSERT_TRUE(settle());
        }
    }
    void openChapter() { openChapter(Opening{}); }

    // Turns the device through the application's own rotation and lets the screens answer it; false
    // when the turn was refused.
    bool turn(platform::ui::Orientation o) {
        const bool turned = platform::ui::Application::shared().rotate(o);
        platform::RunLoop::main().drain();
        return turned;
    }

    // Every page file of the chapter written beforehand: page p (from 0) a blank picture of shape(p) pixels.
    void writePages(const std::function<platform::ui::Size(int)>& shape) {
        for (int p = 0; p < pages; ++p) {
            const auto s = shape(p);
            const auto jpeg = platform::media::encodeJpeg(
                platform::media::Image::blank(static_cast<int>(s.width), static_cast<int>(s.height)), 0.7);
            ASSERT_TRUE(jpeg);
            ASSERT_TRUE(platform::writeFileAtomically(pagePath(0, comic, chapter, p), *jpeg));
        }
    }
    void writePages(platform::ui::Size shape) {
        writePages([shape](int) { return shape; });
    }

    // A tap in the middle of the page, through the window's input.
    void tapMiddle() {
        const auto b = reader->view()->bounds();
        const auto middle = reader->view()->convertPointTo({b.size.width / 2, b.size.height / 2}, nullptr);
        ASSERT_TRUE(platform::ui::Application::shared().handleTap(middle));
    }

    int comic = 0, chapter = 0, pages = 0;

private:
    int m_minimumPages;
};

} // namespace readertest
