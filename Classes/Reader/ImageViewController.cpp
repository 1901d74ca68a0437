#include "Classes/Reader/ImageViewController.h"

#include "Classes/App/Common.h"
#include "Classes/Model/ChapterJson.h"
#include "Classes/Model/ComicFileManager.h"
#include "Classes/Reader/ReaderPageIndex.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Preferences.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Button.h"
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

const Color kRingColour = Color::rgb255(0, 178, 238);

} // namespace

std::shared_ptr<ImageViewController>
ImageViewController::initWithPageIndex(int64_t pageIndex, std::shared_ptr<ChapterJson> bookValume,
                                       int64_t pagesCount) {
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
    if (m_checkImageTimer) m_checkImageTimer->invalidate();
}

std::optional<int64_t> ImageViewController::imageIndex() const {
    if (!m_bookValume) return std::nullopt;
    return ReaderPageIndex::imageIndexOfDisplay(m_pageIndex, m_pagesCount, pref("isScrollToLeft"),
                                                m_pagesCount > m_bookValume->countOfPages());
}

void ImageViewController::loadView() {
    auto root = std::make_shared<View>(Screen::main().bounds());
    setView(root);
    m_imageView = std::make_shared<ImageView>(root->bounds());
    m_imageView->setContentMode(ContentMode::ScaleAspectFit);
    m_imageView->setAccessibilityIdentifier("readerPage");
    root->addSubview(m_imageView);
    changeBgColor(pref("blackBgInReader"));
}

void ImageViewController::viewDidLoad() {
    if (isBlank()) return;
    view()->setTag(static_cast<int>(m_pageIndex));
    if (checkImageUpdate()) return;
    auto delegate = m_delegate.lock();
    showWaiting(delegate && delegate->failedYet(*imageIndex()));
    // In the scroll mode a page may be written by the download engine without a notice: look again.
    if (pref("isScrollMode")) {
        std::weak_ptr<ViewController> weak = weak_from_this();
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
    return m_imageView && m_imageView->image().has_value();
}

void ImageViewController::changeBgColor(bool black) {
    if (auto v = viewIfLoaded()) v->setBackgroundColor(black ? Color::black() : Color::white(1));
}

bool ImageViewController::checkImageUpdate() {
    auto index = imageIndex();
    if (!index || !m_imageView) return false;
    auto name =
        ComicFileManager::getImageNameByChapter(m_bookValume->chapterName(), m_bookValume->pageId(*index));
    auto path = ComicFileManager::getMangaImageSavePathByWebsite(m_bookValume->website(),
                                                                 m_bookValume->comicName(), name);
    auto bytes = path ? platform::readFile(*path) : std::nullopt;
    auto image = bytes ? platform::media::decodeImage(*bytes, Screen::main().scale()) : std::nullopt;
    if (!image || image->width <= 0 || image->height <= 0) return false;
    // A split chapter shows half of a wide image on each of its two pages.
    const bool split = m_pagesCount > m_bookValume->countOfPages();
    if (split && image->width > image->height) {
        const int64_t pageIndex =
            ReaderPageIndex::pageIndexOfDisplay(m_pageIndex, m_pagesCount, pref("isScrollToLeft"));
        const bool even = pageIndex % 2 == 0;
        const bool left = pref("no_exchange_after_cut") ? even : !even;
        if (auto half = Common::halfCutImage(*image, left)) image = std::move(*half);
    }
    m_imageView->setImage(Image::fromBitmap(std::make_shared<platform::media::Image>(std::move(*image))));
    if (m_radial) m_radial->setHidden(true);
    if (m_errorButton) m_errorButton->setHidden(true);
    return true;
}

void ImageViewController::showWaiting(bool failed) {
    const Rect bounds = view()->bounds();
    if (failed) {
        if (m_radial) m_radial->setHidden(true);
        if (!m_errorButton) {
            m_errorButton = std::make_shared<Button>(Rect{0, 0, 100, 100});
            m_errorButton->setImage(Image::named("loadError.png", {100, 100}));
            m_errorButton->setAccessibilityIdentifier("readerPageError");
            std::weak_ptr<ViewController> weak = weak_from_this();
            m_errorButton->addAction(ControlEvent::TouchUpInside, "errorBtnClicked", [weak](Control&) {
                auto self = std::static_pointer_cast<ImageViewController>(weak.lock());
                if (auto d = self ? self->m_delegate.lock() : nullptr) d->errorBtnClicked();
            });
            view()->addSubview(m_errorButton);
        }
        m_errorButton->setCenter(bounds.center());
        m_errorButton->setHidden(false);
        return;
    }
    if (!m_radial) {
        const double side = Screen::main().bounds().size.width > 700 ? 220 : 200;
        m_radial = std::make_shared<RadialProgressView>(Rect{0, 0, side, side});
        m_radial->setTotalSlices(10);
        m_radial->setShowsDividers(true);
        m_radial->setDividerWidth(1);
        m_radial->setProgressTintColor(kRingColour);
        m_radial->setAccessibilityIdentifier("readerPageRing");
        view()->addSubview(m_radial);
    }
    m_radial->setCenter(bounds.center());
    // The ring names the page in reading order, counted from 1.
    const int64_t page =
        ReaderPageIndex::pageIndexOfDisplay(m_pageIndex, m_pagesCount, pref("isScrollToLeft"));
    m_radial->setLabel(std::to_string(page + 1));
    m_radial->setHidden(false);
}

void ImageViewController::updateDownloadedImage(int64_t index) {
    if (imageIndex() == index && isViewLoaded()) checkImageUpdate();
}

void ImageViewController::updateProgress(int tenths, int64_t index) {
    if (imageIndex() != index || !m_radial || showsImage()) return;
    m_radial->setCompletedSlices(std::clamp(tenths, 0, 10));
}

void ImageViewController::showErrorInfo(int64_t index) {
    if (imageIndex() != index || !isViewLoaded() || showsImage()) return;
    showWaiting(true);
}

void ImageViewController::reloadImageIndex(int64_t index) {
    if (imageIndex() != index || !isViewLoaded()) return;
    if (m_errorButton) m_errorButton->setHidden(true);
    showWaiting(false);
    if (m_radial) m_radial->setCompletedSlices(0);
}
