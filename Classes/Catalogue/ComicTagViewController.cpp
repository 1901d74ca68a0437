#include "Classes/Catalogue/ComicTagViewController.h"

#include "Classes/App/AppDelegate.h"
#include "Classes/App/AppEntrance.h"
#include "Classes/App/Common.h"
#include "Classes/App/StaticParameters.h"
#include "Classes/Catalogue/TouchableUICollectionView.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Model/CoverPageJson.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Inflate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Toast.h"

using namespace platform::ui;

namespace {
constexpr double kBarGlyphSide = 22;
constexpr double kTabBarSpinnerLift = 60;
} // namespace

std::shared_ptr<CoverPageJson> ComicTagViewController::validPage(const std::string& downloaded) {
    auto inflated = platform::inflate(downloaded);
    if (!inflated) return nullptr;
    auto page = std::make_shared<CoverPageJson>(*inflated);
    if (!page->dic() || !page->dic()->contains("mangas") || !(*page->dic())["mangas"].is_array())
        return nullptr;
    return page;
}

namespace {
void useCoverRefererOfWebsiteInUse() {
    auto website = StaticParameters::websiteInUse();
    auto configuration = AppDelegate::sharedAppEntranceJson();
    AppDelegate::setImageLoaderHeader(configuration && website ? configuration->coverRefByWebsite(*website)
                                                               : std::nullopt);
}
} // namespace

std::shared_ptr<CollectionViewCell> ComicTagViewController::cellForItem(CollectionView& collection,
                                                                        IndexPath ip) {
    useCoverRefererOfWebsiteInUse();
    return ComicCollectionViewController::cellForItem(collection, ip);
}

void ComicTagViewController::viewDidLoad() {
    ComicCollectionViewController::viewDidLoad();
    useCoverRefererOfWebsiteInUse();
    setTitle(m_tagName);

    std::weak_ptr<ViewController> weakSelf = shared_from_this();
    m_gridView->addInfiniteScrolling([weakSelf] {
        auto self = std::static_pointer_cast<ComicTagViewController>(weakSelf.lock());
        if (!self) return;
        // One load at a time; the one on its way stops the indicator when it ends.
        if (self->isLoading()) return;
        self->loadDataByPageIndex(self->m_comicPageIndex);
    });
    m_gridView->setShowsInfiniteScrolling(true);

    if (m_isFromTagsList) {
        auto glyph = IconFont::image("ion-close-round", kBarGlyphSide, Color::white(1),
                                     {kBarGlyphSide, kBarGlyphSide});
        m_closeItem = BarButtonItem::withImage(
            glyph.value_or(Image::named("close")), BarButtonStyle::Plain,
            "closeClicked:", [weakSelf](BarButtonItem&) {
                if (auto self = std::static_pointer_cast<ComicTagViewController>(weakSelf.lock()))
                    self->closeClicked();
            });
        navigationItem().setRightBarButtonItem(m_closeItem);
    }
}

unsigned ComicTagViewController::supportedInterfaceOrientations() const {
    return Device::current().isPad() ? OrientationMask::All : OrientationMask::Portrait;
}

void ComicTagViewController::closeClicked() {
    dismissViewController(false);
}

void ComicTagViewController::loadDataFromInternet() {
    showSpinner();
    loadDataByPageIndex(0);
}

void ComicTagViewController::showSpinner() {
    auto root = view();
    if (!m_spinner) m_spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::Gray);
    if (!m_spinner->superview()) root->addSubview(m_spinner);
    Point centre = m_gridView ? m_gridView->frame().center() : root->bounds().center();
    if (tabBarController()) centre.y -= kTabBarSpinnerLift;
    m_spinner->setSize({37, 37});
    m_spinner->setCenter(centre);
    m_spinner->startAnimating();
}

void ComicTagViewController::removeSpinner() {
    if (!m_spinner) return;
    m_spinner->stopAnimating();
    m_spinner->removeFromSuperview();
}

void ComicTagViewController::toast(const char* key) {
    auto root = view();
    Toast::show(*root, platform::localizedString(key), kToastDuration, ToastPosition::Center,
                Font::boldSystem(Device::current().isPad() ? 26 : 22));
}

