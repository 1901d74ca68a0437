/*
 * Shows one page image in a zoomable scroll view. A display index becomes an image index and a
 * file path through the chapter; the file is decoded (halved for a split chapter's wide page), and
 * the bitmap is shared with any other page view showing the same file, half and scale. setIndex
 * and checkImageUpdate go through displayImage, which shows the picture, the error button, or the
 * progress ring while the file is still missing. showZoomedImage builds a new image view at the
 * fitted frame and resets zoom limits to 0.5 to 2; setMaxMinZoomScalesForCurrentBounds later moves
 * them around the fitted scale. m_isZoomed is shared by the double-tap handlers and the
 * end-of-zoom callback.
 */
#include "Classes/Reader/ImageScrollView.h"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "Classes/App/Common.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Reader/ComicReaderViewController.h"
#include "Classes/Reader/ReaderLayout.h"
#include "Classes/Reader/ReaderPageIndex.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "platform/media/BitmapBudget.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

namespace {

// Each call asks the standard preferences again, so a setting changed while the reader is open
// counts from the next call on.
bool pref(const char* key) {
    return platform::Preferences::standard().boolForKey(key);
}

// Tint of the progress ring's completed slices.
const Color kSkyBlue = Color::rgb255(0, 178, 238);

// The screen's size in the current interface orientation.
Size currentScreenSize() {
    // In landscape the portrait size is swapped: a portrait 390 x 844 becomes 844 x 390.
    const Size portrait = Device::current().portraitScreenSize();
    return isLandscape(Screen::main().interfaceOrientation()) ? Size{portrait.height, portrait.width}
                                                              : portrait;
}

// The bitmaps of page files that page views show now, by file (as it is now), half and scale: held
// weakly, so a bitmap lives no longer than the views showing it.
std::shared_ptr<const platform::media::Image>
shownPageBitmap(const std::string& path, bool split, bool left, double scale,
                const std::function<std::shared_ptr<const platform::media::Image>()>& decode) {
    // Write time and size are part of the key, so a file rewritten since its bitmap was decoded
    // gets a new key and a fresh decode. If either query fails (the file is missing), nothing is
    // returned and decode is never called.
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(path, ec);
    const auto size = ec ? 0 : std::filesystem::file_size(path, ec);
    if (ec) return nullptr;
    // The key joins path, write ticks, byte size, half ("L", "R" or empty when not split) and
    // scale, e.g. "page.jpg|<ticks>|2048|L|2.000000".
    const std::string key = path + "|" + std::to_string(written.time_since_epoch().count()) + "|" +
                            std::to_string(size) + "|" + (split ? (left ? "L" : "R") : "") + "|" +
                            std::to_string(scale);
    // Page views may be built on more than one thread, and a worker can still be here while the process
    // exits: the table is locked and never destroyed.
    static auto& mutex = *new std::mutex;
    static auto& shown = *new std::map<std::string, std::weak_ptr<const platform::media::Image>>;
    {
        std::lock_guard lock(mutex);
        // A hit only counts while some view still holds the bitmap. On a miss the dead entries are
        // pruned, so the table holds only bitmaps on screen.
        if (auto it = shown.find(key); it != shown.end())
            if (auto bitmap = it->second.lock()) return bitmap;
        std::erase_if(shown, [](const auto& entry) { return entry.second.expired(); });
    }
    // Decoding runs with the lock released, so a slow decode does not hold up lookups from other
    // page views.
    auto bitmap = decode();
    // A failed decode is not stored, so the next call tries the file again.
    if (!bitmap) return nullptr;
    std::lock_guard lock(mutex);
    // The table keeps only a weak reference; the caller's shared pointer keeps the bitmap alive.
    shown[key] = bitmap;
    return bitmap;
}

} // namespace

// The page view shows no scroll indicators in either direction.
ImageScrollView::ImageScrollView(Rect frame) : ScrollView(frame) {
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
}

std::shared_ptr<ImageScrollView> ImageScrollView::create(Rect frame) {
    // Strip-cell form: the view is its own scroll delegate, and an empty image view of the full
    // frame exists from the start so viewForZooming has a target.
    auto view = std::make_shared<ImageScrollView>(frame);
    view->setBounces(false);
    view->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(view));
    view->m_zoomImageView = std::make_shared<ImageView>(Rect{{0, 0}, frame.size});
    view->addSubview(view->m_zoomImageView);
    view->addProgressbar();
    view->setMinimumZoomScale(0.5);
    view->setMaximumZoomScale(2);
    return view;
}

