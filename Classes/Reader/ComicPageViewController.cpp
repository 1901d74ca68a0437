/*
 * Pages through a chapter as a page view controller that is its own data source, delegate and
 * paging-scroll delegate, asking its book delegate for the page count and for each page's
 * controller. A page controller's view tag holds its page index, which currentPage and the
 * before/after callbacks read to find neighbours. m_pageNumber holds the page last settled on, and
 * every change goes through updatePageTo, which reports it to the delegate. Turning past either
 * end of a chapter, or dragging out of its first or last page, asks the delegate for the
 * neighbouring chapter. Image arrivals, progress and failures are passed to every image page that
 * is shown or coming in.
 */
#include "Classes/Reader/ComicPageViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/App/Common.h"
#include "Classes/Reader/ComicPageViewControllerDelegate.h"
#include "Classes/Reader/ImageViewController.h"
#include "platform/foundation/Preferences.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

using namespace platform::ui;

namespace {

// The standard preferences are read on every call, so a setting changed while reading counts at
// the next check.
bool pref(const char* key) {
    return platform::Preferences::standard().boolForKey(key);
}

Orientation statusBarOrientation() {
    return Screen::main().interfaceOrientation();
}

} // namespace

std::shared_ptr<ComicPageViewController>
ComicPageViewController::bookWithDelegate(ComicPageViewControllerDelegate* delegate, int64_t pageMode,
                                          const std::shared_ptr<ChapterJson>& /*bookVolume*/,
                                          bool /*isFromBookMark*/, int64_t toPageNum, bool isTwoPage) {
    const auto orientation = pref("isScrollHorizontally") ? PageViewNavigationOrientation::Horizontal
                                                          : PageViewNavigationOrientation::Vertical;
    std::shared_ptr<ComicPageViewController> container;
    // A two-page request on a pad overrides pageMode and gives a horizontal page curl with a
    // middle spine. Otherwise mode 1 scrolls and mode 0 curls, both along the preference's axis;
    // any other mode gives no controller.
    if (isTwoPage && Device::current().isPad())
        container = std::make_shared<ComicPageViewController>(PageViewTransitionStyle::PageCurl,
                                                              PageViewNavigationOrientation::Horizontal,
                                                              PageViewSpineLocation::Mid);
    else if (pageMode == 1)
        container = std::make_shared<ComicPageViewController>(PageViewTransitionStyle::Scroll, orientation,
                                                              PageViewSpineLocation::None);
    else if (pageMode == 0)
        container = std::make_shared<ComicPageViewController>(PageViewTransitionStyle::PageCurl, orientation,
                                                              PageViewSpineLocation::Min);
    else
        return nullptr;
    // Only a middle spine shows two sides at once.
    if (container->spineLocation() == PageViewSpineLocation::Mid) container->setDoubleSided(true);
    container->setDataSource(std::static_pointer_cast<PageViewControllerDataSource>(container));
    container->setDelegate(std::static_pointer_cast<PageViewControllerDelegate>(container));
    // The book delegate is a plain pointer and is not owned here; every use checks it for null
    // first.
    container->m_bookDelegate = delegate;
    // Into the chapter: a long chapter reopens where it was, not at its start.
    const int64_t n = delegate ? delegate->pagesCount() : 0;
    // The start page is clamped into the chapter: with 20 pages, 25 opens page 19 and -3 opens
    // page 0. With no delegate or no pages it is 0.
    const int64_t first = n > 0 ? std::clamp<int64_t>(toPageNum, 0, n - 1) : 0;
    container->m_firstPageNum = static_cast<uint32_t>(first);
    container->moveToPage(first);
    return container;
}

ComicPageViewController::ComicPageViewController(PageViewTransitionStyle style,
                                                 PageViewNavigationOrientation orientation,
                                                 PageViewSpineLocation spine)
    : PageViewController(style, orientation, spine) {}

ComicPageViewController::~ComicPageViewController() = default;

void ComicPageViewController::loadView() {
    PageViewController::loadView();
    view()->setBackgroundColor(Color::clear());
    // The preference is read inverted: zoom is on when "doubleTapToZoom" is false or unset.
    m_doubleTapZoomIsOn = !pref("doubleTapToZoom");
    if (m_doubleTapZoomIsOn) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_doubleTap = GestureRecognizer::tap(
            "handleDoubleTap",
            [weak](GestureRecognizer& g) {
                // The recognizer holds only a weak reference, so it does not keep the controller
                // alive; a tap after release does nothing.
                auto self = std::static_pointer_cast<ComicPageViewController>(weak.lock());
                if (self) self->handleDoubleTap(g.locationInView(self->viewIfLoaded().get()));
            },
            2);
        view()->addGestureRecognizer(m_doubleTap);
        // The container's own single-tap recognizers wait for the double tap to fail, so a double
        // tap is not also taken as a single tap.
        for (const auto& own : ownGestureRecognizers())
            if (own->kind() == GestureRecognizer::Kind::Tap) {
                own->setNumberOfTapsRequired(1);
                own->requireToFail(m_doubleTap);
            }
    }
    // Drags of the paging scroll view reach scrollViewWillBeginDragging here.
    if (auto scroll = pagingScrollView()) {
        m_theScrollView = scroll.get();
        scroll->setDelegate(std::static_pointer_cast<ScrollViewDelegate>(
            std::static_pointer_cast<ComicPageViewController>(shared_from_this())));
    }
    setAutomaticallyAdjustsScrollViewInsets(false);
}

