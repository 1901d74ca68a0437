// The reader's thumbnail strip: thumbnails rendered from the page files on the low-priority queue, one
// page decoded at a time, kept on the main thread in a set bounded by bytes. The loader renders what the
// budget holds from the chapter's start; past that, a thumbnail is rendered when the strip shows it.

#include <filesystem>

#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Reader/ComicPageViewController.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "Classes/Reader/ReaderStrip.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Preferences.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

namespace {

constexpr const char* kIsScrollToLeft = "isScrollToLeft";

constexpr const char* kPublishFunction = "-[ComicReaderViewController displayThumbnailImage:atIndex:]";
constexpr const char* kBigImageFunction = "-[ComicReaderViewController displayThumbnailOfBigImage:atIndex:]";
constexpr const char* kThumbNilLog = "%s [Line %d] thumb is nil or extend border,index %d, count %lu";
constexpr const char* kThumbClearedLog = "%s [Line %d] thumb is cleared,reload";
constexpr const char* kThumbnailNilLog = "%s [Line %d] thumbnailImage %d is nil, count %lu";

bool pref(const char* key) {
    return platform::Preferences::standard().boolForKey(key);
}

// A thumbnail (at most 120 × 160 pixels) is drawn from its page decoded no larger than this: a page
// declaring a huge picture costs a few megabytes here, and a long strip page keeps some width.
constexpr platform::media::DecodeFit kThumbnailSourceFit{
    .maxWidth = 512, .maxHeight = 2048, .codecSlack = platform::media::kScreenCodecSlack};

std::shared_ptr<const platform::media::Image> decodeFile(const std::optional<std::string>& path,
                                                         const platform::media::DecodeFit& fit = {}) {
    if (!path) return nullptr;
    auto bytes = platform::readFile(*path);
    if (!bytes) return nullptr;
    auto image = platform::media::decodeImage(*bytes, 1, fit);
    return image ? std::make_shared<const platform::media::Image>(std::move(*image)) : nullptr;
}

std::optional<Image> renderThumbnail(const std::shared_ptr<const platform::media::Image>& page, Size size,
                                     double scale) {
    if (!page) return std::nullopt;
    auto thumbnail = ReaderThumbnails::render(*page, size, scale);
    if (!thumbnail) return std::nullopt;
    return Image::fromBitmap(std::make_shared<const platform::media::Image>(std::move(*thumbnail)));
}

// The file of image `image` of a page list, as the page batch writes it.
std::optional<std::string> pageFileOf(const ChapterJson& volume, int64_t image,
                                      const std::string& chapterName, const std::string& website,
                                      const std::string& comicName) {
    auto name = ComicFileManager::getImageNameByChapter(chapterName, volume.pageId(image));
    return ComicFileManager::getMangaImageSavePathByWebsite(website, comicName, name);
}

} // namespace

// The strip asks the reader through these; they hold the reader weakly.
struct ComicReaderViewController::ThumbnailStripHooks final : ThumbnailStripDataSource,
                                                              ThumbnailStripDelegate {
    explicit ThumbnailStripHooks(std::weak_ptr<ViewController> reader) : reader(std::move(reader)) {}
    std::shared_ptr<ComicReaderViewController> self() const {
        return std::static_pointer_cast<ComicReaderViewController>(reader.lock());
    }
    size_t numberOfImagesForThumbStripView(ThumbnailStripView&) override {
        auto r = self();
        return r ? r->numberOfImagesForThumbStripView() : 0;
    }
    std::optional<Image> thumbStripViewImageAtIndex(ThumbnailStripView&, size_t index) override {
        auto r = self();
        return r ? r->thumbStripViewImageAtIndex(index) : std::nullopt;
    }
    void thumbStripViewDidSelectImageWithIndex(ThumbnailStripView&, size_t index) override {
        if (auto r = self()) r->thumbStripViewDidSelectImageWithIndex(index);
    }
    std::weak_ptr<ViewController> reader;
};

std::shared_ptr<ThumbnailStripView> ComicReaderViewController::thumbnailStrip() const {
    return std::dynamic_pointer_cast<ThumbnailStripView>(m_thumbStripView);
}

Size ComicReaderViewController::thumbnailSize() const {
    return ReaderThumbnails::thumbnailSize(Device::current().isPad());
}