std::shared_ptr<ImageScrollView> ImageScrollView::create(Rect frame, std::shared_ptr<ChapterJson> bookVolume,
                                                         int64_t pagesCount) {
    // Page-controller form: no image view and no ring until displayImage asks for one, so a page
    // view whose file decodes at once never shows the ring.
    auto view = std::make_shared<ImageScrollView>(frame);
    view->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(view));
    view->m_comicVolume = std::move(bookVolume);
    view->m_pagesCount = pagesCount;
    return view;
}

bool ImageScrollView::isTwoPageVol() const {
    // The chapter counts as split when the display count the view was given equals the split count
    // for the chapter's pages.
    return m_comicVolume && m_pagesCount == ReaderPageIndex::pagesCount(m_comicVolume->countOfPages(), true);
}

int64_t ImageScrollView::realImageIndex(int64_t display) const {
    // Maps the display index to the chapter's page list, taking reading direction and splitting
    // into account.
    return ReaderPageIndex::imageIndexOfDisplay(display, m_pagesCount, pref("isScrollToLeft"),
                                                isTwoPageVol());
}

std::optional<std::string> ImageScrollView::pageFilePath(int64_t display) const {
    // The path is built from the chapter name and the page id at the image index, under the
    // chapter's website and comic.
    if (!m_comicVolume) return std::nullopt;
    const int64_t i = realImageIndex(display);
    auto name =
        ComicFileManager::getImageNameByChapter(m_comicVolume->chapterName(), m_comicVolume->pageId(i));
    return ComicFileManager::getMangaImageSavePathByWebsite(m_comicVolume->website(),
                                                            m_comicVolume->comicName(), name);
}

std::shared_ptr<const platform::media::Image> ImageScrollView::imageAtIndex(int64_t display) const {
    auto path = pageFilePath(display);
    if (!path) return nullptr;
    const bool split = isTwoPageVol();
    const bool left =
        ReaderPageGeometry::showsLeftHalf(display, pref("isScrollToLeft"), pref("no_exchange_after_cut"));
    const double scale = Screen::main().scale();
    // The decode fit uses the portrait screen size, so the decoded size and the cache key do not
    // change with orientation.
    const auto fit = ReaderPageGeometry::decodeFit(Device::current().portraitScreenSize(), scale, split);
    // The lambda captures by reference; shownPageBitmap calls it before returning, while path,
    // split, left, scale and fit are still alive.
    return shownPageBitmap(*path, split, left, scale, [&]() -> std::shared_ptr<const platform::media::Image> {
        auto bytes = platform::readFile(*path);
        auto image = bytes ? platform::media::decodeImage(*bytes, scale, fit) : std::nullopt;
        // Only a page wider than tall is halved; a tall page in a split chapter is shown whole.
        if (image && split && image->width > image->height) image = Common::halfCutImage(*image, left);
        return image ? platform::media::keepWithinBudget(std::move(*image)) : nullptr;
    });
}

void ImageScrollView::setIndex(int64_t display) {
    // m_index is stored first because displayImage's failure branches read it for the failure
    // check and the file path.
    m_index = display;
    displayImage(imageAtIndex(display));
}

void ImageScrollView::displayImage(const std::shared_ptr<const platform::media::Image>& image) {
    if (image) {
        // An image with zero width or height shows nothing and leaves the ring and error button as
        // they were.
        if (image->width > 0 && image->height > 0) showZoomedImage(image);
        return;
    }
    auto delegate = m_delegate.lock();
    // A failure the delegate already knows of wins over the file check, so a failed page shows the
    // error button instead of waiting.
    if (delegate && delegate->respondsToFailedYetInView() &&
        delegate->failedYetInView(realImageIndex(m_index))) {
        showError();
        return;
    }
    // A page file that is there but gives no picture (damaged, or more than the bitmaps may take now)
    // will not come right by waiting: the error button asks for the page again.
    std::error_code ec;
    if (auto path = pageFilePath(m_index); path && std::filesystem::is_regular_file(*path, ec)) {
        showError();
        return;
    }
    // No file yet: the ring shows while the download is awaited.
    reloadBegin();
}

