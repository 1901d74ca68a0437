#pragma once

// The reader opened on chapters whose page files are on disk, as a person reads them: for the benches that
// follow memory over chapters.

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "Classes/App/TagedOperationQueue.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

namespace readersession {

inline constexpr const char* kSite = "bench";
inline constexpr const char* kComic = "Evening";

// The link of a chapter of the bench's comic; its page list is cached under it.
inline std::string chapterLink(const std::string& name) {
    return std::string("http://127.0.0.1:9/") + kSite + "/" + name;
}

// A chapter of `pages` pages whose links lead nowhere, its page list cached as the detail page leaves it;
// with `jpeg`, every page file written with it.
inline std::shared_ptr<ChapterJson> chapter(const std::string& name, int pages, const std::string* jpeg) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < pages; ++i)
        list.push_back({{"pId", i + 1}, {"pRef", "r"}, {"pUrl", "http://127.0.0.1:9/" + std::to_string(i)}});
    const std::string document = list.dump();
    auto cached = ComicFileManager::getjsonSavedPath(chapterLink(name));
    if (!cached || !platform::writeFileAtomically(*cached, platform::gzipCompress(document)))
        throw std::runtime_error("cannot cache a page list");
    auto volume = std::make_shared<ChapterJson>(document);
    volume->setChapterName(name);
    volume->setComicName(kComic);
    volume->setWebsite(kSite);
    if (jpeg)
        for (int i = 0; i < pages; ++i) {
            auto file = ComicFileManager::getImageNameByChapter(name, volume->pageId(i));
            auto path = ComicFileManager::getMangaImageSavePathByWebsite(kSite, kComic, file);
            if (!path || !platform::writeFileAtomically(*path, *jpeg))
                throw std::runtime_error("cannot write a page file");
        }
    return volume;
}

// Every queue run dry and the main loop with them.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        platform::DispatchQueue::global()->waitAll();
        platform::DispatchQueue::global(platform::QueuePriority::Low)->waitAll();
        platform::RunLoop::main().drain();
    }
}

// Until the reader's page batch and page work are done, then every queue dry.
inline void settle(ComicReaderViewController& reader) {
    platform::RunLoop::main().runUntil(
        [&] {
            auto q = reader.downloadQueue();
            return (!q || q->operationCount() == 0) && reader.pendingPageWork() == 0;
        },
        60);
    settle();
}

// Chapter `index` of `count` opened in the reader as the detail page opens it, turned two pages with its
// thumbnails drawn, and left. False when its page list was never shown.
inline bool readChapter(platform::ui::NavigationController& nav, const ChapterJson& volume, int64_t index,
                        int64_t count) {
    auto reader = std::dynamic_pointer_cast<ComicReaderViewController>(
        platform::ui::Storyboard::main()->instantiateViewController(
            ComicReaderViewController::kSceneIdentifier));
    if (!reader) throw std::runtime_error("no reader scene");
    reader->setJLink(chapterLink(volume.chapterName()));
    reader->setChapterName(volume.chapterName());
    reader->setVolumeId(index);
    reader->setComicName(kComic);
    reader->setComicWebsite(kSite);
    reader->setCountOfVlolumes(count);
    nav.pushViewController(reader, false);
    const bool shown = platform::RunLoop::main().runUntil([&] { return reader->setUpCount() >= 1; }, 60);
    settle(*reader);
    reader->nextPage4PageCurl();
    settle(*reader);
    reader->nextPage4PageCurl();
    settle(*reader);
    reader->willGoToShelfView();
    nav.popViewController(false);
    reader.reset();
    settle();
    return shown;
}

// A window with a navigation controller the reader is pushed on.
struct Session {
    Session() {
        platform::RunLoop::registerMainThread();
        platform::ui::Device::current().reset();
        platform::ui::Application::shared().reset();
        ComicReaderViewController::registerScenes();
        window = std::make_shared<platform::ui::Window>();
        nav = std::make_shared<platform::ui::NavigationController>(
            std::make_shared<platform::ui::ViewController>());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        platform::RunLoop::main().drain();
    }
    ~Session() {
        settle();
        nav.reset();
        window.reset();
        platform::ui::Application::shared().reset();
    }
    std::shared_ptr<platform::ui::Window> window;
    std::shared_ptr<platform::ui::NavigationController> nav;
};

} // namespace readersession
