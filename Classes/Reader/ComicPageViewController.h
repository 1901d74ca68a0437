#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/PageViewController.h"
#include "platform/ui/ScrollView.h"

class ChapterJson;
class ImageViewController;
class ComicPageViewControllerDelegate;

namespace platform::ui {
class GestureRecognizer;
}

// The page container of the paging reading modes: a page view controller that is its own data source and
// delegate. It asks the reader for one page controller per display index, shows one page or (a tablet in
// landscape) a spread of two, turns past a chapter's ends into chapter changes, and reports every page
// it turns to. A spread is one step: it starts at an even display index and is reported by it.
class ComicPageViewController final : public platform::ui::PageViewController,
                                      public platform::ui::PageViewControllerDataSource,
                                      public platform::ui::PageViewControllerDelegate,
                                      public platform::ui::ScrollViewDelegate {
public:
    // pageMode 0: page curl, 1: page scroll; any other value gives no container unless two pages are asked
    // for on a tablet (always the curl on a middle spine). The first display index is clamped into the
    // chapter.
    static std::shared_ptr<ComicPageViewController>
    bookWithDelegate(ComicPageViewControllerDelegate* delegate, int64_t pageMode,
                     const std::shared_ptr<ChapterJson>& bookVolume, bool isFromBookMark, int64_t toPageNum,
                     bool isTwoPage);

    ComicPageViewController(platform::ui::PageViewTransitionStyle style,
                            platform::ui::PageViewNavigationOrientation orientation,
                            platform::ui::PageViewSpineLocation spine);
    ~ComicPageViewController() override;

    void loadView() override;

    void moveToPage(int64_t page);
    // A chapter-jump move: always installs its pages (the new chapter's), backwards unless it opens at 0.
    void moveToPage(int64_t page, bool whenJumpChapter);
    // The display index of the first page shown; 0 when none is.
    int64_t currentPage() const;
    uint32_t pageNumber() const { return m_pageNumber; }
    uint32_t firstPageNum() const { return m_firstPageNum; }
    bool doubleTapZoomIsOn() const { return m_doubleTapZoomIsOn; }
    void setDoubleTapZoomIsOn(bool on) { m_doubleTapZoomIsOn = on; }
    const std::shared_ptr<platform::ui::GestureRecognizer>& doubleTap() const { return m_doubleTap; }
    ComicPageViewControllerDelegate* bookDelegate() const { return m_bookDelegate; }
    platform::ui::PagingScrollView* theScrollView() const { return m_theScrollView; }

    // Whether a tablet shows a spread in that orientation.
    static bool useSideBySide(platform::ui::Orientation orientation);

    // The page pipeline's notices, passed to the page controllers shown (by image index).
    void pageImageArrived(int64_t imageIndex);
    void pageProgress(int64_t imageIndex, int tenths);
    void pageFailed(int64_t imageIndex);
    void reloadImageIndex(int64_t imageIndex);

    // Data source and delegate of the page view controller.
    std::shared_ptr<platform::ui::ViewController>
    viewControllerBefore(platform::ui::PageViewController&, platform::ui::ViewController& shown) override;
    std::shared_ptr<platform::ui::ViewController>
    viewControllerAfter(platform::ui::PageViewController&, platform::ui::ViewController& shown) override;
    void didFinishAnimating(platform::ui::PageViewController&, bool finished,
                            const std::vector<std::shared_ptr<platform::ui::ViewController>>& previous,
                            bool completed) override;
    std::optional<platform::ui::PageViewSpineLocation> spineLocationFor(platform::ui::PageViewController&,
                                                                        platform::ui::Orientation o) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;

    // A curl past the chapter's ends is refused while the page is zoomed into.
    bool shouldJump(bool forward) const;
    void handleDoubleTap(platform::ui::Point locationInView);

private:
    void fetchControllersForPage(int64_t page, platform::ui::Orientation orientation, bool whenJumpChapter);
    void updatePageTo(int64_t page);
    void enterFullScreenAtPaging(int64_t page);
    void jumpChInPageCurlMode(bool pastLast);
    std::shared_ptr<platform::ui::ViewController> controllerAtPage(int64_t page);
    int64_t tagOf(const platform::ui::ViewController& c) const;
    std::vector<std::shared_ptr<ImageViewController>> pagesOnScreen() const;

    ComicPageViewControllerDelegate* m_bookDelegate = nullptr; // not owned: the reader owns this container
    uint32_t m_pageNumber = 0;
    uint32_t m_firstPageNum = 0;
    bool m_doubleTapZoomIsOn = true;
    std::shared_ptr<platform::ui::GestureRecognizer> m_doubleTap;
    platform::ui::PagingScrollView* m_theScrollView = nullptr; // owned by the view tree
};
