/*
 * Controls one display index of the page container. initWithPageIndex checks the index, loadView
 * builds the root view and a page view at the spread's page frame or the root bounds, and
 * viewDidLoad shows the page. Pipeline notices arrive by image index and are compared with
 * imageIndex(), so each controller acts only on its own page; a blank back page has no chapter and
 * no page view and ignores them all. In scroll mode a repeating timer polls until the file shows.
 * The page view's curl and error requests pass through to the ImageVCDelegate.
 */
#include "Classes/Reader/ImageViewController.h"

#include "Classes/App/DarkModel.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Reader/ReaderLayout.h"
#include "Classes/Reader/ReaderPageIndex.h"
#include "platform/foundation/Preferences.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Timer.h"
#include "platform/ui/View.h"

using namespace platform::ui;

namespace {

bool pref(const char* key) {
    return platform::Preferences::standard().boolForKey(key);
}

// Worked out from the orientation at each call, so loadView and viewDidLayoutSubviews each use the
// layout of their moment. With no spread page, the page fills the root view.
std::optional<ReaderLayout::SpreadPage> spreadPageOf(int64_t pageIndex) {
    return ReaderLayout::spreadPage({Device::current().isPad(),
                                     isLandscape(Screen::main().interfaceOrientation()),
                                     Device::current().portraitScreenSize()},
                                    pref("singlePageInLandscape"), pageIndex);
}

} // namespace

std::shared_ptr<ImageViewController>
ImageViewController::initWithPageIndex(int64_t pageIndex, std::shared_ptr<ChapterJson> bookValume,
                                       int64_t pagesCount) {
    // With 7 display pages, index 7 (odd, equal to the count) is the blank back page. With 8
    // pages, index 8 gives null, as does any negative index.
    const bool inside = pageIndex >= 0 && pageIndex < pagesCount;
    const bool backPage = pageIndex == pagesCount && pageIndex % 2 == 1;
    if (!inside && !backPage) return nullptr;
    auto controller = std::make_shared<ImageViewController>();
    controller->m_pageIndex = pageIndex;
    controller->m_pagesCount = pagesCount;
    // The back page past the end shows nothing.
    if (inside) controller->m_bookValume = std::move(bookValume);
    return controller;
}

ImageViewController::ImageViewController() = default;

ImageViewController::~ImageViewController() {
    // Stops the poll when the controller goes.
    if (m_checkImageTimer) m_checkImageTimer->invalidate();
}

std::optional<int64_t> ImageViewController::imageIndex() const {
    if (!m_bookValume) return std::nullopt;
    // The chapter counts as split when there are more display pages than chapter pages: e.g. 14
    // display pages for a 10-page chapter.
    return ReaderPageIndex::imageIndexOfDisplay(m_pageIndex, m_pagesCount, pref("isScrollToLeft"),
                                                m_pagesCount > m_bookValume->countOfPages());
}

void ImageViewController::loadView() {
    const auto spread = spreadPageOf(m_pageIndex);
    auto root = std::make_shared<View>(spread ? spread->controllerView : Screen::main().bounds());
    setView(root);
    // The background is set for blank pages too.
    changeBgColor(pref("blackBgInReader"));
    if (isBlank()) return;
    m_scrollView =
        ImageScrollView::create(spread ? spread->pageView : root->bounds(), m_bookValume, m_pagesCount);
    m_scrollView->setBounces(false);
    // The controller is the page view's delegate, reached through two casts from the shared
    // pointer of the view controller base.
    m_scrollView->setScrollImageDelegate(std::static_pointer_cast<ScrollImageDelegate>(
        std::static_pointer_cast<ImageViewController>(shared_from_this())));
    root->addSubview(m_scrollView);
}

// The page fills the place its container gives it (the width between a notched phone's insets, say); in a
// tablet's spread it keeps its own frame in its half, clear of the gutter. A page left at another size
// would sit off centre, cut by its place, so its picture is fitted again.
void ImageViewController::viewDidLayoutSubviews() {
    if (!m_scrollView) return;
    const auto spread = spreadPageOf(m_pageIndex);
    const Rect b = spread ? spread->pageView : view()->bounds();
    const Rect f = m_scrollView->frame();
    // Fitting resets zoom and offset, so it runs only when the place really changed; otherwise
    // each layout pass would undo a zoom.
    if (f.origin == b.origin && f.size == b.size) return;
    m_scrollView->setFrame(b);
    m_scrollView->fitToNewFrame();
}