void ComicTagViewController::loadDataByPageIndex(int64_t pageIndex) {
    if (pageIndex != 0 && m_nextPageJLink == kEndOfFeed) {
        toast(kNoMoreDataKey);
        if (m_gridView) m_gridView->stopInfiniteScrolling();
        return;
    }
    if (pageIndex != 0 && m_loadingPage) return;
    const auto link = pageIndex == 0 ? m_tagEntryUrl : m_nextPageJLink;
    if (!link || link->empty()) {
        pageFailed(nullptr, pageIndex);
        return;
    }
    if (pageIndex == 0) ++m_generation;
    m_loadingPage = pageIndex;

    auto self = std::static_pointer_cast<ComicTagViewController>(shared_from_this());
    const uint64_t generation = m_generation;
    // The answer (or, failing it, the cached page) is inflated and read on the worker that fetched it.
    platform::HttpClient::shared()->getThenOnMain(
        Common::urlRequestWithRefer(StaticParameters::getMangaRefer(), *link),
        // The pending page keeps its screen alive until it has been handled.
        [self, generation, pageIndex,
         link = *link](platform::HttpResponse response) -> platform::HttpClient::MainStep {
            auto page = response.ok() ? validPage(response.body) : nullptr;
            std::shared_ptr<CoverPageJson> cached;
            std::string refusal;
            if (page) {
                if (auto path = ComicFileManager::getjsonSavedPath(link))
                    (void)platform::writeFileAtomically(*path, response.body);
            } else {
                refusal = response.ok() ? "no feed page"
                                        : (response.error.empty() ? "HTTP " + std::to_string(response.status)
                                                                  : response.error);
                cached = cachedPage(link);
            }
            return [self, generation, pageIndex, link, page = std::move(page), cached = std::move(cached),
                    refusal = std::move(refusal)] {
                if (generation != self->m_generation) return; // superseded by a newer first page
                self->m_loadingPage.reset();
                if (!page) {
                    platform::log("tag page %s refused: %s", link.c_str(), refusal.c_str());
                    self->pageFailed(cached, pageIndex);
                    return;
                }
                self->handlePageData(page, pageIndex);
            };
        });
}

std::shared_ptr<CoverPageJson> ComicTagViewController::cachedPage(const std::string& link) {
    auto path = ComicFileManager::getjsonSavedPath(link);
    auto bytes = path ? platform::readFile(*path) : std::nullopt;
    return bytes ? validPage(*bytes) : nullptr;
}

void ComicTagViewController::pageFailed(std::shared_ptr<CoverPageJson> cached, int64_t pageIndex) {
    if (m_gridView) m_gridView->stopInfiniteScrolling();
    if (cached) {
        handlePageData(std::move(cached), pageIndex);
        return;
    }
    toast(kNotLoadMoreKey);
    if (pageIndex == 0) {
        removeSpinner();
        if (auto control = refreshControl()) control->endRefreshing();
    }
}

void ComicTagViewController::handlePageData(std::shared_ptr<CoverPageJson> page, int64_t pageIndex) {
    m_nextPageJLink = page->nextPageJLink();
    if (pageIndex != 0 && m_jsonData) {
        nlohmann::json covers =
            m_jsonData->mangaCovers() ? *m_jsonData->mangaCovers() : nlohmann::json::array();
        if (const auto* more = page->mangaCovers())
            for (const auto& comic : *more)
                covers.push_back(comic);
        m_jsonData->setMangaCovers(std::move(covers));
    } else {
        m_jsonData = page;
    }
    refreshGridView();
    if (m_gridView) m_gridView->stopInfiniteScrolling();
    if (pageIndex != 0) {
        ++m_comicPageIndex;
    } else {
        m_comicPageIndex = 1;
        removeSpinner();
    }
}

std::optional<std::string> ComicTagViewController::comicCoverUrl(int64_t row) {
    return m_jsonData ? m_jsonData->coverUrlByIndex(row) : std::nullopt;
}
std::optional<std::string> ComicTagViewController::comicName(int64_t row) {
    return m_jsonData ? m_jsonData->mangaNameByIndex(row) : std::nullopt;
}
std::optional<std::string> ComicTagViewController::comicLatestVol(int64_t row) {
    return m_jsonData ? m_jsonData->latestChByIndex(row) : std::nullopt;
}
std::optional<std::string> ComicTagViewController::comicDetailJsonUrl(int64_t row) {
    return m_jsonData ? m_jsonData->JLinkByIndex(row) : std::nullopt;
}
bool ComicTagViewController::comicIsOn(int64_t row) {
    // A missing flag counts as still being published.
    return !m_jsonData || m_jsonData->isOnByIndex(row) != std::optional<bool>(false);
}
int64_t ComicTagViewController::comicItemsNumber() {
    return m_jsonData ? m_jsonData->countOfMangaCovers() : 0;
}