std::optional<Image>
ComicReaderViewController::thumbnailWithImage(const std::shared_ptr<const platform::media::Image>& image,
                                              Size size) const {
    return renderThumbnail(image, size, Screen::main().scale());
}

void ComicReaderViewController::initThumbImages() {
    resetThumbImages();
    loadThumbnailConcurrently();
}

void ComicReaderViewController::resetThumbImages() {
    m_thumbnailSize = thumbnailSize();
    auto volume = shownChapter().comicVolume;
    // One per image of the page list, also in a split chapter: a direction switch reverses it whole.
    const int64_t count = volume ? std::max<int64_t>(0, volume->countOfPages()) : 0;
    const double scale = Screen::main().scale() == 2 ? 2 : 1;
    auto blank = std::make_shared<const platform::media::Image>(platform::media::Image::blank(
        static_cast<int>(m_thumbnailSize.width * scale), static_cast<int>(m_thumbnailSize.height * scale)));
    // Every index shows the one placeholder until its thumbnail is kept.
    auto thumbnails = std::make_unique<ReaderThumbnails::ThumbnailSet>(count, Image::fromBitmap(blank));
    {
        std::lock_guard lock(*m_saveMutex);
        m_thumbnails = std::move(thumbnails);
    }
    ++m_thumbSet;
    m_thumbsAsked.clear();
    m_thumbsAskedSet.clear();
    if (auto strip = thumbnailStrip()) {
        if (!m_thumbHooks) m_thumbHooks = std::make_shared<ThumbnailStripHooks>(weak_from_this());
        strip->setDataSource(m_thumbHooks);
        strip->setStripDelegate(m_thumbHooks);
        strip->reloadData();
        // A curl under way is turning to the page the container now counts.
        const int64_t shown = m_pageViewController ? (m_pageViewController->isTransitionInFlight()
                                                          ? int64_t{m_pageViewController->pageNumber()}
                                                          : m_pageViewController->currentPage())
                              : m_strip            ? m_strip->indexPathForCenterItem()
                                                   : toPageNum();
        selectThumbnailOfDisplayPage(shown);
    }
}

std::optional<std::string> ComicReaderViewController::localImagePath(int64_t index) const {
    const auto& chapter = shownChapter();
    auto volume = chapter.comicVolume;
    if (!volume || index < 0 || index >= volume->countOfPages()) return std::nullopt;
    const int64_t image =
        ReaderThumbnails::imageOfStripIndex(index, volume->countOfPages(), pref(kIsScrollToLeft));
    return pageFileOf(*volume, image, chapter.chapterName, chapter.comicWebsite, chapter.comicName);
}

std::shared_ptr<const platform::media::Image> ComicReaderViewController::imageAtIndex(int64_t index) const {
    return decodeFile(localImagePath(index));
}

void ComicReaderViewController::loadThumbnailConcurrently() {
    // What names the page files is taken here, on the main thread: a chapter change in place replaces the
    // page list and the names while the walk runs. Each path is made on the worker, just before its page
    // is read, so a long chapter costs the main thread nothing per page.
    const auto& chapter = shownChapter();
    std::shared_ptr<const ChapterJson> volume = chapter.comicVolume;
    const int64_t count = volume ? volume->countOfPages() : 0;
    const bool rightToLeft = pref(kIsScrollToLeft);
    const Size size = m_thumbnailSize;
    const double scale = Screen::main().scale();
    const uint64_t generation = m_generation;
    // As many as the budget holds; the strip asks for the others it shows.
    const size_t room = m_thumbnails->room();
    auto stop = m_stopLoadThumbs.shared();
    auto inFlight = m_thumbLoadsInFlight;
    ++*inFlight;
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::dispatchGlobal(
        platform::QueuePriority::Low,
        [volume, count, chapterName = chapter.chapterName, comicName = chapter.comicName,
         website = chapter.comicWebsite, size, scale, generation, room, rightToLeft, stop, inFlight, weak] {
            size_t rendered = 0;
            for (int64_t index : ReaderThumbnails::walkOrder(count, rightToLeft)) {
                if (stop->exchange(false)) break;
                if (rendered >= room) break;
                const int64_t image = ReaderThumbnails::imageOfStripIndex(index, count, rightToLeft);
                auto path = pageFileOf(*volume, image, chapterName, website, comicName);
                // Decoded, drawn small and released before the next page is read.
                auto thumbnail = renderThumbnail(decodeFile(path, kThumbnailSourceFit), size, scale);
                if (!thumbnail) continue;
                ++rendered;
                platform::dispatchMain([weak, stop, generation, rightToLeft, index, thumbnail] {
                    auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
                    if (!self || *stop || self->m_generation != generation) return;
                    // Drawn for the order before a direction switch: its index now names another page.
                    if (pref(kIsScrollToLeft) != rightToLeft) return;
                    self->displayThumbnailImage(thumbnail, index);
                });
            }
            --*inFlight;
        });
}