bool ImageScrollView::showsImage() const {
    // False for the strip form's initial empty image view and for a page view that has no image
    // view yet.
    return m_zoomImageView && m_zoomImageView->image().has_value();
}

void ImageScrollView::checkImageUpdate(int64_t display) {
    // Fills only an empty view. It calls displayImage only when a bitmap came back, so a
    // still-missing file does not reshow the ring or error on every poll.
    if (showsImage()) return;
    if (auto image = imageAtIndex(display)) displayImage(image);
}

void ImageScrollView::showZoomedImage(const platform::media::Image& image) {
    // Copies the image into a shared bitmap.
    showZoomedImage(std::make_shared<const platform::media::Image>(image));
}

void ImageScrollView::showZoomedImage(std::shared_ptr<const platform::media::Image> bitmap) {
    if (!bitmap) return;
    const auto& image = *bitmap;
    // The ring is completed and removed from its superview but kept in m_radialView, so
    // reloadBegin can add it back.
    if (m_radialView) {
        m_radialView->setCompletedSlices(10);
        m_radialView->removeFromSuperview();
    }
    if (m_errorImageView) m_errorImageView->setHidden(true);
    // Zoom goes back to 1 before the old image view is replaced, so the scroll view's scale
    // matches the new, unscaled view.
    setZoomScale(1);
    // Fitted from the picture's size in points, the view's frame and the current screen, which
    // depends on device type and scroll direction.
    const Rect fitted = ReaderPageGeometry::fitFrame(Device::current().isPad(), frame().size,
                                                     {image.pointWidth(), image.pointHeight()},
                                                     currentScreenSize(), pref("isScrollHorizontally"));
    // A new image view is made instead of reusing the old one, so the old zoom transform does not
    // carry over to the new frame.
    if (m_zoomImageView) m_zoomImageView->removeFromSuperview();
    m_zoomImageView = std::make_shared<ImageView>(fitted);
    // The frame already has the fitted shape, so filling it does not distort the picture.
    m_zoomImageView->setContentMode(ContentMode::ScaleToFill);
    m_zoomImageView->setAccessibilityIdentifier("readerPage");
    m_zoomImageView->setImage(Image::fromBitmap(std::move(bitmap)));
    addSubview(m_zoomImageView);
    configureForImageSize(fitted.size);
}

// Resets the view to the unzoomed state: limits 0.5 to 2, fitted scale 1, content the size of the
// image view. Only setMaxMinZoomScalesForCurrentBounds moves these to the fitted scale.
void ImageScrollView::configureForImageSize(Size size) {
    m_imageSize = size;
    setMaximumZoomScale(2);
    m_zoomScaleOriganal = 1;
    setMinimumZoomScale(0.5);
    setContentSize(m_zoomImageView ? m_zoomImageView->frame().size : size);
    setZoomScale(m_zoomScaleOriganal);
    // Layout runs now, so the image is centred before it is next drawn.
    setNeedsLayout();
    layoutIfNeeded();
}

void ImageScrollView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (!m_zoomImageView) return;
    const Size b = bounds().size;
    Rect f = m_zoomImageView->frame();
    // Centres a page narrower than the view: a 300-wide page in 390-wide bounds gets x = 45; a
    // wider page starts at 0.
    f.origin.x = f.size.width < b.width ? (b.width - f.size.width) / 2 : 0;
    // A phone keeps the page where it is while the banner shows above it.
    const bool keepY = !Device::current().isPad() && ComicReaderViewController::isBannerOn() &&
                       !ComicReaderViewController::isAdsClicked();
    if (!keepY) f.origin.y = f.size.height < b.height ? (b.height - f.size.height) / 2 : 0;
    m_zoomImageView->setFrame(f);
}