// A controller whose view is not loaded reads as page 0.
int64_t ComicPageViewController::tagOf(const ViewController& c) const {
    auto v = c.viewIfLoaded();
    return v ? v->tag() : 0;
}

// This is the first controller shown, which in a spread set by fetchControllersForPage is the even
// page.
int64_t ComicPageViewController::currentPage() const {
    return viewControllers().empty() ? 0 : tagOf(*viewControllers().front());
}

// Pages go side by side only on a pad in landscape, and not when "singlePageInLandscape" is set.
bool ComicPageViewController::useSideBySide(Orientation orientation) {
    return Device::current().isPad() && !pref("singlePageInLandscape") && isLandscape(orientation);
}

void ComicPageViewController::moveToPage(int64_t page) {
    fetchControllersForPage(page, statusBarOrientation(), false);
}

void ComicPageViewController::moveToPage(int64_t page, bool /*whenJumpChapter*/) {
    // Its only callers change chapter in place: the jump rule whatever the flag says.
    fetchControllersForPage(page, statusBarOrientation(), true);
}

void ComicPageViewController::fetchControllersForPage(int64_t page, Orientation orientation, bool jump) {
    // A controller with no delegate, or a negative page, changes nothing.
    if (!m_bookDelegate || page < 0) return;
    const bool sideBySide = useSideBySide(orientation);
    // A spread starts at an even index and is one step.
    const int64_t first = sideBySide ? page - page % 2 : page;
    const size_t needed = sideBySide ? 2 : 1;
    // The same pages again do nothing, except after a chapter change, whose pages must replace the old ones.
    if (!jump && viewControllers().size() == needed && (m_pageNumber == page || m_pageNumber == first))
        return;
    PageViewNavigationDirection direction;
    // After a chapter jump, landing on page 0 turns forward and any other page turns in reverse.
    // Otherwise, moving to a page at or before the current one turns in reverse.
    if (jump)
        direction = page != 0 ? PageViewNavigationDirection::Reverse : PageViewNavigationDirection::Forward;
    else
        direction = m_pageNumber >= page ? PageViewNavigationDirection::Reverse
                                         : PageViewNavigationDirection::Forward;
    // The spread's first page is recorded and reported before the controllers change.
    updatePageTo(first);

    std::vector<std::shared_ptr<ViewController>> controllers;
    if (auto c = m_bookDelegate->viewControllerForPage(first)) controllers.push_back(c);
    if (sideBySide) {
        // An odd-length chapter's last spread has no right-hand page, so a new ImageViewController
        // fills that side; with 9 pages, page 8 pairs with it.
        if (first + 1 == m_bookDelegate->pagesCount())
            controllers.push_back(std::make_shared<ImageViewController>());
        else if (auto c = m_bookDelegate->viewControllerForPage(first + 1))
            controllers.push_back(c);
    }
    if (controllers.empty()) return;
    // Only a page curl that already shows pages animates; the first set, and the scroll style, go
    // in at once.
    const bool animated =
        transitionStyle() == PageViewTransitionStyle::PageCurl && !viewControllers().empty();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Touches come back when the set finishes, undoing jumpChInPageCurlMode; the weak capture
    // skips a controller already released.
    setViewControllers(std::move(controllers), direction, animated, [weak](bool) {
        if (auto self = weak.lock())
            if (auto v = self->viewIfLoaded()) v->setUserInteractionEnabled(true);
    });
}

void ComicPageViewController::updatePageTo(int64_t page) {
    // Out-of-range pages leave both the number and the delegate untouched; with no delegate, any
    // non-negative page is taken.
    if (page < 0) return;
    if (m_bookDelegate && page >= m_bookDelegate->pagesCount()) return;
    m_pageNumber = static_cast<uint32_t>(page);
    if (m_bookDelegate) m_bookDelegate->bookControllerDidTurnToPage(page);
}