void ComicReaderViewController::displayThumbnailImage(const std::optional<Image>& image, int64_t index) {
    const int64_t count = m_thumbnails->count();
    if (count > 0 && (index < 0 || index >= count)) return;
    if (!image || count == 0) {
        platform::log(kThumbNilLog, kPublishFunction, __LINE__, static_cast<int>(index),
                      static_cast<unsigned long>(count));
        return;
    }
    {
        // Kept in place: the others are neither copied nor moved.
        std::lock_guard lock(*m_saveMutex);
        m_thumbnails->put(index, *image);
    }
    auto strip = thumbnailStrip();
    if (!strip) return;
    strip->reloadImageAtIndex(static_cast<size_t>(index));
    if (strip->selectedIndex() == static_cast<size_t>(index)) strip->repositionEnlargedThumbnail();
}

void ComicReaderViewController::displayThumbnailOfBigImage(int64_t page) {
    const auto& chapter = shownChapter();
    auto volume = chapter.comicVolume;
    if (!volume || page < 0 || page >= volume->countOfPages()) return;
    if (!m_thumbnails->empty()) {
        // A page the strip does not show, arriving once the budget is full, waits until it is shown: a long
        // chapter's download renders no thumbnail nobody looks at.
        const int64_t index =
            ReaderThumbnails::imageOfStripIndex(page, m_thumbnails->count(), pref(kIsScrollToLeft));
        auto strip = thumbnailStrip();
        const bool shown = strip && strip->viewOfThumbnail(static_cast<size_t>(index));
        if (!shown && !m_thumbnails->holds(index) && !m_thumbnails->hasRoomForAnother()) return;
    }
    auto name = ComicFileManager::getImageNameByChapter(chapter.chapterName, volume->pageId(page));
    auto path =
        ComicFileManager::getMangaImageSavePathByWebsite(chapter.comicWebsite, chapter.comicName, name);
    const Size size = thumbnailSize();
    const double scale = Screen::main().scale();
    const uint64_t generation = m_generation;
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::dispatchGlobal(platform::QueuePriority::Low, [path, size, scale, generation, page, weak] {
        auto thumbnail = renderThumbnail(decodeFile(path, kThumbnailSourceFit), size, scale);
        platform::dispatchMain([weak, generation, page, thumbnail] {
            auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
            // A page of a chapter this reader no longer shows.
            if (!self || self->m_generation != generation) return;
            const auto& thumbnails = *self->m_thumbnails;
            if (thumbnails.empty()) {
                self->initThumbImages();
                platform::log(kThumbClearedLog, kBigImageFunction, __LINE__);
                return;
            }
            // The order is read now: the direction may have flipped while the page was drawn.
            const int64_t index =
                ReaderThumbnails::imageOfStripIndex(page, thumbnails.count(), pref(kIsScrollToLeft));
            if (thumbnail && index >= 0 && index < thumbnails.count()) {
                self->displayThumbnailImage(thumbnail, index);
                return;
            }
            platform::log(kThumbnailNilLog, kBigImageFunction, __LINE__, static_cast<int>(index),
                          static_cast<unsigned long>(thumbnails.count()));
        });
    });
}

size_t ComicReaderViewController::numberOfImagesForThumbStripView() const {
    auto volume = shownChapter().comicVolume;
    return volume ? static_cast<size_t>(std::max<int64_t>(0, volume->countOfPages())) : 0;
}