void ImageViewController::didRotateFromInterfaceOrientation(Orientation /*from*/) {
    if (m_scrollView) m_scrollView->recoverFromResizing();
}

void ImageViewController::viewDidLoad() {
    if (isBlank()) return;
    // The view's tag carries the display index.
    view()->setTag(static_cast<int>(m_pageIndex));
    m_scrollView->setIndex(m_pageIndex);
    // A page shown at once needs no poll.
    if (m_scrollView->showsImage()) return;
    // In the scroll mode a page may be written by the download engine without a notice: look again.
    if (pref("isScrollMode")) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        // The timer holds only a weak reference, stops itself once the page shows, and does
        // nothing after the controller is gone.
        m_checkImageTimer = Timer::scheduled(kPollInterval, true, weak, [weak] {
            auto self = std::static_pointer_cast<ImageViewController>(weak.lock());
            if (self && self->checkImageUpdate() && self->m_checkImageTimer) {
                self->m_checkImageTimer->invalidate();
                self->m_checkImageTimer.reset();
            }
        });
    }
}

bool ImageViewController::isPolling() const {
    return m_checkImageTimer && m_checkImageTimer->isValid();
}

bool ImageViewController::showsImage() const {
    return m_scrollView && m_scrollView->showsImage();
}

std::shared_ptr<ImageView> ImageViewController::imageView() const {
    return m_scrollView ? m_scrollView->zoomImageView() : nullptr;
}

std::shared_ptr<RadialProgressView> ImageViewController::radialView() const {
    return m_scrollView ? m_scrollView->radialView() : nullptr;
}

std::shared_ptr<Button> ImageViewController::errorButton() const {
    return m_scrollView ? m_scrollView->errorImageView() : nullptr;
}

void ImageViewController::changeBgColor(bool black) {
    auto v = viewIfLoaded();
    if (!v) return;
    // Dark mode overrides the black-background setting. Before the view loads, nothing is changed.
    if (DarkModel::isDarkMode())
        v->setBackgroundColor(Color::system(SystemColor::SystemBackground));
    else
        v->setBackgroundColor(black ? Color::black() : Color::white(1));
}

bool ImageViewController::checkImageUpdate() {
    if (!m_scrollView) return false;
    // The return value tells the poll whether it can stop.
    m_scrollView->checkImageUpdate(m_pageIndex);
    return m_scrollView->showsImage();
}

void ImageViewController::updateDownloadedImage(int64_t index) {
    // For a blank page imageIndex() is empty, so it never equals an index and the notice is
    // ignored.
    if (imageIndex() != index || !m_scrollView) return;
    m_scrollView->displayImage(m_scrollView->imageAtIndex(m_pageIndex));
}

void ImageViewController::updateProgress(int tenths, int64_t index) {
    // Once a picture shows, late progress and error notices are ignored, so they never cover it.
    if (imageIndex() != index || !m_scrollView || m_scrollView->showsImage()) return;
    m_scrollView->updateProgress(tenths);
}

void ImageViewController::showErrorInfo(int64_t index) {
    if (imageIndex() != index || !m_scrollView || m_scrollView->showsImage()) return;
    m_scrollView->showError();
}

void ImageViewController::reloadImageIndex(int64_t index) {
    if (imageIndex() != index || !m_scrollView) return;
    m_scrollView->reloadBegin();
}

Rect ImageViewController::pageFrame() const {
    return m_scrollView ? m_scrollView->frame() : Rect{};
}

Size ImageViewController::zoomedContentSize() const {
    return m_scrollView ? m_scrollView->contentSize() : Size{};
}

void ImageViewController::handleZoom(Point location, Orientation orientation) {
    if (m_scrollView) m_scrollView->handleZoom(location, orientation);
}

void ImageViewController::nextPage4PageCurl() {
    if (auto d = m_delegate.lock()) d->nextPage4PageCurl();
}

void ImageViewController::previousPage4PageCurl() {
    if (auto d = m_delegate.lock()) d->previousPage4PageCurl();
}

void ImageViewController::errorBtnClicked() {
    if (auto d = m_delegate.lock()) d->errorBtnClicked();
}

bool ImageViewController::failedYetInView(int64_t imageIndex) {
    auto d = m_delegate.lock();
    // Without a reader, no failure is reported, and displayImage goes on to check the file.
    return d && d->failedYet(imageIndex);
}
