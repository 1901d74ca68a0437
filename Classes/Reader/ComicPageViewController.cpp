#include "Classes/Reader/ComicPageViewController.h"

#include "Classes/Reader/ComicPageViewControllerDelegate.h"
#include "Classes/Reader/ImageViewController.h"
#include "platform/foundation/Preferences.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

using namespace platform::ui;

std::shared_ptr<ComicPageViewController>
ComicPageViewController::bookWithDelegate(ComicPageViewControllerDelegate* delegate, int64_t pageMode,
                                          const std::shared_ptr<ChapterJson>& /*bookVolume*/,
                                          bool /*isFromBookMark*/, int64_t toPageNum, bool isTwoPage) {
    const bool twoOnPad = isTwoPage && Device::current().isPad();
    if (!twoOnPad && pageMode != 0 && pageMode != 1) return nullptr;
    auto container = std::make_shared<ComicPageViewController>();
    container->m_bookDelegate = delegate;
    container->m_curl = twoOnPad || pageMode == 0;
    container->m_firstPageNum =
        static_cast<uint32_t>(toPageNum >= 0 && toPageNum <= kMaxFirstPage ? toPageNum : 0);
    container->moveToPage(container->m_firstPageNum);
    return container;
}

ComicPageViewController::ComicPageViewController() = default;
ComicPageViewController::~ComicPageViewController() = default;

void ComicPageViewController::loadView() {
    auto root = std::make_shared<View>();
    root->setBackgroundColor(Color::clear());
    setView(root);
    for (auto& c : m_shown)
        root->addSubview(c->view());
    // Swipes turn the page: towards the next display index against the swipe, in the paging direction.
    const bool horizontal = platform::Preferences::standard().boolForKey("isScrollHorizontally");
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto turn = [weak](int step) {
        auto self = std::static_pointer_cast<ComicPageViewController>(weak.lock());
        if (!self || !self->m_bookDelegate) return;
        const int64_t target = static_cast<int64_t>(self->m_pageNumber) + step;
        if (target < 0 || target >= self->m_bookDelegate->pagesCount()) return;
        self->moveToPage(target);
    };
    root->addGestureRecognizer(
        GestureRecognizer::swipe(horizontal ? SwipeDirection::Left : SwipeDirection::Up, "nextPage",
                                 [turn](GestureRecognizer&) { turn(1); }));
    root->addGestureRecognizer(
        GestureRecognizer::swipe(horizontal ? SwipeDirection::Right : SwipeDirection::Down, "previousPage",
                                 [turn](GestureRecognizer&) { turn(-1); }));
}

int64_t ComicPageViewController::currentPage() const {
    if (m_shown.empty() || !m_shown.front()->isViewLoaded()) return 0;
    return m_shown.front()->viewIfLoaded()->tag();
}

void ComicPageViewController::moveToPage(int64_t page) {
    moveToPage(page, false);
}

void ComicPageViewController::moveToPage(int64_t page, bool /*whenJumpChapter*/) {
    if (!m_bookDelegate) return;
    updatePageTo(page);
    auto controller = m_bookDelegate->viewControllerForPage(page);
    if (!controller) return;
    show({controller});
}

void ComicPageViewController::updatePageTo(int64_t page) {
    if (page < 0 || (m_bookDelegate && page >= m_bookDelegate->pagesCount())) return;
    m_pageNumber = static_cast<uint32_t>(page);
    if (m_bookDelegate) m_bookDelegate->bookControllerDidTurnToPage(page);
}

void ComicPageViewController::show(std::vector<std::shared_ptr<ViewController>> controllers) {
    for (auto& c : m_shown) {
        if (auto v = c->viewIfLoaded()) v->removeFromSuperview();
        c->removeFromParentViewController();
    }
    m_shown = std::move(controllers);
    for (auto& c : m_shown) {
        addChildViewController(c);
        if (auto root = viewIfLoaded()) {
            c->view()->setFrame(root->bounds());
            root->addSubview(c->view());
        }
    }
}

void ComicPageViewController::pageImageArrived(int64_t imageIndex) {
    for (auto& c : m_shown)
        if (auto page = std::dynamic_pointer_cast<ImageViewController>(c))
            page->updateDownloadedImage(imageIndex);
}

void ComicPageViewController::pageProgress(int64_t imageIndex, int tenths) {
    for (auto& c : m_shown)
        if (auto page = std::dynamic_pointer_cast<ImageViewController>(c))
            page->updateProgress(tenths, imageIndex);
}

void ComicPageViewController::pageFailed(int64_t imageIndex) {
    for (auto& c : m_shown)
        if (auto page = std::dynamic_pointer_cast<ImageViewController>(c)) page->showErrorInfo(imageIndex);
}