std::optional<Image> ComicReaderViewController::thumbStripViewImageAtIndex(size_t index) {
    const auto i = static_cast<int64_t>(index);
    std::optional<Image> image;
    bool kept = false;
    {
        std::lock_guard lock(*m_saveMutex);
        m_thumbnails->touch(i);
        image = m_thumbnails->at(i);
        kept = m_thumbnails->holds(i);
    }
    if (!image || kept) return image;
    // A running loader renders the first pages of its walk; any other placeholder shown is rendered now.
    const int64_t count = m_thumbnails->count();
    const int64_t walked = pref(kIsScrollToLeft) ? count - 1 - i : i;
    const bool loaderComes =
        thumbnailLoadsInFlight() > 0 && walked < static_cast<int64_t>(m_thumbnails->room());
    if (!loaderComes && m_thumbsAskedSet.insert(i).second) {
        m_thumbsAsked.push_back(i);
        if (!m_thumbRendering) {
            m_thumbRendering = true;
            std::weak_ptr<ViewController> weak = weak_from_this();
            platform::dispatchMain([weak] {
                if (auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock()))
                    self->renderNextShownThumbnail();
            });
        }
    }
    return image;
}

void ComicReaderViewController::renderNextShownThumbnail() {
    m_thumbRendering = false;
    auto strip = thumbnailStrip();
    while (!m_thumbsAsked.empty()) {
        const int64_t index = m_thumbsAsked.front();
        m_thumbsAsked.pop_front();
        m_thumbsAskedSet.erase(index);
        // Scrolled out of view, or kept meanwhile.
        if (m_hasLeft || !strip || !strip->viewOfThumbnail(static_cast<size_t>(index)) ||
            m_thumbnails->holds(index))
            continue;
        auto path = localImagePath(index);
        if (!path) continue;
        m_thumbRendering = true;
        const Size size = m_thumbnailSize;
        const double scale = Screen::main().scale();
        const uint64_t set = m_thumbSet;
        const bool rightToLeft = pref(kIsScrollToLeft);
        std::weak_ptr<ViewController> weak = weak_from_this();
        platform::dispatchGlobal(
            platform::QueuePriority::Low, [path, size, scale, set, rightToLeft, index, weak] {
                auto thumbnail = renderThumbnail(decodeFile(path, kThumbnailSourceFit), size, scale);
                platform::dispatchMain([weak, thumbnail, set, rightToLeft, index] {
                    auto self = std::static_pointer_cast<ComicReaderViewController>(weak.lock());
                    if (!self) return;
                    if (thumbnail && !self->m_hasLeft && self->m_thumbSet == set &&
                        pref(kIsScrollToLeft) == rightToLeft)
                        self->displayThumbnailImage(thumbnail, index);
                    self->renderNextShownThumbnail();
                });
            });
        return;
    }
}

void ComicReaderViewController::thumbStripViewDidSelectImageWithIndex(size_t index) {
    const int64_t count = static_cast<int64_t>(numberOfImagesForThumbStripView());
    if (static_cast<int64_t>(index) >= count) return;
    // The order the strip is drawn in: a phone that suspended right to left at load reads left to right.
    const auto target = ReaderThumbnails::selection(static_cast<int64_t>(index), count, pref(kIsScrollToLeft),
                                                    isLandscapeVol());
    if (m_strip) {
        m_strip->collectionView()->scrollToItem({0, static_cast<int>(target.displayPage)},
                                                CollectionView::ScrollPosition::CenteredVertically, false);
    } else if (m_pageViewController) {
        const auto& shown = m_pageViewController->viewControllers();
        const bool secondOfSpread = shown.size() >= 2 && shown[1]->viewIfLoaded() &&
                                    shown[1]->viewIfLoaded()->tag() == target.displayPage;
        if (secondOfSpread || target.displayPage == m_pageViewController->currentPage()) return;
        m_pageViewController->moveToPage(target.displayPage);
    } else {
        return;
    }
    updateHisItem(target.historyPage);
    checkNightMode();
}

void ComicReaderViewController::selectThumbnailOfDisplayPage(int64_t page) {
    auto strip = thumbnailStrip();
    if (!strip || page < 0) return;
    const auto index = static_cast<size_t>(ReaderThumbnails::stripIndexOfDisplay(page, isLandscapeVol()));
    if (strip->selectedIndex() != index) strip->setSelectedIndex(index, true);
}

void ComicReaderViewController::reverseThumbImages() {
    {
        std::lock_guard lock(*m_saveMutex);
        m_thumbnails->mirror();
    }
    // Asked for in the order before the switch: the strip asks again as it reloads.
    m_thumbsAsked.clear();
    m_thumbsAskedSet.clear();
    if (auto strip = thumbnailStrip()) strip->reloadData();
    afterDelay(kThumbnailReloadDelay, [](ComicReaderViewController& r) { r.loadThumbnailConcurrently(); });
}
