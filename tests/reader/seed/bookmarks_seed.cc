// Setup step of the bookmarks browser suite: makes a comic of the sample catalogue a favourite with
// bookmarks, with the store's own code, as the reader's bookmark button does. With --link the favourite
// keeps that detail link instead of the catalogue's (one it does not have); --pages may then be left out.
//   bookmarks_seed --home DIR --comic NAME --pages P[,P...] [--link URL]
// Prints the website and the name of the bookmarked chapter (the oldest), tab-separated.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Model/ComicBookItem.h"
#include "Classes/Model/ComicBookmark.h"
#include "Classes/Model/ComicBooksManager.h"
#include "platform/foundation/Sandbox.h"
#include "tools/feedserver/lib/Catalogue.h"

int main(int argc, char** argv) {
    std::string home, name, pages, link;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--home")
            home = argv[i + 1];
        else if (arg == "--comic")
            name = argv[i + 1];
        else if (arg == "--pages")
            pages = argv[i + 1];
        else if (arg == "--link")
            link = argv[i + 1];
    }
    if (home.empty() || name.empty() || (pages.empty() && link.empty())) {
        std::fprintf(stderr, "usage: bookmarks_seed --home DIR --comic NAME --pages P[,P...] [--link URL]\n");
        return 2;
    }
    platform::Sandbox::setHome(home);

    feedserver::CatalogueOptions options;
    options.baseUrl = "http://127.0.0.1";
    const feedserver::Catalogue catalogue(options);
    int site = -1, comic = -1;
    for (int s = 0; s < static_cast<int>(catalogue.websites().size()) && comic < 0; ++s)
        for (int c = 0; c < catalogue.comicCount(s) && comic < 0; ++c)
            if (catalogue.comic(s, c).name == name) {
                site = s;
                comic = c;
            }
    if (comic < 0 || catalogue.chapters(site, comic).empty()) {
        std::fprintf(stderr, "bookmarks_seed: no comic named %s with chapters\n", name.c_str());
        return 1;
    }
    const auto chapter = catalogue.chapter(site, comic, 0);
    auto item = std::make_shared<ComicBookItem>();
    item->setComicUrl(link.empty() ? catalogue.detailLink(site, comic) : link);
    item->setWebsite(catalogue.websites()[site].name);
    item->setComicName(name);
    item->setComicCoverUrl(catalogue.coverLink(site, comic));
    item->setComicRecentUpdate(catalogue.comic(site, comic).latest);
    std::stringstream list(pages);
    for (std::string page; std::getline(list, page, ',');) {
        auto mark = std::make_shared<ComicBookmark>();
        mark->setBookmarkChapterName(chapter.name);
        mark->setBookmarkChapter(0);
        mark->setBookmarkPage(std::atoll(page.c_str()));
        item->bookmarkArray().push_back(mark);
    }
    auto store = ComicBooksManager::shareBooksManager();
    store->addBook(item);
    store->flush();
    std::printf("%s\t%s\n", item->website()->c_str(), chapter.name.c_str());
    return 0;
}
