/*
 * Shows the chapter's display pages as the rows of a vertical collection view, with the reader's
 * page count as the row count. A row's height comes from its page file's header, which is read
 * once per path and cached. Its picture is decoded on a global queue and handed back to the main
 * thread, where it is shown only if the row is still visible. create builds the view over the
 * reader, wires the data source, the delegate and the double tap, and scrolls to the start row.
 * The download pipeline then calls pageProgress and pageImageArrived; the latter drops the cached
 * size and reloads that image's rows. Cells that leave the screen drop their bitmaps, and scroll
 * reports tell the reader its current page.
 */
#include "Classes/Reader/ReaderStrip.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Classes/App/Common.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "Classes/Reader/ImageViewCell.h"
#include "Classes/Reader/ReaderLayout.h"
#include "Classes/Reader/ReaderPageIndex.h"
#include "Classes/Reader/ReaderStripGeometry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/BitmapBudget.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

namespace {

bool pref(const char* key) {
    return platform::Preferences::standard().boolForKey(key);
}

// Incremented by the decode block when it runs on the main thread, and read by mainThreadDecodes
// from any thread, hence atomic.
std::atomic<int64_t> g_mainThreadDecodes{0};

// Most headers give the size in their first KiB; JPEG metadata segments can push the size marker further,
// so a second read takes up to 256 KiB.
constexpr size_t kFirstHeaderBytes = 16 * 1024;
constexpr size_t kHeaderBytes = 256 * 1024;

} // namespace

std::shared_ptr<ReaderStrip> ReaderStrip::create(const std::shared_ptr<ComicReaderViewController>& reader,
                                                 int64_t startRow) {
    // Built with new because the constructor is private. It is owned by a shared_ptr before
    // anything else, because the tap closure and cellForItem's weak_from_this need that ownership.
    auto strip = std::shared_ptr<ReaderStrip>(new ReaderStrip(reader));
    auto layout = std::make_shared<CollectionViewFlowLayout>();
    layout->scrollDirection = ScrollDirection::Vertical;
    layout->minimumLineSpacing = 0;
    layout->minimumInteritemSpacing = 0;
    // Built while a notched phone is turned, the strip keeps clear of the housing as a turn leaves it.
    const ReaderLayout::Screen screen{Device::current().isPad(),
                                      isLandscape(Screen::main().interfaceOrientation()),
                                      Device::current().portraitScreenSize()};
    // When insetStripFrame gives no frame, the strip takes the reader view's own frame.
    const Rect frame = ReaderLayout::insetStripFrame(screen, reader->view()->bounds().size)
                           .value_or(reader->view()->frame());
    auto cv = std::make_shared<CollectionView>(frame, layout);
    strip->m_collectionView = cv;
    // The strip serves as both delegate and data source; remove clears both again.
    cv->setDelegate(std::static_pointer_cast<CollectionViewDelegate>(strip));
    cv->setDataSource(std::static_pointer_cast<CollectionViewDataSource>(strip));
    cv->setContentInset({});
    cv->setBackgroundColor(Color::clear());
    cv->setAllowsSelection(false);
    reader->view()->addSubview(cv);
    cv->registerCell(ReaderStripGeometry::kPageCellIdentifier,
                     [] { return std::make_shared<ImageViewCell>(); });

    // The closure holds the strip weakly, since the strip itself owns the recognizer; a strong
    // capture would keep both alive.
    std::weak_ptr<ReaderStrip> weak = strip;
    strip->m_doubleTap = GestureRecognizer::tap(
        "handleDoubleTap",
        [weak](GestureRecognizer& g) {
            if (auto self = weak.lock())
                self->handleDoubleTap(g.locationInView(self->m_collectionView.get()));
        },
        2);
    // The reader's single tap waits for the double tap to fail, so a double tap is not also taken
    // as a single tap.
    if (auto& single = reader->singleTap()) single->requireToFail(strip->m_doubleTap);
    cv->addGestureRecognizer(strip->m_doubleTap);

    const int64_t n = reader->pagesCount();
    // When startRow gives no row, the strip neither scrolls nor reports a page to the reader.
    if (auto row = ReaderStripGeometry::startRow(startRow, n)) {
        strip->scrollToRowAtTop(*row);
        reader->bookControllerDidTurnToPage(*row);
    }
    // Sent to the back so the reader's other subviews stay above the strip.
    reader->view()->sendSubviewToBack(cv.get());
    return strip;
}

