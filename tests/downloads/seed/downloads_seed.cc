// Setup step of the downloads browser suite: queues chapters in a home folder's downloads store with the
// store's own code, as the download selection does, for the feed server at the given link. With --pages,
// the first chapter is that long: its page list, cached in the home as a chapter opened before leaves it,
// names the chapter's served pictures over and over (a long chapter to download, as the download timing
// script asks).
//   downloads_seed --home DIR --base http://127.0.0.1:PORT [--chapters N] [--pages N]
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicDownloadedManager.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/DownloadedVolume.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Sandbox.h"
#include "tools/feedserver/lib/Catalogue.h"

int main(int argc, char** argv) {
    std::string home, base;
    int chapters = 2;
    int longPages = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--home")
            home = argv[i + 1];
        else if (arg == "--base")
            base = argv[i + 1];
        else if (arg == "--chapters")
            chapters = std::atoi(argv[i + 1]);
        else if (arg == "--pages")
            longPages = std::atoi(argv[i + 1]);
    }
    if (home.empty() || base.empty() || chapters < 1 || longPages < 0) {
        std::fprintf(stderr, "usage: downloads_seed --home DIR --base URL [--chapters N] [--pages N]\n");
        return 2;
    }
    platform::Sandbox::setHome(home);

    feedserver::CatalogueOptions options;
    options.baseUrl = base;
    const feedserver::Catalogue catalogue(options);
    const int site = 0;
    // Names on the take-down list of any region: the reader refuses to show those.
    std::set<std::string> takenDown;
    for (const auto& entry : catalogue.takeDowns())
        takenDown.insert(entry.mangas.begin(), entry.mangas.end());
    // The first comic with enough short chapters, so the demo downloads in moments.
    int comic = -1;
    for (int c = 0; c < catalogue.comicCount(site) && comic < 0; ++c) {
        if (takenDown.count(catalogue.comic(site, c).name)) continue;
        auto list = catalogue.chapters(site, c);
        if (static_cast<int>(list.size()) < chapters) continue;
        bool small = true;
        for (int k = 0; k < chapters; ++k)
            small = small && list[static_cast<size_t>(k)].pageCount <= 12;
        if (small) comic = c;
    }
    if (comic < 0) {
        std::fprintf(stderr, "downloads_seed: no comic with %d short chapters\n", chapters);
        return 1;
    }
    auto item = std::make_shared<ComicBookItem>();
    item->setComicUrl(catalogue.detailLink(site, comic));
    item->setWebsite(catalogue.websites()[site].name);
    item->setComicName(catalogue.comic(site, comic).name);
    item->setComicCoverUrl(catalogue.coverLink(site, comic));
    item->setComicRecentUpdate(catalogue.comic(site, comic).latest);
    ComicBookItem::DownloadedVolumes volumes;
    for (int k = 0; k < chapters; ++k) {
        const auto ch = catalogue.chapter(site, comic, k);
        auto v = std::make_shared<DownloadedVolume>();
        v->setVolumeId(k);
        v->setPageNum(k == 0 && longPages > 0 ? longPages : ch.pageCount);
        v->setChJlink(catalogue.chapterLink(site, comic, k));
        if (k == 0 && longPages > 0) {
            const auto served = catalogue.pages(site, comic, k);
            nlohmann::json list = nlohmann::json::array();
            for (int p = 0; p < longPages; ++p) {
                const auto& picture = served[static_cast<size_t>(p) % served.size()];
                list.push_back({{"pId", p + 1}, {"pRef", picture.pRef}, {"pUrl", picture.pUrl}});
            }
            const auto cached = ComicFileManager::getjsonSavedPath(catalogue.chapterLink(site, comic, k));
            if (!cached || !platform::writeFileAtomically(*cached, platform::gzipCompress(list.dump()))) {
                std::fprintf(stderr, "downloads_seed: the long page list was not cached\n");
                return 1;
            }
        }
        v->setDownloadedVolName(ch.name);
        volumes.push_back(v);
    }
    item->setDownloadedVolumesArray(std::move(volumes));
    auto store = ComicDownloadedManager::shareDownloadManager();
    store->addBook(item);
    store->flush();
    // The comic's name and the folder its pages will go to, for the suite's checks.
    const auto folder = ComicFileManager::getMangaDirByWebsite(item->website(), item->comicName());
    std::printf("%s\t%s\n", item->comicName()->c_str(), folder.value_or("").c_str());
    return 0;
}