// A page view is made at the screen's size and then given its place: half of the screen in a tablet's
// spread, the width between a notched phone's insets. Its picture is fitted again to that place, so it shows
// whole inside it, as large as its shape allows, rather than at the size fitted for the whole screen (which
// drew a wide page of a spread across both halves).
void ImageScrollView::fitToNewFrame() {
    const Point centre{frame().size.width / 2, frame().size.height / 2};
    if (m_radialView) m_radialView->setCenter(centre);
    if (m_errorImageView) m_errorImageView->setCenter(centre);
    // The ring and error button are recentred even when no picture is shown.
    if (!showsImage()) return;
    // Showing the picture again resets zoom to 1, so the view no longer counts as zoomed.
    m_isZoomed = false;
    // The bitmap already held is shown again: no read or decode.
    showZoomedImage(m_zoomImageView->image()->bitmap);
    setContentOffset({0, 0});
}

void ImageScrollView::setMaxMinZoomScalesForCurrentBounds() {
    const ReaderLayout::Screen screen{Device::current().isPad(),
                                      isLandscape(Screen::main().interfaceOrientation()),
                                      Device::current().portraitScreenSize()};
    // A phone keeping 44 points clear on either side in landscape shows its page in a view 88 points narrower
    // than the screen: fitted to the screen, the page reached past that view's right edge.
    const Size basis =
        screen.landscape && ReaderLayout::hasLandscapeSideInsets(screen) ? frame().size : currentScreenSize();
    // Without an image there is nothing to fit: the limits stay as they are.
    auto s = ReaderPageGeometry::fittedZoomScale(screen.isPad, basis, m_imageSize, frame().size,
                                                 pref("singlePageInLandscape"));
    if (!s) return;
    // E.g. a fitted scale of 1.5 gives limits 0.75 to 3, and double tap returns to 1.5.
    setMaximumZoomScale(2 * *s);
    m_zoomScaleOriganal = *s;
    setMinimumZoomScale(*s / 2);
}

void ImageScrollView::recoverFromResizing() {
    // Limits are updated even with no image; zoom and offset change only when a picture is shown.
    setMaxMinZoomScalesForCurrentBounds();
    if (!showsImage()) return;
    setZoomScale(m_zoomScaleOriganal);
    setContentOffset({0, 0});
}

void ImageScrollView::handleZoom(Point point, Orientation orientation) {
    // A double tap on a zoomed page goes back, animated, to the fitted scale.
    if (m_isZoomed) {
        m_isZoomed = false;
        setZoomScale(m_zoomScaleOriganal, true);
        return;
    }
    m_isZoomed = true;
    // A tablet in landscape without single-page mode zooms within a spread.
    const bool spread =
        Device::current().isPad() && isLandscape(orientation) && !pref("singlePageInLandscape");
    zoomToRect(
        ReaderPageGeometry::zoomRect(point, frame().size, maximumZoomScale(), spread,
                                     std::max(Common::screenSize().width, Common::screenSize().height)),
        true);
}

void ImageScrollView::handleZoom(Point locationInImage) {
    // E.g. frame 320 x 400 with maximum 2: a 160 x 200 rect centred on the tap, its left at x -
    // 80, is zoomed into. Any scale other than 1 goes back to 1.
    if (zoomScale() == 1) {
        const double w = frame().size.width / maximumZoomScale(),
                     h = frame().size.height / maximumZoomScale();
        zoomToRect({locationInImage.x - w / 2, locationInImage.y - h / 2, w, h}, true);
    } else {
        setZoomScale(1, true);
    }
}

void ImageScrollView::addProgressbar() {
    // Ten slices match the clamp in updateProgress and the full ring set in showZoomedImage.
    const double side = Device::current().isPad() ? 220 : 200;
    m_radialView = std::make_shared<RadialProgressView>(Rect{0, 0, side, side});
    m_radialView->setCenter({frame().size.width / 2, frame().size.height / 2});
    m_radialView->setTotalSlices(10);
    m_radialView->setCompletedSlices(0);
    m_radialView->setStartingSlice(1);
    m_radialView->setShowsDividers(true);
    m_radialView->setDividerWidth(1);
    m_radialView->setProgressTintColor(kSkyBlue);
    m_radialView->setAccessibilityIdentifier("readerPageRing");
    // The label is the 1-based place in reading order; reading right to left reverses it: of 20
    // pages, index 0 shows 20.
    const int64_t place = pref("isScrollToLeft") ? m_pagesCount - 1 - m_index : m_index;
    m_radialView->setLabel(std::to_string(place + 1));
    addSubview(m_radialView);
}