int64_t ReaderStrip::mainThreadDecodes() {
    return g_mainThreadDecodes.load();
}

// Detaches the view as remove does. remove returns at once when there is no view, so a later
// explicit call costs nothing.
ReaderStrip::~ReaderStrip() {
    remove();
}

void ReaderStrip::remove() {
    if (!m_collectionView) return;
    m_collectionView->removeFromSuperview();
    // The view can outlive the strip, since collectionView hands it out, so its delegate and data
    // source are cleared after it leaves its superview.
    m_collectionView->setDelegate(std::weak_ptr<CollectionViewDelegate>{});
    m_collectionView->setDataSource(std::weak_ptr<CollectionViewDataSource>{});
}

bool ReaderStrip::isPhone() const {
    return !Device::current().isPad();
}

int64_t ReaderStrip::imageIndexOfRow(int64_t row) const {
    auto r = reader();
    // A missing reader counts as not split, so the row is then the image index itself.
    return ReaderPageIndex::imageIndexOfPage(row, r && r->isLandscapeVol());
}

std::optional<std::string> ReaderStrip::pagePath(int64_t row) const {
    auto r = reader();
    if (!r || !r->comicVolume()) return std::nullopt;
    const auto& volume = r->comicVolume();
    // In a split chapter, rows 6 and 7 both give image 3, so both halves read the same file. An
    // image outside the page list has no path, and its row shows the ring.
    const int64_t image = imageIndexOfRow(row);
    if (image < 0 || image >= volume->countOfPages()) return std::nullopt;
    auto name = ComicFileManager::getImageNameByChapter(volume->chapterName(), volume->pageId(image));
    return ComicFileManager::getMangaImageSavePathByWebsite(volume->website(), volume->comicName(), name);
}

std::optional<Size> ReaderStrip::getImageSizeWithoutLoading(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string head;
    std::optional<platform::media::ImageSize> size;
    // Reads 16 KiB first. Only if no size is found there and the file filled the whole read does
    // it read on to 256 KiB and parse again from the start.
    for (size_t want : {kFirstHeaderBytes, kHeaderBytes}) {
        const size_t had = head.size();
        head.resize(want);
        in.read(head.data() + had, static_cast<std::streamsize>(want - had));
        // gcount trims the buffer to what was actually read, so a short file leaves no padding for
        // the parser.
        head.resize(had + static_cast<size_t>(in.gcount()));
        size = platform::media::imageSizeOf(head);
        // A read shorter than asked means end of file, so a larger read would find nothing more.
        if (size || head.size() < want) break;
    }
    if (!size) return std::nullopt;
    const auto limits = platform::media::decodeLimits();
    // A size the decode limits reject counts as unknown, the same as an unreadable header.
    if (size->width <= 0 || size->height <= 0 || size->width > limits.maxDimension ||
        size->height > limits.maxDimension ||
        static_cast<int64_t>(size->width) * size->height > limits.maxPixels)
        return std::nullopt;
    return Size{static_cast<double>(size->width), static_cast<double>(size->height)};
}

int ReaderStrip::numberOfItems(CollectionView&, int) {
    auto r = reader();
    // Without a reader the strip has no rows.
    return r ? static_cast<int>(r->pagesCount()) : 0;
}

