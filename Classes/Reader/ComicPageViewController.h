#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

class ChapterJson;
class ComicPageViewControllerDelegate;

namespace platform::ui {
class GestureRecognizer;
}

// The page container of the paging reading modes: shows the page controller its delegate (the reader)
// gives for a display index, and reports every page it turns to.
class ComicPageViewController final : public platform::ui::ViewController {
public:
    // pageMode 0: page curl, 1: page scroll; any other value gives no container unless two pages are
    // asked for on a tablet. The first display index outside 0..999 gives 0.
    static std::shared_ptr<ComicPageViewController>
    bookWithDelegate(ComicPageViewControllerDelegate* delegate, int64_t pageMode,
                     const std::shared_ptr<ChapterJson>& bookVolume, bool isFromBookMark, int64_t toPageNum,
                     bool isTwoPage);

    ComicPageViewController();
    ~ComicPageViewController() override;

    void loadView() override;

    void moveToPage(int64_t page);
    void moveToPage(int64_t page, bool whenJumpChapter);
    // The display index of the first page shown; 0 when none is.
    int64_t currentPage() const;
    uint32_t pageNumber() const { return m_pageNumber; }
    uint32_t firstPageNum() const { return m_firstPageNum; }
    const std::shared_ptr<platform::ui::GestureRecognizer>& doubleTap() const { return m_doubleTap; }
    const std::vector<std::shared_ptr<platform::ui::ViewController>>& viewControllers() const {
        return m_shown;
    }
    ComicPageViewControllerDelegate* bookDelegate() const { return m_bookDelegate; }

    // The page pipeline's notices, passed to the page controllers shown (by image index).
    void pageImageArrived(int64_t imageIndex);
    void pageProgress(int64_t imageIndex, int tenths);
    void pageFailed(int64_t imageIndex);

    static constexpr int64_t kMaxFirstPage = 999;

private:
    void updatePageTo(int64_t page);
    void show(std::vector<std::shared_ptr<platform::ui::ViewController>> controllers);

    ComicPageViewControllerDelegate* m_bookDelegate = nullptr; // not owned: the reader owns this container
    uint32_t m_pageNumber = 0;
    uint32_t m_firstPageNum = 0;
    bool m_curl = true;
    std::shared_ptr<platform::ui::GestureRecognizer> m_doubleTap;
    std::vector<std::shared_ptr<platform::ui::ViewController>> m_shown;
};
