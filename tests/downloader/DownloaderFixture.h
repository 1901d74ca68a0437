#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Classes/App/AppDelegate.h"
#include "Classes/App/Common.h"
#include "Classes/App/DownloadEventPresenter.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Detail/ComicDownloader.h"
#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/DownloadedVolume.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/MirrorSettings.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Hud.h"
#include "platform/ui/Presenter.h"
#include "support/AppFixture.h"
#include "tools/feedserver/lib/FeedServer.h"

namespace dltest {

// Every progress report, in order.
class RecordingDelegate final : public ComicDownloaderDelegate {
public:
    void progressRefreshByVol(const std::shared_ptr<DownloadedVolume>& volume, int64_t comicItemIndex,
                              int64_t volIndex) override {
        reports.emplace_back(volume, comicItemIndex, volIndex);
    }
    void downloadEventReported(DownloadEvent event) override { events.push_back(event); }
    std::vector<std::tuple<std::shared_ptr<DownloadedVolume>, int64_t, int64_t>> reports;
    std::vector<DownloadEvent> events;
};

// Every event the engine leaves to the process to show.
class RecordingEventListener final : public DownloadEventListener {
public:
    void downloadEventReported(DownloadEvent event) override { events.push_back(event); }
    std::vector<DownloadEvent> events;
};

// A fresh home and downloads store, the sample feed server on 127.0.0.1 with its configuration cached
// (so the websites' User-Agents are known), Wi-Fi, plenty of free space and a fresh engine.
class DownloaderTest : public AppFixture {
protected:
    void SetUp() override {
        startProcess();
        startFeedServer();
        engine = std::make_shared<ComicDownloader>();
        engine->setEventListener(std::make_shared<DownloadEventPresenter>());
    }

    void TearDown() override {
        releaseServer();
        if (engine) platform::RunLoop::main().runUntil([&] { return !engine->isBusy(); }, 30);
        engine.reset();
        platform::RunLoop::main().drain();
        platform::setWriteFailureAfterBytesForTesting(std::nullopt);
        endProcess();
    }

    // Pumps the main loop until no walk or pass is under way.
    bool settle(double timeout = 60) {
        return platform::RunLoop::main().runUntil([&] { return !engine->isBusy(); }, timeout);
    }

    // Where page `page` (1-based) of the chapter is stored.
    std::string pagePath(int site, int comic, int chapter, int page) const {
        auto pages = catalogue().pages(site, comic, chapter);
        auto name = ComicFileManager::getImageNameByChapter(catalogue().chapter(site, comic, chapter).name,
                                                            pages.at(static_cast<size_t>(page - 1)).pId);
        auto path = ComicFileManager::getMangaImageSavePathByWebsite(
            siteName(site), catalogue().comic(site, comic).name, name);
        return path.value_or("");
    }

    // The server-side path of a page image, as faults match it.
    std::string imagePath(int site, int comic, int chapter, int page) const {
        return feedserver::decodedSpaces(catalogue().pageImagePath(site, comic, chapter, page));
    }

    std::filesystem::path comicFolder(int site, int comic) const {
        return *ComicFileManager::getMangaDirByWebsite(siteName(site), catalogue().comic(site, comic).name);
    }

    // Names of the files in the comic's folder.
    std::vector<std::string> filesIn(int site, int comic) const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(comicFolder(site, comic), ec))
            names.push_back(e.path().filename().string());
        return names;
    }

    static bool isJpegFile(const std::string& path) {
        auto bytes = platform::readFile(path);
        return bytes && platform::media::imageFormatOf(*bytes) == platform::media::ImageFormat::Jpeg &&
               platform::media::decodeImage(*bytes).has_value();
    }

    size_t imageRequests() const { return server->requestsMatching("/img/*").size(); }

    std::shared_ptr<ComicDownloader> engine;
};

} // namespace dltest