std::optional<Size> ReaderStrip::sizeForItem(CollectionView& cv, IndexPath ip) {
    const double w = cv.frame().size.width;
    auto path = pagePath(ip.row);
    // Stays nullopt for a missing file, so rowHeight sizes the row as a page of unknown size; the
    // width is always the view's.
    std::optional<Size> pixels;
    std::error_code ec;
    // With the error_code overload, a file system error gives false instead of throwing, and
    // counts as a missing file.
    if (path && std::filesystem::exists(*path, ec)) {
        // Every reload lays out every row: a written file's header is read once.
        auto known = m_pixelSizes.find(*path);
        if (known == m_pixelSizes.end())
            known = m_pixelSizes.emplace(*path, getImageSizeWithoutLoading(*path)).first;
        pixels = known->second;
    }
    auto r = reader();
    return Size{w, ReaderStripGeometry::rowHeight(w, pixels, r && r->isLandscapeVol(), isPhone())};
}

std::shared_ptr<CollectionViewCell> ReaderStrip::cellForItem(CollectionView& cv, IndexPath ip) {
    auto cell = std::static_pointer_cast<ImageViewCell>(
        cv.dequeueReusableCell(ReaderStripGeometry::kPageCellIdentifier, ip));
    auto& page = *cell->imageScrollView();
    // Zoom and progress are reset first, because the cell may come from another row.
    page.setZoomScale(1);
    page.updateProgress(0);
    // A reused cell never shows another row's picture.
    page.zoomImageView()->setImage(std::nullopt);
    auto path = pagePath(ip.row);
    std::error_code ec;
    auto& ring = page.radialView();
    // A page not yet on disk shows the ring, labelled with its 1-based row (row 0 shows 1), until
    // pageImageArrived reloads it.
    if (!path || !std::filesystem::exists(*path, ec)) {
        page.reloadBegin();
        if (ring) {
            ring->setHidden(false);
            ring->setLabel(std::to_string(ip.row + 1));
        }
        return cell;
    }
    if (ring) ring->setHidden(true);
    auto r = reader();
    const bool split = r && r->isLandscapeVol();
    // Which half of the image this row shows depends on the row and on the stored preference.
    const bool left = ReaderPageGeometry::showsLeftHalf(ip.row, false, pref("no_exchange_after_cut"));
    const double scale = Screen::main().scale();
    // Scale and fit are read here on the main thread, so the background block uses only captured
    // values.
    const auto fit = ReaderPageGeometry::decodeFit(Device::current().portraitScreenSize(), scale, split);
    std::weak_ptr<ReaderStrip> weak = weak_from_this();
    std::weak_ptr<ComicReaderViewController> weakReader = m_reader;
    // Shared by pointer so that the block can count down even after the strip is gone;
    // decodesInFlight reads it.
    auto inFlight = m_inFlight;
    ++*inFlight;
    platform::DispatchQueue::global(platform::QueuePriority::Default)
        ->async([weak, weakReader, inFlight, ip, file = *path, split, left, scale, fit] {
            if (platform::isMainThread()) ++g_mainThreadDecodes;
            auto bytes = platform::readFile(file);
            // A missing or unreadable file, or bytes the codec cannot decode, leaves image empty,
            // and every later step is skipped.
            auto image = bytes ? platform::media::decodeImage(*bytes, scale, fit) : std::nullopt;
            // A split chapter keeps only this row's half.
            if (image && split) image = Common::halfCutImage(*image, left);
            // Shared as it is: the main thread takes the bitmap without copying it. Counted against the
            // bitmap budget while a cell shows it; a page the budget cannot take is refused.
            std::shared_ptr<const platform::media::Image> shared;
            if (image && image->width > 0 && image->height > 0)
                shared = platform::media::keepWithinBudget(std::move(*image));
            platform::DispatchQueue::main()->async([weak, weakReader, inFlight, ip, shared] {
                // Counted down before any early return, so each started decode is counted down
                // exactly once.
                --*inFlight;
                auto self = weak.lock();
                // If the strip, the reader or the view is gone, the picture is dropped.
                if (!self || !weakReader.lock() || !self->m_collectionView) return;
                auto& cv = *self->m_collectionView;
                auto visible = cv.indexPathsForVisibleItems();
                // The row may have scrolled away during the decode. The picture is then dropped,
                // and cellForItem decodes again when the row returns.
                if (std::find(visible.begin(), visible.end(), ip) == visible.end()) return;
                auto shown = std::dynamic_pointer_cast<ImageViewCell>(cv.cellForItem(ip));
                if (!shown) return;
                auto& page = *shown->imageScrollView();
                if (!shared) {
                    // Not an image, or more than the bitmaps may take now: the ring stays instead of a
                    // picture, and the row is decoded again when it shows again.
                    page.reloadBegin();
                    return;
                }
                const auto& img = *shared;
                const double w = cv.frame().size.width;
                // Keeps the image's aspect ratio at the strip's width: a 1000 by 1500 image in a
                // 400-point strip is 600 points high.
                const double h = w * img.height / img.width;
                // A fresh image view per picture: the display holds a view's old picture until its new one
                // has loaded, and a reused cell's old picture is another row's.
                page.showZoomedImage(shared);
                page.setFrame({0, 0, w, h});
                page.zoomImageView()->setFrame({0, 0, w, h});
                page.setContentSize({w, h});
                // When needsReload finds the laid-out height and the picture's height apart, the
                // row is reloaded so that sizeForItem lays it out again.
                if (ReaderStripGeometry::needsReload(shown->contentView().bounds().size.height, h,
                                                     !Device::current().isPad()))
                    cv.reloadItems({ip});
            });
        });
    return cell;
}