void ImageScrollView::updateProgress(int tenths) {
    // Tenths outside 0 to 10 are clamped: 12 fills the ring, -1 empties it.
    if (m_radialView) m_radialView->setCompletedSlices(std::clamp(tenths, 0, 10));
}

void ImageScrollView::reloadBegin() {
    // A page-controller view has no ring yet and creates one. Otherwise a ring removed by
    // showZoomedImage is added back, and one hidden by showError is shown again.
    if (!m_radialView) {
        addProgressbar();
        return;
    }
    if (!m_radialView->superview()) addSubview(m_radialView);
    m_radialView->setHidden(false);
}

void ImageScrollView::showError() {
    // The button is built once and reused; showing it hides the ring.
    if (!m_errorImageView) {
        m_errorImageView = std::make_shared<Button>(Rect{0, 0, kErrorButtonSide, kErrorButtonSide});
        m_errorImageView->setImage(Image::named("loadError.png", {kErrorButtonSide, kErrorButtonSide}));
        m_errorImageView->setCenter({frame().size.width / 2, frame().size.height / 2});
        m_errorImageView->setAccessibilityIdentifier("readerPageError");
        // The action holds only a weak reference, so the button the view owns does not keep the
        // view alive.
        std::weak_ptr<View> weak = weak_from_this();
        m_errorImageView->addAction(ControlEvent::TouchUpInside, "errorButtonClicked", [weak](Control&) {
            if (auto self = std::static_pointer_cast<ImageScrollView>(weak.lock()))
                self->errorButtonClicked();
        });
        addSubview(m_errorImageView);
    }
    m_errorImageView->setHidden(false);
    if (m_radialView) m_radialView->setHidden(true);
}

void ImageScrollView::errorButtonClicked() {
    // The button is dropped, so a later failure builds a fresh one; the delegate then asks for the
    // page again.
    if (m_errorImageView) {
        m_errorImageView->removeFromSuperview();
        m_errorImageView.reset();
    }
    if (auto d = m_delegate.lock()) d->errorBtnClicked();
}

void ImageScrollView::beginDrag(Point velocity) {
    // The velocity is stored first; while no real drag is on, scrollViewWillBeginDragging reads
    // this stored value.
    m_panVelocity = velocity;
    scrollViewWillBeginDragging(*this);
}

View* ImageScrollView::viewForZooming(ScrollView&) {
    // Zoom acts on the current image view; a page-controller view with no picture yet has none and
    // does not zoom.
    return m_zoomImageView.get();
}

void ImageScrollView::scrollViewDidZoom(ScrollView&) {
    // Layout runs during each zoom step, so layoutSubviews keeps the page centred as it shrinks
    // below the bounds.
    setNeedsLayout();
    layoutIfNeeded();
}

void ImageScrollView::scrollViewDidEndZooming(ScrollView&, View*, double scale) {
    // Any zoom that ends away from the fitted scale (a pinch, say) counts as zoomed, so the next
    // container double tap zooms back out.
    m_isZoomed = scale != m_zoomScaleOriganal;
}

void ImageScrollView::scrollViewWillBeginDragging(ScrollView&) {
    // The edge drag turns pages only in the page-curl mode; continual and scroll modes return
    // here.
    if (pref("isContinualScroll") || pref("isScrollMode")) return;
    auto d = m_delegate.lock();
    if (!d) return;
    // A person's drag carries the finger's direction (the scroll view keeps it, as the strip reads it);
    // a drag begun by hand through beginDrag carries the velocity it was given.
    const Point velocity = isDragging() ? dragVelocity() : m_panVelocity;
    // edgeDrag decides from direction, offset, frame, content size and velocity whether the drag
    // pushes past an edge.
    switch (ReaderPageGeometry::edgeDrag(pref("isScrollHorizontally"), pref("isScrollToLeft"),
                                         contentOffset(), frame().size, contentSize(), velocity)) {
    case ReaderPageGeometry::EdgeDrag::Next:
        d->nextPage4PageCurl();
        break;
    case ReaderPageGeometry::EdgeDrag::Previous:
        d->previousPage4PageCurl();
        break;
    case ReaderPageGeometry::EdgeDrag::None:
        break;
    }
}