void ComicPageViewController::enterFullScreenAtPaging(int64_t page) {
    if (m_bookDelegate && page >= 0 && page < m_bookDelegate->pagesCount())
        m_bookDelegate->enterFullScreenWithoutAnimation();
}

std::shared_ptr<ViewController> ComicPageViewController::controllerAtPage(int64_t page) {
    return m_bookDelegate ? m_bookDelegate->viewControllerForPage(page) : nullptr;
}

std::shared_ptr<ViewController> ComicPageViewController::viewControllerAfter(PageViewController&,
                                                                             ViewController& shown) {
    if (!m_bookDelegate) return nullptr;
    // Going toward the next page first asks the delegate for full screen, but only if that page
    // exists.
    enterFullScreenAtPaging(static_cast<int64_t>(m_pageNumber) + 1);
    const bool two = m_bookDelegate->isTwoPageModeInLandscape4Pad();
    const int64_t n = m_bookDelegate->pagesCount();
    const int64_t number = m_pageNumber;
    const int64_t t = tagOf(shown);
    // The end: the last page, or a spread with nothing after it.
    const bool atEnd = two ? number - number % 2 + 2 >= n : number >= n - 1;
    // The stop does not apply in scroll mode outside spreads. It needs the shown controller at or
    // past the recorded page. It then returns no controller and changes chapter, unless the page
    // shouldJump checks is zoomed beyond its frame.
    if (!(pref("isScrollMode") && !two) && atEnd && t >= number) {
        if (shouldJump(true)) jumpChInPageCurlMode(true);
        return nullptr;
    }
    // Without this, a blank page with tag 0 on the last page would be followed by page 1.
    if (number == n - 1 && number != 1 && t == 0 && dynamic_cast<ImageViewController*>(&shown) &&
        static_cast<ImageViewController&>(shown).isBlank())
        return nullptr;
    return controllerAtPage(t + 1);
}

std::shared_ptr<ViewController> ComicPageViewController::viewControllerBefore(PageViewController&,
                                                                              ViewController& shown) {
    if (!m_bookDelegate) return nullptr;
    enterFullScreenAtPaging(static_cast<int64_t>(m_pageNumber) - 1);
    const bool two = m_bookDelegate->isTwoPageModeInLandscape4Pad();
    const int64_t number = m_pageNumber;
    const int64_t t = tagOf(shown);
    // In spread mode, page 1 counts as the start, since 1 - 1 = 0.
    const bool atStart = two ? number - number % 2 == 0 : number == 0;
    if (atStart && (two || !pref("isScrollMode")) && t <= number) {
        if (shouldJump(false)) jumpChInPageCurlMode(false);
        return nullptr;
    }
    return controllerAtPage(t - 1);
}

bool ComicPageViewController::shouldJump(bool forward) const {
    const auto& shown = viewControllers();
    if (shown.empty()) return false;
    // Moving forward through a spread checks its right-hand page; otherwise the first shown page
    // is checked.
    const auto& page = forward && shown.size() >= 2 ? shown[1] : shown[0];
    auto* imagePage = dynamic_cast<ImageViewController*>(page.get());
    // A page that is not an image page always allows the jump.
    if (!imagePage) return true;
    const Size content = imagePage->zoomedContentSize();
    const Size frame = imagePage->pageFrame().size;
    // Horizontally, a page blocks the jump only when zoomed larger than its frame both ways;
    // vertically, only when it is taller than its frame.
    if (pref("isScrollHorizontally")) return !(content.width > frame.width && content.height > frame.height);
    return !(content.height > frame.height);
}

void ComicPageViewController::jumpChInPageCurlMode(bool pastLast) {
    // Touches stay off until a finished page set or page turn turns them back on.
    if (auto v = viewIfLoaded()) v->setUserInteractionEnabled(false);
    if (!m_bookDelegate) return;
    const bool rightToLeft = pref("isScrollToLeft");
    // Right-to-left reading swaps the mapping: going past the last page then goes to the previous
    // chapter.
    if (pastLast != rightToLeft)
        m_bookDelegate->nextChaperWithoutQuit();
    else
        m_bookDelegate->preChaperWithoutQuit();
}

void ComicPageViewController::didFinishAnimating(PageViewController&, bool finished,
                                                 const std::vector<std::shared_ptr<ViewController>>&,
                                                 bool completed) {
    // Only a completed turn updates the page, but touches come back either way.
    if (finished && completed) updatePageTo(currentPage());
    if (auto v = viewIfLoaded()) v->setUserInteractionEnabled(true);
}