int64_t ReaderStrip::indexPathForCenterItem() const {
    auto r = reader();
    const int64_t n = r ? r->pagesCount() : 0;
    // Without a reader or a view it gives the last row, or 0 for an empty chapter.
    if (!r || !m_collectionView) return std::max<int64_t>(n - 1, 0);
    const Rect b = r->view()->bounds();
    // The middle of the reader's view is converted into the collection view's coordinates for the
    // hit test.
    const Point centre = r->view()->convertPointTo(
        {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, m_collectionView.get());
    if (auto ip = m_collectionView->indexPathForItemAtPoint(centre)) return ip->row;
    auto visible = m_collectionView->indexPathsForVisibleItems();
    // The middle can miss every item; the first visible row is taken then.
    if (!visible.empty()) return visible.front().row;
    return std::max<int64_t>(n - 1, 0);
}

int64_t ReaderStrip::currentRow() const {
    auto r = reader();
    if (!r || !m_collectionView) return 0;
    const auto& cv = *m_collectionView;
    return ReaderPageIndex::stripCurrentPage(cv.contentOffset().y, cv.contentSize().height,
                                             cv.frame().size.height, indexPathForCenterItem(),
                                             r->pagesCount());
}

void ReaderStrip::scrollToRowAtTop(int64_t row) {
    auto r = reader();
    if (!r || !m_collectionView) return;
    // startRow clamps the row to the chapter. When it gives no row, there is no scroll.
    if (auto clamped = ReaderStripGeometry::startRow(row, r->pagesCount()))
        m_collectionView->scrollToItem(IndexPath::forItem(static_cast<int>(*clamped), 0),
                                       CollectionView::ScrollPosition::Top, false);
}

void ReaderStrip::pageProgress(int64_t imageIndex, int tenths) {
    if (!m_collectionView) return;
    // A split image lies on two rows, so every visible row of that image gets the progress.
    for (auto& ip : m_collectionView->indexPathsForVisibleItems())
        if (imageIndexOfRow(ip.row) == imageIndex)
            if (auto cell = std::dynamic_pointer_cast<ImageViewCell>(m_collectionView->cellForItem(ip)))
                cell->imageScrollView()->updateProgress(tenths);
}

void ReaderStrip::pageImageArrived(int64_t imageIndex) {
    auto r = reader();
    if (!r || !m_collectionView) return;
    std::vector<IndexPath> rows;
    const int64_t n = r->pagesCount();
    // Candidates are the image index itself and 2i and 2i+1, and imageIndexOfRow keeps only the
    // rows that map back. For image 3 unsplit, row 3 stays and rows 6 and 7 drop; split, row 3
    // maps to 1 and drops, while 6 and 7 stay. For image 0, row 0 comes twice, and the find skips
    // the repeat.
    for (int64_t row : {imageIndex, 2 * imageIndex, 2 * imageIndex + 1})
        if (row < n && imageIndexOfRow(row) == imageIndex &&
            std::find(rows.begin(), rows.end(), IndexPath::forItem(static_cast<int>(row), 0)) == rows.end())
            rows.push_back(IndexPath::forItem(static_cast<int>(row), 0));
    for (const auto& ip : rows)
        if (auto path = pagePath(ip.row)) m_pixelSizes.erase(*path);
    if (!rows.empty()) m_collectionView->reloadItems(rows);
}

void ReaderStrip::didEndDisplayingCell(CollectionView&, CollectionViewCell& cell, IndexPath) {
    // A cell off screen lets its bitmap go, so memory does not grow with the chapter.
    if (auto* page = dynamic_cast<ImageViewCell*>(&cell))
        page->imageScrollView()->zoomImageView()->setImage(std::nullopt);
    // Each cell that leaves reports the centre row to the reader as its current page.
    if (auto r = reader()) r->bookControllerDidTurnToPage(indexPathForCenterItem());
}

void ReaderStrip::scrollViewDidEndDecelerating(ScrollView&) {
    // Once a fling settles, the offset rule decides which page is reported.
    if (auto r = reader()) r->bookControllerDidTurnToPage(currentRow());
}

void ReaderStrip::scrollViewWillBeginDragging(ScrollView& sv) {
    auto r = reader();
    if (!r) return;
    r->enterFullScreen();
    // endDrag judges, from the offset, the content height, the frame and the drag velocity,
    // whether the drag goes past either end into the neighbouring chapter.
    switch (ReaderStripGeometry::endDrag(sv.contentOffset().y, sv.contentSize().height,
                                         sv.frame().size.height, sv.dragVelocity().y)) {
    case ReaderStripGeometry::EndDrag::PreviousChapter:
        r->volumePreviousButtonClicked(false);
        break;
    case ReaderStripGeometry::EndDrag::NextChapter:
        // Only the step to the next chapter calls showFullScreenAds first; the step to the
        // previous one does not.
        r->showFullScreenAds();
        r->volumeNextButtonClicked();
        break;
    case ReaderStripGeometry::EndDrag::None:
        break;
    }
}

void ReaderStrip::handleDoubleTap(Point location) {
    // Stored inverted: set means double-tap zoom is off.
    if (pref("doubleTapToZoom") || !m_collectionView) return;
    auto ip = m_collectionView->indexPathForItemAtPoint(location);
    auto cell = ip ? std::dynamic_pointer_cast<ImageViewCell>(m_collectionView->cellForItem(*ip)) : nullptr;
    if (!cell) return;
    // In portrait the tapped row is first centred, with animation, and then zoomed.
    if (isPortrait(Screen::main().interfaceOrientation()))
        m_collectionView->scrollToItem(*ip, CollectionView::ScrollPosition::CenteredVertically, true);
    auto& page = *cell->imageScrollView();
    // The tap point is converted into the image view's coordinates, so the zoom centres on what
    // was tapped.
    page.handleZoom(m_collectionView->convertPointTo(location, page.zoomImageView().get()));
    // Zooming enters full screen only while the navigation bar is still visible.
    if (auto r = reader(); r && !r->navigationBarIsInvisible()) r->enterFullScreen();
}