std::optional<PageViewSpineLocation> ComicPageViewController::spineLocationFor(PageViewController&,
                                                                               Orientation orientation) {
    // On rotation the pages are fetched again for the new orientation, unless the new and current
    // orientations are both landscape and a spread is already shown. The spine is then Mid for
    // side by side and Min otherwise.
    const bool bothLandscape = isLandscape(orientation) && isLandscape(statusBarOrientation());
    if (!(bothLandscape && viewControllers().size() >= 2))
        fetchControllersForPage(m_pageNumber, orientation, false);
    const bool sideBySide = useSideBySide(orientation);
    setDoubleSided(sideBySide);
    return sideBySide ? PageViewSpineLocation::Mid : PageViewSpineLocation::Min;
}

void ComicPageViewController::scrollViewWillBeginDragging(ScrollView& scrollView) {
    auto* paging = dynamic_cast<PagingScrollView*>(&scrollView);
    if (!paging || !m_bookDelegate) return;
    const bool horizontal = pref("isScrollHorizontally");
    const Point offset = paging->contentOffset();
    const Size bounds = paging->bounds().size;
    // Only a drag that starts from rest on the shown page.
    if (horizontal ? offset.x != bounds.width : offset.y != bounds.height) return;
    const Point v = paging->panVelocity();
    const int64_t c = currentPage();
    const int64_t n = m_bookDelegate->pagesCount();
    const bool rightToLeft = pref("isScrollToLeft");
    const double along = horizontal ? v.x : v.y;
    const double across = horizontal ? v.y : v.x;
    // A drag that runs mostly across the paging axis is ignored.
    if (std::abs(along) < std::abs(across)) return;
    // Pulling back from page 0 goes to the previous chapter, except horizontally in right-to-left
    // reading, where it goes to the next chapter. Pushing on from the last page of a chapter of
    // more than one page goes the other way.
    if (c == 0 && along > 0) {
        if (horizontal && rightToLeft)
            m_bookDelegate->nextChaper();
        else
            m_bookDelegate->previousChapter();
    } else if (c == n - 1 && c != 0 && along < 0) {
        if (horizontal && rightToLeft)
            m_bookDelegate->previousChapter();
        else
            m_bookDelegate->nextChaper();
    }
}

void ComicPageViewController::handleDoubleTap(Point location) {
    if (!m_doubleTapZoomIsOn) return;
    const auto& shown = viewControllers();
    if (shown.empty()) return;
    // Off a pad, or with one page shown, the first shown page takes the tap.
    std::shared_ptr<ViewController> target = shown.front();
    if (Device::current().isPad() && shown.size() >= 2) {
        // The right page's controller view starts at half the screen's long side in the container (which
        // stands 10 points in): a tap in the gutter before it zooms the left page.
        target = location.x >= Common::screenSize().height / 2 ? shown[1] : shown[0];
    }
    // Only image pages zoom; other controllers ignore the tap.
    if (auto page = std::dynamic_pointer_cast<ImageViewController>(target)) {
        // The point in the zoomable page view itself, which in a spread stands inside its controller's view.
        std::shared_ptr<View> pageView = page->scrollView();
        auto root = viewIfLoaded();
        page->handleZoom(pageView && root ? pageView->convertPointFrom(location, root.get()) : location,
                         statusBarOrientation());
    }
}

// The pages shown and those a turn under way brings in: a page written while the curl still runs is for
// the page it uncovers.
std::vector<std::shared_ptr<ImageViewController>> ComicPageViewController::pagesOnScreen() const {
    std::vector<std::shared_ptr<ImageViewController>> pages;
    // The find check lists a page once even if it is both shown and coming in.
    auto add = [&](const std::vector<std::shared_ptr<ViewController>>& list) {
        for (const auto& c : list)
            if (auto page = std::dynamic_pointer_cast<ImageViewController>(c);
                page && std::find(pages.begin(), pages.end(), page) == pages.end())
                pages.push_back(std::move(page));
    };
    add(viewControllers());
    add(incomingViewControllers());
    return pages;
}

void ComicPageViewController::pageImageArrived(int64_t imageIndex) {
    // The index goes to every such page, not only to the page it belongs to.
    for (const auto& page : pagesOnScreen())
        page->updateDownloadedImage(imageIndex);
}

void ComicPageViewController::pageProgress(int64_t imageIndex, int tenths) {
    // The progress in tenths is passed on unchanged to each page on screen.
    for (const auto& page : pagesOnScreen())
        page->updateProgress(tenths, imageIndex);
}

void ComicPageViewController::pageFailed(int64_t imageIndex) {
    // A failure is shown on every page on screen, each given the failed index.
    for (const auto& page : pagesOnScreen())
        page->showErrorInfo(imageIndex);
}

void ComicPageViewController::reloadImageIndex(int64_t imageIndex) {
    // Each page on screen is asked to reload the given index.
    for (const auto& page : pagesOnScreen())
        page->reloadImageIndex(imageIndex);
}
